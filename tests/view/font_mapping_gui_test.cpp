// The font record mapped to a Qt font and back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <climits>
#include <cmath>

#include "view/font_mapping.h"

namespace {

// "IPA" followed by the two katakana and the two kanji of a common Japanese face name, in
// code page 932 (each of the four a two-byte character).
const char kJapaneseFaceBytes[] = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";
// The same name in Unicode: 7 characters here against 11 bytes in code page 932. Comparing the two
// forms checks the conversion in both directions.
const QString kJapaneseFace = QStringLiteral("IPAゴシック");

// Sets the three fields that nearly every test needs. A test that wants a width, a style or a
// pitch sets it on the result.
LOGFONTA Record(LONG height, LONG weight, const char* face)
{
    LOGFONTA record;
    record.lfHeight = height;
    record.lfWeight = weight;
    SetFaceName(record, face);
    return record;
}

TEST(FontFromRecord, ReadsHeightWeightStyleAndFace)
{
    LOGFONTA record = Record(-17, 700, kJapaneseFaceBytes);
    record.lfItalic = 1;
    record.lfUnderline = 1;
    record.lfStrikeOut = 1;
    // The styles are plain numbers in the record and switches in the font, and the height of -17
    // becomes a pixel size of 17.
    const QFont font = *FontFromLogFont(record);
    EXPECT_EQ(font.family(), kJapaneseFace);
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_EQ(font.weight(), QFont::Bold);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());
}

TEST(FontFromRecord, ZeroMeansTheDefaults)
{
    // Height 0, weight 0 and an empty face each leave the choice open. Size and family then come
    // from the application's font, and the weight becomes Normal.
    const QFont font = *FontFromLogFont(Record(0, 0, ""));
    EXPECT_EQ(font.family(), QApplication::font().family());
    EXPECT_EQ(font.pointSizeF(), QApplication::font().pointSizeF());
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
}

TEST(FontFromRecord, APositiveHeightIsTheCellHeight)
{
    const QFont font = *FontFromLogFont(Record(24, 400, "DejaVu Sans"));
    // The character height is smaller than the cell, which the font's line height fills.
    EXPECT_LT(font.pixelSize(), 24);
    // The pixel size is a whole number, so the line height moves in steps and seldom hits 24
    // exactly. The tolerance allows for that.
    EXPECT_NEAR(QFontMetricsF(font).height(), 24.0, 1.5);
}

TEST(FontFromRecord, AWidthStretchesTheCharacters)
{
    LOGFONTA narrow = Record(-20, 400, "DejaVu Sans");
    // Measured while the width is still 0, which leaves the characters at their natural width. It
    // must come before the next line, which sets the width.
    const qreal natural = QFontMetricsF(*FontFromLogFont(narrow)).averageCharWidth();
    // Half the natural width should give a stretch near 50 percent. Rounding to whole pixels
    // shifts it: a natural width of 11 gives 5.5, rounded to 6, which is about 55 percent, hence
    // the tolerance of 5.
    narrow.lfWidth = static_cast<LONG>(std::lround(natural / 2));
    const QFont font = *FontFromLogFont(narrow);
    EXPECT_NEAR(font.stretch(), 50, 5);
}

TEST(FontFromRecord, FixedPitchAsksForAFixedFont)
{
    LOGFONTA record = Record(-14, 400, "");
    // The low two bits hold the pitch, here 1. The face name is empty, so the pitch has to steer
    // the choice of font.
    record.lfPitchAndFamily = 0x31;
    const QFont font = *FontFromLogFont(record);
    EXPECT_TRUE(font.fixedPitch());
    EXPECT_EQ(font.styleHint(), QFont::Monospace);
}

struct UnmakeableCase {
    LONG height;
    LONG width;
    LONG weight;
};

class FontFromUnmakeableRecord : public ::testing::TestWithParam<UnmakeableCase> {};

// An unusable number must yield an empty result, not a font with the value clipped to something
// near it.
TEST_P(FontFromUnmakeableRecord, GivesNoFont)
{
    LOGFONTA record = Record(GetParam().height, GetParam().weight, "DejaVu Sans");
    record.lfWidth = GetParam().width;
    EXPECT_FALSE(FontFromLogFont(record).has_value());
}

// Each row has one field out of range and two that are fine, so the refusal can be traced to that
// field. INT_MIN is there because its negation does not fit in an int: a range check that first
// drops the sign would overflow.
INSTANTIATE_TEST_SUITE_P(Records, FontFromUnmakeableRecord,
                         ::testing::Values(UnmakeableCase{INT_MIN, 0, 400}, UnmakeableCase{-16385, 0, 400},
                                           UnmakeableCase{16385, 0, 400}, UnmakeableCase{-16, 16385, 400},
                                           UnmakeableCase{-16, -16385, 400}, UnmakeableCase{-16, INT_MIN, 400},
                                           UnmakeableCase{-16, 0, 1001}, UnmakeableCase{-16, 0, -1}));

TEST(RecordFromFont, WritesWhatTheFontDialogWould)
{
    QFont font(kJapaneseFace);
    font.setPixelSize(23);
    font.setWeight(QFont::DemiBold);
    font.setItalic(true);
    // No earlier record is passed, so everything in the result comes from the font. The width
    // stays 0, which leaves the characters at their natural width.
    const LOGFONTA record = LogFontFromFont(font);
    EXPECT_EQ(record.lfHeight, -23);
    EXPECT_EQ(record.lfWidth, 0);
    EXPECT_EQ(record.lfWeight, 600);
    EXPECT_EQ(record.lfItalic, 1);
    EXPECT_EQ(record.lfUnderline, 0);
    // The Unicode family name has to come back as the code page 932 bytes, the form in which the
    // record stores it.
    EXPECT_EQ(FaceNameOf(record), kJapaneseFaceBytes);
    EXPECT_EQ(record.lfCharSet, kShiftJisCharset);
}

TEST(RecordFromFont, APointSizeBecomesScreenPixels)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(12);
    const LOGFONTA record = LogFontFromFont(font);
    // A font set in points reports no pixel size, so the height has to be computed. There are 72
    // points to the inch: at 96 pixels per inch, 12 points give 12 * 96 / 72 = 16, stored as -16.
    EXPECT_EQ(record.lfHeight, -std::lround(12 * ScreenPixelsPerInch() / 72));
}

struct PitchCase {
    const char* family;
    BYTE charset;
    BYTE pitch;
};

class RecordFromFontFace : public ::testing::TestWithParam<PitchCase> {};

// Without an earlier record, the character set and pitch come from the face itself.
TEST_P(RecordFromFontFace, TakesCharsetAndPitchFromTheFace)
{
    QFont font(QString::fromLatin1(GetParam().family));
    font.setPixelSize(16);
    const LOGFONTA record = LogFontFromFont(font);
    EXPECT_EQ(record.lfCharSet, GetParam().charset);
    // Only the two pitch bits are compared; the rest of the byte is left open.
    EXPECT_EQ(record.lfPitchAndFamily & 0x03, GetParam().pitch);
}

// Both character sets appear with both pitches, so neither value can be guessed from the other.
INSTANTIATE_TEST_SUITE_P(Faces, RecordFromFontFace,
                         ::testing::Values(PitchCase{"IPAGothic", kShiftJisCharset, kFixedPitch},
                                           PitchCase{"IPAPGothic", kShiftJisCharset, kVariablePitch},
                                           PitchCase{"DejaVu Sans Mono", kAnsiCharset, kFixedPitch},
                                           PitchCase{"DejaVu Sans", kAnsiCharset, kVariablePitch}));

TEST(RecordFromFont, KeepsWhatQtCannotHoldFromTheEarlierRecord)
{
    // The fields that must be carried over are all nonzero, so one that gets lost on the way shows
    // up as a difference.
    LOGFONTA previous = Record(-16, 400, "DejaVu Sans");
    previous.lfEscapement = 900;
    previous.lfOrientation = 450;
    previous.lfCharSet = 1;
    previous.lfOutPrecision = 7;
    previous.lfClipPrecision = 8;
    previous.lfQuality = 5;
    previous.lfPitchAndFamily = 0x22;

    // Spelled in lower case on purpose: the face counts as unchanged whatever its case, so
    // character set and pitch are kept as well.
    QFont sameFace(QStringLiteral("dejavu sans"));
    sameFace.setPixelSize(30);
    const LOGFONTA kept = LogFontFromFont(sameFace, &previous);
    // The size is the font's to decide: the new 30 pixels win over the -16 of the earlier record.
    EXPECT_EQ(kept.lfHeight, -30);
    EXPECT_EQ(kept.lfEscapement, 900);
    EXPECT_EQ(kept.lfOrientation, 450);
    EXPECT_EQ(kept.lfOutPrecision, 7);
    EXPECT_EQ(kept.lfClipPrecision, 8);
    EXPECT_EQ(kept.lfQuality, 5);
    EXPECT_EQ(kept.lfCharSet, 1);
    EXPECT_EQ(kept.lfPitchAndFamily, 0x22);

    // Another face has a character set and pitch of its own.
    QFont otherFace(QStringLiteral("IPAGothic"));
    otherFace.setPixelSize(30);
    const LOGFONTA changed = LogFontFromFont(otherFace, &previous);
    EXPECT_EQ(changed.lfCharSet, kShiftJisCharset);
    EXPECT_EQ(changed.lfPitchAndFamily & 0x03, kFixedPitch);
    // Escapement does not depend on the face, so it is carried over even when character set and
    // pitch are replaced.
    EXPECT_EQ(changed.lfEscapement, 900);
}

TEST(FontRecordRoundTrip, ARecordOfTheDialogComesBackUnchanged)
{
    LOGFONTA record = Record(-21, 700, kJapaneseFaceBytes);
    record.lfItalic = 1;
    record.lfCharSet = kShiftJisCharset;
    record.lfOutPrecision = 3;
    record.lfClipPrecision = 2;
    record.lfQuality = 1;
    record.lfPitchAndFamily = 0x31;
    // The record is passed in again as the earlier one, because precision and quality cannot
    // travel through the QFont. Without it they could not come back.
    const LOGFONTA back = LogFontFromFont(*FontFromLogFont(record), &record);
    // Comparing the packed forms covers all 60 bytes, including those after the end of the face
    // name.
    EXPECT_EQ(PackLogFont(back), PackLogFont(record));
}

}  // namespace
