// The parsers of the resource files: strings, menus, accelerators, toolbars and dialog
// templates.
#include "platform/resource_text.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <utility>

#include "platform/stdids.h"

namespace res {
namespace {

// Command and resource ids are 16 bits wide, as in the resource compiler's output.
constexpr long long kMaxId = 0xFFFF;

// One blank-separated piece of a line. Its kind is settled while the line is split, so the parsers
// can tell a quoted "END" from the keyword END.
struct Token {
    enum class Kind { Word, Number, String };
    Kind kind = Kind::Word;
    std::string text;           // a word's characters, a string's resolved text
    // Set for Number tokens only. Their text keeps the digits as they were written, for use in
    // messages.
    long long number = 0;
};

struct Line {
    int number = 0;             // 1-based, for messages
    std::vector<Token> tokens;  // never empty
};

// Every refusal in these parsers ends here, so a caller gets either a complete result or a
// ParseError. The noreturn mark lets callers go on without a return after a failed check.
[[noreturn]] void Fail(int lineNumber, const std::string& what)
{
    throw ParseError("line " + std::to_string(lineNumber) + ": " + what);
}

// Length of the UTF-8 sequence at text[pos], or 0 when it is not well formed.
size_t Utf8SequenceLength(std::string_view text, size_t pos)
{
    // Plain char may be signed, so bytes are made unsigned before they are compared with values
    // from 0x80 up.
    const auto byteAt = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(pos);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // C0 and C1 are left out because they could only start overlong forms of ASCII. A stray
    // continuation byte, 80 to BF, matches no branch either and gives 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;       // overlong
        if (lead == 0xED) high = 0x9F;      // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;       // overlong
        if (lead == 0xF4) high = 0x8F;      // beyond U+10FFFF
    } else {
        return 0;
    }
    // This must come before the reads below: a sequence cut off by the end of the line would
    // otherwise be read past its end.
    if (pos + length > text.size())
        return 0;
    // Only the second byte has a range that depends on the lead byte. E0 80 80 fails here because
    // low is A0, while E3 81 82 passes and gives 3.
    if (byteAt(pos + 1) < low || byteAt(pos + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byteAt(pos + i) < 0x80 || byteAt(pos + i) > 0xBF)
            return 0;
    }
    return length;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True for a digit, or a minus followed by a digit. "-1" and "3D" count as numeric, a lone "-"
// does not; ReadWord then refuses "3D" because digits must fill the whole word.
bool LooksNumeric(std::string_view word)
{
    const size_t first = !word.empty() && word[0] == '-' ? 1 : 0;
    return first < word.size() && word[first] >= '0' && word[first] <= '9';
}

// Expects pos at the opening quote and leaves it just after the closing one. Going byte by byte is
// sound, since no byte of a multi-byte UTF-8 sequence equals a quote or a backslash. Two quotes
// with nothing between them give a String token with empty text.
Token ReadString(std::string_view line, size_t& pos, int lineNumber)
{
    Token token{Token::Kind::String, {}, 0};
    ++pos;  // the opening quote
    while (true) {
        // The line is all there is to read, so a quoted text can't run on to the next line; a line
        // break has to be written as \n.
        if (pos >= line.size())
            Fail(lineNumber, "a quoted text has no closing quote");
        const char c = line[pos++];
        if (c == '"')
            break;
        if (c != '\\') {
            token.text += c;
            continue;
        }
        // A backslash as the last character of the line has nothing to escape, and reading on
        // would pass the end.
        if (pos >= line.size())
            Fail(lineNumber, "a quoted text has no closing quote");
        switch (line[pos++]) {
        case 'n': token.text += '\n'; break;
        case 't': token.text += '\t'; break;
        case '\\': token.text += '\\'; break;
        case '"': token.text += '"'; break;
        // pos has already moved past the escaped character, hence the step back by one to name it.
        default: Fail(lineNumber, std::string("unknown escape \\") + line[pos - 1]);
        }
    }
    // Without this, "a""b" would quietly become two tokens. It also means that a comment after a
    // quoted text needs a blank before its #.
    if (pos < line.size() && !IsBlank(line[pos]))
        Fail(lineNumber, "a quoted text must be followed by a blank");
    return token;
}

// Reads up to the next blank. A # inside the word belongs to it, so "Ctrl+#" is one word; only a #
// at the start of a token opens a comment.
Token ReadWord(std::string_view line, size_t& pos, int lineNumber)
{
    const size_t start = pos;
    while (pos < line.size() && !IsBlank(line[pos])) {
        if (line[pos] == '"')
            Fail(lineNumber, "a quote inside a word");
        ++pos;
    }
    Token token{Token::Kind::Word, std::string(line.substr(start, pos - start)), 0};
    if (!LooksNumeric(token.text))
        return token;
    const char* end = token.text.data() + token.text.size();
    const auto [last, error] = std::from_chars(token.text.data(), end, token.number);
    // Both checks are needed: error catches a value too large for long long, and last != end
    // catches trailing characters, as in "12ab" or "0x10", where from_chars stops early without an
    // error.
    if (error != std::errc() || last != end)
        Fail(lineNumber, "malformed number \"" + token.text + "\"");
    token.kind = Token::Kind::Number;
    return token;
}

// Splits the text into lines of tokens; blank and comment-only lines are left out.
std::vector<Line> Tokenize(std::string_view text)
{
    // A byte order mark is dropped, or it would stick to the first word and keep it from matching
    // a keyword.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::vector<Line> lines;
    int lineNumber = 0;
    while (!text.empty()) {
        // Counted before anything is skipped, so blank and comment lines still count and messages
        // give the line as an editor shows it.
        ++lineNumber;
        const size_t lineEnd = text.find('\n');
        std::string_view line = text.substr(0, lineEnd);
        // Without a newline the rest of the text is the last line. A newline at the very end
        // leaves nothing behind it, so it adds no extra empty line.
        text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd + 1);
        // Takes off the \r of a CRLF line end, which IsBlank would not skip and which would end up
        // in the last word.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        // The whole line is checked before it is split, comments included, so every token's text
        // is valid UTF-8.
        for (size_t pos = 0; pos < line.size();) {
            const size_t length = Utf8SequenceLength(line, pos);
            if (length == 0)
                Fail(lineNumber, "the text is not valid UTF-8");
            pos += length;
        }

        Line tokens{lineNumber, {}};
        size_t pos = 0;
        while (true) {
            while (pos < line.size() && IsBlank(line[pos]))
                ++pos;
            // Tested only between tokens, so a # within a quoted text or a word is kept.
            if (pos >= line.size() || line[pos] == '#')
                break;
            tokens.tokens.push_back(line[pos] == '"' ? ReadString(line, pos, lineNumber)
                                                     : ReadWord(line, pos, lineNumber));
        }
        // Leaving out empty lines here is what allows IsKeyword and OpenBlock to call front()
        // without a check.
        if (!tokens.tokens.empty())
            lines.push_back(std::move(tokens));
    }
    return lines;
}

// Reads the tokens of one line in order; every failure names the line.
class LineReader {
public:
    // Keeps a reference, not a copy, so the Line has to outlive the reader. Both Tokenize's result
    // in the string loop and BlockFile's own lines do.
    explicit LineReader(const Line& line) : m_line(line) {}

    int LineNumber() const { return m_line.number; }
    bool AtEnd() const { return m_next >= m_line.tokens.size(); }

    // Any word is accepted; what only describes the expected token in the message. Callers compare
    // the returned text themselves.
    std::string Word(const std::string& what)
    {
        return Take(Token::Kind::Word, what).text;
    }

    std::string String(const std::string& what)
    {
        return Take(Token::Kind::String, what).text;
    }

    // Both limits are allowed values. The check is done on the long long, so callers can narrow
    // the result to int or UINT without losing digits.
    long long Number(const std::string& what, long long min, long long max)
    {
        const Token& token = Take(Token::Kind::Number, what);
        if (token.number < min || token.number > max) {
            Fail(what + " " + token.text + " is out of range " + std::to_string(min) + " to "
                 + std::to_string(max));
        }
        return token.number;
    }

    // Starts at 1, so 0 is refused as an id. ParseToolbars relies on this to keep 0 for
    // separators.
    UINT Id(const std::string& what) { return static_cast<UINT>(Number(what, 1, kMaxId)); }

    // Style names such as WS_TABSTOP, up to the end of the line.
    std::vector<std::string> Styles()
    {
        std::vector<std::string> styles;
        while (!AtEnd()) {
            std::string style = Word("a style name");
            const bool upperCase = style.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                   == std::string::npos;
            // Checks the spelling only, not whether such a style exists: WS_TABSTOP passes,
            // _TABSTOP and ws_tabstop do not. front() is fine here because a word token has at
            // least one character.
            if (!upperCase || style.front() < 'A' || style.front() > 'Z')
                Fail("\"" + style + "\" is not a style name");
            styles.push_back(std::move(style));
        }
        return styles;
    }

    // Has to be called once the expected tokens are read; otherwise extra tokens on a line would
    // be ignored without a message. Lines that end in Styles don't need it, as that reads to the
    // end.
    void End()
    {
        if (!AtEnd())
            Fail("unexpected " + Describe(m_line.tokens[m_next]) + " at the end of the line");
    }

    // The res:: is needed: inside the class, plain Fail would find this one-argument member and
    // hide the free function.
    [[noreturn]] void Fail(const std::string& what) const { res::Fail(m_line.number, what); }

private:
    static std::string Describe(const Token& token)
    {
        switch (token.kind) {
        case Token::Kind::String: return "text \"" + token.text + "\"";
        case Token::Kind::Number: return "number " + token.text;
        case Token::Kind::Word: break;
        }
        return "\"" + token.text + "\"";
    }

    // Moves on only after the kind has matched, so on a failure m_next still points at the token
    // named in the message. The returned reference stays valid as long as the line does.
    const Token& Take(Token::Kind kind, const std::string& what)
    {
        if (AtEnd())
            Fail("expected " + what + ", found the end of the line");
        const Token& token = m_line.tokens[m_next];
        if (token.kind != kind)
            Fail("expected " + what + ", found " + Describe(token));
        ++m_next;
        return token;
    }

    const Line& m_line;
    size_t m_next = 0;
};

// Compares exactly, case included, and only with an unquoted word.
bool IsKeyword(const Line& line, std::string_view keyword)
{
    const Token& first = line.tokens.front();
    return first.kind == Token::Kind::Word && first.text == keyword;
}

// The block files: a header line (keyword and id), body lines, and END.
class BlockFile {
public:
    // Splits the whole text at once, so a bad character or quote anywhere is reported before the
    // first block is parsed.
    explicit BlockFile(std::string_view text) : m_lines(Tokenize(text)) {}

    bool Done() const { return m_next >= m_lines.size(); }

    // Starts the next block, which must open with the keyword; the reader stands after it.
    LineReader OpenBlock(const std::string& keyword)
    {
        // There is no check for the end here, so callers must test Done() first, as the loops over
        // the blocks do.
        const Line& line = m_lines[m_next++];
        if (!IsKeyword(line, keyword))
            Fail(line.number, "expected " + keyword + ", found \"" + line.tokens.front().text + "\"");
        LineReader reader(line);
        // Steps over the keyword that was just checked, so that the caller continues with the id.
        reader.Word(keyword);
        return reader;
    }

    // The next body line, or nullptr at the END of the block opened at openLine.
    const Line* NextInBlock(int openLine, const std::string& blockName)
    {
        // The missing END is reported at the line that opened the block, since the end of the file
        // would not tell which block was left open.
        if (Done())
            Fail(openLine, blockName + " has no END");
        const Line& line = m_lines[m_next++];
        if (!IsKeyword(line, "END"))
            return &line;
        LineReader end(line);
        end.Word("END");
        end.End();
        return nullptr;
    }

private:
    // Not changed after construction. The readers and the Line pointers handed out depend on that,
    // above all in nested menus, where an outer line is still in use while inner ones are read.
    std::vector<Line> m_lines;
    size_t m_next = 0;
};

// Ids of the blocks seen so far, to refuse a second block with the same id.
class BlockIds {
public:
    explicit BlockIds(std::string name) : m_name(std::move(name)) {}
    void Add(UINT id, const LineReader& line)
    {
        // insert reports false for an id that is already in the set; the failure is then reported
        // at the second header.
        if (!m_ids.insert(id).second)
            line.Fail(m_name + " " + std::to_string(id) + " is defined twice");
    }

private:
    std::string m_name;
    std::set<UINT> m_ids;
};

// A menu bar holds popups only; a popup holds commands, separators and submenus.
enum class MenuLevel { Bar, Popup };

// Deeper menus are no menus a person can use, and the reader recurses once per level.
constexpr int kMaxMenuDepth = 16;

// Reads one level up to and including its END. Nested calls share the same BlockFile, so after a
// submenu's END the outer loop goes on with the line that follows it.
std::vector<MenuItem> ParseMenuItems(BlockFile& file, int openLine, const std::string& blockName,
                                     MenuLevel level, int depth = 0)
{
    std::vector<MenuItem> items;
    while (const Line* line = file.NextInBlock(openLine, blockName)) {
        LineReader reader(*line);
        const std::string keyword = reader.Word("POPUP, ITEM, SEPARATOR or END");
        MenuItem item;
        if (keyword == "POPUP") {
            item.kind = MenuItem::Kind::Popup;
            item.text = reader.String("the popup's text");
            reader.End();
            // The bar's own popups are read at depth 0, so POPUP lines at depths 0 to 15 are
            // accepted and a seventeenth level is refused before the recursion.
            if (depth >= kMaxMenuDepth)
                reader.Fail("menus nest at most " + std::to_string(kMaxMenuDepth) + " deep");
            // The popup's own line number and text are passed down, so a missing END is reported
            // for this popup and not for the whole menu.
            item.children = ParseMenuItems(file, line->number, "POPUP \"" + item.text + "\"",
                                           MenuLevel::Popup, depth + 1);
        } else if (level == MenuLevel::Bar) {
            // POPUP was handled above, so whatever else gets here on the bar is refused, ITEM and
            // SEPARATOR included.
            reader.Fail("a menu bar holds only POPUP blocks, found " + keyword);
        } else if (keyword == "ITEM") {
            item.kind = MenuItem::Kind::Command;
            item.id = reader.Id("the command id");
            item.text = reader.String("the item's text");
            if (!reader.AtEnd()) {
                // Word only makes sure that the token is a word, so its text still has to be
                // compared.
                if (reader.Word("GRAYED") != "GRAYED")
                    reader.Fail("expected GRAYED or the end of the line");
                item.grayed = true;
            }
            reader.End();
        } else if (keyword == "SEPARATOR") {
            item.kind = MenuItem::Kind::Separator;
            reader.End();
        } else {
            reader.Fail("expected POPUP, ITEM, SEPARATOR or END, found " + keyword);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Qt's portable key text: modifiers from Ctrl, Alt, Shift, Meta, each at most once, then a key.
void CheckKeyText(const std::string& key, const LineReader& line)
{
    static const std::set<std::string> modifiers = {"Ctrl", "Alt", "Shift", "Meta"};
    std::set<std::string> seen;
    size_t start = 0;
    while (true) {
        const size_t plus = key.find('+', start);
        const std::string part = key.substr(start, plus == std::string::npos ? plus : plus - start);
        // Catches a plus at the start, at the end or doubled. "Ctrl++" is refused too, so the plus
        // key can't be written as a sign.
        if (part.empty())
            line.Fail("malformed key \"" + key + "\"");
        if (plus == std::string::npos) {
            if (modifiers.count(part))
                line.Fail("key \"" + key + "\" is a modifier without a key");
            return;
        }
        if (!modifiers.count(part) || !seen.insert(part).second)
            line.Fail("malformed key \"" + key + "\": \"" + part + "\" is not a modifier");
        start = plus + 1;
    }
}

// Called with the keyword already read. The rest of the line is a text or a picture id, depending
// on the kind, then id, x, y, width, height and any styles. EDITTEXT has neither text nor picture:
// its keyword is followed directly by the id.
DialogControl ParseControl(LineReader& reader, const std::string& keyword)
{
    using Kind = DialogControl::Kind;
    static const std::vector<std::pair<std::string, Kind>> kinds = {
        {"DEFPUSHBUTTON", Kind::DefPushButton}, {"PUSHBUTTON", Kind::PushButton},
        {"EDITTEXT", Kind::Edit},               {"LTEXT", Kind::StaticText},
        {"ICON", Kind::Icon},                   {"BITMAP", Kind::Bitmap},
    };
    DialogControl control;
    const auto kind = std::find_if(kinds.begin(), kinds.end(),
                                   [&](const auto& entry) { return entry.first == keyword; });
    if (kind == kinds.end())
        reader.Fail("unknown dialog line \"" + keyword + "\"");
    control.kind = kind->second;
    // A picture is given by number and checked as an id, then stored as decimal text, so "ICON 128
    // ..." gives the text "128".
    if (control.kind == Kind::Icon || control.kind == Kind::Bitmap)
        control.text = std::to_string(reader.Id("the picture's resource id"));
    else if (control.kind != Kind::Edit)
        control.text = reader.String("the control's text");
    // -1 is allowed for controls that need no id of their own; ParseDialogs lets it occur more
    // than once.
    control.id = static_cast<int>(reader.Number("the control id", -1, kMaxId));
    control.x = static_cast<int>(reader.Number("x", -32768, 32767));
    control.y = static_cast<int>(reader.Number("y", -32768, 32767));
    control.cx = static_cast<int>(reader.Number("the width", 0, 32767));
    control.cy = static_cast<int>(reader.Number("the height", 0, 32767));
    control.styles = reader.Styles();
    return control;
}

}  // namespace

// One entry per line, an id and a quoted text, with no blocks or END. Ids start at 0 here, unlike
// those read through Id. An empty text gives an empty table.
StringTable ParseStringTable(std::string_view text)
{
    StringTable table;
    for (const Line& line : Tokenize(text)) {
        LineReader reader(line);
        const auto id = static_cast<UINT>(reader.Number("the string id", 0, kMaxId));
        std::string value = reader.String("the string's text in quotes");
        reader.End();
        if (!table.emplace(id, std::move(value)).second)
            reader.Fail("string " + std::to_string(id) + " is defined twice");
    }
    return table;
}

std::vector<Menu> ParseMenus(std::string_view text)
{
    BlockFile file(text);
    BlockIds ids("MENU");
    std::vector<Menu> menus;
    while (!file.Done()) {
        LineReader header = file.OpenBlock("MENU");
        Menu menu;
        menu.id = header.Id("the menu id");
        header.End();
        // The reader stays usable after End(), because BlockIds needs it to name the header's
        // line.
        ids.Add(menu.id, header);
        menu.popups = ParseMenuItems(file, header.LineNumber(),
                                     "MENU " + std::to_string(menu.id), MenuLevel::Bar);
        menus.push_back(std::move(menu));
    }
    return menus;
}

std::vector<AcceleratorTable> ParseAccelerators(std::string_view text)
{
    BlockFile file(text);
    BlockIds ids("ACCELERATORS");
    std::vector<AcceleratorTable> tables;
    while (!file.Done()) {
        LineReader header = file.OpenBlock("ACCELERATORS");
        AcceleratorTable table;
        table.id = header.Id("the table id");
        header.End();
        ids.Add(table.id, header);
        const int openLine = header.LineNumber();
        // Created anew for each table, so two tables may use the same key, but one table may not.
        std::set<std::string> keys;
        while (const Line* line = file.NextInBlock(openLine, "ACCELERATORS")) {
            LineReader reader(*line);
            Accelerator entry;
            // Word refuses number tokens, so a key written as a bare digit fails here, while
            // "Ctrl+5" is a word and passes.
            entry.key = reader.Word("a key");
            CheckKeyText(entry.key, reader);
            entry.command = reader.Id("the command id");
            reader.End();
            if (!keys.insert(entry.key).second)
                reader.Fail("key " + entry.key + " is given twice");
            table.entries.push_back(std::move(entry));
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::vector<Toolbar> ParseToolbars(std::string_view text)
{
    BlockFile file(text);
    BlockIds ids("TOOLBAR");
    std::vector<Toolbar> toolbars;
    while (!file.Done()) {
        LineReader header = file.OpenBlock("TOOLBAR");
        Toolbar toolbar;
        toolbar.id = header.Id("the toolbar id");
        toolbar.imageWidth = static_cast<int>(header.Number("the image width", 1, 256));
        toolbar.imageHeight = static_cast<int>(header.Number("the image height", 1, 256));
        header.End();
        ids.Add(toolbar.id, header);
        const int openLine = header.LineNumber();
        while (const Line* line = file.NextInBlock(openLine, "TOOLBAR")) {
            LineReader reader(*line);
            if (IsKeyword(*line, "SEPARATOR")) {
                reader.Word("SEPARATOR");
                // Separators share the list with the command ids. They can't be mixed up, because
                // Id accepts nothing below 1.
                toolbar.buttons.push_back(ID_SEPARATOR);
            } else {
                toolbar.buttons.push_back(reader.Id("a command id or SEPARATOR"));
            }
            reader.End();
        }
        toolbars.push_back(std::move(toolbar));
    }
    return toolbars;
}

// CAPTION, FONT, STYLE and control lines may come in any order within a block. A later CAPTION,
// FONT or STYLE replaces the earlier one, while controls are added in file order.
std::vector<DialogTemplate> ParseDialogs(std::string_view text)
{
    BlockFile file(text);
    BlockIds ids("DIALOG");
    std::vector<DialogTemplate> dialogs;
    while (!file.Done()) {
        LineReader header = file.OpenBlock("DIALOG");
        DialogTemplate dialog;
        dialog.id = header.Id("the dialog id");
        dialog.x = static_cast<int>(header.Number("x", -32768, 32767));
        dialog.y = static_cast<int>(header.Number("y", -32768, 32767));
        dialog.cx = static_cast<int>(header.Number("the width", 0, 32767));
        dialog.cy = static_cast<int>(header.Number("the height", 0, 32767));
        header.End();
        ids.Add(dialog.id, header);
        const int openLine = header.LineNumber();
        std::set<int> controlIds;
        while (const Line* line = file.NextInBlock(openLine, "DIALOG")) {
            LineReader reader(*line);
            const std::string keyword = reader.Word("a dialog line");
            if (keyword == "CAPTION") {
                dialog.caption = reader.String("the caption");
                reader.End();
            } else if (keyword == "FONT") {
                dialog.fontPointSize = static_cast<int>(reader.Number("the point size", 1, 144));
                dialog.fontName = reader.String("the font's face name");
                reader.End();
            } else if (keyword == "STYLE") {
                dialog.styles = reader.Styles();
                if (dialog.styles.empty())
                    reader.Fail("STYLE names no style");
            } else {
                DialogControl control = ParseControl(reader, keyword);
                // Ids must be unique within one dialog, apart from -1. The set is made anew for
                // each block, so other dialogs may reuse them.
                if (control.id != -1 && !controlIds.insert(control.id).second)
                    reader.Fail("control id " + std::to_string(control.id) + " is used twice");
                dialog.controls.push_back(std::move(control));
            }
        }
        dialogs.push_back(std::move(dialog));
    }
    return dialogs;
}

}  // namespace res
