// The editor view's edit control: wrapping, tab stops, the length limit and the code page
// filter on what the user types and pastes, the clipboard, and the one text that all windows
// of a document show.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include "res/resource.h"
#include "tests/view/view_fixture.h"
#include "text/text_codec.h"
#include "text/text_editor_events.h"

namespace {

// Drives the edit control of the active view with synthetic key presses, commands, input method
// commits and clipboard data, then compares the document's bytes, the beep count and the
// accessible text. EditView holds the helpers, and the classes derived from it add test parameters
// or a second window on the same document. The tests at the limit load a text a known number of
// bytes short of it and move the caret to the end before typing. Sizes and offsets are counted in
// encoded bytes, so あ and a line break take two each. The beep counter adds up over a test, so
// later checks include earlier refusals.
class EditView : public ViewTest {
protected:
    CEditControl* Edit() const { return ActiveView()->GetEditCtrl(); }

    // Sends a single press that carries the text. With key 0 the event goes out as Key_A, which
    // suits any printable text; Return needs its own key code passed in.
    void Type(const QString& text, int key = 0)
    {
        QKeyEvent press(QEvent::KeyPress, key ? key : Qt::Key_A, Qt::NoModifier, text);
        QApplication::sendEvent(Edit(), &press);
    }

    // A text of exactly that many bytes: single-byte letters and CR LF line breaks.
    static CString TextOfBytes(size_t bytes)
    {
        // A full line is 98 letters plus CR LF, so 100 bytes. Whole lines are added while they fit
        // and the rest is filled with y: 250 bytes become two lines and 50 y's. The last line has
        // no break, so text typed at the end continues it.
        CString line(98, 'x');
        line += "\r\n";
        CString text;
        while (text.size() + line.size() <= bytes)
            text += line;
        text += CString(bytes - text.size(), 'y');
        return text;
    }

    void CaretAtEnd() { Edit()->SetSelection(Edit()->Buffer().Length(), Edit()->Buffer().Length()); }

    // The rows the text takes on screen, from the caret's place at its start and at its end.
    int WrappedLines() const
    {
        const QRect first = Edit()->RectAt(0);
        // The distance between the tops of the last and first caret rectangles, divided by the row
        // height, gives the rows below the first. With rows of 16 pixels and a distance of 48 that
        // is 3, plus 1 makes 4. This relies on all rows having the same height.
        return (Edit()->RectAt(Edit()->Buffer().Length()).top() - first.top()) / first.height() + 1;
    }
    // How far a tab after the start of a line reaches.
    qreal TabStop() const
    {
        // Measuring overwrites the view's text, so a test that needs its own text must set it
        // afterwards. Offset 0 lies before the tab and offset 1 after it, so their horizontal
        // distance is the tab's width.
        ActiveView()->SetWindowText("\tX");
        return Edit()->RectAt(1).x() - Edit()->RectAt(0).x();
    }

    // What the screen shows, as assistive technology reads it.
    static QString AccessibleText(CEditView* view)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view->GetEditCtrl());
        QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
        // Without a text interface a marker string comes back, so a comparison fails with a
        // readable message instead of dereferencing null.
        if (!text)
            return QStringLiteral("<no accessible text>");
        // Qt marks the end of a paragraph with U+2029. Turning it into a line feed lets the result
        // be compared with DecodedWindowText.
        return text->text(0, text->characterCount()).replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
    // What Save would write, shown as the editor shows it.
    static QString DecodedWindowText(CEditView* view)
    {
        const std::u16string decoded = TextCodec::ForCodePage(kDocumentCodePage).Decode(view->GetWindowText());
        return QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size()));
    }
    // The event carries no text, so it serves for keys that act by their code, such as Backspace
    // or Ctrl+Z. It goes straight to the given view's control, whether or not that view is active.
    static void Key(CEditView* view, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view->GetEditCtrl(), &press);
    }
};

TEST_F(EditView, ALongLineWrapsAtTheEdgeAndRewrapsWhenTheWindowWidens)
{
    // Three words of 60 letters with spaces between them give the wrap two places to break, and
    // 182 bytes without any line break of their own.
    const CString line = CString(60, 'w') + " " + CString(60, 'w') + " " + CString(60, 'w');
    ActiveView()->SetWindowText(line);
    QMdiSubWindow* window = ActiveView()->GetParentFrame()->GetSubWindow();
    window->resize(250, 300);
    // The resize must reach the control and its layout before the rows are measured, hence the
    // event processing after both resizes.
    ProcessEvents();
    const int narrow = WrappedLines();
    window->resize(1200, 300);
    ProcessEvents();
    EXPECT_GT(narrow, 1);
    EXPECT_LT(WrappedLines(), narrow);
    EXPECT_FALSE(Edit()->horizontalScrollBar()->isVisible());
    // A hidden bar could still have a range. A maximum of 0 shows that no row reaches past the
    // edge.
    EXPECT_EQ(Edit()->horizontalScrollBar()->maximum(), 0);
    // The wrap is only shown: the text keeps its one line.
    EXPECT_EQ(ActiveView()->GetWindowText(), line);
}

TEST_F(EditView, TabStopsAreEightAverageCharacterWidthsAlsoAfterAFontChange)
{
    EXPECT_NEAR(TabStop(), QFontMetricsF(Edit()->font()).averageCharWidth() * 8, 1);
    QFont wide(QStringLiteral("DejaVu Sans Mono"));
    wide.setPixelSize(30);
    // Queues the answer that the font command gets in place of a user's choice, so it must be set
    // before the command runs.
    ui.fontAnswers = {wide};
    Command(ID_TOOLS_FONT);
    // Stops here if the font was not taken over, because the check below would then only repeat
    // the first one with the old font.
    ASSERT_EQ(Edit()->font().pixelSize(), 30);
    EXPECT_NEAR(TabStop(), QFontMetricsF(Edit()->font()).averageCharWidth() * 8, 1);
}

// One key press against a text that leaves a given room. The accepted flag states whether the key
// must change the text silently or leave it alone with one beep.
struct TypingCase {
    size_t room;        // bytes left under the limit
    QString typed;
    int key;
    bool accepted;
};

class TypingAtTheLimit : public EditView, public ::testing::WithParamInterface<TypingCase> {};

// The text is filled up to the limit less the room, so the outcome depends on the encoded size of
// the key's text alone. With room 1, あ needs two bytes: the size stays as it was and one beep
// sounds.
TEST_P(TypingAtTheLimit, AcceptsOnlyWhatFits)
{
    const CString text = TextOfBytes(CEditControl::kTextLimit - GetParam().room);
    ActiveView()->SetWindowText(text);
    CaretAtEnd();
    Type(GetParam().typed, GetParam().key);
    const size_t grown = ActiveView()->GetWindowText().size();
    if (GetParam().accepted) {
        EXPECT_GT(grown, text.size());
        EXPECT_EQ(beeps, 0);
    } else {
        EXPECT_EQ(grown, text.size());
        EXPECT_EQ(beeps, 1);
    }
}

// Every input is tried with one byte too few and with exactly enough: a at 0 and 1, あ at 1 and 2,
// and Return at 1 and 2 because it is stored as CR LF.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypingAtTheLimit,
    ::testing::Values(TypingCase{0, QStringLiteral("a"), 0, false}, TypingCase{1, QStringLiteral("a"), 0, true},
                      TypingCase{1, QStringLiteral("あ"), 0, false}, TypingCase{2, QStringLiteral("あ"), 0, true},
                      TypingCase{1, QStringLiteral("\r"), Qt::Key_Return, false},
                      TypingCase{2, QStringLiteral("\r"), Qt::Key_Return, true}));

// Of the five free bytes, ab takes two and あ two. い needs two but one is left, so the paste ends
// there on a character boundary, one byte under the limit. The whole cut makes one beep, not one
// for every character dropped.
TEST_F(EditView, APasteIsCutToFitTheLimit)
{
    const CString text = TextOfBytes(CEditControl::kTextLimit - 5);
    ActiveView()->SetWindowText(text);
    CaretAtEnd();
    QApplication::clipboard()->setText(QStringLiteral("abあいう"));
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(ActiveView()->GetWindowText(), text + "ab\x82\xa0");
    EXPECT_EQ(ActiveView()->GetWindowText().size(), CEditControl::kTextLimit - 1);
    EXPECT_EQ(beeps, 1);
}

TEST_F(EditView, TheLimitHoldsExactlyAfterDeletionsAndUndo)
{
    // Two bytes of あ and a line break of two bytes, then one byte of room.
    const CString text = TextOfBytes(CEditControl::kTextLimit - 5) + "\x82\xa0\r\n";
    ActiveView()->SetWindowText(text);
    CaretAtEnd();
    // The first Backspace removes both bytes of the line break and the second both bytes of あ. The
    // room grows from 1 byte to 5, so abcde fits and f is refused.
    Key(ActiveView(), Qt::Key_Backspace);
    Key(ActiveView(), Qt::Key_Backspace);
    TypeKeys(Edit(), QStringLiteral("abcdef"));
    EXPECT_EQ(ActiveView()->GetWindowText(), TextOfBytes(CEditControl::kTextLimit - 5) + "abcde");
    EXPECT_EQ(beeps, 1);
    // Undo takes the five letters out as one step and must give their bytes back to the room. あ
    // and い then use four of the five, and う is refused with the second beep.
    Command(ID_EDIT_UNDO);
    TypeKeys(Edit(), QStringLiteral("\u3042\u3044\u3046"));
    EXPECT_EQ(ActiveView()->GetWindowText().size(), CEditControl::kTextLimit - 1);
    EXPECT_EQ(beeps, 2);
}

// The limit governs what the user enters, not what is loaded: a text 1000 bytes above it must come
// back whole, or saving would lose its end.
TEST_F(EditView, ALoadedTextOverTheLimitIsNotCut)
{
    const CString text = TextOfBytes(CEditControl::kTextLimit + 1000);
    ActiveView()->SetWindowText(text);
    EXPECT_EQ(ActiveView()->GetWindowText(), text);
}

// é has no place in code page 932 and is stored as a question mark, while あ after it keeps its two
// bytes 82 A0. The replacement happens as the key arrives, so the window text already holds what
// would be saved.
TEST_F(EditView, ATypedCharacterOutsideTheCodePageBecomesAQuestionMark)
{
    ActiveView()->SetWindowText("ab");
    CaretAtEnd();
    Type(QStringLiteral("\u00e9"));
    Type(QStringLiteral("\u3042"));
    EXPECT_EQ(ActiveView()->GetWindowText(), "ab?\x82\xa0");
    EXPECT_TRUE(ActiveDocument()->IsModified());
}

// One typed character and the bytes it must leave in the document. The name becomes part of the
// test's name, so it may hold only letters and digits.
struct InputCase {
    const char* name;
    QString typed;
    CString saved;  // the bytes the character becomes
};

// The boolean of the tuple chooses the starting text: true leaves one byte under the limit, false
// starts from a short text with ample room.
class TypedCharacter : public EditView, public ::testing::WithParamInterface<std::tuple<InputCase, bool>> {};

// Whatever the key types, the screen shows what Save writes; with one byte of room left, a
// character of two bytes is refused with a beep and the rest still fit.
TEST_P(TypedCharacter, ShowsWhatSaveWrites)
{
    const auto& [input, oneByteLeft] = GetParam();
    const CString text = oneByteLeft ? TextOfBytes(CEditControl::kTextLimit - 1) : CString("ab");
    ActiveView()->SetWindowText(text);
    CaretAtEnd();
    TypeKeys(Edit(), input.typed);
    // With one byte left, Hiragana and Return are the inputs that do not fit. The others become
    // one byte, the emoji among them: its two UTF-16 units turn into a single question mark.
    const bool fits = !oneByteLeft || input.saved.size() == 1;
    EXPECT_EQ(ActiveView()->GetWindowText(), fits ? CString(text + input.saved) : text);
    EXPECT_EQ(beeps, fits ? 0 : 1);
    EXPECT_EQ(AccessibleText(ActiveView()), DecodedWindowText(ActiveView()));
}

// Combine runs the eight inputs with both starting texts, which makes sixteen tests. U+2400, the
// sign the editor shows for a NUL byte, must become a question mark when typed and not a NUL.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypedCharacter,
    ::testing::Combine(::testing::Values(InputCase{"Latin", QStringLiteral("\u00e9"), "?"},
                                         InputCase{"Hiragana", QStringLiteral("\u3042"), "\x82\xa0"},
                                         InputCase{"Emoji", QStringLiteral("\U0001F600"), "?"},
                                         InputCase{"Supplementary", QStringLiteral("\U00020BB7"), "?"},
                                         InputCase{"ZeroWidthSpace", QStringLiteral("\u200b"), "?"},
                                         InputCase{"NulMark", QStringLiteral("\u2400"), "?"},
                                         InputCase{"Tab", QStringLiteral("\t"), "\t"},
                                         InputCase{"Return", QStringLiteral("\n"), "\r\n"}),
                       ::testing::Bool()),
    [](const auto& info) {
        // Gives names such as Hiragana and HiraganaOneByteLeft. GoogleTest requires the names
        // within a suite to be unique.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "OneByteLeft" : "");
    });

// The commit arrives as one event with three characters and meets three free bytes. The emoji is
// first replaced by one question mark, あ fills the other two bytes, and い is refused with a beep.
// Measuring before the replacement would give a different cut.
TEST_F(EditView, AnInputMethodCommitPassesTheFilterAndTheLimit)
{
    const CString text = TextOfBytes(CEditControl::kTextLimit - 3);
    ActiveView()->SetWindowText(text);
    CaretAtEnd();
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\U0001F600\u3042\u3044"));
    QApplication::sendEvent(Edit(), &commit);
    EXPECT_EQ(ActiveView()->GetWindowText(), text + "?\x82\xa0");
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(AccessibleText(ActiveView()), DecodedWindowText(ActiveView()));
}

// Text from outside must not turn into control or invalid bytes merely because it contains the
// characters that stand for them on screen. The four such characters and the emoji give five
// question marks; x, the line break and y pass unchanged.
TEST_F(EditView, TextFromAnotherProgramBecomesQuestionMarksWhereItHoldsMarksOrEscapes)
{
    ActiveView()->SetWindowText("ab");
    CaretAtEnd();
    // The placeholders of NUL, lone CR and lone LF, and a private-use escape of byte 0x81.
    QApplication::clipboard()->setText(QStringLiteral("\u2400\u240d\u240a\U000F0081\U0001F600x\r\ny"));
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(ActiveView()->GetWindowText(), "ab?????x\r\ny");
    EXPECT_EQ(AccessibleText(ActiveView()), DecodedWindowText(ActiveView()));
}

TEST_F(EditView, CopyAndPasteInsideTheEditorCarryTheExactBytes)
{
    // The length is given because the literal holds a NUL, at which a plain C string would end.
    // The literal is split after \xff, as the e would otherwise be read as another hex digit.
    const CString bytes("a\rb\nc\0d\x81\xff" "e\r\n", 12);
    ActiveView()->SetWindowText(bytes);
    Command(ID_EDIT_SELECT_ALL);
    Command(ID_EDIT_COPY);
    // Plain text for other programs, never a rich-text fragment, and the bytes for the editor.
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->hasText());
    EXPECT_FALSE(copied->hasHtml());
    EXPECT_EQ(copied->data(CEditControl::ExactBytesMimeType()), QByteArray(bytes.data(), 12));

    Command(ID_FILE_NEW);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(ActiveView()->GetWindowText(), bytes);
}

// File managers may offer a path as text beside the URLs. Data with a file URL must insert
// nothing, although its text part alone could be pasted.
TEST_F(EditView, ACopiedFileIsNotPastedAsItsName)
{
    ActiveView()->SetWindowText("ab");
    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/script.pl"))});
    files->setText(QStringLiteral("/tmp/script.pl"));
    // The clipboard takes ownership of the mime data, so the test must not delete it.
    QApplication::clipboard()->setMimeData(files);
    Command(ID_EDIT_PASTE);
    EXPECT_EQ(ActiveView()->GetWindowText(), "ab");
}

//--------------------------------------------------------------------------------------
// All windows of one document show one text.

class DocumentWindows : public EditView {
protected:
    // The text is set before the second window opens, so the new view has to pick up existing
    // content. If the two views turn out to be the same, the fatal check ends SetUp and GoogleTest
    // skips the test body.
    void SetUp() override
    {
        EditView::SetUp();
        first = ActiveView();
        first->SetWindowText("line\r\n");
        Command(ID_WINDOW_NEW);
        second = ActiveView();
        ASSERT_NE(first, second);
        document = static_cast<CTavixDoc*>(first->GetDocument());
    }
    CTavixDoc* Document() const { return document; }
    // Moves the caret of the given view to the end of the shared text and types there, without
    // making that view the active one.
    static void TypeAtEnd(CEditView* view, const QString& text)
    {
        CEditControl* edit = view->GetEditCtrl();
        edit->SetSelection(edit->Buffer().Length(), edit->Buffer().Length());
        TypeKeys(edit, text);
    }
    CTavixView* first = nullptr;
    CTavixView* second = nullptr;
    // Kept separately so that a test can still reach the document after the first view has closed.
    CTavixDoc* document = nullptr;
};

TEST_F(DocumentWindows, WhatIsTypedInOneWindowIsInTheOthersAtOnce)
{
    EXPECT_EQ(second->GetWindowText(), "line\r\n");
    TypeAtEnd(second, QStringLiteral("two\nthree"));
    EXPECT_EQ(first->GetWindowText(), "line\r\ntwo\r\nthree");
    EXPECT_TRUE(Document()->IsModified());
    // Selects the word line, bytes 0 to 4. The single あ replaces it, so the other window must
    // follow a change that shortens the text by two bytes, not just an insertion at the end.
    Select(first, 0, 4);
    TypeKeys(first->GetEditCtrl(), QStringLiteral("\u3042"));
    EXPECT_EQ(second->GetWindowText(), "\x82\xa0\r\ntwo\r\nthree");
    EXPECT_EQ(AccessibleText(second), DecodedWindowText(first));
}

TEST_F(DocumentWindows, EachWindowKeepsItsFontCaretAndSelection)
{
    QFont large(QStringLiteral("DejaVu Sans Mono"));
    large.setPixelSize(30);
    // Loading the text may have set the flag, so it is cleared first. Changing the font afterwards
    // must leave it clear, as a font belongs to the window and not to the text.
    Document()->SetModifiedFlag(FALSE);
    first->SetFont(large);
    EXPECT_FALSE(Document()->IsModified());
    EXPECT_NE(second->GetEditCtrl()->font(), large);

    Select(first, 0, 2);
    // The second window types at offset 4, just before the line break. Its own caret moves on to
    // 5, while the selection of li in the first window lies before the change and stays.
    Select(second, 4, 4);
    TypeKeys(second->GetEditCtrl(), QStringLiteral("!"));
    EXPECT_EQ(first->GetWindowText(), "line!\r\n");
    EXPECT_EQ(first->GetEditCtrl()->SelectedBytes(), "li");
    EXPECT_EQ(second->GetEditCtrl()->CaretOffset(), 5u);
}

// Undo belongs to the text and not to the window: typing in the first window is undone by Ctrl+Z
// in the second, then typing in the second by the command in the first. Each run of letters goes
// as one step.
TEST_F(DocumentWindows, UndoInAnyWindowUndoesTheTextsLastChange)
{
    TypeAtEnd(first, QStringLiteral("abc"));
    ASSERT_EQ(second->GetWindowText(), "line\r\nabc");
    Key(second, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(first->GetWindowText(), "line\r\n");
    EXPECT_EQ(second->GetWindowText(), "line\r\n");

    TypeAtEnd(second, QStringLiteral("xy"));
    Activate(first);
    EXPECT_TRUE(State(ID_EDIT_UNDO).enabled);
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(first->GetWindowText(), "line\r\n");
    EXPECT_EQ(second->GetWindowText(), "line\r\n");
}

TEST_F(DocumentWindows, LoadingReplacesTheTextInEveryWindowAndUndoStartsAfresh)
{
    TypeAtEnd(second, QStringLiteral("typed"));
    const std::string path = workDir.file("loaded.pl");
    // The file has a bare line feed, which loading turns into the CR LF that the text uses for its
    // breaks. Loading must also leave nothing to undo, or undo could bring back the text from
    // before.
    WriteFileBytes(path, "loaded\n");
    ASSERT_TRUE(Document()->OnOpenDocument(path.c_str()));
    EXPECT_EQ(first->GetWindowText(), "loaded\r\n");
    EXPECT_EQ(second->GetWindowText(), "loaded\r\n");
    EXPECT_FALSE(Document()->IsModified());
    EXPECT_FALSE(State(ID_EDIT_UNDO).enabled);
}

// A Replace All and its undo are one change each for every listener: each window and the
// screen reader mend once, and what the screen reader holds is still the text.
TEST_F(DocumentWindows, AReplaceAllAndItsUndoAreOneChangeForTheScreenReader)
{
    first->SetWindowText("x one x\r\ntwo x\r\nxx\r\nthree");
    ASSERT_EQ(AccessibleText(first), DecodedWindowText(first));
    ASSERT_EQ(AccessibleText(second), DecodedWindowText(first));
    int textEvents = 0;
    // Counts the events that report changed text and passes over others, such as those for the
    // caret or selection. The hook refers to the local counter, so it has to be removed before the
    // test ends; the checks that follow are therefore EXPECT, which does not return early.
    SetTextViewEventHook([&](QAccessibleEvent* event) {
        const QAccessible::Event type = event->type();
        textEvents += type == QAccessible::TextInserted || type == QAccessible::TextRemoved
            || type == QAccessible::TextUpdated;
    });
    // The text holds five x: two in the first line, one in the second and two in the third. The
    // replacement contains a line break, so the number of lines changes as well.
    EXPECT_EQ(first->ReplaceAll(QStringLiteral("x"), QStringLiteral("y\ny"), true), 5);
    EXPECT_EQ(second->GetWindowText(), "y\r\ny one y\r\ny\r\ntwo y\r\ny\r\ny\r\nyy\r\ny\r\nthree");
    // One event from each window's interface.
    EXPECT_EQ(textEvents, 2);
    EXPECT_EQ(AccessibleText(first), DecodedWindowText(first));
    EXPECT_EQ(AccessibleText(second), DecodedWindowText(first));

    textEvents = 0;
    Key(second, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(first->GetWindowText(), "x one x\r\ntwo x\r\nxx\r\nthree");
    EXPECT_EQ(textEvents, 2);
    EXPECT_EQ(AccessibleText(first), DecodedWindowText(first));
    EXPECT_EQ(AccessibleText(second), DecodedWindowText(first));
    // An empty hook replaces the one that refers to this test's counter, which is about to go out
    // of scope.
    SetTextViewEventHook({});
}

TEST_F(DocumentWindows, TheTextAndItsUndoOutliveTheFirstWindow)
{
    TypeAtEnd(first, QStringLiteral("abc"));
    first->GetParentFrame()->OnClose();
    ProcessEvents();
    // Confirms that the first view has left the document. From here on the test works through the
    // second view and the document and no longer uses first.
    ASSERT_EQ(Document()->GetViews().size(), 1u);
    EXPECT_EQ(Document()->GetFirstView(), second);
    EXPECT_EQ(second->GetWindowText(), "line\r\nabc");
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(second->GetWindowText(), "line\r\n");
    Document()->SetModifiedFlag(FALSE);
    TypeAtEnd(second, QStringLiteral("d"));
    EXPECT_EQ(second->GetWindowText(), "line\r\nd");
    EXPECT_TRUE(Document()->IsModified());

    // A window opened now shows the same text again.
    Command(ID_WINDOW_NEW);
    EXPECT_EQ(ActiveView()->GetWindowText(), "line\r\nd");
    TypeAtEnd(ActiveView(), QStringLiteral("e"));
    EXPECT_EQ(second->GetWindowText(), "line\r\nde");
}

// Closing one of two windows loses nothing, so no question may appear. The last window has to ask
// even though the change was typed in the other one, and the answer Cancel keeps it open with the
// text intact.
TEST_F(DocumentWindows, TheSaveQuestionCoversChangesMadeInAFurtherWindow)
{
    Document()->SetModifiedFlag(FALSE);
    TypeAtEnd(second, QStringLiteral("x"));
    second->GetParentFrame()->OnClose();
    ProcessEvents();
    EXPECT_TRUE(ui.calls.empty());
    ui.messageAnswers = {IDCANCEL};
    first->GetParentFrame()->OnClose();
    ProcessEvents();
    ASSERT_EQ(ui.MessageBoxes().size(), 1u);
    EXPECT_EQ(first->GetWindowText(), "line\r\nx");
}

}  // namespace
