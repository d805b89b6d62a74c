/*
 * Tries a strict UTF-8 decode first, leaving the code page for names that fail it.
 */
#include "files/display_name.h"

#include <QStringDecoder>

#include "text/text_codec.h"

QString DisplayNameOf(const CString& name)
{
    // Stateless makes a sequence cut short at the name's end an error, not bytes held for a next
    // call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString shown = utf8.decode(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    if (!utf8.hasError())
        return shown;
    const std::u16string decoded = TextCodec::ForCodePage(kDocumentCodePage).Decode(name);
    return QString::fromUtf16(decoded.data(), static_cast<qsizetype>(decoded.size()));
}
