#pragma once
// Between the font record of the font file (LOGFONTA) and the Qt fonts the view shows.
// Heights are screen pixels, as the record's logical units of the screen are.

#include <QFont>
#include <optional>

#include "view/font_record.h"

// Character sets and pitch/family values the mapping reads and writes.
constexpr BYTE kAnsiCharset = 0;
constexpr BYTE kShiftJisCharset = 128;
constexpr BYTE kFixedPitch = 1;
constexpr BYTE kVariablePitch = 2;

// The font the record describes, or nullopt when it describes none that can be made
// (a height or width beyond 16384 pixels, a weight beyond 1000). The face name is read
// in code page 932; an empty one means the default family.
std::optional<QFont> FontFromLogFont(const LOGFONTA& record);

// The record of a font, as the font dialog would give it: character height (negative),
// width 0, weight, italic, underline, strike-out, face name in code page 932. The fields
// Qt has no counterpart for (angles, precisions, quality) come from previous when it is
// given; its character set and pitch are kept too when the face is the same, else they
// are taken from the font.
LOGFONTA LogFontFromFont(const QFont& font, const LOGFONTA* previous = nullptr);

// The pixels per inch of the screen that record heights are measured in.
qreal ScreenPixelsPerInch();
