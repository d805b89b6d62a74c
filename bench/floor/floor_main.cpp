// The toolkit's floor for the whole-program benchmarks (bench/open_to_idle.py): a bare
// QPlainTextEdit window showing the file named on the command line. The bytes become text as
// the editor's do (line ends to CR LF, then the code page 932 codec), so the two programs are
// given the same characters; the window title is the file's name.
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPlainTextEdit>

#include "document/text_form.h"
#include "text/text_codec.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setFont(QFont(QStringLiteral("IPAPGothic"), 10));
    QPlainTextEdit edit;
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QByteArray bytes = file.readAll();
        const std::u16string text = TextCodec::ForCodePage(kDocumentCodePage)
                                        .Decode(FileBytesToText(std::string_view(bytes.constData(), bytes.size())));
        edit.setPlainText(QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size())));
        edit.setWindowTitle(QFileInfo(file).fileName());
    }
    edit.resize(800, 600);
    edit.show();
    return application.exec();
}
