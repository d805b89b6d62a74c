// Loading and saving through the running editor: the bytes on disk after each form, the
// form commands, and what a failed load or save leaves behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>
#include <memory>
#include <new>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "app/main_frame.h"
#include "app/tavix_app.h"
#include "document/recovery_file.h"
#include "document/tavix_doc.h"
#include "files/file.h"
#include "files/file_faults.h"
#include "platform/editview.h"
#include "platform/frame.h"
#include "platform/stdids.h"
#include "res/resource.h"
#include "tests/support/editor_fixture.h"
#include "text/reading.h"
#include "text/text_buffer.h"

using namespace std::string_literals;

namespace {

class DocumentFiles : public EditorTest {
protected:
    // Leaves out the file dialogs that modal.calls also records, so opening a file or choosing a
    // name does not count as a message.
    std::vector<ModalCall> Boxes() const { return modal.MessageBoxes(); }

    TempDir files;
};

// One file followed through a load and a save in each form. Both saves start from the same loaded
// text: "a\rb\n" shows as "a\rb\r\n", is saved as "ab\n" in the UNIX form and keeps its lone CR in
// the Windows form.
struct RoundTrip {
    const char* name;
    std::string file;
    std::string text;       // the view's text after loading
    std::string unixBytes;
    std::string windowsBytes;
};

// Expected bytes written out by hand from the load and save rules.
const RoundTrip kRoundTrips[] = {
    {"unix file", "a\nb\n", "a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n\x1a"},
    {"windows file", "a\r\nb\r\n\x1a", "a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n\x1a"},
    {"no final line end", "a\nb", "a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n\x1a"},
    {"bytes after the first 0x1A", "a\n\x1a" "b\n\x1a", "a\r\n", "a\n", "a\r\n\x1a"},
    {"0x1A first", "\x1a" "abc\n", "", "", "\x1a"},
    {"empty file", "", "", "", "\x1a"},
    {"empty lines", "\n\n", "\r\n\r\n", "\n\n", "\r\n\r\n\x1a"},
    {"lone CR inside a line", "a\rb\n", "a\rb\r\n", "ab\n", "a\rb\r\n\x1a"},
    {"lone CR before CR LF", "a\r\r\n", "a\r\r\n", "a\n", "a\r\r\n\x1a"},
    {"lone CR as last byte", "a\r", "a\r\r\n", "a\n", "a\r\r\n\x1a"},
    {"lone CR before 0x1A", "a\r\x1a", "a\r\r\n", "a\n", "a\r\r\n\x1a"},
    {"last line of 128 bytes", std::string(128, 'x'), std::string(128, 'x') + "\r\n",
     std::string(128, 'x') + "\n", std::string(128, 'x') + "\r\n\x1a"},
    {"last line of 256 bytes", std::string(256, 'y'), std::string(256, 'y') + "\r\n",
     std::string(256, 'y') + "\n", std::string(256, 'y') + "\r\n\x1a"},
    {"line of 300 bytes", std::string(300, 'z') + "\n", std::string(300, 'z') + "\r\n",
     std::string(300, 'z') + "\n", std::string(300, 'z') + "\r\n\x1a"},
    // 漢字 and 表 (trail byte 0x5C) in code page 932, half-width katakana ｱ.
    {"double-byte characters", "\x8a\xbf\x8e\x9a\x95\x5c\xb1\n", "\x8a\xbf\x8e\x9a\x95\x5c\xb1\r\n",
     "\x8a\xbf\x8e\x9a\x95\x5c\xb1\n", "\x8a\xbf\x8e\x9a\x95\x5c\xb1\r\n\x1a"},
    // Unassigned single bytes, a lead byte before the line end and at the end of the file,
    // and NEC/IBM duplicates that decode to the same characters as other sequences.
    {"bytes not valid Shift-JIS", "\x80\xa0\xfd\xfe\xff\x81\n\xed\x40\x87\x90\xfa\x5c\x82",
     "\x80\xa0\xfd\xfe\xff\x81\r\n\xed\x40\x87\x90\xfa\x5c\x82\r\n",
     "\x80\xa0\xfd\xfe\xff\x81\n\xed\x40\x87\x90\xfa\x5c\x82\n",
     "\x80\xa0\xfd\xfe\xff\x81\r\n\xed\x40\x87\x90\xfa\x5c\x82\r\n\x1a"},
    {"byte 0", "a\0b\n\0"s, "a\0b\r\n\0\r\n"s, "a\0b\n\0\n"s, "a\0b\r\n\0\r\n\x1a"s},
};

// The document starts in the UNIX form, so the first save needs no mode command. The second save
// replaces what the first one wrote, and its expected bytes still hold the lone CRs that the UNIX
// save left out, so they must come from the text in the view and not from the disk.
TEST_F(DocumentFiles, LoadedFileSavesByteForByteInEachForm)
{
    for (const RoundTrip& expected : kRoundTrips) {
        SCOPED_TRACE(expected.name);
        std::string path = files.file("case.pl");
        WriteFileBytes(path, expected.file);
        Open(path);
        ASSERT_NE(Doc(), nullptr);
        EXPECT_EQ(Text(), expected.text);
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_EQ(Doc()->m_strFilePath, path);

        Command(ID_FILE_SAVE);
        EXPECT_EQ(ReadFileBytes(path), expected.unixBytes);
        Command(ID_MODE_WINDOWS);
        Command(ID_FILE_SAVE);
        EXPECT_EQ(ReadFileBytes(path), expected.windowsBytes);
        EXPECT_EQ(Text(), expected.text) << "saving changed the view";
        // A load keeps the form of the document, so the next case would otherwise begin in the
        // Windows form.
        Command(ID_MODE_UNIX);
    }
    EXPECT_TRUE(Boxes().empty());
}

// The load and save rules applied to a file alone: the bytes before the first 0x1A, each line
// (ended by LF, CR LF or the file's end) followed by CR LF; the UNIX form leaves out every CR,
// the Windows form appends 0x1A.
std::string LoadedText(std::string_view file)
{
    // Without a 0x1A, find gives npos and substr keeps the whole file.
    file = file.substr(0, file.find('\x1a'));
    std::string text;
    for (size_t start = 0; start < file.size();) {
        // The minimum turns a missing LF into the file's end, so a last line without one is still
        // taken.
        const size_t lf = std::min(file.find('\n', start), file.size());
        // Only a CR directly before an LF belongs to the line end. "a\r" has no LF, keeps its CR
        // and becomes "a\r\r\n"; "a\r\r\n" loses just the second CR and becomes the same text. The
        // test lf > start keeps an empty line from looking at a byte before its own start.
        const size_t end = lf < file.size() && lf > start && file[lf - 1] == '\r' ? lf - 1 : lf;
        text.append(file.substr(start, end - start)).append("\r\n");
        // After a final LF, start equals the size and the loop ends, so no empty line is added.
        // Without a final LF it lands one past the size, which ends the loop too.
        start = lf + 1;
    }
    return text;
}

// A CR goes whatever stands before it, even a lead byte: 0x81 0x0D leaves 0x81.
std::string UnixForm(std::string text)
{
    std::erase(text, '\r');
    return text;
}

// The mark is added to an empty text too, so an empty document gives a file of one byte.
std::string WindowsForm(const std::string& text)
{
    return text + '\x1a';
}

// The lead byte ranges of code page 932. The values between them, 0xA0 to 0xDF, are not lead
// bytes; half-width katakana lie there.
bool IsLeadByte(int byte)
{
    return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

struct EveryByteFile {
    const char* name;
    std::string bytes;
};

// Builds files that together hold every byte value. Three are generated by the loop and the others
// are short hand-written mixtures of line ends and lead bytes.
std::vector<EveryByteFile> EveryByteFiles()
{
    std::string ownLines;
    std::string betweenSpaces;
    std::string leadPairs;
    for (int value = 0; value < 0x100; ++value) {
        // A load stops at the first 0x1A, so this value in a generated file would hide everything
        // after it. It has hand-written cases of its own below.
        if (value == 0x1a)
            continue;
        // Value 0x0D forms a CR LF here and is read as a line end; value 0x0A gives two empty
        // lines.
        ownLines += static_cast<char>(value) + "\n"s;
        betweenSpaces += static_cast<char>(value) + " "s;
        if (!IsLeadByte(value))
            continue;
        // The 60 lead bytes each meet 255 second bytes, which gives 15300 pairs. With 0x0D as the
        // second byte, a lone CR stands before the CR LF; with 0x0A, the pair itself ends a line.
        for (int second = 0; second < 0x100; ++second) {
            if (second != 0x1a)
                leadPairs += std::string{static_cast<char>(value), static_cast<char>(second)} + "\r\n";
        }
    }
    return {
        {"each byte value on a line of its own", ownLines},
        // A lone CR (0x0D before a space), every lead byte alone, LF as the one line end.
        {"each byte value between spaces", betweenSpaces},
        // Every lead byte before every byte value: valid, unassigned and invalid pairs, and lead
        // bytes alone before CR LF, a lone CR and LF.
        {"each lead byte before each byte value", leadPairs},
        {"lone CR, LF and CR LF", "\ra\rb\nc\r\nd\r\r\ne\n\n\r\n\r"},
        {"0x1A in the middle", "a\r\nb\x1a\r\nc\n"},
        {"lead bytes before the line ends and the end of the file",
         "\x81\r\n\x9f\n\xe0\r\r\n\xfc\r\x95\n\x82\x1a\n"},
        {"lead byte as the last byte", "a\n\xea"},
    };
}

// Through the view as the user edits: a character typed at the start of the middle line and
// taken out with Backspace, then two undos; each save in both forms gives the rules' bytes.
TEST_F(DocumentFiles, FilesOfEveryKindOfByteSurviveAnEditAndUndo)
{
    for (const EveryByteFile& file : EveryByteFiles()) {
        SCOPED_TRACE(file.name);
        const std::string path = files.file("bytes.pl");
        WriteFileBytes(path, file.bytes);
        Open(path);
        ASSERT_NE(Doc(), nullptr);
        const std::string loaded = LoadedText(file.bytes);
        ASSERT_EQ(Text(), loaded);

        // Steps over half of the line breaks, so middle is the start of a line. "a\r\n\xea\r\n"
        // has two breaks: one step finds the LF at 2 and gives 3, the offset of the lead byte. The
        // typed character therefore never lands between a CR and its LF.
        size_t middle = 0;
        for (size_t lines = std::count(loaded.begin(), loaded.end(), '\n') / 2; lines > 0; --lines)
            middle = loaded.find('\n', middle) + 1;
        CEditControl* edit = Doc()->GetView()->GetEditCtrl();
        edit->SetSelection(middle, middle);
        TypeKeys(edit, QStringLiteral("x"));
        const std::string typed = std::string(loaded).insert(middle, "x");
        EXPECT_EQ(Text(), typed);
        // Backspace is sent as a key event, so it passes through the control's own key handling
        // and becomes an undo step of its own.
        QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(edit, &backspace);
        EXPECT_EQ(Text(), loaded);

        // This undo takes back the Backspace, and the one further down takes back the typing.
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Text(), typed);
        // Expects the document in the UNIX form and leaves it so. The second call and the next
        // file's load depend on that, since the form outlives both.
        const auto saves = [&](const std::string& text) {
            Command(ID_FILE_SAVE);
            EXPECT_EQ(ReadFileBytes(path), UnixForm(text));
            Command(ID_MODE_WINDOWS);
            Command(ID_FILE_SAVE);
            EXPECT_EQ(ReadFileBytes(path), WindowsForm(text));
            Command(ID_MODE_UNIX);
        };
        // Saving between the two undos also checks that a save leaves the undo history usable.
        saves(typed);
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Text(), loaded);
        saves(loaded);
    }
    EXPECT_TRUE(Boxes().empty());
}

// The text is set directly and not loaded, so the lone LF does not become CR LF. The Windows save
// writes it as it stands and adds no CR.
TEST_F(DocumentFiles, TextWithLoneLineEndsSavesThemUnchanged)
{
    Doc()->GetView()->SetWindowText("a\nb\rc\r\n");
    SaveAs(files.file("lone.pl"));
    EXPECT_EQ(ReadFileBytes(files.file("lone.pl")), "a\nbc\n");
    Command(ID_MODE_WINDOWS);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(files.file("lone.pl")), "a\nb\rc\r\n\x1a");
}

TEST_F(DocumentFiles, TextBeyondTheTypingLimitLoadsAndSavesWhole)
{
    // Lines of 100 bytes up to 1200000 make 12000 lines; in the view each gains a CR, which comes
    // to 1212000 bytes.
    std::string line = std::string(99, 'q') + "\n";
    std::string file;
    while (file.size() < 1200000)
        file += line;
    std::string path = files.file("big.pl");
    WriteFileBytes(path, file);
    Open(path);
    // Going to the Windows form and back must leave no trace in the bytes of the save.
    Command(ID_MODE_WINDOWS);
    Command(ID_MODE_UNIX);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(path), file);
}

// The save reads the text in pieces: a CR LF, a lone CR and a double-byte character fall
// across the pieces' edges, and the file is written both by replacement and in place (a
// second hard link), growing and shrinking.
TEST_F(DocumentFiles, ALargeTextSavesInPiecesToTheSameBytesEitherWay)
{
    const size_t piece = CFile::bufferSize;
    std::string text;
    for (size_t edge = 1; edge <= 5; ++edge) {
        // Fills up to one byte before the edge, so the pair's first byte is the last of one piece
        // and its second byte the first of the next. At edge 1 that is piece - 1 fill bytes; at
        // edge 2 the text already holds piece + 1 bytes and takes piece - 2 more.
        text.append(edge * piece - text.size() - 1, 'a');
        // The pair at the edge: CR | LF, lone CR | byte, lead byte | trail byte, ...
        const char* pairs[] = {"\r\n", "\rb", "\x95\x5c", "\r\r", "\n\r"};
        text += pairs[edge - 1];
    }
    text += "\r\nlast\r\n";
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "replaced");
        const std::string path = files.file(inPlace ? "linked.pl" : "single.pl");
        // The short file makes the save grow it. The long one, three times the text, makes it
        // shrink, and any old bytes left at the end would show.
        for (const std::string& old : {std::string("short\n"), std::string(3 * text.size(), 'o')}) {
            // The link of the round before must go first, because creating a hard link fails when
            // the name exists.
            std::filesystem::remove(files.file("second-link"));
            WriteFileBytes(path, old);
            if (inPlace)
                std::filesystem::create_hard_link(path, files.file("second-link"));
            Open(path);
            Doc()->GetView()->SetWindowText(text);
            Command(ID_FILE_SAVE);
            // Comparing inside EXPECT_TRUE keeps a failure from printing both large texts.
            EXPECT_TRUE(ReadFileBytes(path) == UnixForm(text));
            Command(ID_MODE_WINDOWS);
            Command(ID_FILE_SAVE);
            EXPECT_TRUE(ReadFileBytes(path) == WindowsForm(text));
            Command(ID_MODE_UNIX);
            if (inPlace) {
                // The other link shows the new bytes only if the save wrote into the same file and
                // did not put a new one under the first name.
                EXPECT_TRUE(ReadFileBytes(files.file("second-link")) == WindowsForm(text));
            }
        }
    }
    EXPECT_TRUE(Boxes().empty());
    // An in-place save that has finished must leave no journal behind.
    EXPECT_EQ(JournalsLeft(), std::vector<std::string>{});
}

TEST_F(DocumentFiles, LoadAndSaveUseTheOldestWindowOfTheDocument)
{
    std::string path = files.file("two-windows.pl");
    WriteFileBytes(path, "first\n");
    Open(path);
    Command(ID_WINDOW_NEW);
    ASSERT_EQ(Doc()->GetViews().size(), 2u);
    // GetViews lists the windows from oldest to newest, so index 0 is the one the file was loaded
    // into.
    auto* oldest = static_cast<CEditView*>(Doc()->GetViews()[0]);
    auto* further = static_cast<CEditView*>(Doc()->GetViews()[1]);
    EXPECT_EQ(further->GetWindowText(), "first\r\n");

    // Typed into the further window, the text is the oldest's too, and Save writes it.
    Type("second");
    EXPECT_EQ(oldest->GetWindowText(), "first\r\nsecond");
    EXPECT_TRUE(Doc()->IsModified());
    Command(ID_FILE_SAVE);
    // A save adds no final line end, unlike a load, which gives one to a last line that has none.
    EXPECT_EQ(ReadFileBytes(path), "first\nsecond");

    // Once the oldest window is closed, the one left is the document's view and keeps the text.
    oldest->GetParentFrame()->OnClose();
    // The closing has to run its course before the views are counted.
    ProcessEvents();
    ASSERT_EQ(Doc()->GetViews().size(), 1u);
    EXPECT_EQ(Doc()->GetFirstView(), further);
    EXPECT_EQ(further->GetWindowText(), "first\r\nsecond");
    Type("!");
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(path), "first\nsecond!");
}

// The form is offered under two command ids, the plain one and the one ending in _BAR, and both
// must show the same check. The typed text has no final line end and the save adds none.
TEST_F(DocumentFiles, NewDocumentIsInUnixFormWithUnixChecked)
{
    EXPECT_EQ(Doc()->m_bUnixMode, TRUE);
    EXPECT_EQ(State(ID_MODE_UNIX).check, 1);
    EXPECT_EQ(State(ID_MODE_UNIX_BAR).check, 1);
    EXPECT_EQ(State(ID_MODE_WINDOWS).check, 0);
    EXPECT_EQ(State(ID_MODE_WINDOWS_BAR).check, 0);
    Type("a\nb");
    EXPECT_TRUE(Doc()->IsModified());
    SaveAs(files.file("new.pl"));
    EXPECT_EQ(ReadFileBytes(files.file("new.pl")), "a\nb");
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(DocumentFiles, SwitchingFormMarksNothingAndAppliesToTheNextSave)
{
    std::string path = files.file("form.pl");
    WriteFileBytes(path, "a\nb\n");
    Open(path);
    Command(ID_MODE_WINDOWS);
    EXPECT_FALSE(Doc()->IsModified());
    // The command changes only what the next save will write; the file keeps its bytes until then.
    EXPECT_EQ(ReadFileBytes(path), "a\nb\n");
    for (UINT windows : {ID_MODE_WINDOWS, ID_MODE_WINDOWS_BAR})
        EXPECT_EQ(State(windows).check, 1);
    for (UINT unix : {ID_MODE_UNIX, ID_MODE_UNIX_BAR})
        EXPECT_EQ(State(unix).check, 0);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(path), "a\r\nb\r\n\x1a");

    // The form is switched back by the other id of the command, to show that both ids act on the
    // same setting.
    Command(ID_MODE_UNIX_BAR);
    EXPECT_EQ(State(ID_MODE_UNIX).check, 1);
    EXPECT_EQ(State(ID_MODE_WINDOWS_BAR).check, 0);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(path), "a\nb\n");
}

TEST_F(DocumentFiles, LoadKeepsTheFormOfTheDocument)
{
    WriteFileBytes(files.file("one.pl"), "1\n");
    WriteFileBytes(files.file("two.pl"), "2\r\n");
    Open(files.file("one.pl"));
    Command(ID_MODE_WINDOWS);
    // Loads into the same document, which the command above put in the Windows form. The file's
    // own line ends do not decide: a document still in the UNIX form would keep that form with
    // this same file.
    Open(files.file("two.pl"));
    EXPECT_EQ(Doc()->m_bUnixMode, FALSE);
    EXPECT_EQ(State(ID_MODE_WINDOWS).check, 1);
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(files.file("two.pl")), "2\r\n\x1a");
}

TEST_F(DocumentFiles, SaveWritesAlsoWhenUnmodified)
{
    // Loaded from the Windows form, saved in UNIX form: the bytes show that it was written.
    std::string path = files.file("same.pl");
    WriteFileBytes(path, "keep\r\n\x1a");
    Open(path);
    ASSERT_FALSE(Doc()->IsModified());
    // A save skipped for lack of changes would leave the CR and the 0x1A in the file.
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(path), "keep\n");
}

TEST_F(DocumentFiles, LoadNeverAsksAndDropsUnsavedChanges)
{
    // LoadChanged opens the file through the Open command and then types "typed", so the document
    // has a change that could be lost.
    LoadChanged(files, "first.pl", "first\n");
    WriteFileBytes(files.file("second.pl"), "second\n");
    // Called directly on the document, below the Open command; the question about unsaved changes
    // belongs to the command and not to this function.
    EXPECT_TRUE(Doc()->OnOpenDocument(files.file("second.pl").c_str()));
    EXPECT_EQ(Text(), "second\r\n");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(modal.calls.size() == 1 && modal.calls[0].kind == ModalCall::Kind::FileDialog)
        << "only the first Open's dialog";
}

// Modified is where the text stands against its last load or save: undoing back there
// clears it, so closing asks nothing; undoing past a save marks it again.
TEST_F(DocumentFiles, UndoingBackToTheSavedTextClearsModified)
{
    const std::string path = LoadChanged(files, "undo.pl", "loaded\n");
    ASSERT_TRUE(Doc()->IsModified());
    // Takes back the typing of LoadChanged and returns to the step at which the file was loaded.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Text(), "loaded\r\n");
    EXPECT_FALSE(Doc()->IsModified());

    Type("one");
    // The save moves the unmodified point to the step after "one", so the undo below leaves that
    // point although it returns to the text as loaded.
    Command(ID_FILE_SAVE);
    EXPECT_FALSE(Doc()->IsModified());
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Text(), "loaded\r\n");
    EXPECT_TRUE(Doc()->IsModified());
    // Typing after an undo makes a new step in place of the saved one, so the text counts as
    // changed even though its bytes match the file.
    Type("one");
    EXPECT_TRUE(Doc()->IsModified()) << "the same bytes, but not the saved step";

    // Clearing the flag by hand makes the present step the unmodified one, and undoing "two"
    // returns to it.
    Doc()->SetModifiedFlag(FALSE);
    Type("two");
    Command(ID_EDIT_UNDO);
    EXPECT_FALSE(Doc()->IsModified());
    // Were the document still held as modified, the close would put a question and the check for
    // no boxes would fail.
    Command(ID_FILE_CLOSE);
    EXPECT_TRUE(Documents().empty());
    EXPECT_TRUE(Boxes().empty());
}

// A listener of the text that fails while a file is loaded leaves the document as it was,
// and every later edit, in this document and in any other, marks its document modified.
TEST_F(DocumentFiles, AListenerThatThrowsDuringALoadLeavesLaterEditsModified)
{
    LoadChanged(files, "first.pl", "first\n");
    CTavixDoc* first = Doc();
    // The second document shows whether the failed load leaves something behind outside the
    // document it happened in.
    Command(ID_FILE_NEW);
    CTavixDoc* other = Doc();
    ASSERT_NE(other, first);
    // Open loads into the active document, so the first one has to be in front again.
    first->ActivateFirstFrame();
    ASSERT_EQ(Doc(), first);

    const std::shared_ptr<TextBuffer> text = first->GetTextBuffer();
    bool fail = true;
    const int listener = text->AddListener([&](const TextBuffer::Change&) {
        // The exchange lets only the first change fail. The steps that put the old text back, and
        // the later edits, must not throw again.
        if (std::exchange(fail, false))
            throw std::bad_alloc();
    });
    WriteFileBytes(files.file("second.pl"), "second\n");
    modal.messageAnswers = {IDNO, IDOK};  // the changes are not saved; out of memory
    Open(files.file("second.pl"));
    // The listener refers to locals of this test, so it is removed before any further change to
    // the text.
    text->RemoveListener(listener);
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes().back().text, "ﾒﾓﾘが不足しています。");
    EXPECT_EQ(Text(), "first\r\ntyped");
    EXPECT_TRUE(first->IsModified());
    // The undo history has survived the failed load: one step takes back "typed" and reaches the
    // loaded text, where the document is unmodified.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Text(), "first\r\n");
    EXPECT_FALSE(first->IsModified());

    for (CTavixDoc* document : {first, other}) {
        document->ActivateFirstFrame();
        // Both documents start from unmodified, so the flag seen after typing comes from that edit
        // alone.
        document->SetModifiedFlag(FALSE);
        Type("x");
        EXPECT_TRUE(document->IsModified());
    }
}

// A target that cannot be opened, with the words that must follow its full path in the message.
struct LoadFailure {
    const char* name;
    const char* target;     // in the fixture's folder
    const char* message;    // after the path
};

const LoadFailure kLoadFailures[] = {
    {"missing file", "absent.pl", " が見つかりません。"},
    {"missing folder", "absent/x.pl", " は無効なﾊﾟｽです。"},
    {"a folder", "folder", " へのｱｸｾｽは拒否されました。"},
    {"locked by another process", "locked.pl", " へのｱｸｾｽ中に共有違反が発生しました。"},
    // Not regular files: refused at once, never read.
    {"a FIFO", "fifo.pl", " へのｱｸｾｽは拒否されました。"},
    {"a device", "zero.pl", " へのｱｸｾｽは拒否されました。"},
};

TEST_F(DocumentFiles, FailedLoadReportsTheCauseAndChangesNothing)
{
    ::mkdir(files.file("folder").c_str(), 0755);
    ::mkfifo(files.file("fifo.pl").c_str(), 0644);
    ::symlink("/dev/zero", files.file("zero.pl").c_str());
    WriteFileBytes(files.file("locked.pl"), "other\n");
    // The lock must last through the whole loop and the final check, so the object lives as long
    // as the test.
    LockHeldElsewhere lock(files.file("locked.pl"));
    std::string loaded = LoadChanged(files, "loaded.pl", "loaded\n");
    // The state before the failures. The path name and m_strFilePath are held separately by the
    // document, so each is compared on its own.
    const CString text = Text();
    const CString pathName = Doc()->GetPathName();
    const CString title = Doc()->GetTitle();

    for (const LoadFailure& failure : kLoadFailures) {
        SCOPED_TRACE(failure.name);
        modal.calls.clear();
        // The first answer declines to save the changes, the second closes the error message. The
        // document stays modified after each failure, so every round asks both again.
        modal.messageAnswers = {IDNO, IDOK};
        std::string target = files.file(failure.target);
        Open(target);
        std::vector<ModalCall> boxes = Boxes();
        // Stops here if the second box did not come, since it is read below.
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1].text, target + failure.message);
        EXPECT_EQ(boxes[1].caption, "Tavix");
        EXPECT_EQ(boxes[1].type, MB_OK | MB_ICONSTOP);
        EXPECT_EQ(Text(), text);
        EXPECT_EQ(Doc()->m_strFilePath, loaded);
        EXPECT_EQ(Doc()->GetPathName(), pathName);
        EXPECT_EQ(Doc()->GetTitle(), title);
        EXPECT_TRUE(Doc()->IsModified());
    }
    // The refused load has not altered the file that the other process holds.
    EXPECT_EQ(ReadFileBytes(files.file("locked.pl")), "other\n");
}

TEST_F(DocumentFiles, ReadOnlyFileIsNamedThenSaveAsCancelledWritesNothing)
{
    // A folder name long enough that the path passes any fixed buffer.
    std::string folder = files.file(std::string(200, 'd'));
    ::mkdir(folder.c_str(), 0755);
    std::string path = folder + "/read-only.pl";
    WriteFileBytes(path, "old\n");
    // The answer is queued before the command, because the dialog takes it while the command runs.
    modal.fileAnswers.push_back(CString(path));
    Command(ID_FILE_OPEN);
    Type("new");
    ::chmod(path.c_str(), 0444);

    modal.messageAnswers = {IDOK};
    // No value stands for a cancelled Save As dialog.
    modal.fileAnswers.push_back(std::nullopt);
    Command(ID_FILE_SAVE);
    // In order: the dialog of the Open command, the read-only message, and the Save As dialog that
    // follows it.
    ASSERT_EQ(modal.calls.size(), 3u);
    EXPECT_EQ(modal.calls[1].kind, ModalCall::Kind::MessageBox);
    EXPECT_EQ(modal.calls[1].text, path + " はﾘｰﾄﾞｵﾝﾘｰﾌｧｲﾙです.");
    EXPECT_EQ(modal.calls[1].caption, "Tavix");
    EXPECT_EQ(modal.calls[1].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(modal.calls[2].kind, ModalCall::Kind::FileDialog);
    EXPECT_FALSE(modal.calls[2].request.open);
    // The dialog is offered the file's name without its folder.
    EXPECT_EQ(modal.calls[2].request.initialName, "read-only.pl");
    EXPECT_EQ(ReadFileBytes(path), "old\n");
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->m_strFilePath, path);
}

TEST_F(DocumentFiles, ReadOnlyFileThenSaveAsElsewhereSavesThere)
{
    std::string path = LoadChanged(files, "read-only.pl", "old\n");
    ::chmod(path.c_str(), 0444);
    // One answer for the read-only message and one for the Save As dialog after it. The save then
    // goes on to the chosen file in the same command.
    modal.messageAnswers = {IDOK};
    modal.fileAnswers.push_back(CString(files.file("copy.pl")));
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(path), "old\n");
    EXPECT_EQ(ReadFileBytes(files.file("copy.pl")), "old\ntyped");
    EXPECT_FALSE(Doc()->IsModified());
    // The document now belongs to the copy, so later saves go there and not to the read-only file.
    EXPECT_EQ(Doc()->m_strFilePath, files.file("copy.pl"));
    EXPECT_EQ(Doc()->GetTitle(), "copy.pl");
}

// Ways a disk fills up under a save: the first write, the last flush, the file-size limit.
enum class DiskFull { FirstWrite, Close, FileSizeLimit };

TEST_F(DocumentFiles, FullDiskKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    for (DiskFull fault : {DiskFull::FirstWrite, DiskFull::Close, DiskFull::FileSizeLimit}) {
        SCOPED_TRACE(static_cast<int>(fault));
        // A folder for each round lets the check below demand that doc.pl is the one entry.
        TempDir folder;
        std::string path = folder.file("doc.pl");
        WriteFileBytes(path, "old\n");
        Open(path);
        Type(std::string(100, 'n').c_str());
        // Drops the record of the Open dialog, so the single call counted below is the error
        // message.
        modal.calls.clear();
        modal.messageAnswers = {IDOK};

        struct rlimit oldLimit {};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails
        // with an error the editor can report.
        auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        // The faults are set after the file has been opened, so they strike the save and not the
        // load.
        if (fault == DiskFull::FirstWrite)
            SetFileFaults({.failWriteNumber = 1, .writeErrno = ENOSPC});
        else if (fault == DiskFull::Close)
            SetFileFaults({.failClose = true, .closeErrno = ENOSPC});
        else {
            struct rlimit small = oldLimit;
            // Four bytes are all the old file holds; the new text with its 100 typed characters
            // passes them. The hard limit stays as it was, so the soft one can be raised again.
            small.rlim_cur = 4;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        Command(ID_FILE_SAVE);
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        ::signal(SIGXFSZ, oldHandler);
        // Faults, limit and signal handling apply to the whole process, so they are undone before
        // anything else touches a file.
        ClearFileFaults();

        ASSERT_EQ(modal.calls.size(), 1u);
        EXPECT_EQ(modal.calls[0].text, path + " へのｱｸｾｽ中にﾃﾞｨｽｸがいっぱいになりました。");
        EXPECT_EQ(modal.calls[0].type, MB_OK | MB_ICONSTOP);
        EXPECT_EQ(ReadFileBytes(path), "old\n");
        EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"doc.pl"});
        EXPECT_TRUE(Doc()->IsModified());
        // Otherwise the Open of the next round would ask about the changes, and no answer is
        // queued for that.
        Doc()->SetModifiedFlag(FALSE);
    }
}

// A name chosen in Save As that cannot be written, with the words that must follow its full path.
struct SaveFailure {
    const char* name;
    const char* target;     // chosen in Save As, in the fixture's folder
    const char* message;    // after the path
};

const SaveFailure kSaveFailures[] = {
    {"missing folder", "absent/x.pl", " は無効なﾊﾟｽです。"},
    {"a folder", "folder", " へのｱｸｾｽは拒否されました。"},
    {"locked by another process", "locked.pl", " へのｱｸｾｽ中に共有違反が発生しました。"},
};

TEST_F(DocumentFiles, FailedSaveAsReportsTheCauseAndKeepsTheDocument)
{
    ::mkdir(files.file("folder").c_str(), 0755);
    WriteFileBytes(files.file("locked.pl"), "other\n");
    LockHeldElsewhere lock(files.file("locked.pl"));
    std::string loaded = LoadChanged(files, "loaded.pl", "loaded\n");
    // Taken once loaded.pl exists, so any difference later comes from a failed save.
    const std::vector<std::string> entries = FolderEntries(files.path());

    for (const SaveFailure& failure : kSaveFailures) {
        SCOPED_TRACE(failure.name);
        modal.calls.clear();
        // One answer is enough, since Save As does not ask about unsaved changes first.
        modal.messageAnswers = {IDOK};
        std::string target = files.file(failure.target);
        SaveAs(target);
        std::vector<ModalCall> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, target + failure.message);
        EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONSTOP);
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(Doc()->m_strFilePath, loaded);
        EXPECT_EQ(Doc()->GetTitle(), "loaded.pl");
        // A failed save must leave no temporary file, neither beside the target nor inside the
        // folder that was chosen as the target.
        EXPECT_EQ(FolderEntries(files.path()), entries);
        EXPECT_TRUE(FolderEntries(files.file("folder")).empty());
    }
    EXPECT_EQ(ReadFileBytes(files.file("locked.pl")), "other\n");
    // The document keeps its typed change in memory while its own file stays as loaded.
    EXPECT_EQ(ReadFileBytes(loaded), "loaded\n");
}

// Real files of each reading (tests/text/readings, README.md there says where each comes
// from) open in the reading of their bytes, show their bytes, and save byte for byte but
// for the line ends of the form chosen.
TEST_F(DocumentFiles, EachReadingsFilesOpenInItAndSaveOnlyTheLineEndsChanged)
{
    struct Case {
        const char* name;
        Reading reading;
    };
    // A file of ASCII alone has the same bytes in all three readings and is expected to open as
    // Cp932. The damaged files must keep their reading in spite of their invalid bytes.
    const Case cases[] = {
        {"utf8_dpkg_getopt.pm", Reading::Utf8},      {"gitweb_utf8.cgi", Reading::Utf8},
        {"utf8_damaged.pl", Reading::Utf8},          {"gitweb_eucjp.cgi", Reading::EucJp},
        {"eucjp_jisx0212.pl", Reading::EucJp},       {"eucjp_damaged.pl", Reading::EucJp},
        {"gitweb_cp932.cgi", Reading::Cp932},        {"cp932_kana_also_eucjp.pl", Reading::Cp932},
        {"cp932_damaged.pl", Reading::Cp932},        {"ascii_only.pl", Reading::Cp932},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const std::string file = ReadFileBytes(std::string(TAVIX_SOURCE_DIR) + "/tests/text/readings/" + each.name);
        // An empty sample would satisfy the byte comparisons below without testing anything.
        ASSERT_FALSE(file.empty());
        // Works on a copy, because the saves below rewrite the file.
        const std::string path = files.file(each.name);
        WriteFileBytes(path, file);
        Open(path);
        ASSERT_NE(Doc(), nullptr);
        EXPECT_EQ(ReadingName(Doc()->GetReading()), std::string(ReadingName(each.reading)));
        // The document and its text buffer each report a reading, and the two must agree.
        EXPECT_EQ(ReadingName(Doc()->GetTextBuffer()->GetReading()), std::string(ReadingName(each.reading)));
        EXPECT_TRUE(std::string(Text()) == LoadedText(file));
        Command(ID_FILE_SAVE);
        // The expected bytes come from the load and save rules applied to the sample, so
        // everything except line ends, a missing final one and the closing 0x1A has to match the
        // sample.
        EXPECT_TRUE(ReadFileBytes(path) == UnixForm(LoadedText(file)));
        Command(ID_MODE_WINDOWS);
        Command(ID_FILE_SAVE);
        EXPECT_TRUE(ReadFileBytes(path) == WindowsForm(LoadedText(file)));
        Command(ID_MODE_UNIX);
        Command(ID_FILE_CLOSE);
    }
    EXPECT_TRUE(Boxes().empty());
}

// A text taken back from a recovery file is read as its bytes suggest, as a loaded file is.
TEST_F(DocumentFiles, ARecoveredTextTakesTheReadingOfItsBytes)
{
    struct Case {
        std::string text;
        Reading reading;
    };
    // The same characters spelled in each reading. 0x93 cannot begin a character in EUC-JP, and
    // 0xFC cannot follow 0xC6 in UTF-8, so the bytes themselves rule readings out.
    const Case cases[] = {
        {"# \xC2\xA9 \xE6\x97\xA5\xE6\x9C\xAC\r\n", Reading::Utf8},
        {"# \xC6\xFC\xCB\xDC\xB8\xEC\r\n", Reading::EucJp},
        {"# \x93\xFA\x96\x7B\r\n", Reading::Cp932},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(ReadingName(each.reading));
        Command(ID_FILE_NEW);
        RecoveryRecord record;
        record.text = each.text;
        // No file exists under this name, so the text and its reading can come only from the
        // record.
        Doc()->TakeRecoveredText(record, files.file("no-such-recovery-file"));
        EXPECT_EQ(ReadingName(Doc()->GetReading()), std::string(ReadingName(each.reading)));
        EXPECT_EQ(std::string(Text()), each.text);
        // Cleared so that the close below cannot stop at a question about unsaved changes.
        Doc()->SetModifiedFlag(FALSE);
        Command(ID_FILE_CLOSE);
    }
}

// 日本語 committed by the input method goes into the file as the document's reading writes it.
TEST_F(DocumentFiles, TextFromTheInputMethodIsSavedInTheDocumentsReading)
{
    struct Case {
        UINT command;
        std::string bytes;
    };
    // The same three characters take nine bytes in UTF-8 and six in each of the other two
    // readings.
    const Case cases[] = {
        {ID_MODE_READING_UTF8, "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
        {ID_MODE_READING_EUCJP, "\xC6\xFC\xCB\xDC\xB8\xEC"},
        {ID_MODE_READING_CP932, "\x93\xFA\x96\x7B\x8C\xEA"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.command);
        Command(ID_FILE_NEW);
        // The reading is chosen while the document is still empty, before the input method
        // delivers its text.
        Command(each.command);
        QWidget* edit = Doc()->GetView()->GetEditCtrl();
        // The kana still being composed are shown first. They must leave no bytes in the file,
        // which holds the committed text alone.
        QInputMethodEvent preedit(QString::fromUtf8("にほんご"), {});
        QApplication::sendEvent(edit, &preedit);
        QInputMethodEvent commit;
        commit.setCommitString(QString::fromUtf8("日本語"));
        QApplication::sendEvent(edit, &commit);
        // The command's number keeps the three files apart, so no case saves over the file of
        // another.
        const std::string path = files.file("typed" + std::to_string(each.command) + ".pl");
        SaveAs(path);
        EXPECT_EQ(ReadFileBytes(path), each.bytes);
        Command(ID_FILE_CLOSE);
    }
}

}  // namespace

namespace {

// The path in the question depends on how the save was started, so the caller passes the one it
// expects.
std::string ChangedQuestion(const std::string& path)
{
    return path + " は他のﾌﾟﾛｸﾞﾗﾑで変更されています。上書きしますか？";
}

// Another program's save: over the same file, or a new file renamed over it.
void ChangeElsewhere(const std::string& path, bool replace)
{
    // The two ways leave different traces. Writing over the file keeps its inode and changes its
    // size and time, while the rename below puts another inode under the same name.
    if (!replace) {
        WriteFileBytes(path, "theirs\n");
        // A whole second later, so that no clock's grain can hide the change.
        struct timespec later[2] = {{0, UTIME_OMIT}, {::time(nullptr) + 1, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), later, 0);
        return;
    }
    WriteFileBytes(path + ".new", "theirs\n");
    ::rename((path + ".new").c_str(), path.c_str());
}

// One way in which another program changes the file between our load and our save, and the answer
// given to the question that follows.
struct LostUpdateCase {
    const char* what;
    bool replacedElsewhere;
    bool byClosing;     // the save of closing (answered Yes) instead of Save
    int answer;
};

const LostUpdateCase kLostUpdates[] = {
    {"Save, rewritten elsewhere, Yes", false, false, IDYES},
    {"Save, rewritten elsewhere, No", false, false, IDNO},
    {"Save, replaced elsewhere, Yes", true, false, IDYES},
    {"Save, replaced elsewhere, No", true, false, IDNO},
    {"closing, Yes", false, true, IDYES},
    {"closing, No", true, true, IDNO},
};

}  // namespace

TEST_F(DocumentFiles, SaveOntoAFileChangedElsewhereAsksFirst)
{
    for (const LostUpdateCase& c : kLostUpdates) {
        SCOPED_TRACE(c.what);
        // Each case gets a document of its own, so a file state remembered from the case before
        // cannot decide the outcome.
        Command(ID_FILE_NEW);
        CTavixDoc* document = Doc();
        const std::string path = LoadChanged(files, "shared.pl", "ours\n");
        // Copied now, because a successful close destroys the document before the question's text
        // is checked.
        const std::string pathName = document->GetPathName();
        ChangeElsewhere(path, c.replacedElsewhere);
        modal.calls.clear();
        modal.messageAnswers = {c.answer};
        // Closing asks first whether to save the changes. Yes to that starts the save, which then
        // asks about the changed file, so this answer goes in front of the case's own.
        if (c.byClosing)
            modal.messageAnswers.push_front(IDYES);
        Command(c.byClosing ? ID_FILE_CLOSE : ID_FILE_SAVE);

        const std::vector<ModalCall> boxes = Boxes();
        ASSERT_EQ(boxes.size(), c.byClosing ? 2u : 1u);
        // The save of closing names the document's path name, while Save names m_strFilePath.
        EXPECT_EQ(boxes.back().text, ChangedQuestion(c.byClosing ? pathName : path));
        EXPECT_EQ(boxes.back().caption, "Tavix");
        EXPECT_EQ(boxes.back().type, MB_YESNO | MB_ICONEXCLAMATION);
        EXPECT_EQ(modal.calls.size(), boxes.size()) << "no Save As follows";
        if (c.answer == IDYES) {
            EXPECT_EQ(ReadFileBytes(path), "ours\ntyped");
        } else {
            // The other program's file and our changes both stay; a close stops.
            EXPECT_EQ(ReadFileBytes(path), "theirs\n");
            ASSERT_EQ(Doc(), document);
            EXPECT_TRUE(Doc()->IsModified());
            EXPECT_EQ(Text(), "ours\r\ntyped");
        }
        // True after a plain Save and after a refused close. When the close went through, the old
        // pointer is only compared and not followed.
        if (Doc() == document) {
            Doc()->SetModifiedFlag(FALSE);
            Command(ID_FILE_CLOSE);
        }
    }
}

TEST_F(DocumentFiles, OwnSavesAndSaveAsAskNothing)
{
    const std::string path = LoadChanged(files, "mine.pl", "one\n");
    Command(ID_FILE_SAVE);
    Type("more");
    // The save before this one changed the file too. The editor has to take the state after its
    // own save as the known one, or it would ask here.
    Command(ID_FILE_SAVE);
    EXPECT_EQ(ReadFileBytes(path), "one\ntypedmore");
    // Changed elsewhere, but saved to a name chosen in the dialog: no question, there or after.
    ChangeElsewhere(path, true);
    // The new name becomes the document's file, so the Save that follows is compared with copy.pl,
    // and the change made to mine.pl no longer matters.
    SaveAs(files.file("copy.pl"));
    Type("!");
    Command(ID_FILE_SAVE);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0].text;
    EXPECT_EQ(ReadFileBytes(files.file("copy.pl")), "one\ntypedmore!");
    // Neither of the later saves has gone to the original name.
    EXPECT_EQ(ReadFileBytes(path), "theirs\n");
}

TEST_F(DocumentFiles, DocumentOpenOfAFileOpenElsewhereActivatesItsWindow)
{
    const std::string path = files.file("once.pl");
    WriteFileBytes(path, "once\n");
    Open(path);
    CTavixDoc* first = Doc();
    Command(ID_FILE_NEW);
    CTavixDoc* second = Doc();
    Type("draft");
    ASSERT_NE(first, second);
    // The draft is an unsaved change in the active document, so the Open below may ask about it
    // first.
    modal.messageAnswers = {IDNO};
    // Through a symlink: the same file by another name.
    ::symlink(path.c_str(), files.file("alias.pl").c_str());
    Open(files.file("alias.pl"));
    EXPECT_EQ(Doc(), first);
    // No third document is made for the second name of the file.
    EXPECT_EQ(Documents().size(), 2u);
    // The file came up in the window that already had it, so the draft was not replaced even
    // though saving it was declined.
    EXPECT_EQ(second->GetView()->GetWindowText(), "draft");
    EXPECT_TRUE(second->GetPathName().empty());
}

TEST_F(DocumentFiles, SharedLockHeldElsewhereIsASharingViolationNotReadOnly)
{
    const std::string path = LoadChanged(files, "shared.pl", "old\n");
    // A shared lock lets others read but stands in the way of a writer, so the file seems
    // unwritable although its permissions allow writing.
    LockHeldElsewhere reader(path, LockHeldElsewhere::Kind::Shared);
    modal.calls.clear();
    modal.messageAnswers = {IDOK};
    Command(ID_FILE_SAVE);
    // A file taken for read-only would give two calls, the message and the Save As dialog.
    ASSERT_EQ(modal.calls.size(), 1u) << "no Save As dialog";
    EXPECT_EQ(modal.calls[0].text, path + " へのｱｸｾｽ中に共有違反が発生しました。");
    EXPECT_EQ(modal.calls[0].type, MB_OK | MB_ICONSTOP);
    EXPECT_EQ(ReadFileBytes(path), "old\n");
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(DocumentFiles, FileOverTheBoundIsRefusedByEveryOpen)
{
    std::string loaded = LoadChanged(files, "loaded.pl", "loaded\n");
    const std::string big = files.file("big.log");
    WriteFileBytes(big, "");
    // Extending the empty file sets its size to one byte over the bound without writing its
    // content.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(CTavixDoc::kLargestFile) + 1), 0);
    const std::string message =
        big + " は大きすぎるため開けません。開けるﾌｧｲﾙは 128 MB (134,217,728 ﾊﾞｲﾄ) までです。";

    modal.calls.clear();
    // No to saving the changes, then OK to the refusal.
    modal.messageAnswers = {IDNO, IDOK};
    Open(big);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[1].text, message);
    EXPECT_EQ(Boxes()[1].type, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(Text(), "loaded\r\ntyped");
    EXPECT_EQ(Doc()->m_strFilePath, loaded);
    EXPECT_EQ(Doc()->GetTitle(), "loaded.pl");

    // Into a new window, as the command line, the recent list and the Open without a document do.
    modal.calls.clear();
    // A new window puts no text at risk, so nothing is asked before the refusal and one answer is
    // enough.
    modal.messageAnswers = {IDOK};
    const size_t before = Documents().size();
    EXPECT_EQ(app->OpenDocumentFile(big.c_str()), nullptr);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, message);
    // The document begun for the refused file is gone again and leaves no empty window.
    EXPECT_EQ(Documents().size(), before);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro and Clang through __has_feature; either way
// this one name is set for the test below.
#define TAVIX_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAVIX_UNDER_ASAN 1
#endif
#endif

namespace {

// The process's address space now, from /proc/self/status.
rlim_t AddressSpaceInUse()
{
    // The VmSize line gives the size in kB. The seven characters of "VmSize:" are skipped, stoull
    // passes over the blanks and stops at the unit, and the product with 1024 gives bytes. Without
    // such a line the result is 0.
    std::istringstream status(ReadFileBytes("/proc/self/status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0)
            return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

}  // namespace

TEST_F(DocumentFiles, LoadWithoutMemoryEnoughSaysSoAndChangesNothing)
{
#ifdef TAVIX_UNDER_ASAN
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than any limit allows";
#endif
    std::string loaded = LoadChanged(files, "loaded.pl", "loaded\n");
    const std::string big = files.file("big.pl");
    WriteFileBytes(big, "");
    // A file of 64 MiB lies under the 128 MiB bound on size, so what stops it can only be the
    // memory.
    ASSERT_EQ(::truncate(big.c_str(), off_t{64} << 20), 0);
    // Room short of the file itself, then short of what showing it takes.
    for (rlim_t room : {rlim_t{16} << 20, rlim_t{160} << 20}) {
        SCOPED_TRACE(room);
        modal.calls.clear();
        modal.messageAnswers = {IDNO, IDOK};
        rlimit old {};
        ::getrlimit(RLIMIT_AS, &old);
        // The limit counts all address space, including what is in use already, so the room is
        // added to the present size. It is measured anew in each round, as the round before may
        // have changed it.
        const rlimit limited{AddressSpaceInUse() + room, old.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
        // The limit is in force for this command alone and is lifted before the checks, which
        // allocate memory themselves.
        Open(big);
        ::setrlimit(RLIMIT_AS, &old);
        ASSERT_EQ(Boxes().size(), 2u);
        EXPECT_EQ(Boxes()[1].text, "ﾒﾓﾘが不足しています。");
        EXPECT_EQ(Text(), "loaded\r\ntyped");
        EXPECT_EQ(Doc()->m_strFilePath, loaded);
        // The changes are still marked, so the second round is asked about them again and also
        // sees two boxes.
        EXPECT_TRUE(Doc()->IsModified());
    }
    // The editor goes on.
    Command(ID_FILE_NEW);
    // The document that could not load the file is still there beside the new one.
    EXPECT_EQ(Documents().size(), 2u);
}
