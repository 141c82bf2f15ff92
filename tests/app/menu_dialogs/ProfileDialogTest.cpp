// The profile dialog on the "TabLists" settings, and the style-sheet dialog with the
// shipped sheets.

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

#include "app/menu_dialogs/ChooseProfileDlg.h"
#include "app/menu_dialogs/ChooseStyleSheetDlg.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// The rules expected after the sheet's own text once a style has been applied. The tests compare
// whole strings, so even a changed blank here or in the application makes them fail.
constexpr const char* kPaddingRules =
    "QHeaderView::section{ padding-top: 5px; padding-bottom: 5px; padding-left: 5px; "
    "padding-right: 10px; }QTreeView::item{ padding-left: 5px; padding-right: 10px; }"
    "QTableView::item{ padding-left: 5px; padding-right: 10px; }";

// Each call opens its own QSettings on the same file. An instance writes its pending changes when
// it is destroyed, so the helpers below leave a finished file behind when they return.
std::unique_ptr<QSettings> TabLists() {
    return std::make_unique<QSettings>(AppPaths::SettingsFile(QStringLiteral("TabLists")),
                                       QSettings::IniFormat);
}

// profile null: "CurrentProfile" absent.
void WriteProfile(const QString& profile, const QStringList& endUser) {
    auto settings = TabLists();
    // Only a null QString skips the key; an empty but non-null string would be written as a value.
    if (!profile.isNull()) settings->setValue(QStringLiteral("CurrentProfile"), profile);
    settings->beginWriteArray(QStringLiteral("End User"));
    for (int i = 0; i < endUser.size(); ++i) {
        settings->setArrayIndex(i);
        // Only the label is stored, without a tabID. ReadEndUser therefore shows such an entry as
        // "Logs:", while one saved by the dialog reads "Logs:110", which makes a rewritten list
        // easy to tell from an untouched one.
        settings->setValue(QStringLiteral("label"), endUser[i]);
    }
    settings->endArray();
}

// Each entry as "label:tabID", in array order.
QStringList ReadEndUser() {
    auto settings = TabLists();
    QStringList entries;
    // Returns the stored array size, or 0 when the array is absent, in which case the result is an
    // empty list.
    const int n = settings->beginReadArray(QStringLiteral("End User"));
    for (int i = 0; i < n; ++i) {
        settings->setArrayIndex(i);
        entries.append(settings->value(QStringLiteral("label")).toString() + QLatin1Char(':') +
                       settings->value(QStringLiteral("tabID")).toString());
    }
    settings->endArray();
    return entries;
}

// The captions keep their mnemonic marks, so Status appears as "Stat&us" in the expected lists.
QStringList Captions(QTabWidget* tabs) {
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) captions.append(tabs->tabText(i));
    return captions;
}

// Both conditions are needed. QListWidgetItem has the user-checkable flag by default, but a box is
// drawn only once the item holds a check state, so the flag alone would report a box on every row.
bool HasCheckBox(const QListWidgetItem* item) {
    return (item->flags() & Qt::ItemIsUserCheckable) && item->data(Qt::CheckStateRole).isValid();
}

// Searches all levels below the parent and gives null if the name or the type does not match. Most
// callers use the result directly, so renaming a widget in a dialog means changing the name here
// as well.
template <typename T>
T* ProfileChild(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QLatin1String(name));
}

// A main window on one domain "A" with no pods.
class OneDomain {
public:
    // Writes list.json through the fixture, so the fixture must exist first and outlive this
    // object. Making a second one in the same fixture writes the same file again, which is how a
    // restart is imitated.
    explicit OneDomain(ShellFixture& world)
        : list(world.Write(QStringLiteral("list.json"), "{\"domains\":[{\"domainName\":\"A\"}]}")),
          window({list}, &valid) {}
    // Members are initialised in this order whatever the constructor's list says. The window has
    // to stay last, because its constructor takes the list path and the address of valid.
    QString list;
    bool valid = false;
    VorletBrowser window;
};

}  // namespace

// Drives the dialogs by finding their widgets by object name, changing them and clicking real
// buttons, then checks the settings file, the running window and the application's style sheet.
// WriteProfile has to run before the window starts so that the window sees the prepared settings,
// and box answers or a ModalDriver have to be in place before the click or action that opens
// something modal. The style sheet belongs to the whole application and outlives a test, so the
// tests that set it clear it at the end.
class ProfileDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Without a stored profile the dialog opens as Administrator even though an End User list
    // exists. Switching to End User has to show that list as ticks, and switching back has to
    // remove the boxes again.
    void administratorByDefaultAndCheckBoxesOnlyForEndUser() {
        ShellFixture world;
        WriteProfile(QString(), {"Logs", "Sets"});
        OneDomain app(world);
        QVERIFY(app.window.Start());
        ChooseProfileDlg dialog(&app.window);
        auto* combo = ProfileChild<QComboBox>(&dialog, "comboBox_profileType");
        auto* list = ProfileChild<QListWidget>(&dialog, "listWidget_Profiles");
        QCOMPARE(combo->currentText(), QStringLiteral("Administrator"));
        QCOMPARE(list->count(), 19);
        for (int row = 0; row < list->count(); ++row) {
            // Rows follow kSubTabTable one to one, with the tab's id in the user role. The saving
            // test relies on this order when it picks tabs by row number.
            QCOMPARE(list->item(row)->text(), QLatin1String(kSubTabTable[row].label));
            QCOMPARE(list->item(row)->data(Qt::UserRole).toInt(), kSubTabTable[row].tabID);
            QVERIFY(!HasCheckBox(list->item(row)));
        }
        combo->setCurrentText(QStringLiteral("End User"));
        QCOMPARE(list->count(), 19);
        QStringList ticked;
        // Items are fetched again by row after each switch, so the test holds whether the dialog
        // rebuilds its items or alters them in place.
        for (int row = 0; row < list->count(); ++row) {
            QVERIFY(HasCheckBox(list->item(row)));
            if (list->item(row)->checkState() == Qt::Checked) ticked.append(list->item(row)->text());
        }
        QCOMPARE(ticked, (QStringList{"Logs", "Sets"}));
        combo->setCurrentText(QStringLiteral("Administrator"));
        for (int row = 0; row < list->count(); ++row) QVERIFY(!HasCheckBox(list->item(row)));
        QCOMPARE(world.boxes.Unanswered(), 0);
    }

    // Follows a choice from the click to the settings file and on to a second window. The first
    // window and the dialog live in an inner block, so they are gone before the second window
    // starts.
    void endUserSavesExactlyTheTickedTabs() {
        ShellFixture world;
        WriteProfile(QStringLiteral("Administrator"), {"Create", "Query"});
        {
            OneDomain app(world);
            QVERIFY(app.window.Start());
            ChooseProfileDlg dialog(&app.window);
            // The dialog is shown without exec, so the test keeps control; the isVisible check
            // after the click would mean nothing if it had never been shown.
            dialog.show();
            ProfileChild<QComboBox>(&dialog, "comboBox_profileType")->setCurrentText(QStringLiteral("End User"));
            auto* list = ProfileChild<QListWidget>(&dialog, "listWidget_Profiles");
            for (int row = 0; row < list->count(); ++row) {
                // Each row is set one way or the other, which also clears the ticks that Create
                // and Query bring from the settings.
                const bool tick = row == 2 || row == 13 || row == 18;  // Status, Logs, Tags
                list->item(row)->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
            }
            // Queued before the click, because the restart message opens while the click is still
            // being handled.
            world.boxes.Answer(QMessageBox::Ok);
            QTest::mouseClick(ProfileChild<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(world.boxes.Titles(), QStringList{"Restart VorletBrowser"});
            QCOMPARE(world.boxes.Seen()[0].text,
                     QStringLiteral("To apply your new tab settings, restart the VorletBrowser."));
            std::vector<bool> visible;
            for (const auto& info : app.window.CurrentDomainTab()->TabInfos())
                visible.push_back(info->visible);
            // The tab infos of the running window change as soon as OK is pressed, although the
            // message asks for a restart. Counting first rules out further visible tabs beyond the
            // three indexed next.
            QCOMPARE(std::count(visible.begin(), visible.end(), true), 3);
            QVERIFY(visible[2] && visible[13] && visible[18]);
        }
        QCOMPARE(TabLists()->value(QStringLiteral("CurrentProfile")).toString(),
                 QStringLiteral("End User"));
        // The new list replaces the old one completely, with no trace of Create and Query, and now
        // each label has its tab id.
        QCOMPARE(ReadEndUser(),
                 (QStringList{"Status:103", "Logs:110", "Tags:111"}));
        OneDomain restarted(world);
        QVERIFY(restarted.window.Start());
        // The second window builds its tabs from the file alone, so this shows that the saved list
        // is enough to restore the choice.
        QCOMPARE(Captions(restarted.window.CurrentDomainTab()->FunctionTabs()),
                 (QStringList{"Stat&us", "Lo&gs", "&Tags"}));
    }

    // Each row: what the user does; the settings file must not change, except for
    // "Administrator", which writes only the profile name.
    void choicesThatKeepTheEndUserList_data() {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<bool>("untickAll");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("savedProfile");
        QTest::newRow("administrator") << QStringLiteral("Administrator") << false << true
                                       << QStringList{"Restart VorletBrowser"}
                                       << QStringLiteral("Administrator");
        // The ticks are cleared before Cancel is pressed, so there really is a change that has to
        // be thrown away.
        QTest::newRow("cancel") << QStringLiteral("End User") << true << false << QStringList{}
                                << QStringLiteral("X");
        QTest::newRow("no tab ticked is refused")
            << QStringLiteral("End User") << true << true << QStringList{"Choose Profile"}
            << QStringLiteral("X");
    }
    void choicesThatKeepTheEndUserList() {
        QFETCH(QString, profile);
        QFETCH(bool, untickAll);
        QFETCH(bool, pressOk);
        QFETCH(QStringList, boxes);
        QFETCH(QString, savedProfile);
        ShellFixture world;
        // "X" is neither of the two profiles used here, so finding it again afterwards shows that
        // the dialog did not write the name.
        WriteProfile(QStringLiteral("X"), {"Logs", "Sets"});
        OneDomain app(world);
        QVERIFY(app.window.Start());
        const QStringList before = ReadEndUser();
        ChooseProfileDlg dialog(&app.window);
        dialog.show();
        ProfileChild<QComboBox>(&dialog, "comboBox_profileType")->setCurrentText(profile);
        auto* list = ProfileChild<QListWidget>(&dialog, "listWidget_Profiles");
        if (untickAll) {
            for (int row = 0; row < list->count(); ++row)
                list->item(row)->setCheckState(Qt::Unchecked);
        }
        // Set for all rows, though the cancel row opens no box; the comparison of titles below
        // would catch an unexpected one.
        world.boxes.AnswerAllWithFirstButton();
        QTest::mouseClick(ProfileChild<QPushButton>(&dialog, pressOk ? "okButton" : "cancelButton"),
                          Qt::LeftButton);
        QCOMPARE(world.boxes.Titles(), boxes);
        // Derived from the expected titles rather than from a column of its own. Refusing an empty
        // selection must leave the dialog open so the user can correct it, while the other two
        // rows close it.
        const bool refused = boxes == QStringList{"Choose Profile"};
        if (refused)
            QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Choose at least one tab."));
        QCOMPARE(dialog.isVisible(), refused);
        // The prepared entries have no tab ids, so even saving the same two labels again with
        // their ids would show up as a difference.
        QCOMPARE(ReadEndUser(), before);
        QCOMPARE(TabLists()->value(QStringLiteral("CurrentProfile")).toString(), savedProfile);
        int visible = 0;
        for (const auto& info : app.window.CurrentDomainTab()->TabInfos())
            visible += info->visible ? 1 : 0;
        // The running window still shows as many tabs as the list holds, two, even after
        // Administrator was chosen: that choice takes effect only after a restart.
        QCOMPARE(visible, 2);
    }

    // With no domain there is no tab whose settings could be shown, so the list is empty. The menu
    // entry stays enabled all the same; the dialog itself prevents saving by turning OK off and
    // leaves Cancel as the way out.
    void withoutADomainTabOkIsOff() {
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        QVERIFY(window.Action(QStringLiteral("actionChooseProfile"))->isEnabled());
        ChooseProfileDlg dialog(&window);
        QCOMPARE(ProfileChild<QListWidget>(&dialog, "listWidget_Profiles")->count(), 0);
        QVERIFY(!ProfileChild<QPushButton>(&dialog, "okButton")->isEnabled());
        QVERIFY(ProfileChild<QPushButton>(&dialog, "cancelButton")->isEnabled());
    }

    void theMenuOpensTheProfileDialog() {
        ShellFixture world;
        WriteProfile(QStringLiteral("End User"), {"Logs"});
        OneDomain app(world);
        QVERIFY(app.window.Start());
        QString title;
        // Must exist before the action is triggered, since trigger does not return until the modal
        // dialog has closed. The callback clicks Cancel, which is what lets it return.
        ModalDriver driver([&title](QDialog* dialog) {
            title = dialog->windowTitle();
            QTest::mouseClick(ProfileChild<QPushButton>(dialog, "cancelButton"), Qt::LeftButton);
        });
        app.window.Action(QStringLiteral("actionChooseProfile"))->trigger();
        // Confirms that a dialog really appeared and the callback was run, not just that the
        // trigger returned.
        QVERIFY(driver.Ran());
        QCOMPARE(title, QStringLiteral("Choose Profile"));
        QCOMPARE(world.boxes.Titles(), QStringList{});
    }

    // Each row: the name chosen, the button pressed, and the file whose text the
    // application's sheet then starts with (empty: the sheet stays as it was).
    void styleSheetDialogAppliesTheChoice_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<QString>("file");
        QTest::newRow("pagefold") << QStringLiteral("Pagefold") << true << QStringLiteral("pagefold.qss");
        QTest::newRow("default") << QStringLiteral("Default") << true << QStringLiteral("default.qss");
        QTest::newRow("cancel") << QStringLiteral("Prairie") << false << QString();
    }
    void styleSheetDialogAppliesTheChoice() {
        QFETCH(QString, style);
        QFETCH(bool, pressOk);
        QFETCH(QString, file);
        ShellFixture world;
        // The sheets have to be in place before the window is made: its constructor already
        // applies coffee.qss, as the check on the starting sheet shows without any call to Start.
        CopyShippedSheets(world);
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        const QString before = qApp->styleSheet();
        QVERIFY(before.startsWith(ShippedSheet(QStringLiteral("coffee.qss"))));
        QString firstItem;
        ModalDriver driver([&](QDialog* dialog) {
            auto* combo = ProfileChild<QComboBox>(dialog, "styleCombo");
            firstItem = combo->currentText();
            combo->setCurrentText(style);
            QTest::mouseClick(ProfileChild<QPushButton>(dialog, pressOk ? "okButton" : "cancelButton"),
                              Qt::LeftButton);
        });
        window.Action(QStringLiteral("actionChooseStylesheet"))->trigger();
        QVERIFY(driver.Ran());
        QCOMPARE(firstItem, QStringLiteral("Coffee"));
        // The comparison covers the whole string, so a new choice has to replace the Coffee sheet
        // and its padding rules instead of being added after them.
        if (file.isEmpty())
            QCOMPARE(qApp->styleSheet(), before);
        else
            QCOMPARE(qApp->styleSheet(), ShippedSheet(file) + QLatin1String(kPaddingRules));
        qApp->setStyleSheet(QString());
    }

    // The same dialog object is used twice. After Cancel the name stays empty although the combo
    // box was changed; after OK it returns the entry at index 1, which is still selected from
    // before.
    void styleNameOnlyAfterOk() {
        ChooseStyleSheetDlg dialog;
        QCOMPARE(ProfileChild<QComboBox>(&dialog, "styleCombo")->count(), 4);
        ProfileChild<QComboBox>(&dialog, "styleCombo")->setCurrentIndex(1);
        dialog.show();
        QTest::mouseClick(ProfileChild<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);
        QCOMPARE(dialog.StyleName(), QString());
        dialog.show();
        QTest::mouseClick(ProfileChild<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.StyleName(), QStringLiteral("Prairie"));
    }

    // No sheets are copied into this fixture, so the file for Prairie is absent. The marker sheet
    // is set after the window is built, so that anything the constructor does to the sheet cannot
    // blur the result.
    void aMissingSheetChangesNothing() {
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        qApp->setStyleSheet(QStringLiteral("QLabel{}"));
        window.ApplyStyleSheet(QStringLiteral("Prairie"));
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel{}"));
        qApp->setStyleSheet(QString());
    }

    void everyShippedSheetParses_data() {
        QTest::addColumn<QString>("file");
        for (const char* name : {"coffee.qss", "prairie.qss", "pagefold.qss", "default.qss"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everyShippedSheetParses() {
        QFETCH(QString, file);
        const QString text = ShippedSheet(file);
        QVERIFY(!text.isEmpty());
        // ShippedSheet decodes as Latin-1, which turns each byte into one character, so any byte
        // outside ASCII shows up here as 128 or more.
        for (const QChar c : text) QVERIFY2(c.unicode() < 128, qPrintable(file));
        // The list is static and shared by all rows, so warnings from an earlier sheet would
        // otherwise count against this one.
        warnings().clear();
        // The handler applies to the whole process, so the previous one is kept and put back
        // afterwards.
        const QtMessageHandler previous = qInstallMessageHandler(&CollectWarnings);
        qApp->setStyleSheet(text + QLatin1String(kPaddingRules));
        {
            // Sheets are parsed when a widget is polished.
            QWidget form;
            auto* tabs = new QTabWidget(&form);
            tabs->addTab(new QListWidget, QStringLiteral("One"));
            new QPushButton(QStringLiteral("OK"), &form);
            new QComboBox(&form);
            form.show();
            // Lets the pending show and paint events run while the collector is still installed,
            // so that warnings raised by them are caught.
            QCoreApplication::processEvents();
        }
        qInstallMessageHandler(previous);
        qApp->setStyleSheet(QString());
        // Compared only after the handler and the sheet are restored, because a failing QCOMPARE
        // returns from the function at once and would skip that.
        QCOMPARE(warnings(), QStringList{});
    }

private:
    // Qt takes the message handler as a plain function pointer with no room for an object, so the
    // handler and the test meet in this static list.
    static QStringList& warnings() {
        static QStringList list;
        return list;
    }
    // Keeps only Qt's complaints about sheets it could not parse. Other messages are dropped while
    // the handler is installed, so unrelated warnings do not fail the test.
    static void CollectWarnings(QtMsgType, const QMessageLogContext&, const QString& message) {
        if (message.contains(QStringLiteral("Could not parse"))) warnings().append(message);
    }
    // An unreadable file gives an empty string. everyShippedSheetParses checks for that first,
    // since an empty sheet would otherwise parse without complaint and pass.
    static QString ShippedSheet(const QString& name) {
        QFile file(QStringLiteral(VB_STYLESHEETS_DIR "/") + name);
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
    }
    static void CopyShippedSheets(ShellFixture& world) {
        // QFile::copy does not create directories, so the target has to exist first; mkpath also
        // makes the missing parents.
        QDir(world.Path(QStringLiteral("program"))).mkpath(QStringLiteral("StyleSheets"));
        for (const QString& name : QDir(QStringLiteral(VB_STYLESHEETS_DIR)).entryList(QDir::Files))
            QFile::copy(QStringLiteral(VB_STYLESHEETS_DIR "/") + name,
                        world.Path(QStringLiteral("program/StyleSheets/") + name));
    }
};

VB_APP_TEST(ProfileDialogTest)
#include "ProfileDialogTest.moc"
