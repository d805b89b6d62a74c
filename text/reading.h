#pragma once
// How a document's bytes are read as characters: code page 932, UTF-8 or EUC-JP. The bytes
// never change with the reading; it decides what they show as and what typed text becomes.

#include <string_view>

enum class Reading { Cp932, Utf8, EucJp };

// The reading a loaded file's bytes suggest; code page 932 unless they say otherwise.
Reading DetectReading(std::string_view bytes);

// The status bar's name of the reading: "SJIS", "EUC" or "UTF-8".
const char* ReadingName(Reading reading);
