// The program's entry: the Qt application, the translations and the one application object.
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>
#include <algorithm>
#include <csignal>
#include <latch>
#include <memory>

#include "app/tavix_app.h"
#include "files/file_reserve.h"
#include "platform/frame.h"

CTavixApp theApp;

namespace {

// Qt paints with the global thread pool. A pooled thread made later, perhaps at the
// open-files limit, cannot get its event loop's wake-up descriptor, and GLib aborts then: so
// every thread the pool may have is made now, while descriptors are plenty, and stays.
void StartPooledThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    pool->setMaxThreadCount(threads);
    pool->setExpiryTimeout(-1);
    // Each task holds the latch, which may still be waited on after the last arrival.
    const auto allRunning = std::make_shared<std::latch>(threads);
    for (int index = 0; index < threads; ++index)
        pool->start([allRunning] { allRunning->arrive_and_wait(); });
    allRunning->wait();
}

}  // namespace

int main(int argc, char* argv[])
{
    // A write past the file-size limit then fails with EFBIG, reported as the full disk it
    // is, instead of the signal ending the program with every unsaved document.
    std::signal(SIGXFSZ, SIG_IGN);
    // A few descriptors for the report that no more can be opened.
    ReserveFileDescriptors();
    QApplication application(argc, argv);
    StartPooledThreads();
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
