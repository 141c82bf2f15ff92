// The markers tab and the marker chooser on memory pods: an activity's begin and end with
// their deltas, Time markers, deletion by type, the duration texts, and choosing a marker's
// event counter as a user would.

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>
#include <memory>
#include <set>

#include "app/shell/Domain.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/ActivityScope.h"
#include "engine/objects/Pod.h"
#include "engine/values/VorletKinds.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "SubTabWorld.h"
#include "ui/queries/markers/MarkerDlg.h"
#include "ui/queries/markers/MarkersTab.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {

// Runs the markers tab and the marker chooser on pods held in memory, and checks the widgets as
// well as the markers the pod stores. Tests of the tab build a MarkersWorld, call Start, and then
// work through its named buttons and check boxes. Tests of the chooser take a bare Domain from
// MemoryDomain and let a ModalDriver act while exec blocks. Answers to message boxes are queued
// before the click that raises the box.
constexpr int kMarkersPosition = 14;

// Matches column 2 of the top-level rows and gives the first hit, so of two rows with one name the
// upper one comes back. Null when no row matches.
QTreeWidgetItem* RowNamed(QTreeWidget* tree, const QString& name) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(2) == name) return tree->topLevelItem(i);
    }
    return nullptr;
}

// The match is exact, so a name that is only part of a longer one is not found. Null when the list
// lacks the name.
QListWidgetItem* EventItem(QListWidget* list, const QString& name) {
    const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
}

// Asks the pod and not the list widget, so a test can tell a marker that is merely not shown from
// one that is gone. The set counts markers that compare equal once.
size_t StoredMarkers(Pod& pod, uint16_t mask) {
    std::set<MarkerRecord> markers;
    pod.GetMarkers(markers, mask, 0, 0, 0xFFFFFFFFFFFFULL);
    return markers.size();
}

// A window whose only sub-tab is Markers, on one memory pod.
class MarkersWorld : public SubTabWorld<MarkersTab> {
public:
    // withLogs: the Logs tab listed after Markers.
    explicit MarkersWorld(bool withLogs = false)
        : SubTabWorld(withLogs ? QStringList{QStringLiteral("Markers"), QStringLiteral("Logs")}
                               : QStringList{QStringLiteral("Markers")},
                      kMarkersPosition) {}
    // A click toggles, so a second call turns logging off again.
    void SwitchLogging() { domainTab->findChild<QCheckBox*>(QStringLiteral("checkBox_MonitorPerformance"))->click(); }
    QPushButton* Button(const char* name) const { return tab->findChild<QPushButton*>(QLatin1String(name)); }
    QString Found() const { return tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_MarkersFound"))->text(); }
    // Only the Time type checked, as a user would leave it.
    void CheckOnlyTime() {
        // Clearing comes first: checking Time alone would leave the types that were already
        // checked in the selection.
        tab->findChild<QAction*>(QStringLiteral("actionUncheckAll"))->trigger();
        EventItem(tab->EventList(), QString::fromStdString(pod->Names().EventName(MarkerEvents::Time)))
            ->setCheckState(Qt::Checked);
    }
};

// Builds a Domain without a window around it. The result is null when the pod does not open, so
// callers verify it before use.
std::unique_ptr<Domain> MemoryDomain() {
    PodDescription description;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    if (!pod->Open()) return nullptr;
    // The Domain takes over the pod here; later code reaches it through GetPod.
    return std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Mem"), QString(), nullptr,
                                    nullptr, std::move(pod));
}

}  // namespace

// Qt Test runs the private slots as tests, with formatDuration_data feeding formatDuration. The
// tests that need a pod build their own, so the markers one makes cannot change another's counts.
class MarkersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows sit on both sides of each change of unit: 59999 ms still shows milliseconds, 60000
    // ms shows minutes and seconds.
    void formatDuration_data() {
        QTest::addColumn<qulonglong>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("half a second") << qulonglong(500) << "0.500 seconds";
        QTest::newRow("1234") << qulonglong(1234) << "1.234 seconds";
        QTest::newRow("below a minute") << qulonglong(59999) << "59.999 seconds";
        QTest::newRow("a minute") << qulonglong(60000) << "1 min 0 secs";
        // 3599999 ms is 59 minutes and 59.999 seconds; the rest is cut off, since rounding would
        // give 60 seconds.
        QTest::newRow("below an hour") << qulonglong(3599999) << "59 min 59 secs";
        QTest::newRow("an hour") << qulonglong(3600000) << "1 hours 0 mins";
        QTest::newRow("below a day") << qulonglong(86399999) << "23 hours 59 mins";
        QTest::newRow("a day") << qulonglong(86400000) << "1 days 0 hours";
        QTest::newRow("zero") << qulonglong(0) << "0.000 seconds";
    }
    void formatDuration() {
        QFETCH(qulonglong, ms);
        QFETCH(QString, text);
        QCOMPARE(FormatDuration(ms), text);
    }

    void anActivityListsItsBeginAndEndWithTheirDeltas() {
        MarkersWorld w;
        QVERIFY(w.Start());
        QCOMPARE(w.tab->objectName(), QStringLiteral("MarkersTab"));
        // The mask has all sixteen bits set although the list offers eleven types.
        QCOMPARE(w.tab->EventMask(), uint16_t{0xFFFF});
        QCOMPARE(w.tab->EventList()->count(), 11);
        QVERIFY(!w.Button("pushButton_Create")->isEnabled());
        w.SwitchLogging();
        QVERIFY(w.Button("pushButton_Create")->isEnabled());
        {
            // The inner block ends the scope before the list is read, so the end marker exists by
            // then. The wait puts some time between the two.
            ActivityScope scope(w.pod, "Sample", MarkerEvents::Record);
            QTest::qWait(30);
        }
        w.Activate();
        QTreeWidget* tree = w.tab->MarkerList();
        QTreeWidgetItem* begin = RowNamed(tree, QStringLiteral("Begin: Sample"));
        QTreeWidgetItem* end = RowNamed(tree, QStringLiteral("End: Sample"));
        QVERIFY(begin && end);
        QCOMPARE(w.Found(), QString::number(tree->topLevelItemCount()));
        // Nothing else is logged between the two, so their rows must be neighbours with the begin
        // first.
        QCOMPARE(tree->indexOfTopLevelItem(end), tree->indexOfTopLevelItem(begin) + 1);
        // Column 3 is equal in both rows of a pair. The loop at the end of this test uses it to
        // tell the pair from the other rows.
        QCOMPARE(begin->text(3), end->text(3));
        QCOMPARE(begin->text(1), QStringLiteral("Record"));
        QVERIFY2(end->text(6).endsWith(QStringLiteral(" seconds")), qPrintable(end->text(6)));
        // The top row has no row before it, and its column 6 stays empty.
        QVERIFY(tree->topLevelItem(0)->text(6).isEmpty());
        QVERIFY(begin->text(7).isEmpty());

        // Selecting one half of a pair fills column 7 of the other half with the time between them
        // and colours both green. The selected row's own column 7 stays empty.
        begin->setSelected(true);
        QVERIFY2(end->text(7).startsWith(QStringLiteral("+ ")), qPrintable(end->text(7)));
        QVERIFY(begin->text(7).isEmpty());
        QCOMPARE(begin->background(7).color(), QColor(Qt::green));
        QCOMPARE(end->background(7).color(), QColor(Qt::green));
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tree->topLevelItem(i);
            // Rows that do not share the pair's column 3 must keep their white background.
            if (row->text(3) != begin->text(3)) QCOMPARE(row->background(7).color(), QColor(Qt::white));
        }
    }

    void timeMarkersAreMadeAndDeletedByTypeAfterAsking() {
        MarkersWorld w;
        QVERIFY(w.Start());
        w.Activate();
        // Counted before any Time marker is made. The end of the test expects the same number, so
        // whatever the test creates must be deleted by then.
        const int before = w.tab->MarkerList()->topLevelItemCount();
        QVERIFY(before > 0);  // the pod's own creation

        // Logging off: the button is disabled and a click stores nothing.
        w.CheckOnlyTime();
        QCOMPARE(w.Found(), QStringLiteral("0"));
        // Calls the slot directly, because click() does nothing on a disabled button and would not
        // show that the slot itself refuses.
        w.tab->on_pushButton_Create_clicked();
        QCOMPARE(w.tab->MarkerList()->topLevelItemCount(), 0);

        w.SwitchLogging();
        w.Button("pushButton_Create")->click();
        w.Button("pushButton_Create")->click();
        QTreeWidget* tree = w.tab->MarkerList();
        // Only Time is checked, so the list holds just the two new markers.
        QCOMPARE(tree->topLevelItemCount(), 2);
        QCOMPARE(tree->topLevelItem(1)->text(1), QStringLiteral("Time"));
        QCOMPARE(StoredMarkers(*w.pod, MarkerEvents::Time), size_t{2});

        BoxScript& boxes = w.world.boxes;
        // Queued before the click, since the question is modal and the click does not return until
        // it is answered.
        boxes.Answer(QMessageBox::No);
        w.Button("pushButton_Delete")->click();
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Delete")});
        QCOMPARE(boxes.Seen().front().text, QStringLiteral("Delete the 2 markers that match the selected types?"));
        QCOMPARE(StoredMarkers(*w.pod, MarkerEvents::Time), size_t{2});
        boxes.Answer(QMessageBox::Yes);
        w.Button("pushButton_Delete")->click();
        QCOMPARE(StoredMarkers(*w.pod, MarkerEvents::Time), size_t{0});
        QCOMPARE(w.Found(), QStringLiteral("0"));
        // Nothing left of the checked types: no question.
        w.Button("pushButton_Delete")->click();
        // Still the two boxes answered above, so this third click asked nothing.
        QCOMPARE(boxes.Seen().size(), size_t{2});

        // The other types are untouched.
        w.tab->findChild<QAction*>(QStringLiteral("actionCheckAll"))->trigger();
        QCOMPARE(tree->topLevelItemCount(), before);
        w.tab->findChild<QAction*>(QStringLiteral("actionUncheckAll"))->trigger();
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(w.Found(), QStringLiteral("0"));
        w.Button("pushButton_Delete")->click();
        // With no type checked there is nothing to match either, and again no question comes.
        QCOMPARE(boxes.Seen().size(), size_t{2});
        QCOMPARE(boxes.Unanswered(), 0);
    }

    void theChooserGivesTheChosenCounterAndRefusesNone() {
        std::unique_ptr<Domain> domain = MemoryDomain();
        QVERIFY(domain);
        Pod& pod = *domain->GetPod();
        // Set directly, since there is no window here whose check box could switch logging on.
        pod.monitorPerformance.store(true);
        for (int i = 0; i < 3; ++i) Pod::LogMarker(&pod, std::string(), 0, MarkerEvents::Time);
        std::set<MarkerRecord> times;
        pod.GetMarkers(times, MarkerEvents::Time, 0, 0, 0xFFFFFFFFFFFFULL);
        QCOMPARE(times.size(), size_t{3});
        // The set is ordered, so this is the middle one of the three. Row 1 of the chooser's list
        // must lead to the same counter.
        const uint64_t second = std::next(times.begin())->created;

        // The dialog takes the address of a Domain pointer, so the pointer is a local declared
        // ahead of the dialog.
        Domain* slot = domain.get();
        MarkerDlg dialog(&slot, QStringLiteral("Created From"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Marker date/time  --  for the \"Created From\" field"));
        // The pod holds three markers, but the chooser opens with no type checked and so lists
        // none.
        QCOMPARE(dialog.MarkerList()->topLevelItemCount(), 0);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_MarkersFound"))->text(), QStringLiteral("0"));
        for (int i = 0; i < dialog.EventList()->count(); ++i)
            QCOMPARE(dialog.EventList()->item(i)->checkState(), Qt::Unchecked);

        BoxScript boxes;
        bool keptOpen = false;
        // Runs while exec below blocks. A failed QCOMPARE in here leaves only this lambda, not the
        // test.
        ModalDriver driver([&](QDialog* shown) {
            auto* events = shown->findChild<QListWidget*>(QStringLiteral("listWidget_MarkerEvents"));
            EventItem(events, QStringLiteral("Time"))->setCheckState(Qt::Checked);
            auto* tree = shown->findChild<QTreeWidget*>(QStringLiteral("treeWidget_markers"));
            auto* ok = shown->findChild<QPushButton*>(QStringLiteral("okButton"));
            boxes.Answer(QMessageBox::Ok);
            ok->click();
            // Read between the two OK clicks: the first, with no row chosen, must leave the dialog
            // open.
            keptOpen = shown->isVisible();
            shown->findChild<QPushButton*>(QStringLiteral("pushButton_Create"))->click();
            // Three markers logged before plus the one just created: Create also brings the list
            // up to date.
            QCOMPARE(tree->topLevelItemCount(), 4);
            tree->setCurrentItem(tree->topLevelItem(1));
            ok->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(driver.Ran());
        QVERIFY(keptOpen);
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Choose Marker")});
        QCOMPARE(boxes.Seen().front().text, QStringLiteral("No marker was chosen in the list."));
        QCOMPARE(dialog.chosenEventCounter, second);
        QVERIFY(dialog.chosenMarker());
        QCOMPARE(dialog.chosenMarker()->created, second);
        QCOMPARE(StoredMarkers(pod, MarkerEvents::Time), size_t{4});
    }

    // A results view keeps the sub-tab that was current when it was first filled.
    void resultsViewKeepsItsFirstOwningTab() {
        // The Logs tab is added so that there is a second sub-tab to switch to.
        MarkersWorld w(true);
        QVERIFY(w.Start());
        QTabWidget* tabs = w.domainTab->FunctionTabs();
        QCOMPARE(tabs->count(), 2);
        tabs->setCurrentWidget(w.tab);
        std::vector<VorletRecord> rows(3);
        ResultsListTreeView view;
        view.SetResults(w.domainTab, w.domainTab->CurrentDomain(), &rows, nullptr);
        QCOMPARE(view.OwningTab(), static_cast<BrowserTab*>(w.tab));
        // Goes to whichever of the two tabs is not the markers tab, as their order is not taken
        // for granted.
        tabs->setCurrentIndex(tabs->indexOf(w.tab) == 0 ? 1 : 0);
        QVERIFY(tabs->currentWidget() != w.tab);
        // Filled again with another tab current and a null owner: neither may replace what the
        // first call recorded.
        view.SetResults(nullptr, w.domainTab->CurrentDomain(), &rows, nullptr);
        QCOMPARE(view.OwningTab(), static_cast<BrowserTab*>(w.tab));
        QCOMPARE(view.Owner(), w.domainTab);
        QCOMPARE(view.Model()->columnCount(), 1);
    }

    // Cancelling must leave the counter at 0 and the chosen marker null, which is how a caller
    // sees that nothing was picked.
    void theChooserWithoutAChoiceCancelled() {
        std::unique_ptr<Domain> domain = MemoryDomain();
        QVERIFY(domain);
        Domain* slot = domain.get();
        MarkerDlg dialog(&slot, QStringLiteral("Accessed To"));
        ModalDriver driver([](QDialog* shown) {
            shown->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QCOMPARE(dialog.chosenEventCounter, uint64_t{0});
        QVERIFY(!dialog.chosenMarker());
    }
};

VB_APP_TEST(MarkersTest)
#include "MarkersTest.moc"
