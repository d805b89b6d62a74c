#include "tests/support/files.h"
#include "text/reading.h"
#include "text/text_codec.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <stdexcept>
#include <string>
#include <vector>

// Real files in each reading (tests/text/readings, README.md there says where each comes from).
// The characters they should show are glibc iconv's decoding of the same bytes.

namespace {

std::string Corpus(const std::string& name)
{
    return ReadFileBytes(std::string(TAVIX_SOURCE_DIR) + "/tests/text/readings/" + name);
}

const char* IconvName(Reading reading)
{
    switch (reading) {
    case Reading::Utf8: return "UTF-8";
    case Reading::EucJp: return "EUC-JP";
    case Reading::Cp932: break;
    }
    return "CP932";
}

// iconv's decoding, with the line ends and byte 0 as the editor shows them.
std::u16string IconvDecode(const std::string& bytes, Reading reading)
{
    const iconv_t handle = iconv_open("UTF-16LE", IconvName(reading));
    if (handle == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv_open");
    std::string output(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = output.data();
    size_t outLeft = output.size();
    const size_t result = iconv(handle, &in, &inLeft, &out, &outLeft);
    iconv_close(handle);
    if (result == static_cast<size_t>(-1) || inLeft != 0)
        throw std::runtime_error("iconv cannot decode the file");
    std::u16string raw((output.size() - outLeft) / 2, u'\0');
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<char16_t>(static_cast<unsigned char>(output[2 * i])
                                       | static_cast<unsigned char>(output[2 * i + 1]) << 8);
    std::u16string shown;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') {
            shown += u'\n';
            ++i;
        } else if (raw[i] == u'\r') {
            shown += TextCodec::kLoneCrPlaceholder;
        } else if (raw[i] == u'\n') {
            shown += TextCodec::kLoneLfPlaceholder;
        } else if (raw[i] == u'\0') {
            shown += TextCodec::kNulPlaceholder;
        } else {
            shown += raw[i];
        }
    }
    return shown;
}

size_t EscapeCount(std::u16string_view text)
{
    size_t count = 0;
    for (char16_t unit : text)
        count += unit >= 0xDB80 && unit <= 0xDBBF;
    return count;
}

struct CorpusFile {
    const char* name;
    Reading detected;
    // The reading it was written in, and the bytes that reading cannot decode.
    Reading written;
    size_t escapes;
};

const CorpusFile kCorpus[] = {
    {"utf8_dpkg_getopt.pm", Reading::Utf8, Reading::Utf8, 0},
    {"utf8_dpkg_control_hash.pm", Reading::Utf8, Reading::Utf8, 0},
    {"utf8_debhelper_ninja.pm", Reading::Utf8, Reading::Utf8, 0},
    {"gitweb_utf8.cgi", Reading::Utf8, Reading::Utf8, 0},
    {"gitweb_cp932.cgi", Reading::Cp932, Reading::Cp932, 0},
    {"gitweb_eucjp.cgi", Reading::EucJp, Reading::EucJp, 0},
    {"eucjp_jisx0212.pl", Reading::EucJp, Reading::EucJp, 0},
    {"eucjp_also_cp932.pl", Reading::EucJp, Reading::EucJp, 0},
    {"cp932_kana_also_eucjp.pl", Reading::Cp932, Reading::Cp932, 0},
    // Well-formed UTF-8 with a multi-byte sequence is UTF-8, whatever it was written as.
    {"cp932_kana_also_utf8.pl", Reading::Utf8, Reading::Cp932, 0},
    {"ascii_only.pl", Reading::Cp932, Reading::Cp932, 0},
    // An e-acute, a cut pair, an overlong pair: a byte each.
    {"utf8_damaged.pl", Reading::Utf8, Reading::Utf8, 5},
    // A code page 932 pair (two bytes that start nothing) and an unassigned pair (one escape).
    {"eucjp_damaged.pl", Reading::EucJp, Reading::EucJp, 3},
    // An unassigned pair and a lead byte at the end.
    {"cp932_damaged.pl", Reading::Cp932, Reading::Cp932, 2},
};

TEST(ReadingCorpus, EachFileGetsItsReading)
{
    for (const CorpusFile& file : kCorpus)
        EXPECT_EQ(ReadingName(DetectReading(Corpus(file.name))), std::string(ReadingName(file.detected)))
            << file.name;
}

TEST(ReadingCorpus, ShownAsIconvDecodesItAndSavedByteForByte)
{
    for (const CorpusFile& file : kCorpus) {
        const std::string bytes = Corpus(file.name);
        ASSERT_FALSE(bytes.empty()) << file.name;
        const TextCodec& codec = TextCodec::ForReading(file.written);
        const std::u16string text = codec.Decode(bytes);
        EXPECT_EQ(EscapeCount(text), file.escapes) << file.name;
        EXPECT_EQ(codec.IsValid(bytes), file.escapes == 0) << file.name;
        if (file.escapes == 0) {
            EXPECT_TRUE(text == IconvDecode(bytes, file.written)) << file.name;
        }
        // Whichever reading the user picks, nothing changes on the way back.
        for (Reading reading : {Reading::Cp932, Reading::Utf8, Reading::EucJp}) {
            const TextCodec& any = TextCodec::ForReading(reading);
            const std::u16string shown = any.Decode(bytes);
            EXPECT_TRUE(any.Encode(shown) == bytes) << file.name << " as " << ReadingName(reading);
            EXPECT_EQ(any.EncodedLength(shown), bytes.size()) << file.name;
        }
    }
}

TEST(ReadingCorpus, TheCopyrightSignShowsAsItself)
{
    const std::u16string text = TextCodec::ForReading(Reading::Utf8).Decode(Corpus("utf8_dpkg_getopt.pm"));
    EXPECT_EQ(text.substr(0, 13), u"# Copyright \u00A9");
}

TEST(DetectReading, ShortTexts)
{
    struct Case {
        std::string bytes;
        Reading reading;
    };
    const Case cases[] = {
        {"", Reading::Cp932},
        {"print 1;\r\n", Reading::Cp932},
        {"\xEF\xBB\xBFprint 1;\n", Reading::Utf8},
        // 日本語 in each reading.
        {"# \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n", Reading::Utf8},
        {"# \x93\xFA\x96\x7B\x8C\xEA\r\n", Reading::Cp932},
        {"# \xC6\xFC\xCB\xDC\xB8\xEC\n", Reading::EucJp},
        // EUC-JP's half-width katakana are pairs that code page 932 reads as kanji.
        {"# \x8E\xB6\x8E\xC5\n", Reading::EucJp},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadingName(DetectReading(c.bytes)), std::string(ReadingName(c.reading))) << Hex(c.bytes);
}

// A text read from a buffer comes in pieces, and its sequences cross their ends: a UTF-8
// character, an EUC-JP pair or three-byte code, a code page 932 pair, a CR LF. Cut at every
// size, each corpus file and short text gets the reading it gets whole, the damaged ones too
// (uchardet then reads the pieces).
TEST(DetectReading, OverPiecesAsOverTheWhole)
{
    std::vector<std::string> texts;
    for (const CorpusFile& file : kCorpus)
        texts.push_back(Corpus(file.name));
    // 日本語 in UTF-8 and EUC-JP (with a JIS X 0212 code), a lead byte alone at the end.
    for (const char* text : {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r\n", "\xC6\xFC\x8F\xB0\xA1\xCB\xDC\xB8\xEC",
                             "\x93\xFA\x96\x7B\x8C", "a\xE6\x97"})
        texts.emplace_back(text);
    for (const std::string& bytes : texts) {
        const Reading whole = DetectReading(bytes);
        for (size_t size : {1, 2, 3, 5, 17, 4096}) {
            size_t walks = 0;
            const Reading pieces = DetectReading([&](const PieceTake& take) {
                ++walks;
                for (size_t at = 0; at < bytes.size(); at += size)
                    if (!take(std::string_view(bytes).substr(at, size)))
                        return;
            });
            EXPECT_EQ(ReadingName(pieces), std::string(ReadingName(whole))) << Hex(bytes.substr(0, 40)) << " in " << size;
            EXPECT_LE(walks, 3u);
        }
    }
}

// A large file's pieces are checked apart, each from a line's start, and their checks put
// together in order: cut at every line start (into two, and into every line), each corpus
// file and short text gets the reading it gets whole.
TEST(DetectReading, OverLinesCheckedApartAsOverTheWhole)
{
    std::vector<std::string> texts;
    for (const CorpusFile& file : kCorpus)
        texts.push_back(Corpus(file.name));
    // Lines that end inside a character of one reading or another, and kana-shaped lines.
    for (const char* text : {"\xE6\x97\n\xA5\r\n", "a\x93\n\xFA\x96\x7B\n", "\xB1\xB2\n\xA4\xA2\n\xB3\n",
                             "print;\n\xC6\xFC\n\xCB\xDC\n", "print;\n\xB1\xB2\xB3\xB4\n", "\n\n\x8E\xB6\n"})
        texts.emplace_back(text);
    for (const std::string& bytes : texts) {
        const Reading whole = DetectReading(bytes);
        const auto walk = [&bytes](const PieceTake& take) { take(bytes); };
        ReadingDetector everyLine;
        for (size_t start = 0, lines = 0; start < bytes.size(); ++lines) {
            const size_t lineFeed = bytes.find('\n', start);
            const size_t end = lineFeed == std::string::npos ? bytes.size() : lineFeed + 1;
            ReadingDetector apart;
            apart.Feed(std::string_view(bytes).substr(0, end));
            ReadingDetector rest;
            rest.Feed(std::string_view(bytes).substr(end));
            apart.Follow(std::move(rest));
            EXPECT_EQ(ReadingName(apart.Finish(walk)), std::string(ReadingName(whole))) << Hex(bytes.substr(0, 40)) << " cut after line " << lines;
            ReadingDetector line;
            line.Feed(std::string_view(bytes).substr(start, end - start));
            if (start == 0)
                everyLine = std::move(line);
            else
                everyLine.Follow(std::move(line));
            start = end;
        }
        EXPECT_EQ(ReadingName(everyLine.Finish(walk)), std::string(ReadingName(whole))) << Hex(bytes.substr(0, 40));
    }
}

} // namespace
