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

    // The checks of the text after this one, which starts at a character in every reading.
    void Follow(PieceValidity&& next)
    {
        m_valid = Finish() && next.m_valid;
        m_carry = std::move(next.m_carry);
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
        for (size_t at = AsciiRunEnd(piece, 0); at < piece.size(); at = AsciiRunEnd(piece, at + 1)) {
            const unsigned byte = static_cast<unsigned char>(piece[at]);
            if (byte >= 0xE0 || byte < 0xA1)
                pairs = true;
            else {
                ++kana;
                if (byte <= 0xA5)
                    ++punctuation;
            }
        }
    }
    void Follow(const Cp932Shape& next)
    {
        kana += next.kana;
        punctuation += next.punctuation;
        pairs = pairs || next.pairs;
    }
    bool Plausible() const { return !pairs && punctuation * 3 < kana; }
};

bool HasHighByte(std::string_view bytes)
{
    return AsciiRunEnd(bytes, 0) < bytes.size();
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
    ReadingDetector detector;
    walk([&detector](std::string_view piece) {
        detector.Feed(piece);
        return detector.Wants();
    });
    return detector.Finish(walk);
}

struct ReadingDetector::Checks {
    bool high = false;
    PieceValidity utf8{Reading::Utf8};
    PieceValidity euc{Reading::EucJp};
    PieceValidity cp932{Reading::Cp932};
    Cp932Shape shape;
};

ReadingDetector::ReadingDetector() : m_checks(std::make_unique<Checks>()) {}

ReadingDetector::~ReadingDetector() = default;

ReadingDetector::ReadingDetector(ReadingDetector&&) noexcept = default;

ReadingDetector& ReadingDetector::operator=(ReadingDetector&&) noexcept = default;

void ReadingDetector::Feed(std::string_view piece)
{
    Checks& checks = *m_checks;
    // ASCII is valid in every reading and ends its characters, so the checks start at the
    // first piece that holds more.
    if (!checks.high) {
        if (!HasHighByte(piece))
            return;
        checks.high = true;
    }
    checks.utf8.Feed(piece);
    checks.euc.Feed(piece);
    checks.cp932.Feed(piece);
    // The shape matters only for text that is valid in both.
    if (checks.euc.Valid() && checks.cp932.Valid())
        checks.shape.Feed(piece);
}

void ReadingDetector::Follow(ReadingDetector&& next)
{
    Checks& checks = *m_checks;
    Checks& after = *next.m_checks;
    checks.high = checks.high || after.high;
    checks.utf8.Follow(std::move(after.utf8));
    checks.euc.Follow(std::move(after.euc));
    checks.cp932.Follow(std::move(after.cp932));
    // Counted over every piece while both are valid, as when the whole is fed in one.
    checks.shape.Follow(after.shape);
}

bool ReadingDetector::Wants() const
{
    const Checks& checks = *m_checks;
    return !checks.high || checks.utf8.Valid() || checks.euc.Valid() || checks.cp932.Valid();
}

Reading ReadingDetector::Finish(const PieceWalk& walk)
{
    Checks& checks = *m_checks;
    if (!checks.high)
        return Reading::Cp932;
    // Well-formed UTF-8 is UTF-8, whatever else the same bytes might also be.
    if (checks.utf8.Finish())
        return Reading::Utf8;
    const bool isEuc = checks.euc.Finish();
    const bool isCp932 = checks.cp932.Finish();
    if (isEuc && !(isCp932 && checks.shape.Plausible()))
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
