// The menu and pod actions that open the shell's dialogs: each opens its dialog modally, and
// a create dialog's answer reaches the pod list.

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QSettings>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBrowser>
#include <QtTest>
#include <functional>

#include "app/pods/PodList.h"
#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "app/shell/RegisterShell.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// Acts on the next modal dialog once its loop runs, then the trigger returns; answers the
// dialog's object name (empty when none came).
QString OnNextModal(const std::function<void()>& trigger, const std::function<void(QDialog&)>& act) {
    // Stays empty if the trigger opens no modal dialog, so a caller comparing it with an expected
    // name fails instead of passing unnoticed.
    QString seen;
    // The driver has to exist before the trigger runs: a modal dialog keeps the trigger from
    // returning until it is closed, so nothing after that call could act on it. The name is read
    // before act, which usually closes the dialog.
    ModalDriver driver([&](QDialog* dialog) {
        seen = dialog->objectName();
        act(*dialog);
    });
    trigger();
    return seen;
}

// Looks the button up by object name and clicks it synchronously, so its slots have run on return.
// An unknown name presses nothing and reports nothing, and a disabled button ignores the click.
void Press(QDialog& dialog, const char* button) {
    if (auto* push = dialog.findChild<QPushButton*>(QLatin1String(button))) push->click();
}

// Searches the actions attached to the tab's pod list widget by object name. Returns null when
// none matches, so callers check the result before triggering it.
QAction* PodMenuAction(DomainTab* tab, const char* name) {
    for (QAction* action : tab->PodListWidget()->actions())
        if (action->objectName() == QLatin1String(name)) return action;
    return nullptr;
}

}  // namespace

// Qt Test runs each private slot as a test and feeds a slot from the one with the same name plus
// _data, once per row. Q_OBJECT in a .cpp file needs the .moc include at the end.
class MenuDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("button");
        // Title of the one message box expected after the button is pressed; empty means that no
        // box may appear.
        QTest::addColumn<QString>("boxTitle");
        // The only row with a box: OK brings up "Log Flush Interval", while Cancel on the same
        // dialog in the next row must stay silent.
        QTest::newRow("log flush interval, OK") << "actionLogFlushInterval" << "LogFlushIntervalDlg"
                                                << "okButton" << "Log Flush Interval";
        QTest::newRow("log flush interval, Cancel")
            << "actionLogFlushInterval" << "LogFlushIntervalDlg" << "cancelButton" << "";
        QTest::newRow("new log instance") << "actionNewLogInstance" << "NewLogInstanceDlg"
                                          << "cancelButton" << "";
        QTest::newRow("progress bars") << "actionTestMultipleProgressBars"
                                       << "MultipleProgressBarDlg" << "cancelBtn" << "";
        QTest::newRow("about") << "actionAbout" << "AboutDlg" << "cancelButton" << "";
        QTest::newRow("general help") << "actionGeneralHelp" << "HelpDlg" << "okButton" << "";
        QTest::newRow("release notes") << "actionReleaseNotes" << "HelpDlg" << "okButton" << "";
    }
    void menuActions() {
        QFETCH(QString, action);
        QFETCH(QString, button);
        QFETCH(QString, boxTitle);
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QAction* item = window.Action(action);
        QVERIFY(item && item->isEnabled());
        // The answer is set before the trigger because the box comes up while the trigger is still
        // running.
        if (!boxTitle.isEmpty()) world.boxes.Answer(QMessageBox::Ok);
        // The help rows expect their pages to be missing, so the action runs with the fixture's
        // folder as the current one. The current folder belongs to the whole process and therefore
        // has to be put back.
        const QString saved = QDir::currentPath();
        QDir::setCurrent(world.Path(QString()));
        QString helpText;
        const QString opened = OnNextModal([&] { item->trigger(); }, [&](QDialog& dialog) {
            if (auto* browser = dialog.findChild<QTextBrowser*>(QStringLiteral("textBrowser")))
                helpText = browser->toPlainText();
            Press(dialog, qPrintable(button));
        });
        // Restored before the first check: a failing QTEST or QCOMPARE returns from the method at
        // once and would leave later tests in the wrong folder.
        QDir::setCurrent(saved);
        QTEST(opened, "dialog");
        // Both help actions open a HelpDlg, so the dialog name can't tell them apart; the file
        // named in the text can.
        if (opened == QLatin1String("HelpDlg")) {
            const bool general = action == QLatin1String("actionGeneralHelp");
            QCOMPARE(helpText, general ? QStringLiteral("Unable to open: Help.html")
                                       : QStringLiteral("Unable to open: Release Notes.html"));
        }
        // Compares the whole list, so an unexpected box fails a row just as a missing one does.
        QCOMPARE(world.boxes.Titles(), boxTitle.isEmpty() ? QStringList() : QStringList{boxTitle});
    }

    // The export folder is kept at once, whether the missing folder was made or not.
    void defaultExportFolderAsksForAMissingFolder_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes makes it") << int(QMessageBox::Yes);
        QTest::newRow("No keeps it missing") << int(QMessageBox::No);
    }
    void defaultExportFolderAsksForAMissingFolder() {
        QFETCH(int, answer);
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        // Two levels are missing, so the Yes row passes only if the parent "out" is created along
        // with "deeper".
        const QString folder = world.Path(QStringLiteral("out/deeper"));
        world.boxes.Answer(static_cast<QMessageBox::StandardButton>(answer));
        QString title, initial;
        OnNextModal([&] { window.Action(QStringLiteral("actionSetDefaultExportFolder"))->trigger(); },
                    [&](QDialog& dialog) {
                        title = dialog.windowTitle();
                        auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_value"));
                        initial = field->text();
                        field->setText(folder);
                        Press(dialog, "okButton");
                    });
        QCOMPARE(title, QStringLiteral("Default Export Folder: "));
        QCOMPARE(initial, AppPaths::ApplicationFolder());
        QCOMPARE(world.boxes.Titles(), QStringList{"Export Folder"});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Folder does not exist. Create it?"));
        // One check serves both rows: Yes needs the folder to exist, No needs it to be still
        // absent. The setting checked next must hold the path either way.
        QCOMPARE(QFileInfo(folder).isDir(), answer == QMessageBox::Yes);
        QCOMPARE(window.defaultExportFolder, folder);
        // The window is still alive here, so the value must have been stored when the dialog was
        // accepted, not when the window is destroyed.
        QSettings stored(AppPaths::SettingsFile(QStringLiteral("Settings")), QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("defaultExportFolder")).toString(), folder);

        // An existing folder asks nothing.
        world.boxes.Clear();
        // Here the fixture's own folder is entered, which already exists, so the default changes
        // without a question.
        OnNextModal([&] { window.Action(QStringLiteral("actionSetDefaultExportFolder"))->trigger(); },
                    [&](QDialog& dialog) {
                        dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_value"))->setText(world.Path(QString()));
                        Press(dialog, "okButton");
                    });
        QVERIFY(world.boxes.Seen().empty());
        QCOMPARE(window.defaultExportFolder, world.Path(QString()));
    }

    void defaultDateTimeFormatTakesTheDialogsFormat() {
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        bool applyToAllOff = false;
        // Opens the dialog, enters the same format each time and leaves by the given button. Each
        // run overwrites applyToAllOff, so the check further down sees the state from the OK run.
        const auto change = [&](const char* button) {
            return OnNextModal([&] { window.Action(QStringLiteral("actionSetDefaultDateTimeFormat"))->trigger(); },
                               [&](QDialog& dialog) {
                                   auto* box = dialog.findChild<QCheckBox*>();
                                   // True only if a check box is found and is both unchecked and
                                   // disabled; a dialog without one yields false and fails the
                                   // test.
                                   applyToAllOff = box && !box->isChecked() && !box->isEnabled();
                                   dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_format"))
                                       ->setText(QStringLiteral("dd.MM.yyyy"));
                                   Press(dialog, button);
                               });
        };
        const QString before = window.defaultDateTimeFormat;
        // Cancel goes first, while the default is untouched. After OK the default would already
        // equal the entered format, and a Cancel that wrongly stored it would go unnoticed.
        change("cancelButton");
        QCOMPARE(window.defaultDateTimeFormat, before);
        change("okButton");
        QVERIFY(applyToAllOff);
        QCOMPARE(window.defaultDateTimeFormat, QStringLiteral("dd.MM.yyyy"));
    }

    void createDomainThroughItsDialog() {
        ShellFixture world;
        RegisterShellDialogs(Hooks());
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        const QString opened =
            OnNextModal([&] { window.Action(QStringLiteral("actionCreateDomain"))->trigger(); },
                        [&](QDialog& dialog) {
                            dialog.findChild<QLineEdit*>(QStringLiteral("domainName"))
                                ->setText(QStringLiteral("D2"));
                            // Accepts the dialog directly instead of clicking a button, so the
                            // name has to be in the field by then.
                            dialog.accept();
                        });
        QCOMPARE(opened, QStringLiteral("CreateDomainDlg"));
        // The list started with no domains, so the single tab must be the new one. The size_t cast
        // gives QCOMPARE the same type on both sides.
        QCOMPARE(window.DomainTabs().size(), size_t(1));
        QVERIFY(window.FindDomainTab(QStringLiteral("D2")));
    }

    void podPropertiesFromThePodList() {
        ShellFixture world;
        const QString pod = world.Data(QStringLiteral("home.pod"));
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", pod));
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        // Row 0 is the list's only pod, "Home". It is made current before the action is looked up
        // and tested for being enabled.
        tab->PodListWidget()->setCurrentRow(0);
        QAction* properties = PodMenuAction(tab, "actionProperties");
        QVERIFY(properties && properties->isEnabled());
        QString report;
        const QString opened = OnNextModal([&] { properties->trigger(); }, [&](QDialog& dialog) {
            // The text is copied while the dialog is open, since the dialog is not available once
            // the trigger has returned.
            report = dialog.findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->toPlainText();
            dialog.reject();
        });
        QCOMPARE(opened, QStringLiteral("PodPropertiesDlg"));
        // Only the beginning is compared: the heading with the pod's name, a blank line, its path
        // and another blank line. Whatever follows may vary without failing the test, and the full
        // report is printed on failure.
        QVERIFY2(report.startsWith(QStringLiteral("Properties for Pod: 'Home'\n\nPath: %1\n\n").arg(pod)),
                 qPrintable(report));
    }
};

VB_APP_TEST(MenuDialogsTest)
#include "MenuDialogsTest.moc"
