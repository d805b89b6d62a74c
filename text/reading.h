#pragma once
// A document's reading (declared beside its codec): which one a file's bytes suggest, and its
// name.

#include <functional>
#include <memory>
#include <string_view>

#include "text/text_codec.h"

// The reading a loaded file's bytes suggest: UTF-8 when they are well-formed UTF-8 with a
// multi-byte sequence; EUC-JP when they are valid EUC-JP and not plausible as code page 932;
// code page 932 for any other text that one of the readings decodes whole (ASCII too). Bytes
// that none decodes whole, a damaged file, go by uchardet's letter statistics over the first
// 4 MiB: code page 932 unless it says UTF-8 or EUC-JP.
Reading DetectReading(std::string_view bytes);

// A text handed over in pieces: the walk calls `take` with each piece in order, from the
// text's start, until the text ends or `take` returns false. It may be walked more than once.
// A piece may end inside a character (a UTF-8 sequence or an EUC-JP pair goes on in the next).
using PieceTake = std::function<bool(std::string_view piece)>;
using PieceWalk = std::function<void(const PieceTake& take)>;

// The same choice as DetectReading over the text the walk hands over, never holding it whole.
Reading DetectReading(const PieceWalk& walk);

// The same choice again, made as the text arrives in pieces (a file as it loads), each piece
// checked while it is still in the cache. Only a text that no reading decodes whole is walked
// once more, for uchardet.
class ReadingDetector {
public:
    ReadingDetector();
    ~ReadingDetector();
    ReadingDetector(const ReadingDetector&) = delete;
    ReadingDetector& operator=(const ReadingDetector&) = delete;
    // A detector moved from is fit only to be destroyed or assigned to.
    ReadingDetector(ReadingDetector&&) noexcept;
    ReadingDetector& operator=(ReadingDetector&&) noexcept;

    // The next piece of the text; a piece may end inside a character.
    void Feed(std::string_view piece);
    // Takes in the checks of the text that follows the pieces fed so far, made apart (on another
    // thread, say) from its first byte, which must start a line: every reading's characters end
    // at a LF, so the two are judged as one text.
    void Follow(ReadingDetector&& next);
    // Whether the pieces still to come can change the choice (they cannot once no reading
    // decodes the text whole).
    bool Wants() const;
    // The reading of the pieces fed, which must be all of the text; walk hands the same text
    // over again, called only for a damaged text.
    Reading Finish(const PieceWalk& walk);

private:
    struct Checks;
    std::unique_ptr<Checks> m_checks;
};

// The status bar's name of the reading: "SJIS", "EUC" or "UTF-8".
const char* ReadingName(Reading reading);
