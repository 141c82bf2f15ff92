// The load tests run GoogleTest inside a headless Qt application: the load threads report
// through queued signals, and the owner tab is a widget.

#include <QApplication>
#include <QLocale>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (CTest's discovery, run without the test environment) needs no
    // application.
    std::unique_ptr<QApplication> application;
    if (!::testing::GTEST_FLAG(list_tests)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        application = std::make_unique<QApplication>(argc, argv);
        // As the main window sets it: counts in texts are grouped the US way.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    return RUN_ALL_TESTS();
}
