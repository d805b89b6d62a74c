// The Open and Save As dialogs' file-type filters, ordered by the preferred extension.
#include "document/file_filter.h"

namespace {

enum class KnownExtension { Perl, Cgi, Text, Other };

char AsciiLower(char byte)
{
    return (byte >= 'A' && byte <= 'Z') ? static_cast<char>(byte - 'A' + 'a') : byte;
}

// Only A to Z fold; any byte of a double-byte character compares exactly, and never equals
// the ASCII letters of the three names.
bool EqualsIgnoringAsciiCase(std::string_view text, std::string_view lowerName)
{
    if (text.size() != lowerName.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (AsciiLower(text[i]) != lowerName[i])
            return false;
    }
    return true;
}

KnownExtension Classify(const CString& extension)
{
    if (EqualsIgnoringAsciiCase(extension, "pl"))
        return KnownExtension::Perl;
    if (EqualsIgnoringAsciiCase(extension, "cgi"))
        return KnownExtension::Cgi;
    if (EqualsIgnoringAsciiCase(extension, "txt"))
        return KnownExtension::Text;
    return KnownExtension::Other;
}

} // namespace

CString BuildFileFilter(const CString& extension, FileDialogKind kind)
{
    switch (Classify(extension)) {
    case KnownExtension::Perl:
        return "Perl File(*.pl) | *.pl | CGI File(*.cgi) | *.cgi | Text File(*.txt) | *.txt||";
    case KnownExtension::Cgi:
        return "CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||";
    case KnownExtension::Text:
        // The Open dialog's text filter has always begun with a blank; Save As's has not.
        if (kind == FileDialogKind::Open)
            return " Text File(*.txt) | *.txt | CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl||";
        return "Text File(*.txt) | *.txt | CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl||";
    case KnownExtension::Other:
        break;
    }
    return "File(*." + extension + ") | *." + extension + "|"
        + "CGI File(*.cgi) | *.cgi | Perl File(*.pl) | *.pl | Text File(*.txt) | *.txt||";
}

CString BuildOpenPattern(const CString& extension)
{
    switch (Classify(extension)) {
    case KnownExtension::Perl:
        return "*.pl;*.cgi;*.txt";
    case KnownExtension::Cgi:
        return "*.cgi;*.pl;*.txt";
    case KnownExtension::Text:
        return "*.txt;*.cgi;*.pl";
    case KnownExtension::Other:
        break;
    }
    return "*." + extension;
}
