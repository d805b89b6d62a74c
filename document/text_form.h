#pragma once
// The two conversions between a file's bytes and the document's text (code page 932,
// lines ending in CR LF). Pure byte work: no character conversion, byte 0 passes unchanged.

#include <cstring>
#include <functional>
#include <span>
#include <string_view>

#include "files/cstring.h"
#include "files/types.h"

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

// What a piece of a file converts to, worked out without converting it, so that room of the
// exact size can be set aside for it. before is the file's byte in front of the piece (0 at
// the start): a LF right after a CR gains nothing.
struct FileTextMeasure {
    size_t taken = 0;    // the piece's bytes that count: those before its end-of-file byte
    size_t length = 0;   // the text they convert to (the last line's CR LF that Finish adds aside)
    bool ended = false;  // whether the piece holds the end-of-file byte
};
FileTextMeasure MeasureFileText(std::string_view fileBytes, char before);

// The same conversion fed piece by piece as a file is read, so that the file's bytes are never
// held whole: what it writes, joined, is FileBytesToText of all the pieces joined.
class FileTextConverter {
public:
    // Where the text goes: the converter writes it in place into the room the sink gives, so
    // that it is copied once, from the file's bytes to where it stays.
    class Sink {
    public:
        // Room for the next bytes, at least one byte of it.
        virtual std::span<char> Room() = 0;
        // The first count bytes of the room last given now hold text; the converter asks for
        // room again before it writes more.
        virtual void Filled(size_t count) = 0;

    protected:
        ~Sink() = default;
    };

    explicit FileTextConverter(Sink& out) : m_out(out) {}
    // For a piece in the middle of a file, converted apart from the rest: before is the
    // file's byte in front of it. What it writes is then the piece's share of the whole.
    FileTextConverter(Sink& out, char before) : m_out(out), m_last(before) {}

    // Takes the next bytes of the file; false once the end-of-file byte was met, after which
    // nothing more counts.
    bool Feed(std::string_view fileBytes);
    // After the last bytes: the last line's CR LF, when it has no line end of its own.
    void Finish();

private:
    void Put(const char* bytes, size_t count)
    {
        // An empty line before any room was given has nowhere to be copied to.
        if (count == 0)
            return;
        if (static_cast<size_t>(m_roomEnd - m_at) >= count) {
            std::memcpy(m_at, bytes, count);
            m_at += count;
            return;
        }
        PutAcrossRooms(bytes, count);
    }
    void PutLineEnd()
    {
        if (m_roomEnd - m_at >= 2) {
            m_at[0] = '\r';
            m_at[1] = '\n';
            m_at += 2;
            return;
        }
        PutAcrossRooms("\r\n", 2);
    }
    void PutAcrossRooms(const char* bytes, size_t count);
    // Converts the piece's first whole vectors, where the processor can shuffle bytes.
    void ShuffleWholeVectors();
    // A LF of the piece being fed: a lone one ends the run of bytes before it with CR LF.
    void TakeLineFeed(const char* lineFeed);
    static constexpr size_t kShortRun = 64;
    // Tells the sink of the bytes written into its room, which is then given up.
    void Flush();

    Sink& m_out;
    // The piece being fed, and the start of its bytes not yet written.
    const char* m_begin = nullptr;
    const char* m_end = nullptr;
    const char* m_run = nullptr;
    char* m_roomStart = nullptr;
    char* m_at = nullptr;
    char* m_roomEnd = nullptr;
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
