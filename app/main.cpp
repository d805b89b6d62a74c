// The program's entry: the Qt application, the translations and the one application object.
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <csignal>

#include "app/tavix_app.h"
#include "platform/file_reserve.h"
#include "platform/frame.h"

CTavixApp theApp;

int main(int argc, char* argv[])
{
    // A write past the file-size limit then fails with EFBIG, reported as the full disk it
    // is, instead of the signal ending the program with every unsaved document.
    std::signal(SIGXFSZ, SIG_IGN);
    // A few descriptors for the report that no more can be opened.
    ReserveFileDescriptors();
    QApplication application(argc, argv);
    // The standard dialogs speak Japanese like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    QApplication::setFont(QFont(QStringLiteral("IPAPGothic"), 10));

    theApp.SetArguments(std::vector<std::string>(argv, argv + argc));
    if (theApp.InitInstance()) {
        theApp.m_nExitCode = QApplication::exec();
    } else {
        // A start that ends early still closes what it opened.
        theApp.CloseAllDocuments();
    }
    int exitCode = theApp.ExitInstance();
    // The windows go while Qt is still there.
    delete theApp.m_pMainWnd;
    theApp.m_pMainWnd = nullptr;
    return exitCode;
}
