#pragma once
// Between the platform's byte strings and Qt's strings. User-visible texts are UTF-8;
// paths are the file system's bytes.

#include <QFile>
#include <QString>
#include <string_view>

#include "platform/cstring.h"

inline QString ToQString(const CString& text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline CString FromQString(const QString& text)
{
    return CString(text.toStdString());
}

inline QString PathToQString(const CString& path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

inline CString PathFromQString(const QString& path)
{
    return CString(QFile::encodeName(path).toStdString());
}

// The UTF-16 units of a Qt string, as the codec takes them.
inline std::u16string_view Utf16View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())};
}
