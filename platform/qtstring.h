#pragma once
// Between the platform's byte strings and Qt's strings. User-visible texts are UTF-8;
// paths are the file system's bytes.

#include <QFile>
#include <QString>
#include <string_view>

#include "files/cstring.h"
#include "text/utf16_view.h"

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
