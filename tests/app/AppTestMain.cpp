// Runs every test class of the shell in one headless application.

#include <QApplication>
#include <QtTest>

#include "AppTests.h"
#include "app/ShellIcons.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InitShellResources();
    int failed = 0;
    for (QObject* test : AllAppTests()) {
        failed += QTest::qExec(test, argc, argv);
        delete test;
    }
    return failed == 0 ? 0 : 1;
}
