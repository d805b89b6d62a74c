// The font record to a Qt font and back.
#include "view/font_mapping.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScreen>
#include <cmath>
#include <cstdlib>

#include "platform/qtstring.h"
#include "text/text_codec.h"

namespace {

// Bound on a record's height and width, for either sign. It also keeps height * height in
// FontFromLogFont at 268435456 at the largest, which still fits a signed 32-bit integer.
constexpr LONG kLargestPixels = 16384;
constexpr LONG kLargestWeight = 1000;

// Family nibbles of the pitch-and-family byte.
constexpr BYTE kFamilyDontCare = 0x00;
constexpr BYTE kFamilyRoman = 0x10;
constexpr BYTE kFamilySwiss = 0x20;
constexpr BYTE kFamilyModern = 0x30;
constexpr BYTE kFamilyScript = 0x40;
constexpr BYTE kFamilyDecorative = 0x50;

// What the platform's font dialog writes into a record for a scalable screen font.
constexpr BYTE kStrokeOutPrecision = 3;
constexpr BYTE kStrokeClipPrecision = 2;
constexpr BYTE kDraftQuality = 1;

// FaceNameOf stops at the first NUL, so the zero padding of the 32-byte field does not reach the
// codec.
QString FaceNameToFamily(const LOGFONTA& record)
{
    std::u16string face = DocumentCodec().Decode(FaceNameOf(record));
    return QString::fromUtf16(face.data(), static_cast<qsizetype>(face.size()));
}

// The result may be longer than the record's field; SetFaceName does the cutting.
std::string FamilyToFaceName(const QString& family)
{
    return DocumentCodec().Encode(Utf16View(family));
}

// The mask drops the pitch bits before the lookup: 0x31 becomes 0x30 and gives Monospace. An
// unknown family, like 0x00, leaves the choice to Qt.
QFont::StyleHint StyleHintOf(BYTE pitchAndFamily)
{
    switch (pitchAndFamily & 0xF0) {
    case kFamilyRoman: return QFont::Serif;
    case kFamilySwiss: return QFont::SansSerif;
    case kFamilyModern: return QFont::Monospace;
    case kFamilyScript: return QFont::Cursive;
    case kFamilyDecorative: return QFont::Decorative;
    default: return QFont::AnyStyle;
    }
}

// Fonts with half-width and full-width cells (the Japanese "gothic" faces) count as fixed,
// as they do on the desktop the record comes from; fontconfig calls them dual-spaced.
bool IsFixedPitch(const QFont& font)
{
    if (QFontInfo(font).fixedPitch())
        return true;
    // A narrow and a wide letter with equal advances mark the font as fixed even though Qt does
    // not report it so.
    const QFontMetricsF metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) == metrics.horizontalAdvance(QLatin1Char('W'));
}

// Packs the family into the high bits and the pitch into the low two. A style hint without a
// family here falls back on the measured pitch, so a fixed font with no hint gives 0x30 | 1 =
// 0x31.
BYTE PitchAndFamilyOf(const QFont& font)
{
    const bool fixed = IsFixedPitch(font);
    BYTE family = kFamilyDontCare;
    switch (font.styleHint()) {
    case QFont::Serif: family = kFamilyRoman; break;
    case QFont::SansSerif: family = kFamilySwiss; break;
    case QFont::Monospace:
    case QFont::TypeWriter: family = kFamilyModern; break;
    case QFont::Cursive: family = kFamilyScript; break;
    case QFont::Decorative:
    case QFont::Fantasy: family = kFamilyDecorative; break;
    default: family = fixed ? kFamilyModern : kFamilyDontCare; break;
    }
    return static_cast<BYTE>(family | (fixed ? kFixedPitch : kVariablePitch));
}

BYTE CharsetOf(const QFont& font)
{
    // QFontInfo names the family that is really used, which can differ from the one requested; the
    // writing systems have to be those of the font on the screen.
    const QString family = QFontInfo(font).family();
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Japanese) ? kShiftJisCharset
                                                                                   : kAnsiCharset;
}

int CharacterPixels(const QFont& font)
{
    // Qt reports -1 here for a font sized in points, which is then converted: 10.5 points at 96
    // pixels per inch give 10.5 * 96 / 72 = 14 pixels.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return static_cast<int>(std::lround(font.pointSizeF() * ScreenPixelsPerInch() / 72.0));
}

}  // namespace

qreal ScreenPixelsPerInch()
{
    // Without a primary screen, 96 pixels per inch keeps the conversion from points working.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

std::optional<QFont> FontFromLogFont(const LOGFONTA& record)
{
    // Compared by range, not by std::abs, which has no answer for the most negative LONG.
    const LONG height = record.lfHeight;
    const LONG width = record.lfWidth;
    // Has to come before the arithmetic below: once the range is known, negating the height and
    // taking the absolute value of the width cannot overflow.
    if (height < -kLargestPixels || height > kLargestPixels || width < -kLargestPixels || width > kLargestPixels ||
        record.lfWeight < 0 || record.lfWeight > kLargestWeight)
        return std::nullopt;

    // Starting from the application's font gives defaults for what the record leaves open: an
    // empty face name keeps its family, and height 0 keeps its size.
    QFont font = QApplication::font();
    const QString family = FaceNameToFamily(record);
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setStyleHint(StyleHintOf(record.lfPitchAndFamily));
    if ((record.lfPitchAndFamily & 0x03) == kFixedPitch)
        font.setFixedPitch(true);
    if (height < 0) {
        font.setPixelSize(-height);
    } else if (height > 0) {
        // A cell height includes the internal leading: scale the character height to fit it.
        font.setPixelSize(height);
        // The font is first made at the cell height, then measured and scaled down. For height 20
        // and a measured cell of 25, the character height becomes 20 * 20 / 25 = 16. The lower
        // bound of 1 matters for tiny heights, because Qt does not accept a pixel size of 0.
        const qreal cell = QFontMetricsF(font).height();
        if (cell > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::lround(height * height / cell))));
    }
    // Weight 0 in a record means "not specified", so it becomes normal weight.
    font.setWeight(static_cast<QFont::Weight>(record.lfWeight == 0 ? QFont::Normal : record.lfWeight));
    font.setItalic(record.lfItalic != 0);
    font.setUnderline(record.lfUnderline != 0);
    font.setStrikeOut(record.lfStrikeOut != 0);
    if (record.lfWidth != 0) {
        // Measured after size, weight and italic are set, since these change the average width. A
        // record width of 6 over a natural width of 8 gives a stretch of 75 percent; the sign of
        // the width is ignored, and the clamp keeps the result in the range Qt takes.
        const qreal natural = QFontMetricsF(font).averageCharWidth();
        if (natural > 0) {
            const long stretch = std::lround(100.0 * std::abs(width) / natural);
            font.setStretch(static_cast<int>(std::clamp(stretch, 1L, 4000L)));
        }
    }
    return font;
}

// Fills the record from the font first and then overlays what previous knows better.
// FontFromLogFont can read the result back, as height and width use the same measures in both
// directions.
LOGFONTA LogFontFromFont(const QFont& font, const LOGFONTA* previous)
{
    LOGFONTA record;
    const QString family = font.family();
    SetFaceName(record, FamilyToFaceName(family));
    // Negative marks a character height, which FontFromLogFont takes as the pixel size without
    // measuring a cell.
    record.lfHeight = -CharacterPixels(font);
    // Stretch 0 means none was asked for and 100 is the natural width; both leave lfWidth at 0.
    // Otherwise the width is worked out from the unstretched font: natural width 8 at stretch 75
    // gives 6, the reverse of the step in FontFromLogFont.
    if (font.stretch() != 0 && font.stretch() != 100) {
        QFont natural = font;
        natural.setStretch(100);
        record.lfWidth = static_cast<LONG>(std::lround(QFontMetricsF(natural).averageCharWidth() * font.stretch() / 100.0));
    }
    record.lfWeight = font.weight();
    record.lfItalic = font.italic() ? 1 : 0;
    record.lfUnderline = font.underline() ? 1 : 0;
    record.lfStrikeOut = font.strikeOut() ? 1 : 0;
    record.lfOutPrecision = kStrokeOutPrecision;
    record.lfClipPrecision = kStrokeClipPrecision;
    record.lfQuality = kDraftQuality;
    record.lfCharSet = CharsetOf(font);
    record.lfPitchAndFamily = PitchAndFamilyOf(font);
    if (previous) {
        record.lfEscapement = previous->lfEscapement;
        record.lfOrientation = previous->lfOrientation;
        record.lfOutPrecision = previous->lfOutPrecision;
        record.lfClipPrecision = previous->lfClipPrecision;
        record.lfQuality = previous->lfQuality;
        // Character set and pitch belong to a face, so they carry over only while the name stays
        // the same, ignoring case. For another face the values worked out above remain.
        if (FaceNameToFamily(*previous).compare(family, Qt::CaseInsensitive) == 0) {
            record.lfCharSet = previous->lfCharSet;
            record.lfPitchAndFamily = previous->lfPitchAndFamily;
        }
    }
    return record;
}
