#include "document/text_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include "tests/support/converted_apart.h"

using namespace std::string_literals;

namespace {

struct LoadCase {
    const char* name;
    std::string fileBytes;
    std::string text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const LoadCase& testCase, std::ostream* out) { *out << testCase.name; }

class FileBytesToTextTest : public testing::TestWithParam<LoadCase> {};

TEST_P(FileBytesToTextTest, GivesTextWithCrLfLineEnds)
{
    EXPECT_EQ(FileBytesToText(GetParam().fileBytes), GetParam().text);
}

// The text a converter writes when the file comes in these pieces; pieces after the
// end-of-file byte are fed too, and must not count. Its rooms are of changing size up to
// largestRoom bytes: a few bytes, so that lines and their CR LF are cut across rooms
// everywhere, or a few vectors, so that whole vectors are converted up to a room's end.
std::string Converted(const std::vector<std::string_view>& pieces, size_t largestRoom = 7)
{
    struct Into : FileTextConverter::Sink {
        explicit Into(size_t largest) : largest(largest) {}
        std::span<char> Room() override
        {
            room.assign(1 + rooms++ * 13 % largest, '\0');
            return room;
        }
        void Filled(size_t count) override
        {
            EXPECT_LE(count, room.size());
            text.append(room.data(), count);
        }
        size_t largest;
        std::string room;
        size_t rooms = 0;
        std::string text;
    } into(largestRoom);
    FileTextConverter converter(into);
    for (std::string_view piece : pieces)
        converter.Feed(piece);
    converter.Finish();
    return into.text;
}

// Read in pieces, a file gives the same text wherever they are cut: between CR and LF, right
// after the end-of-file byte, into empty pieces. Two cuts everywhere in short files, one in
// long ones.
TEST_P(FileBytesToTextTest, GivesTheSameTextReadInPiecesCutAnywhere)
{
    const std::string_view bytes = GetParam().fileBytes;
    for (size_t first = 0; first <= bytes.size(); ++first)
        for (size_t second = first; second <= bytes.size(); ++second) {
            if (bytes.size() > 40 && second != first)
                break;
            SCOPED_TRACE(testing::Message() << "cut at " << first << " and " << second);
            EXPECT_EQ(Converted({bytes.substr(0, first), bytes.substr(first, second - first), bytes.substr(second)}),
                      GetParam().text);
        }
}

// Pieces converted apart, as a large file is on several threads, each measured first, give the
// same text wherever they are cut.
TEST_P(FileBytesToTextTest, GivesTheSameTextConvertedApartInPiecesCutAnywhere)
{
    const std::string_view bytes = GetParam().fileBytes;
    for (size_t first = 0; first <= bytes.size(); ++first) {
        SCOPED_TRACE(testing::Message() << "cut at " << first);
        EXPECT_EQ(ConvertedApart({bytes.substr(0, first), bytes.substr(first)}), std::optional<std::string>(GetParam().text));
    }
}

const std::string k128(128, 'c');
const std::string k256(256, 'c');
const std::string k300(300, 'c');

// "\x83\x65\x83\x58\x83\x67" is the code page 932 form of a three-letter katakana word;
// "\x95\x5C" is a character whose trail byte is 0x5C.
INSTANTIATE_TEST_SUITE_P(
    Load, FileBytesToTextTest,
    testing::Values(
        LoadCase{"UnixLines", "a\nb\n", "a\r\nb\r\n"},
        LoadCase{"WindowsLinesWithEof", "a\r\nb\r\n\x1A", "a\r\nb\r\n"},
        LoadCase{"NoFinalLineEnd", "a\nb", "a\r\nb\r\n"},
        LoadCase{"LastLineOf128WithoutEnd", "x\n" + k128, "x\r\n" + k128 + "\r\n"},
        LoadCase{"LastLineOf256WithoutEnd", "x\n" + k256, "x\r\n" + k256 + "\r\n"},
        LoadCase{"LineOf300", k300 + "\n", k300 + "\r\n"},
        LoadCase{"BytesAfterEofIgnored", "a\n\x1A" "b\n", "a\r\n"},
        LoadCase{"EofFirst", "\x1A" "a\n", ""},
        LoadCase{"LoneCrStaysInLine", "a\rb\n", "a\rb\r\n"},
        LoadCase{"LoneCrAsLastByte", "a\r", "a\r\r\n"},
        LoadCase{"LoneCrBeforeEof", "a\r\x1A", "a\r\r\n"},
        LoadCase{"CrCrLf", "a\r\r\n", "a\r\r\n"},
        LoadCase{"MixedLineEnds", "a\r\nb\nc", "a\r\nb\r\nc\r\n"},
        LoadCase{"Empty", "", ""},
        LoadCase{"EmptyLinesSurvive", "\n\n", "\r\n\r\n"},
        LoadCase{"LeadingCrLf", "\r\na", "\r\na\r\n"},
        LoadCase{"DoubleByteUnchanged", "\x83\x65\x83\x58\x83\x67\n\x95\x5C",
                 "\x83\x65\x83\x58\x83\x67\r\n\x95\x5C\r\n"},
        LoadCase{"ByteZeroUnchanged", "a\0b\n"s, "a\0b\r\n"s}),
    [](const testing::TestParamInfo<LoadCase>& info) { return info.param.name; });

// The conversion byte by byte, the way the rule reads: up to the first 0x1A, a LF without a
// CR before it gains one, and a last line without its LF gains CR LF.
std::string ConvertedByteByByte(std::string_view fileBytes)
{
    std::string text;
    for (size_t at = 0; at < fileBytes.size() && fileBytes[at] != '\x1A'; ++at) {
        if (fileBytes[at] == '\n' && (at == 0 || fileBytes[at - 1] != '\r'))
            text += '\r';
        text += fileBytes[at];
    }
    if (!text.empty() && text.back() != '\n')
        text += "\r\n";
    return text;
}

// Files long enough that their lines are found sixteen bytes at a time: lines of every length
// around the sizes moved in one go, all kinds of line end, a lone CR or LF at a piece's edge,
// and an end-of-file byte anywhere.
TEST(FileBytesToText, LongFilesConvertAsTheRuleReadsWhereverTheyAreCut)
{
    std::mt19937 random(7);
    const char* const ends[] = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::string file;
        for (size_t length = 0; length < 140; length += 1 + random() % 3) {
            file.append(length, static_cast<char>('a' + length % 26));
            file += ends[random() % std::size(ends)];
        }
        if (round % 3 == 0)
            file.insert(random() % file.size(), 1, '\x1A');
        if (round % 4 == 0)
            file.resize(file.size() - random() % 70);
        const std::string text = ConvertedByteByByte(file);
        EXPECT_EQ(FileBytesToText(file), text);
        const size_t first = random() % file.size();
        const size_t second = first + random() % (file.size() - first);
        const std::string_view bytes = file;
        for (size_t largestRoom : {7, 100})
            EXPECT_EQ(Converted({bytes.substr(0, first), bytes.substr(first, second - first), bytes.substr(second)}, largestRoom),
                      text);
        EXPECT_EQ(ConvertedApart({bytes.substr(0, first), bytes.substr(first, second - first), bytes.substr(second)}),
                  std::optional<std::string>(text));
    }
}

struct SaveCase {
    const char* name;
    std::string text;
    std::string unixBytes;
    std::string windowsBytes;
};

void PrintTo(const SaveCase& testCase, std::ostream* out) { *out << testCase.name; }

class TextToFileBytesTest : public testing::TestWithParam<SaveCase> {};

TEST_P(TextToFileBytesTest, UnixFormDropsEveryCr)
{
    EXPECT_EQ(TextToFileBytes(GetParam().text, SaveForm::Unix), GetParam().unixBytes);
}

TEST_P(TextToFileBytesTest, WindowsFormKeepsTextAndAppendsEof)
{
    EXPECT_EQ(TextToFileBytes(GetParam().text, SaveForm::Windows), GetParam().windowsBytes);
}

// The pieces a save reads from the buffer fall anywhere, between a CR and its LF too.
TEST_P(TextToFileBytesTest, FedInPiecesGivesTheSameBytesWhereverThePiecesEnd)
{
    const std::string& text = GetParam().text;
    for (SaveForm form : {SaveForm::Unix, SaveForm::Windows}) {
        const std::string whole = form == SaveForm::Unix ? GetParam().unixBytes : GetParam().windowsBytes;
        for (size_t pieceSize = 1; pieceSize <= text.size() + 1; ++pieceSize) {
            for (size_t first = 0; first <= std::min(pieceSize, text.size()); ++first) {
                std::string out;
                FileBytesConverter converter(form, [&out](std::string_view piece) {
                    EXPECT_FALSE(piece.empty());
                    out.append(piece);
                    return true;
                });
                converter.Feed(std::string_view(text).substr(0, first));
                for (size_t at = first; at < text.size(); at += pieceSize)
                    converter.Feed(std::string_view(text).substr(at, pieceSize));
                converter.Finish();
                EXPECT_EQ(out, whole) << "pieces of " << pieceSize << " after " << first;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Save, TextToFileBytesTest,
    testing::Values(
        SaveCase{"CrLfLines", "a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n\x1A"},
        SaveCase{"LoneCr", "a\rb\r\n", "ab\n", "a\rb\r\n\x1A"},
        SaveCase{"LoneLfWrittenUnchanged", "a\nb\r\n", "a\nb\n", "a\nb\r\n\x1A"},
        SaveCase{"Empty", "", "", "\x1A"},
        SaveCase{"EmptyLines", "\r\n\r\n", "\n\n", "\r\n\r\n\x1A"},
        SaveCase{"OnlyCrs", "\r\r\r", "", "\r\r\r\x1A"},
        SaveCase{"NoFinalLineEnd", "a\r\nb", "a\nb", "a\r\nb\x1A"},
        SaveCase{"DoubleByteUnchanged", "\x95\x5C\x83\x65\r\n", "\x95\x5C\x83\x65\n",
                 "\x95\x5C\x83\x65\r\n\x1A"},
        SaveCase{"ByteZeroUnchanged", "a\0\r\n"s, "a\0\n"s, "a\0\r\n\x1A"s}),
    [](const testing::TestParamInfo<SaveCase>& info) { return info.param.name; });

TEST(FileBytesConverter, StopsFeedingOnceTheWriterAsksToStop)
{
    for (SaveForm form : {SaveForm::Unix, SaveForm::Windows}) {
        int calls = 0;
        FileBytesConverter converter(form, [&calls](std::string_view) { return ++calls < 1; });
        EXPECT_FALSE(converter.Feed("a\rb\rc"));
        EXPECT_FALSE(converter.Feed("d"));
        EXPECT_FALSE(converter.Finish());
        EXPECT_EQ(calls, 1);
    }
}

TEST(SaveFormOf, FollowsTheDocumentsUnixFlag)
{
    EXPECT_EQ(SaveFormOf(TRUE), SaveForm::Unix);
    EXPECT_EQ(SaveFormOf(FALSE), SaveForm::Windows);
}

// A script of many short and long lines, so the scanning crosses many line ends.
std::string CgiScript(const char* lineEnd)
{
    std::string script;
    for (int i = 0; i < 500; ++i) {
        script += "print \"<td>" + std::to_string(i) + "</td>\";" + lineEnd;
        if (i % 7 == 0)
            script += std::string(static_cast<size_t>(i), '#') + lineEnd;
        if (i % 11 == 0)
            script += lineEnd;
    }
    return script;
}

TEST(TextFormRoundTrip, UnixFileSavesBackUnchangedInUnixForm)
{
    const std::string unixFile = CgiScript("\n");
    const CString text = FileBytesToText(unixFile);
    EXPECT_EQ(text, CgiScript("\r\n"));
    EXPECT_EQ(TextToFileBytes(text, SaveForm::Unix), unixFile);
}

TEST(TextFormRoundTrip, WindowsFileSavesBackUnchangedInWindowsForm)
{
    const std::string windowsFile = CgiScript("\r\n") + "\x1A";
    const CString text = FileBytesToText(windowsFile);
    EXPECT_EQ(TextToFileBytes(text, SaveForm::Windows), windowsFile);
    EXPECT_EQ(TextToFileBytes(text, SaveForm::Unix), CgiScript("\n"));
}

} // namespace
