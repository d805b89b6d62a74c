#include "document/file_load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "document/text_form.h"
#include "tests/support/files.h"
#include "tests/support/text_model.h"
#include "text/text_storage.h"

// A file loads as the same text, line index and reading whether it is converted here in one
// go or on several threads in pieces, wherever the pieces end: the shapes below cut small
// files into pieces of a few bytes, so that every seam falls inside a line, a CR LF, a
// character of each reading and an end-of-file byte somewhere.

namespace {

struct Shape {
    const char* name;
    FileLoadShape shape;
};

const Shape kShapes[] = {
    {"InOne", {size_t{1} << 20, SIZE_MAX, 0}},
    {"OneConverterPiecesOf7", {7, 0, 1}},
    {"ThreeConvertersPiecesOf7", {7, 0, 3}},
    {"ThreeConvertersPiecesOf64", {64, 0, 3}},
    {"PiecesOf1000", {1000, 0, 0}},
};

struct Loaded {
    BOOL fits = FALSE;
    std::string text;
    Reading reading = Reading::Cp932;
};

// Loads the file at path, opened beforehand or now.
Loaded Load(const std::string& path, const FileLoadShape& shape, size_t limit = SIZE_MAX, CFile* opened = nullptr)
{
    ReadingDetector detector;
    TextBuffer::Builder builder;
    std::optional<CFile> own;
    if (!opened)
        opened = &own.emplace(path, CFile::modeRead | CFile::typeBinary);
    CFile& file = *opened;
    Loaded loaded;
    loaded.fits = LoadFileText(file, limit, builder, detector, shape);
    if (!loaded.fits)
        return loaded;
    TextModel model;
    model.text = FileBytesToText(ReadFileBytes(path));
    const TextStorage storage(std::move(builder));
    // The whole index: a line break counted twice or not at all at a seam shows here.
    ExpectSameText(storage, model);
    loaded.text = storage.GetText();
    loaded.reading = detector.Finish([&loaded](const PieceTake& take) { take(loaded.text); });
    return loaded;
}

class FileLoadTest : public testing::TestWithParam<Shape> {
protected:
    // Loads the bytes as a file and expects the text and reading of converting them whole.
    void ExpectLoadsAsAWhole(const std::string& bytes)
    {
        WriteFileBytes(folder.file("in.pl"), bytes);
        const Loaded loaded = Load(folder.file("in.pl"), GetParam().shape);
        ASSERT_TRUE(loaded.fits);
        const std::string text = FileBytesToText(bytes);
        EXPECT_TRUE(loaded.text == text) << Hex(bytes.substr(0, 60));
        EXPECT_STREQ(ReadingName(loaded.reading), ReadingName(DetectReading(text))) << Hex(bytes.substr(0, 60));
    }

    TempDir folder;
};

TEST_P(FileLoadTest, RealScriptsInEachReadingLoadAsAWhole)
{
    for (const char* name : {"gitweb_cp932.cgi", "gitweb_eucjp.cgi", "gitweb_utf8.cgi", "eucjp_jisx0212.pl",
                             "cp932_kana_also_eucjp.pl", "cp932_kana_also_utf8.pl", "utf8_damaged.pl",
                             "eucjp_damaged.pl", "cp932_damaged.pl", "ascii_only.pl"}) {
        SCOPED_TRACE(name);
        ExpectLoadsAsAWhole(ReadFileBytes(std::string(TAVIX_SOURCE_DIR) + "/tests/text/readings/" + name));
    }
}

// Every kind of line end, lead bytes, an end-of-file byte anywhere, a last line with no LF or
// ending in a lone CR, and nothing at all.
TEST_P(FileLoadTest, MixedLineEndsAndEndsOfFileLoadAsAWhole)
{
    std::mt19937 random(23);
    const char* const pieces[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n", "ab", "\x88\x9F", "\x88", "\x95\x5C", "\xE6\x97\xA5"};
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        std::string bytes;
        for (size_t count = random() % 300; count > 0; --count)
            bytes += pieces[random() % std::size(pieces)];
        if (round % 3 == 0 && !bytes.empty())
            bytes.insert(random() % bytes.size(), 1, '\x1A');
        if (round % 5 == 1)
            bytes += '\r';
        ExpectLoadsAsAWhole(bytes);
    }
    ExpectLoadsAsAWhole("");
    ExpectLoadsAsAWhole("\x1A" "after\n");
}

// Lines far longer than a piece, so that pieces hold no LF: a run of lead bytes and of
// three-byte UTF-8 characters, each read whole as one reading or the other.
TEST_P(FileLoadTest, LinesLongerThanAPieceLoadAsAWhole)
{
    std::string leadBytes(3001, '\x88');
    ExpectLoadsAsAWhole("#\n" + leadBytes + "\n" + leadBytes);
    std::string utf8;
    for (int count = 0; count < 700; ++count)
        utf8 += "\xE6\x97\xA5";
    ExpectLoadsAsAWhole(utf8 + "\n" + utf8 + "\r\n");
}

// More than the limit is refused, however it is read; the limit itself is not.
TEST_P(FileLoadTest, AFileOverTheLimitIsRefused)
{
    const std::string bytes = std::string(5000, 'a') + "\n";
    WriteFileBytes(folder.file("in.pl"), bytes);
    EXPECT_FALSE(Load(folder.file("in.pl"), GetParam().shape, bytes.size() - 1).fits);
    EXPECT_TRUE(Load(folder.file("in.pl"), GetParam().shape, bytes.size()).fits);
}

// A file that grows past the limit after it was opened, while it is read, is refused too: by
// a few bytes, which a piece read up to the file's end holds, or by many.
TEST_P(FileLoadTest, AFileThatGrowsPastTheLimitAsItIsReadIsRefused)
{
    for (const size_t grown : {size_t{999}, size_t{6000}}) {
        SCOPED_TRACE(grown);
        WriteFileBytes(folder.file("in.pl"), std::string(100, 'a') + "\n");
        CFile file(folder.file("in.pl"), CFile::modeRead | CFile::typeBinary);
        std::ofstream(folder.file("in.pl"), std::ios::binary | std::ios::app) << std::string(grown - 101, 'b');
        EXPECT_FALSE(Load(folder.file("in.pl"), GetParam().shape, 997, &file).fits);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FileLoadTest, testing::ValuesIn(kShapes),
                         [](const testing::TestParamInfo<Shape>& info) { return info.param.name; });

} // namespace
