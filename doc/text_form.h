#pragma once
// The two conversions between a file's bytes and the document's text (code page 932,
// lines ending in CR LF). Pure byte work: no character conversion, byte 0 passes unchanged.

#include <functional>
#include <string_view>

#include "platform/cstring.h"
#include "platform/types.h"

// How a document writes its file.
enum class SaveForm {
    Unix,    // every CR (0x0D) left out, nothing appended
    Windows, // the text unchanged, then the end-of-file byte 0x1A
};

// The save form that the document's m_bUnixMode stands for (nonzero = UNIX form).
constexpr SaveForm SaveFormOf(BOOL unixMode)
{
    return unixMode ? SaveForm::Unix : SaveForm::Windows;
}

// The text a file loads as: only the bytes before the first 0x1A count; CR LF and a lone LF
// each end a line, a CR not followed by LF stays in its line; every line, the last one too
// when it has no line end, is followed by CR LF.
CString FileBytesToText(std::string_view fileBytes);

// The same conversion fed piece by piece as a file is read, so that the file's bytes are never
// held whole: what it writes, joined, is FileBytesToText of all the pieces joined.
class FileTextConverter {
public:
    // Where the text goes, a piece at a time.
    class Sink {
    public:
        virtual void Write(std::string_view text) = 0;

    protected:
        ~Sink() = default;
    };

    explicit FileTextConverter(Sink& out) : m_out(out) {}

    // Takes the next bytes of the file; false once the end-of-file byte was met, after which
    // nothing more counts.
    bool Feed(std::string_view fileBytes);
    // After the last bytes: the last line's CR LF, when it has no line end of its own.
    void Finish();

private:
    Sink& m_out;
    char m_last = 0;  // the last byte taken
    bool m_taken = false;
    bool m_ended = false;
};

// The bytes a text is saved as in the given form.
CString TextToFileBytes(std::string_view text, SaveForm form);

// The same conversion fed the text piece by piece, so that a save never holds the saved form
// whole: what it hands to out, joined, is TextToFileBytes of all the pieces joined. out asks
// for no more by returning false.
class FileBytesConverter {
public:
    FileBytesConverter(SaveForm form, std::function<bool(std::string_view)> out)
        : m_form(form), m_out(std::move(out)) {}

    // The next piece of the text; false once out asked to stop.
    bool Feed(std::string_view text);
    // After the last piece: the Windows form's end-of-file byte.
    bool Finish();

private:
    SaveForm m_form;
    std::function<bool(std::string_view)> m_out;
    bool m_stopped = false;
};
