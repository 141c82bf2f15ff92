// Start-up and the main window: the probe and its boxes, the single instance, settings,
// profiles, write-back at the end and the guarded menu actions.

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLockFile>
#include <QSettings>
#include <QTabWidget>
#include <QtTest>

#include "app/pods/PodList.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/UnderConstructionTab.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "ShellFixture.h"

namespace {

// A sub-tab that counts what its domain tab tells it.
class CountingTab : public BrowserTab {
public:
    using BrowserTab::BrowserTab;
    // Records the index without passing the call on to BrowserTab; the TabIndex() check further
    // down still expects the right index.
    void OnTabActivated(int index) override { calls.push_back(index); }
    std::vector<int> calls;
};

QStringList TabCaptions(QTabWidget* tabs) {
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) captions.append(tabs->tabText(i));
    return captions;
}

}  // namespace

// Follows a window through its life. The constructor probes the given files, shows boxes for
// problems and sets the valid flag; Start() takes the single-instance lock, loads a list and
// builds the domain tabs; close() writes the settings; a changed pod list is on disk once the
// window is destroyed. That is why many tests put the window in an inner block and check files and
// boxes after it. Message boxes are answered by the fixture, and dialogs and sub-tabs come from
// Hooks(), set before the window is built.
class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The default Pods.json applies only when no arguments follow the program name. Once arguments
    // are given, those ending in .json are kept, in any letter case and as typed; if none does,
    // the result is empty and not the default.
    void collectsPodListFiles_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("no arguments") << QStringList{"/bin/prog"} << QStringList{"/app/Pods.json"};
        QTest::newRow("none ends in .json")
            << QStringList{"/bin/prog", "a.txt", "b.TXT"} << QStringList{};
        QTest::newRow("case of the ending")
            << QStringList{"/bin/prog", "list.JSON", "x.json.bak", "y.Json"}
            << QStringList{"list.JSON", "y.Json"};
    }
    void collectsPodListFiles() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        QCOMPARE(CollectPodListFiles(arguments, QStringLiteral("/app")), files);
    }

    // Each row: the files given, the boxes expected (title), whether the window starts, and
    // the domains it shows.
    void probesEveryFile_data() {
        QTest::addColumn<QStringList>("contents");  // "" = missing
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<bool>("anyValid");
        QTest::addColumn<int>("domainTabs");
        QTest::newRow("missing") << QStringList{QString()} << QStringList{"File not found."}
                                 << false << 0;
        // The closing brace is the 14th byte: 1 for the opening brace, 9 for the quoted key, then
        // colon, blank and bracket make 13. A syntax error shows two boxes, the parser's and the
        // general one.
        QTest::newRow("syntax error")
            << QStringList{"{\"domains\": [}"}
            << QStringList{"Invalid syntax at offset 14 in file:", "Pod information not valid."}
            << false << 0;
        QTest::newRow("domains not an array")
            << QStringList{"{\"domains\":5}"} << QStringList{"Pod information not valid."} << false
            << 0;
        // A missing file does not end the probe; one valid file among several is enough for a
        // start.
        QTest::newRow("missing first, valid second")
            << QStringList{QString(),
                           "{\"domains\":[{\"domainName\":\"A\"},{\"domainName\":\"B\"}]}"}
            << QStringList{"File not found."} << true << 2;
        // Well-formed JSON without "domains" gives one box. The second file is then the one
        // loaded, hence one tab.
        QTest::newRow("invalid first is never loaded")
            << QStringList{"{\"domainz\":[]}", "{\"domains\":[{\"domainName\":\"B\"}]}"}
            << QStringList{"Pod information not valid."} << true << 1;
    }
    void probesEveryFile() {
        QFETCH(QStringList, contents);
        QFETCH(QStringList, titles);
        QFETCH(bool, anyValid);
        QFETCH(int, domainTabs);
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        QStringList files;
        std::vector<QByteArray> before;
        for (int i = 0; i < contents.size(); ++i) {
            const QString name = QStringLiteral("list%1.json").arg(i);
            // Only a null string leaves the file out; an empty but non-null one would create an
            // empty file.
            files.append(contents[i].isNull() ? world.Path(name)
                                              : world.Write(name, contents[i].toUtf8()));
            before.push_back(ShellFixture::Read(files.last()));
        }
        {
            // Starts as the opposite of the expected value, so the constructor has to set it for
            // the comparison to pass.
            bool valid = !anyValid;
            VorletBrowser window(files, &valid);
            QCOMPARE(valid, anyValid);
            QCOMPARE(world.boxes.Titles(), titles);
            for (const SeenBox& box : world.boxes.Seen()) {
                // Apart from the syntax error box, whose text holds more than the path, the text
                // is exactly one of the given paths.
                if (!box.title.startsWith(QStringLiteral("Invalid")))
                    QVERIFY(files.contains(box.text));
            }
            if (valid) {
                QVERIFY(window.Start());
                QCOMPARE(static_cast<int>(window.DomainTabs().size()), domainTabs);
                QCOMPARE(world.boxes.Titles(), titles);  // the loader shows nothing more
            }
        }
        // Starting and ending a window without a change must leave every file byte for byte as it
        // was and create none that was missing.
        for (int i = 0; i < contents.size(); ++i) {
            QCOMPARE(QFileInfo::exists(files[i]), !contents[i].isNull());
            QCOMPARE(ShellFixture::Read(files[i]), before[i]);
        }
    }

    void createDomainRewritesOnlyTheLoadedFile() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        // Replaces the dialog and returns the same name on both triggers, so the second one meets
        // a domain that exists.
        Hooks().createDomainDialog = [](QWidget*, QString* name) {
            *name = QStringLiteral("Second");
            return true;
        };
        const QString missing = world.Path(QStringLiteral("missing.json"));
        const QString list =
            world.Write(QStringLiteral("list.json"), "{\"domains\":[{\"domainName\":\"First\"}]}");
        {
            bool valid = false;
            VorletBrowser window({missing, list}, &valid);
            QVERIFY(window.Start());
            QVERIFY(window.Action(QStringLiteral("actionCreateDomain"))->isEnabled());
            window.Action(QStringLiteral("actionCreateDomain"))->trigger();
            window.Action(QStringLiteral("actionCreateDomain"))
                ->trigger();  // the name exists: ignored
            QCOMPARE(static_cast<int>(window.DomainTabs().size()), 2);
            // The new tab goes to the end, and the lookup by name respects case.
            QCOMPARE(window.FindDomainTab(QStringLiteral("Second")), window.DomainTabs()[1]);
            QCOMPARE(window.FindDomainTab(QStringLiteral("second")), nullptr);
        }
        // The new domain goes to the file that was loaded, though a missing one stands first in
        // the list.
        QVERIFY(!QFileInfo::exists(missing));
        const QByteArray written = ShellFixture::Read(list);
        QVERIFY(written.contains("\"domainName\": \"First\""));
        QVERIFY(written.contains("\"domainName\": \"Second\""));
    }

    void aFailedWriteBackIsShownAndKeepsTheOldFile() {
        ShellFixture world;
        // The list gets a folder of its own so that this folder alone can be moved away later.
        QDir(world.Path(QString())).mkpath(QStringLiteral("lists"));
        const QByteArray before = "{\"domains\":[{\"domainName\":\"First\"}]}";
        const QString list = world.Write(QStringLiteral("lists/list.json"), before);
        Hooks().createDomainDialog = [](QWidget*, QString* name) {
            *name = QStringLiteral("Second");
            return true;
        };
        {
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
            window.Action(QStringLiteral("actionCreateDomain"))->trigger();
            // The folder goes away (an unmounted share): the list cannot be replaced there.
            QVERIFY(QDir(world.Path(QString()))
                        .rename(QStringLiteral("lists"), QStringLiteral("moved")));
            // Queued inside the block because the box appears when the window is destroyed at its
            // end.
            world.boxes.Answer(QMessageBox::Ok);
        }
        QCOMPARE(world.boxes.Titles(), QStringList{"Pod List"});
        QVERIFY(world.boxes.Seen()[0].text.contains(list));
        QCOMPARE(ShellFixture::Read(world.Path(QStringLiteral("moved/list.json"))), before);
        // Hidden files are listed too, so a temporary file left by the failed write would be
        // found.
        QCOMPARE(QDir(world.Path(QStringLiteral("moved"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"list.json"});
        QVERIFY(!QFileInfo::exists(world.Path(QStringLiteral("lists"))));
    }

    // No dialog is registered here, which needs the hooks of earlier tests to be gone.
    void unregisteredDialogsLeaveTheirActionsOff() {
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        for (const char* name :
             {"actionCreateDomain", "actionCreatePod", "actionSetDefaultNumberFormat"}) {
            QVERIFY2(!window.Action(QLatin1String(name))->isEnabled(), name);
        }
        // 6 is not taken over: the level reads 3. 5 is taken as given, and from there the menu
        // action leads to 0, not to 6.
        window.SetReportingLevel(6);
        QCOMPARE(window.GetReportingLevel(), uint8_t{3});
        window.SetReportingLevel(5);
        QCOMPARE(window.GetReportingLevel(), uint8_t{5});
        window.Action(QStringLiteral("actionSetReportingLevel"))->trigger();
        QCOMPARE(window.GetReportingLevel(), uint8_t{0});
        world.boxes.Answer(QMessageBox::Ok);
        window.Action(QStringLiteral("actionViewLogs"))->trigger();
        QCOMPARE(world.boxes.Titles(), QStringList{"View Logs"});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Not yet implemented."));
    }

    void settingsReadBoundedAndWrittenAtClose() {
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        {
            // QSettings writes its changes out when destroyed, so this block must end before the
            // window reads the file.
            QSettings stored(AppPaths::SettingsFile(QStringLiteral("Settings")),
                             QSettings::IniFormat);
            stored.setValue(QStringLiteral("numberFormat_precision"), 4);
            // The bound on stored text: of these 100000 characters the window keeps 4096.
            stored.setValue(QStringLiteral("defaultDateTimeFormat"),
                            QString(100000, QLatin1Char('y')));
        }
        bool valid = false;
        {
            VorletBrowser window({list}, &valid);
            QCOMPARE(window.defaultNumberFormat.decimals, 4);
            // This key and the next two were not stored, so the window's defaults show: 1 for
            // fixed decimals, 0 for grouping, the application folder for exports.
            QCOMPARE(window.defaultNumberFormat.fixedDecimals, uint8_t{1});
            QCOMPARE(window.defaultNumberFormat.grouping, uint8_t{0});
            QCOMPARE(window.defaultExportFolder, AppPaths::ApplicationFolder());
            QCOMPARE(window.defaultDateTimeFormat.size(), 4096);
            QVERIFY(window.Start());
            window.close();
        }
        QSettings written(AppPaths::SettingsFile(QStringLiteral("Settings")), QSettings::IniFormat);
        QStringList keys = written.allKeys();
        // Sorted because only the set of keys matters. The comparison is exact, so a setting added
        // to the window has to be added here too.
        keys.sort();
        QCOMPARE(keys, (QStringList{"defaultDateTimeFormat", "defaultExportFolder", "geometry",
                                    "numberFormat_postfix", "numberFormat_precision",
                                    "numberFormat_prefix", "numberFormat_useCommas",
                                    "numberFormat_usePrecision", "numberFormat_wrapNegatives"}));
        QVERIFY(world.boxes.Seen().empty());
    }

    void unwritableSettingsWarnOnceAndTheRestIsWritten() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        // A file where the settings folder should be: nothing can be written there, even as root.
        world.Write(QStringLiteral("settings/VorletBrowser"), "not a folder");
        Hooks().createDomainDialog = [](QWidget*, QString* name) {
            *name = QStringLiteral("Added");
            return true;
        };
        const QString pod = world.Data(QStringLiteral("home.pod"));
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Home", pod));
        {
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
            window.Action(QStringLiteral("actionCreateDomain"))->trigger();
            window.close();
            // One box names both settings files; the failures are gathered and not shown one by
            // one.
            QCOMPARE(world.boxes.Titles(), QStringList{"Settings"});
            QVERIFY(world.boxes.Seen()[0].text.contains(
                AppPaths::SettingsFile(QStringLiteral("Settings"))));
            QVERIFY(world.boxes.Seen()[0].text.contains(
                AppPaths::SettingsFile(QStringLiteral("TabLists"))));
        }
        // Destroying the window must not warn a second time.
        QCOMPARE(world.boxes.Titles(), QStringList{"Settings"});
        // The pod list is written although the settings could not be.
        QVERIFY(ShellFixture::Read(list).contains("Added"));
        QCOMPARE(ShellFixture::Read(pod).left(4), QByteArray("\x66\x39\x67\x05", 4));
    }

    void aHeldLockRefusesTheStart() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        const QString list =
            world.Write(QStringLiteral("list.json"), "{\"domains\":[{\"domainName\":\"A\"}]}");
        bool valid = false;
        VorletBrowser first({list}, &valid);
        QVERIFY(first.Start());
        // Building a second window on the same list shows no box; the refusal comes from Start(),
        // because first is still alive and holds the lock. No tab is built after that.
        VorletBrowser second({list}, &valid);
        QVERIFY(!second.Start());
        QCOMPARE(world.boxes.Titles(), QStringList{"Error:"});
        QCOMPARE(world.boxes.Seen()[0].text,
                 QStringLiteral("Another instance of the browser is already running."));
        QVERIFY(second.DomainTabs().empty());
    }

    void profilesChooseTheSubTabs_data() {
        QTest::addColumn<QString>("profile");  // null: no TabLists at all
        QTest::addColumn<QStringList>("endUser");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("no TabLists")
            << QString() << QStringList{}
            << QStringList{"&Create",  "&Query",   "Stat&us",  "&Databases", "Dictionaries",
                           "&Formats", "&Indexes", "&Markers", "&Sets",      "&Tags"};
        QTest::newRow("other profile, Logs only")
            << QStringLiteral("X") << QStringList{"Logs"} << QStringList{"Lo&gs"};
        // Labels are written without the & of the caption and must match in case: "Sync" finds
        // "S&ync", while "status" does not find "Stat&us".
        QTest::newRow("labels compare exactly")
            << QStringLiteral("X") << QStringList{"status", "Sync"} << QStringList{"S&ync"};
    }
    void profilesChooseTheSubTabs() {
        QFETCH(QString, profile);
        QFETCH(QStringList, endUser);
        QFETCH(QStringList, captions);
        ShellFixture world;
        if (!profile.isNull()) {
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), profile);
            // The array is named "End User" even when the current profile is X: that list governs
            // what X shows.
            settings.beginWriteArray(QStringLiteral("End User"));
            for (int i = 0; i < endUser.size(); ++i) {
                settings.setArrayIndex(i);
                settings.setValue(QStringLiteral("label"), endUser[i]);
            }
            settings.endArray();
        }
        const QString list =
            world.Write(QStringLiteral("list.json"), "{\"domains\":[{\"domainName\":\"A\"}]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        QCOMPARE(TabCaptions(tab->FunctionTabs()), captions);
        // The tab keeps a record for all nineteen sub-tabs, shown or not.
        QCOMPARE(tab->TabInfos().size(), size_t{19});
        QCOMPARE(tab->CurrentDomain(), nullptr);
        if (profile.isNull()) {
            QCOMPARE(tab->CurrentProfile(), QStringLiteral("End User"));
            QCOMPARE(tab->FunctionTabs()->tabToolTip(2),
                     QStringLiteral("Show Vorlet counts within the selected Pod"));
        }
    }

    void styleSheetStopsAtAZeroByte() {
        ShellFixture world;
        const QString list = world.Write(QStringLiteral("list.json"), "{\"domains\":[]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        // A known value to compare with, so that a change made without a file would be noticed.
        qApp->setStyleSheet(QStringLiteral("QLabel{}"));
        window.ApplyStyleSheet(QStringLiteral("Coffee"));  // no file: nothing changes
        QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel{}"));
        QDir(world.Path(QStringLiteral("program"))).mkpath(QStringLiteral("StyleSheets"));
        // The length is given because a plain C string would end at the zero byte: 19 characters
        // of style, 1 zero and 4 of junk make 24. The name "Coffee" is looked up as lower-case
        // coffee.qss.
        world.Write(QStringLiteral("program/StyleSheets/coffee.qss"),
                    QByteArray("QWidget{color:red;}\0junk", 24));
        window.ApplyStyleSheet(QStringLiteral("Coffee"));
        // ApplyStyleSheet adds fixed rules of its own after the file's text, so the start and the
        // end are compared separately.
        QVERIFY(qApp->styleSheet().startsWith(
            QStringLiteral("QWidget{color:red;}QHeaderView::section{ padding-top: 5px;")));
        QVERIFY(qApp->styleSheet().endsWith(
            QStringLiteral("QTableView::item{ padding-left: 5px; padding-right: 10px; }")));
        QVERIFY(!qApp->styleSheet().contains(QStringLiteral("junk")));
        // The style sheet belongs to the whole application and would carry over into later tests.
        qApp->setStyleSheet(QString());
    }

    void changingSubTabHidesTheStatusMessageAndTellsEveryListener() {
        ShellFixture world;
        // Declared before the window, since the factories below append to it by reference; the
        // pointers are used only while the window lives.
        std::vector<CountingTab*> made;
        for (int id : {101, 102}) {
            Hooks().subTabs[id] = [&made](Domain** slot, VorletBrowser* window,
                                          ProgressControls* controls,
                                          DomainTab* parent) -> BrowserTab* {
                made.push_back(new CountingTab(slot, window, controls, parent));
                return made.back();
            };
        }
        const QString list =
            world.Write(QStringLiteral("list.json"), "{\"domains\":[{\"domainName\":\"A\"}]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        QCOMPARE(made.size(), size_t{2});
        // Drops whatever start-up reported, so that only the change of tab below is counted.
        for (CountingTab* tab : made) tab->calls.clear();
        window.ShowStatusMessage(QStringLiteral("done"));
        // isHidden() looks at the label's own flag, so it works even if the window is not on
        // screen.
        QVERIFY(!window.Controls()->statusMessage->isHidden());
        window.DomainTabs().at(0)->FunctionTabs()->setCurrentIndex(1);
        QVERIFY(window.Controls()->statusMessage->isHidden());
        // Both tabs get the new index once, the one being left as well as the one entered.
        QCOMPARE(made[0]->calls, std::vector<int>{1});
        QCOMPARE(made[1]->calls, std::vector<int>{1});
        QCOMPARE(made[1]->TabIndex(), 1);
        QCOMPARE(made[0]->GetCurrentPod(), nullptr);
    }

    void administratorSeesAllNineteenWithRegisteredTabsInPlace() {
        ShellFixture world;
        {
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Administrator"));
            // This list names Sets alone. An administrator still gets all nineteen tabs, but the
            // visible flags counted at the end follow the list, so just one is set.
            settings.beginWriteArray(QStringLiteral("End User"));
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("label"), QStringLiteral("Sets"));
            settings.endArray();
        }
        int built = 0;
        // A registered factory fills a place among the nineteen and adds none; it runs once for
        // the one domain.
        Hooks().subTabs[111] = [&built](Domain** slot, VorletBrowser* window,
                                        ProgressControls* controls,
                                        DomainTab* parent) -> BrowserTab* {
            ++built;
            return new UnderConstructionTab(slot, window, controls, parent);
        };
        const QString list =
            world.Write(QStringLiteral("list.json"), "{\"domains\":[{\"domainName\":\"A\"}]}");
        bool valid = false;
        VorletBrowser window({list}, &valid);
        QVERIFY(window.Start());
        DomainTab* tab = window.DomainTabs().at(0);
        QCOMPARE(tab->FunctionTabs()->count(), 19);
        QCOMPARE(built, 1);
        QCOMPARE(tab->FunctionTabs()->tabText(18), QStringLiteral("&Tags"));
        // Positions count from 0: the last of nineteen is 18, and the sub-tab knows that number
        // itself.
        QCOMPARE(tab->SubTab(18)->TabIndex(), 18);
        int visible = 0;
        for (const auto& info : tab->TabInfos()) visible += info->visible ? 1 : 0;
        QCOMPARE(visible, 1);
    }
};

VB_APP_TEST(MainWindowTest)
#include "MainWindowTest.moc"
