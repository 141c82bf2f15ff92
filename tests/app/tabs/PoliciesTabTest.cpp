// The policies tab, its pages and create-policy dialogs, and the placeholder tabs, built by
// a domain tab whose profile shows them.

#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QtTest>

#include "app/shell/DomainTab.h"
#include "app/shell/PlaceholderTabs.h"
#include "app/shell/VorletBrowser.h"
#include "app/tabs/CreatePolicyDlgs.h"
#include "app/tabs/PoliciesTab.h"
#include "app/tabs/PolicyPages.h"
#include "AppTests.h"
#include "ModalDriver.h"
#include "ShellFixture.h"

namespace {

// A window on one domain with one memory pod whose profile shows the given tabs.
class TabsWorld {
public:
    explicit TabsWorld(const QStringList& labels) {
        {
            // The QSettings lives in a block of its own so that its destructor writes the file
            // before the window below is created.
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Viewer"));
            settings.beginWriteArray(QStringLiteral("End User"));
            for (int i = 0; i < labels.size(); ++i) {
                // Label i becomes array entry i, so the labels are stored in the order given.
                // endArray() then records the array's size from the highest index used.
                settings.setArrayIndex(i);
                settings.setValue(QStringLiteral("label"), labels[i]);
            }
            settings.endArray();
        }
        // Two pods are written, joined by a comma as entries of a JSON array, so a test can change
        // the current pod by selecting row 1 of the pod list.
        const QString pods = world.FilePod(QStringLiteral("One"), QString(), 1,
                                           QStringLiteral("MEMORY")) +
                             QLatin1Char(',') +
                             world.FilePod(QStringLiteral("Two"), QString(), 1,
                                           QStringLiteral("MEMORY"));
        list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"), pods);
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    }
    // Returns false both when the window does not start and when it has no current domain tab, so
    // after a true result domainTab can be used without a null check.
    bool Start() {
        if (!window->Start()) return false;
        domainTab = window->CurrentDomainTab();
        return domainTab != nullptr;
    }
    // Declared before the window, so it is destroyed after it and the files the window was built
    // from outlast it.
    ShellFixture world;
    QString list;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    DomainTab* domainTab = nullptr;
};

// A snapshot of the policies tab: the page on top and the texts of its lists. Two snapshots are
// equal when a step between them changed neither.
struct PageState {
    int current;
    QStringList entries;
    bool operator==(const PageState& o) const { return current == o.current && entries == o.entries; }
};

PageState StateOf(PoliciesTab* tab) {
    PageState state{tab->Pages()->currentIndex(), {}};
    // findChildren searches at all depths, so the category list and the lists on hidden pages are
    // included. All texts go into one sequence, which is comparable only between snapshots of the
    // same tab.
    for (auto* list : tab->findChildren<QListWidget*>()) {
        for (int i = 0; i < list->count(); ++i) state.entries.append(list->item(i)->text());
    }
    return state;
}

// What a user sees of a placeholder tab.
QStringList Shown(PlaceholderTab* tab) {
    // The order must match the strings in the expected table of
    // placeholdersShowTheirNoticeVerbatim, since whole lists are compared.
    return {tab->objectName(),     tab->windowTitle(),           tab->toolTip(),
            tab->Heading()->text(), tab->TextBox()->toPlainText()};
}

}  // namespace

class PoliciesTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsOnTheBackupPageAndFollowsTheCategories() {
        TabsWorld w({"Policies"});
        QVERIFY(w.Start());
        QCOMPARE(w.domainTab->FunctionTabs()->tabText(0), QStringLiteral("&Policies"));
        // Policies has the fixed position 15 among the sub-tabs, although it is the only tab shown
        // and so has index 0 in FunctionTabs(). The cast gives null if another kind of tab is
        // there.
        auto* tab = qobject_cast<PoliciesTab*>(w.domainTab->SubTab(15));
        QVERIFY(tab);
        QCOMPARE(tab->objectName(), QStringLiteral("PoliciesTab"));
        QListWidget* categories = tab->Categories();
        QStringList names;
        for (int i = 0; i < categories->count(); ++i) names.append(categories->item(i)->text());
        QCOMPARE(names, (QStringList{"Backup", "Replication", "Synchronization", "Filtering",
                                     "Indexing", "Reference"}));
        auto* backup = qobject_cast<PolicyBackupPage*>(tab->Pages()->currentWidget());
        QVERIFY(backup);
        QCOMPARE(backup->NameEdit()->text(), QStringLiteral("Backup"));
        QVERIFY(backup->NameEdit()->font().bold());
        QVERIFY(backup->NameEdit()->isReadOnly());
        QCOMPARE(backup->List()->count(), 1);
        QCOMPARE(backup->List()->item(0)->text(),
                 QStringLiteral("Backup Policies Under Construction - There are currently no "
                                "Policy Vorlets that govern backups."));
        // Selecting a category brings up its page: row 4 is "Indexing" in the list checked above.
        // Going back to row 0 shows that this works in both directions.
        categories->setCurrentRow(4);
        QCOMPARE(tab->Pages()->currentWidget()->objectName(), QStringLiteral("PolicyIndexingPage"));
        categories->setCurrentRow(0);
        QCOMPARE(tab->Pages()->currentIndex(), 0);

        // Another pod changes nothing.
        const PageState before = StateOf(tab);
        w.domainTab->PodListWidget()->setCurrentRow(1);
        QVERIFY(StateOf(tab) == before);
    }

    // Each row: the category, the create button, the dialog's title and group box, and
    // whether OK (else Cancel) closes it.
    void everyCreateButtonOpensItsDialog_data() {
        // The columns are filled by position, so their order must match the values streamed in
        // below, and QFETCH in the test finds them by these names.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("pressOk");
        const struct {
            const char* kind;
            const char* group;
        } kinds[] = {{"Backup", "Backup"},       {"Replication", "Replication"},
                     {"Synchronization", "Synchronization"}, {"Filtering", "Filtering"},
                     {"Indexing", "Indexing"},   {"Reference", "Reference"}};
        // Counts categories and not data rows. It rises only after the OK and Cancel rows of one
        // kind, so both rows for "Filtering" carry 3, while the table has twelve rows in all.
        int row = 0;
        for (const auto& k : kinds) {
            for (bool ok : {true, false}) {
                // For "Indexing" with OK this makes the row "Indexing OK" with the button
                // pushButton_CreateIndexingPolicy, the title "Create Indexing Policy" and the
                // group box "Indexing based on:".
                QTest::addRow("%s %s", k.kind, ok ? "OK" : "Cancel")
                    << row << QStringLiteral("pushButton_Create%1Policy").arg(k.kind)
                    << QStringLiteral("Create %1 Policy").arg(k.kind)
                    << QStringLiteral("%1 based on:").arg(k.group) << ok;
            }
            ++row;
        }
    }
    void everyCreateButtonOpensItsDialog() {
        QFETCH(int, row);
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, group);
        QFETCH(bool, pressOk);
        TabsWorld w({"Policies"});
        QVERIFY(w.Start());
        auto* tab = qobject_cast<PoliciesTab*>(w.domainTab->SubTab(15));
        // The page has to be selected first, because the create button is looked up on the current
        // page only.
        tab->Categories()->setCurrentRow(row);
        // Taken after the category change, so a difference later on can come only from the dialog.
        const PageState before = StateOf(tab);
        QString seenTitle, seenGroup;
        bool closed = false;
        // Must exist before the click below. The dialog is handled in this callback while that
        // click is still being processed, so the title and the group box are copied out here for
        // the checks that follow.
        ModalDriver driver([&](QDialog* dialog) {
            seenTitle = dialog->windowTitle();
            seenGroup = dialog->findChild<QGroupBox*>()->title();
            QTest::mouseClick(dialog->findChild<QPushButton*>(
                                  pressOk ? QStringLiteral("okButton") : QStringLiteral("cancelButton")),
                              Qt::LeftButton);
            // Read inside the callback, where the dialog pointer is still good. Either button has
            // to close the dialog at once.
            closed = !dialog->isVisible();
        });
        QTest::mouseClick(tab->Pages()->currentWidget()->findChild<QPushButton*>(button),
                          Qt::LeftButton);
        QVERIFY(driver.Ran());
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenGroup, group);
        QVERIFY(closed);
        // Holds for OK as well as Cancel: confirming the dialog adds no entry to any list and does
        // not change the page.
        QVERIFY(StateOf(tab) == before);
        QCOMPARE(w.world.boxes.Seen().size(), size_t{0});
    }

    void backupDialogStartsAtItsDefaults() {
        CreateBackupPolicyDlg dialog;
        const QStringList names{"spinBox", "spinBox_3", "spinBox_4", "spinBox_2"};
        for (const QString& name : names) {
            auto* spin = dialog.findChild<QSpinBox*>(name);
            // Names the missing spin box in the failure message and leaves the test before the
            // null pointer would be used.
            QVERIFY2(spin, qPrintable(name));
            QCOMPARE(spin->value(), 0);
            // QSpinBox limits a value to its range, so setting 150 and reading back 99 shows that
            // 99 is the upper limit.
            spin->setValue(150);
            QCOMPARE(spin->value(), 99);
        }
        QVERIFY(dialog.findChild<QDateTimeEdit*>(QStringLiteral("dateTimeEdit")));
        // The temporary dialog lives until the end of this statement. children() counts every
        // child object, a layout included, so the group box must be completely empty.
        QCOMPARE(CreateReplicationPolicyDlg().GroupBox()->children().size(), 0);
    }

    void placeholdersShowTheirNoticeVerbatim() {
        TabsWorld w({"Activators", "Catalogs", "Configurations", "Links", "Locks", "References"});
        QVERIFY(w.Start());
        // Pairs a sub-tab's fixed position with the five strings that Shown() returns. They are
        // compared character for character, including the trailing newline that all but the
        // configurations text have.
        const std::vector<std::pair<int, QStringList>> expected = {
            {4,
             {"ActivatorsTab", "ActivatorsTab", "Display 'Activator' Vorlets.",
              "Activators Tab Under Construction",
              "Once implemented, Activator Vorlets will enable the 'Activation' of content like "
              "movies, software, photos, and music.\n"}},
            {5,
             {"CatalogsTab", "CatalogsTab",
              "Display 'Catalog' Vorlets for the currently selected Pod.",
              "Catalogs Tab Under Construction",
              "Once implemented, Catalog Vorlets will show contents of other Pods that have been "
              "cataloged.\n"}},
            {6,
             {"ConfigurationsTab", "ConfigurationTab",
              "Display 'Configuration' Vorlets for the currently selected Pod.",
              "Configurations Tab Under Construction",
              "Once implemented, Configuration Vorlets will enable the replacement of things like "
              "the Windows Registry.\nConfiguration will return to having lots of small "
              "configuration objects (like .INI files) that are close the items they configure "
              "but they can be managed as a single unit like a centralized database.\nBecause "
              "they are Vorlets, they can have tags attached so the user can quickly find groups "
              "of them (e.g. all Operating System or all Networking configurations) and manage "
              "them as a single unit."}},
            {11,
             {"LinksTab", "LinksTab", "Display 'Link' Vorlets for the currently selected Pod.",
              "Links Tab Under Construction",
              "Once implemented, Link Vorlets will allow applications to use a common access "
              "point (e.g. Open the default web browser) and have the user be able to update the "
              "actual code it points to.\n"}},
            {12,
             {"LocksTab", "LocksTab", "Display 'Lock' Vorlets for the currently selected Pod.",
              "Locks Tab Under Construction",
              "Once implemented, Locks Vorlets will enable access to locked information. Every "
              "Vorlet can be secured with its own security key and these Locks Vorlets hold the "
              "key(s).\n"}},
            {16,
             {"ReferencesTab", "ReferencesTab",
              "Display 'Reference' Vorlets for the currently selected Pod.",
              "References Tab Under Construction",
              "Once implemented, Reference Vorlets will refer to things outside the pod. It can "
              "refer to things like a web URL, a file on a server, a document in a file cabinet, "
              "etc..\n"}},
        };
        // Six labels give six visible tabs, though the fixed positions used with SubTab() run from
        // 4 to 16.
        QCOMPARE(w.domainTab->FunctionTabs()->count(), 6);
        std::vector<QStringList> before;
        for (const auto& [position, shown] : expected) {
            auto* tab = qobject_cast<PlaceholderTab*>(w.domainTab->SubTab(position));
            QVERIFY2(tab, qPrintable(shown[0]));
            QCOMPARE(Shown(tab), shown);
            QCOMPARE(tab->Heading()->font().pointSize(), 12);
            // Stored in the order of expected, so before[i] belongs to expected[i] in the last
            // loop.
            before.push_back(Shown(tab));
        }
        QVERIFY(w.domainTab->SubTab(5)->findChild<QLabel*>(QStringLiteral("label_CatalogInfo")));
        // Makes each tab current in turn and then switches to the second pod. Neither may change
        // what a placeholder shows, though several of the tooltips speak of the currently selected
        // pod.
        for (int i = 0; i < 6; ++i) w.domainTab->FunctionTabs()->setCurrentIndex(i);
        w.domainTab->PodListWidget()->setCurrentRow(1);
        for (size_t i = 0; i < expected.size(); ++i)
            QCOMPARE(Shown(qobject_cast<PlaceholderTab*>(w.domainTab->SubTab(expected[i].first))),
                     before[i]);
    }
};

VB_APP_TEST(PoliciesTabTest)
#include "PoliciesTabTest.moc"
