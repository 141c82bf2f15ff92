// The program puts the transform dialogs behind the shell's hook.

#include <QtTest>

#include "AppTests.h"
#include "ShellFixture.h"
#include "app/shell/ShellHooks.h"
#include "program/Registration.h"

class RegisterTransformationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programSetsTheTransformHook() {
        ShellFixture world;
        Hooks() = ShellHooks{};
        QVERIFY(!Hooks().transformValues);
        RegisterHigherFolders();
        QVERIFY(Hooks().transformValues);
    }
};

VB_APP_TEST(RegisterTransformationsTest)
#include "RegisterTransformationsTest.moc"
