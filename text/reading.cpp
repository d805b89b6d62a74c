#include "text/reading.h"

#include "text/text_codec.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Whether a text that comes in pieces is valid in one reading. Each piece is checked up to
// the start of the character holding its fourth byte from the end: no character is longer
// than four bytes, so every one before it is whole and decodes as in the whole text; the rest
// is carried into the next piece.
class PieceValidity {
public:
    explicit PieceValidity(Reading reading) : m_codec(TextCodec::ForReading(reading)) {}

    bool Valid() const { return m_valid; }

    void Feed(std::string_view piece)
    {
        if (!m_valid || piece.empty())
            return;
        if (m_carry.empty()) {
            Check(piece);
            return;
        }
        // The carried bytes joined with enough of the piece to settle them.
        std::string joined = m_carry;
        joined.append(piece.substr(0, std::min(piece.size(), kJoined)));
        if (piece.size() <= kJoined) {
            Check(joined);
            return;
        }
        const size_t cut = CutOf(joined);
        m_valid = m_codec.IsValid(std::string_view(joined).substr(0, cut));
        m_carry.clear();
        if (m_valid)
            Check(piece.substr(cut - (joined.size() - kJoined)));
    }

    // The text has ended: its last bytes are checked.
    bool Finish()
    {
        if (m_valid && !m_carry.empty())
            m_valid = m_codec.IsValid(m_carry);
        m_carry.clear();
        return m_valid;
    }

private:
    static constexpr size_t kLongest = 4;
    static constexpr size_t kJoined = 16;

    // Where the character holding the fourth byte from the end starts; bytes starts at one.
    size_t CutOf(std::string_view bytes) const
    {
        return m_codec.CharacterStart(bytes, 0, bytes.size() - kLongest);
    }

    // Checks bytes, which start at a character, up to the cut; keeps the rest.
    void Check(std::string_view bytes)
    {
        if (bytes.size() <= kLongest) {
            m_carry.assign(bytes);
            return;
        }
        const size_t cut = CutOf(bytes);
        m_valid = m_codec.IsValid(bytes.substr(0, cut));
        m_carry.assign(bytes.substr(cut));
    }

    const TextCodec& m_codec;
    std::string m_carry;
    bool m_valid = true;
};

// Bytes that are valid EUC-JP are, read as code page 932, half-width katakana and pairs led by
// 0xE0..0xFC. Real code page 932 text of that shape is half-width katakana alone; EUC-JP text
// read so shows pairs, or the half-width punctuation that the leads of its kana rows (0xA1,
// 0xA4, 0xA5) become at every other byte. Counted byte by byte, so pieces need no carry.
struct Cp932Shape {
    size_t kana = 0;
    size_t punctuation = 0;
    bool pairs = false;

    void Feed(std::string_view piece)
    {
        for (char value : piece) {
            const unsigned byte = static_cast<unsigned char>(value);
            if (byte >= 0xE0 || (byte >= 0x80 && byte < 0xA1))
                pairs = true;
            else if (byte >= 0xA1) {
                ++kana;
                if (byte <= 0xA5)
                    ++punctuation;
            }
        }
    }
    bool Plausible() const { return !pairs && punctuation * 3 < kana; }
};

bool HasHighByte(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
}

// For bytes that no reading decodes whole, a damaged file of any of them, uchardet's letter
// statistics judge better than validity can; it looks at the first few MiB.
Reading GuessDamaged(const PieceWalk& walk)
{
    constexpr size_t kLooked = 4 << 20;
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(
        uchardet_new(), uchardet_delete);
    if (!detector)
        return Reading::Cp932;
    size_t looked = 0;
    bool failed = false;
    walk([&](std::string_view piece) {
        const size_t taken = std::min(piece.size(), kLooked - looked);
        failed = uchardet_handle_data(detector.get(), piece.data(), taken) != 0;
        looked += taken;
        return !failed && looked < kLooked;
    });
    if (failed)
        return Reading::Cp932;
    uchardet_data_end(detector.get());
    const char* charset = uchardet_get_charset(detector.get());
    if (std::strcmp(charset, "UTF-8") == 0)
        return Reading::Utf8;
    if (std::strcmp(charset, "EUC-JP") == 0)
        return Reading::EucJp;
    return Reading::Cp932;
}

} // namespace

Reading DetectReading(std::string_view bytes)
{
    return DetectReading([bytes](const PieceTake& take) { take(bytes); });
}

Reading DetectReading(const PieceWalk& walk)
{
    // UTF-8 first, alone: most texts that are not UTF-8 show it within their first lines.
    bool high = false;
    PieceValidity utf8(Reading::Utf8);
    walk([&](std::string_view piece) {
        high = high || HasHighByte(piece);
        utf8.Feed(piece);
        return utf8.Valid() || !high;
    });
    if (!high)
        return Reading::Cp932;
    if (utf8.Finish())
        return Reading::Utf8;
    PieceValidity euc(Reading::EucJp);
    PieceValidity cp932(Reading::Cp932);
    Cp932Shape shape;
    walk([&](std::string_view piece) {
        euc.Feed(piece);
        cp932.Feed(piece);
        // The shape matters only for text that is valid in both.
        if (euc.Valid() && cp932.Valid())
            shape.Feed(piece);
        return euc.Valid() || cp932.Valid();
    });
    const bool isEuc = euc.Finish();
    const bool isCp932 = cp932.Finish();
    if (isEuc && !(isCp932 && shape.Plausible()))
        return Reading::EucJp;
    if (isEuc || isCp932)
        return Reading::Cp932;
    return GuessDamaged(walk);
}

const char* ReadingName(Reading reading)
{
    switch (reading) {
    case Reading::Utf8: return "UTF-8";
    case Reading::EucJp: return "EUC";
    case Reading::Cp932: break;
    }
    return "SJIS";
}
