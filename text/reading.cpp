#include "text/reading.h"

Reading DetectReading(std::string_view bytes)
{
    return Reading::Cp932;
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
