// The logs tab on a pod with Logger sets: the fixed entries, the empty message table, the
// refresh and the test button.

#include <QAbstractItemModelTester>
#include <QFont>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "app/tabs/LogInstanceTreeWidget.h"
#include "app/tabs/LogMessageModel.h"
#include "app/tabs/LogMessageTreeView.h"
#include "app/tabs/LogsTab.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/objects/SetVorlet.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"
#include "ShellFixture.h"

namespace {

// The engine has no class of its own for Logger sets yet: one is stored through the
// handle of another set kind carrying the Logger subtype.
VorletID MakeLogger(Pod& pod, VorletClass vorletClass) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = vorletClass;
    spec.type = VorletTypes::Set;
    // Has to stay the same as the 8 that testLoggingRefreshesOnlyForACount passes to ListVorlets,
    // or that count would no longer find these sets.
    spec.subtype = 8;
    auto made = std::make_unique<Vorlet::CollectionVorlet>(spec);
    // Returns 0 when the pod does not take the set, which LogsWorld::Start() treats as a failure.
    // The local handle goes away on return while the set stays in the pod.
    return pod.AddVorlet(made.get(), true, false, true) ? made->Id() : 0;
}

// Makes an object that is semi-private like the listed logs but of another type, for the check
// that opening it as a log changes nothing. Returns 0 on failure.
VorletID MakeLink(Pod& pod) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::SemiPrivate;
    spec.type = VorletTypes::Link;
    spec.subtype = 1;
    std::unique_ptr<Vorlet::Vorlet> made = pod.CreateVorlet(spec);
    return made ? made->Id() : 0;
}

QStringList Texts(QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i) texts.append(list->topLevelItem(i)->text(0));
    return texts;
}

// One entry for each semi-private Logger that LogsWorld adds. The private one must not be listed,
// so four sets in the pod give three lines.
QStringList ThreeUnknown() {
    const QString entry = QStringLiteral("<Unknown Log> (0 Items)");
    return {entry, entry, entry};
}

// A window whose only sub-tab is Logs, on one memory pod with three semi-private Logger
// sets and one private one.
class LogsWorld {
public:
    LogsWorld() {
        {
            // The inner scope matters: destroying the QSettings writes its pending values to the
            // ini file, so the profile is on disk before the window is built.
            QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Viewer"));
            settings.beginWriteArray(QStringLiteral("End User"));
            settings.setArrayIndex(0);
            settings.setValue(QStringLiteral("label"), QStringLiteral("Logs"));
            // beginWriteArray was given no size, so endArray() records it from the highest index
            // used, here a single entry.
            settings.endArray();
        }
        list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                             world.FilePod(QStringLiteral("Mem"), QString(), 1,
                                           QStringLiteral("MEMORY")));
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    }
    // Reports failure through its result, because a QVERIFY in a helper would return only from the
    // helper and let the test run on. Call it once, before anything that uses tab, domainTab or
    // logs.
    bool Start() {
        if (!window->Start()) return false;
        domainTab = window->CurrentDomainTab();
        if (!domainTab) return false;
        // SubTab() takes a fixed position, 13 for Logs, while FunctionTabs() counts only the tabs
        // shown. With this profile the same tab is at index 0 there.
        tab = qobject_cast<LogsTab*>(domainTab->SubTab(13));
        Pod* pod = tab ? tab->GetCurrentPod() : nullptr;
        if (!pod) return false;
        // The sets are added after the window has started, so the list stays empty until
        // Activate(). The private one sits between the others and its id is left out of logs.
        for (VorletClass c : {VorletClasses::SemiPrivate, VorletClasses::Private,
                              VorletClasses::SemiPrivate, VorletClasses::SemiPrivate}) {
            const VorletID id = MakeLogger(*pod, c);
            if (!id) return false;
            if (c == VorletClasses::SemiPrivate) logs.push_back(id);
        }
        return true;
    }
    // As the domain tab does when its sub-tab or pod changes.
    void Activate() { domainTab->UpdateTabs(domainTab->FunctionTabs()->currentIndex()); }

    ShellFixture world;
    QString list;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    // Both pointers are borrowed from the window and stay null until Start() has found the tabs.
    DomainTab* domainTab = nullptr;
    LogsTab* tab = nullptr;
    std::vector<VorletID> logs;
};

}  // namespace

class LogsTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsTheSemiPrivateLoggersWithTheFixedName() {
        LogsWorld w;
        QVERIFY(w.Start());
        QCOMPARE(w.tab->objectName(), QStringLiteral("LogsTab"));
        QCOMPARE(w.domainTab->FunctionTabs()->tabText(0), QStringLiteral("Lo&gs"));
        QTreeWidget* list = w.tab->InstanceList();
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Log Instances"));
        w.Activate();
        QCOMPARE(Texts(list), ThreeUnknown());
        // QIcon has no comparison operator, so the icons are rendered at 16 pixels and compared as
        // images.
        const QImage orange =
            QIcon(QStringLiteral(":/VorletBrowser/Resources/icon_orange.bmp")).pixmap(16).toImage();
        std::vector<VorletID> ids;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list->topLevelItem(i);
            QCOMPARE(item->icon(0).pixmap(16).toImage(), orange);
            QVERIFY(item->flags() & Qt::ItemIsEditable);
            ids.push_back(item->data(0, Qt::UserRole).toULongLong());
        }
        // Both sides are sorted because the test asks only that the same ids are listed, not in
        // which order.
        std::sort(ids.begin(), ids.end());
        std::sort(w.logs.begin(), w.logs.end());
        QCOMPARE(ids, w.logs);
        QCOMPARE(w.world.boxes.Unanswered(), 0);
    }

    void openingALogGivesTwoEmptyColumnsAndARefreshClearsThem() {
        LogsWorld w;
        QVERIFY(w.Start());
        w.Activate();
        LogMessageTreeView* view = w.tab->MessageView();
        QCOMPARE(view->model(), nullptr);
        QTreeWidget* list = w.tab->InstanceList();
        // Emits the list's signal directly, which spares the test from finding the entry's place
        // on screen for a real double click.
        Q_EMIT list->itemDoubleClicked(list->topLevelItem(1), 0);
        QAbstractItemModel* model = view->model();
        QVERIFY(model);
        QCOMPARE(model->columnCount(), 2);
        QCOMPARE(model->rowCount(), 0);
        QCOMPARE(view->header()->count(), 2);
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Column 0"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Column 1"));
        QVERIFY(!model->canFetchMore(QModelIndex()));

        w.Activate();
        // A refresh keeps the same model object on the view and only takes its columns away, from
        // two to none.
        QCOMPARE(view->model(), model);
        QCOMPARE(model->columnCount(), 0);
        QCOMPARE(model->rowCount(), 0);

        // An entry whose object is gone, or is of another kind, keeps the table as it is.
        const VorletID link = MakeLink(*w.tab->GetCurrentPod());
        QVERIFY(link);
        // Tries three ids in turn: one that no object made here has, one of an existing Link, and
        // an empty QVariant, which converts to 0.
        for (const QVariant& id : {QVariant::fromValue<quint64>(0x4000000000ABCDEFULL),
                                  QVariant::fromValue<quint64>(link), QVariant()}) {
            list->topLevelItem(0)->setData(0, Qt::UserRole, id);
            Q_EMIT list->itemDoubleClicked(list->topLevelItem(0), 0);
            QCOMPARE(view->model(), model);
        }
    }

    void testLoggingRefreshesOnlyForACount() {
        LogsWorld w;
        QVERIFY(w.Start());
        w.Activate();
        QTreeWidget* list = w.tab->InstanceList();
        auto* button = w.tab->findChild<QPushButton*>(QStringLiteral("pushButton_TestLogging"));
        auto* count = w.tab->findChild<QSpinBox*>(QStringLiteral("spinBox_LogMessageCount"));
        QCOMPARE(count->value(), 1000000);
        // The new text serves as a marker. A refresh rebuilds the entry with its fixed name, so
        // "renamed" survives only if no refresh took place.
        list->topLevelItem(0)->setText(0, QStringLiteral("renamed"));
        count->setValue(0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("renamed"));
        count->setValue(1000000);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Texts(list), ThreeUnknown());
        std::vector<VorletRecord> records;
        // Pressing the button with a count of a million must not add Logger sets: the three made
        // in Start() are still all there are.
        QCOMPARE(w.tab->GetCurrentPod()->ListVorlets(VorletClasses::SemiPrivate, VorletTypes::Set,
                                                     8, records),
                 uint64_t{3});
    }

    void notCurrentOrNoPodLeavesTheListAlone() {
        LogsWorld w;
        QVERIFY(w.Start());
        QTreeWidget* list = w.tab->InstanceList();
        // An index other than the tab's own means that another tab became current, so the list
        // must not be filled.
        w.tab->OnTabActivated(w.tab->TabIndex() + 1);
        QCOMPARE(list->topLevelItemCount(), 0);
        w.Activate();
        QCOMPARE(list->topLevelItemCount(), 3);
        // The tab takes a pointer to the domain pointer. Here that inner pointer is null, so even
        // activation with the tab's own index has to leave an empty list.
        Domain* none = nullptr;
        LogsTab alone(&none, nullptr, nullptr, nullptr);
        alone.OnTabActivated(alone.TabIndex());
        QCOMPARE(alone.InstanceList()->topLevelItemCount(), 0);
    }

    void theModelPassesTheTester() {
        LogsWorld w;
        QVERIFY(w.Start());
        LogMessageTreeView view;
        view.LoadLog(w.tab->CurrentDomain(), w.logs.at(0));
        LogMessageModel* model = view.Model();
        QVERIFY(model);
        // The tester checks the model at once and again whenever it signals a change, so the reset
        // and clear calls below are covered too. It is declared after the view and so is destroyed
        // first.
        QAbstractItemModelTester tester(model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // With no rows, index(0, 0) is an invalid index, and data() has to answer it with an empty
        // value.
        QCOMPARE(model->data(model->index(0, 0)), QVariant());
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::ToolTipRole), QVariant());
        model->fetchMore(QModelIndex());
        QCOMPARE(model->rowCount(), 0);
        model->onResetModel();
        QCOMPARE(model->columnCount(), 2);
        view.ClearMessages();
        QCOMPARE(model->columnCount(), 0);
        // A log that cannot be opened still gets its empty table.
        view.LoadLog(w.tab->CurrentDomain(), 12345);
        // Asks the view for its model again, so the check does not rely on the pointer taken
        // before the second load.
        QVERIFY(view.Model() != nullptr);
        QCOMPARE(view.Model()->columnCount(), 2);
    }
};

VB_APP_TEST(LogsTabTest)
#include "LogsTabTest.moc"
