#include <QApplication>

#include "app/tavix_app.h"

CTavixApp theApp;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (!theApp.InitInstance())
        return theApp.ExitInstance();
    theApp.m_nExitCode = QApplication::exec();
    return theApp.ExitInstance();
}
