// The pod list and pod tree widgets: which drags each accepts, what a drop leaves behind, and
// the domain tab's list being one. Real drags need a window system, so the tests hand the
// widgets the drag's source as a drop event would.

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QMimeData>
#include <QtTest>
#include <memory>

#include "app/pods/PodListWidget.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "ShellFixture.h"

namespace {

// A window with two domain tabs, one memory pod each.
class TwoDomains {
public:
    // Builds one JSON fragment per pod and puts both in with a single two-argument arg() call, so
    // a percent sign in the first fragment is not taken for a placeholder of the second. The
    // window's constructor probes the list and reports into valid; the tabs are fetched in
    // Start().
    TwoDomains() {
        auto pod = [&](const char* name) {
            return world.FilePod(QLatin1String(name), QString(), 1, QStringLiteral("MEMORY"));
        };
        list = world.Write(QStringLiteral("list.json"),
                           QStringLiteral("{\"domains\":[{\"domainName\":\"One\",\"pods\":[%1]},"
                                          "{\"domainName\":\"Two\",\"pods\":[%2]}]}")
                               .arg(pod("Alpha"), pod("Beta"))
                               .toUtf8());
        window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    }
    // Must succeed before one and two are used: on a refused start or a tab count other than two
    // they stay null.
    bool Start() {
        if (!window->Start()) return false;
        const std::vector<DomainTab*> tabs = window->DomainTabs();
        if (tabs.size() != 2) return false;
        one = tabs[0];
        two = tabs[1];
        return true;
    }
    // Null if the tab's list is some other kind of widget; theDomainTabsListIsAPodList checks for
    // that.
    static PodListWidget* List(DomainTab* tab) { return qobject_cast<PodListWidget*>(tab->PodListWidget()); }

    // Members are destroyed in reverse order, so the window goes before the fixture whose files it
    // works with.
    ShellFixture world;
    QString list;
    bool valid = false;
    std::unique_ptr<VorletBrowser> window;
    DomainTab* one = nullptr;
    DomainTab* two = nullptr;
};

// The caller owns the result. Passing Text(...).get() straight into DropFrom works because the
// temporary lives to the end of that expression.
std::unique_ptr<QMimeData> Text(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    return data;
}

}  // namespace

// Checks two different drop rules. A PodListWidget takes pods from a list in another domain, while
// a PodTreeWidget takes them from its own domain's list or a sibling tree. AcceptsDragFrom answers
// the question and DropFrom applies the same rule again before acting, so a refused source leaves
// nothing behind even when DropFrom is called directly.
class PodWidgetsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aNewListIsADropTargetForPods() {
        PodListWidget list(nullptr);
        QCOMPARE(list.objectName(), QStringLiteral("PodListWidget"));
        QCOMPARE(list.size(), QSize(400, 300));
        QCOMPARE(list.toolTip(), QStringLiteral("List of Pods in the current domain"));
        QVERIFY(list.acceptDrops());
        // The inner parentheses keep the comma between the braces from splitting the macro's
        // arguments. The comparison covers the order of the formats as well.
        QCOMPARE(list.mimeTypes(), (QStringList{"text/uri-list", "application/x-vorletdata"}));
        QCOMPARE(list.supportedDropActions(), Qt::CopyAction | Qt::MoveAction);
        PodTreeWidget tree(nullptr);
        QCOMPARE(tree.objectName(), QStringLiteral("PodTreeWidget"));
        QVERIFY(tree.acceptDrops());
    }

    // Only the left button marks where a drag starts; without a current item, or closer than
    // the drag distance, moving the mouse starts none (a started drag would wait for a release).
    void onlyALeftPressMarksTheDragStart() {
        PodListWidget list(nullptr);
        PodTreeWidget tree(nullptr);
        list.show();
        tree.show();
        const QPoint at(30, 10);
        QTest::mousePress(list.viewport(), Qt::RightButton, Qt::NoModifier, at);
        QCOMPARE(list.DragStartPosition(), QPoint(0, 0));
        QTest::mouseRelease(list.viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mousePress(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(list.DragStartPosition(), at);
        // Far beyond the drag distance with the left button held, so it is the missing current
        // item that prevents a drag.
        QMouseEvent farMove(QEvent::MouseMove, at + QPoint(100, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &farMove);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, Qt::NoModifier, at);

        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{"Alpha"}));
        // Here the roles are swapped: an item is current, and the move of one pixel below stays
        // under the drag distance.
        tree.setCurrentItem(tree.topLevelItem(0));
        QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
        QCOMPARE(tree.DragStartPosition(), QPoint(0, 0));
        QTest::mousePress(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(tree.DragStartPosition(), at);
        QMouseEvent nearMove(QEvent::MouseMove, at + QPoint(1, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tree.viewport(), &nearMove);
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QCOMPARE(tree.topLevelItemCount(), 1);
    }

    void theDomainTabsListIsAPodList() {
        TwoDomains w;
        QVERIFY(w.Start());
        PodListWidget* list = TwoDomains::List(w.one);
        QVERIFY(list);
        QCOMPARE(list->objectName(), QStringLiteral("listWidget_PodList"));
        QCOMPARE(list->dragDropMode(), QAbstractItemView::DropOnly);
        QCOMPARE(list->defaultDropAction(), Qt::CopyAction);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    }

    void aListTakesPodsOnlyFromAnotherList() {
        TwoDomains w;
        QVERIFY(w.Start());
        PodListWidget* one = TwoDomains::List(w.one);
        PodListWidget* two = TwoDomains::List(w.two);
        QListWidget plain;
        // Declared after w, so it is destroyed before the tab that is its parent; otherwise the
        // tab would delete an object on the stack.
        PodTreeWidget tree(w.one);
        QVERIFY(one->AcceptsDragFrom(two));
        QVERIFY(!one->AcceptsDragFrom(one));
        // Qt reports a null source when the drag comes from another program.
        QVERIFY(!one->AcceptsDragFrom(nullptr));
        QVERIFY(!one->AcceptsDragFrom(&plain));
        QVERIFY(!one->AcceptsDragFrom(&tree));

        // Another domain's pod lands as a plain item; the source keeps its own.
        auto data = Text(two->item(0)->text());
        QVERIFY(one->DropFrom(two, data.get()));
        QCOMPARE(one->count(), 2);
        QCOMPARE(one->item(1)->text(), two->item(0)->text());
        // Only the text is taken over: the new item holds no UserRole value.
        QVERIFY(!one->item(1)->data(Qt::UserRole).isValid());
        QCOMPARE(two->count(), 1);
        QVERIFY(!one->DropFrom(one, data.get()));
        QCOMPARE(one->count(), 2);

        // Selecting the plain item leaves the current pod as it was.
        Domain* current = w.one->CurrentDomain();
        one->setCurrentRow(1);
        QCOMPARE(w.one->CurrentDomain(), current);
        // Updating while the plain item is current must not rewrite its text.
        w.one->UpdateCurrentPodItem();
        QCOMPARE(one->item(1)->text(), two->item(0)->text());

        QMimeData vorletData;
        QVERIFY(!one->dropMimeData(0, &vorletData, Qt::CopyAction));
        // The vorlet format is accepted where empty data was refused, yet adds no item: the count
        // stays at 2.
        vorletData.setData(QStringLiteral("application/x-vorletdata"), QByteArray("x"));
        QVERIFY(one->dropMimeData(0, &vorletData, Qt::CopyAction));
        QCOMPARE(one->count(), 2);
    }

    // Sources are named by text because the widgets do not exist yet when the rows are built; the
    // test maps each name to an object.
    void theTreesDropRule_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own domain's list") << "own list" << true;
        QTest::newRow("the other tree of the tab") << "sibling tree" << true;
        QTest::newRow("another domain's list") << "other list" << false;
        QTest::newRow("a tree of another domain") << "other tree" << false;
        QTest::newRow("the tree itself") << "self" << false;
        QTest::newRow("another program") << "none" << false;
        QTest::newRow("another kind of widget") << "plain" << false;
    }
    void theTreesDropRule() {
        QFETCH(QString, source);
        QFETCH(bool, accepted);
        TwoDomains w;
        QVERIFY(w.Start());
        // The widgets are children of the tabs, which delete them along with the window.
        auto* tree = new PodTreeWidget(w.one);
        auto* sibling = new PodTreeWidget(w.one);
        auto* foreign = new PodTreeWidget(w.two);
        auto* plain = new QListWidget(w.one);
        const QHash<QString, QObject*> sources{{"own list", TwoDomains::List(w.one)},
                                               {"sibling tree", sibling},
                                               {"other list", TwoDomains::List(w.two)},
                                               {"other tree", foreign},
                                               {"self", tree},
                                               {"none", nullptr},
                                               {"plain", plain}};
        // value() returns null for an unknown key, which would pass as the "none" row, so a
        // misspelt name is caught first.
        QVERIFY(sources.contains(source));
        QCOMPARE(tree->AcceptsDragFrom(sources.value(source)), accepted);

        QStringList names;
        tree->SetPodDropHandler([&](const QString& name, PodTreeWidget* on) {
            // A failed comparison returns from the lambda only; the name is then not recorded.
            QCOMPARE(on, tree);
            names << name;
        });
        auto data = Text(QStringLiteral("Alpha"));
        QCOMPARE(tree->DropFrom(sources.value(source), data.get()), accepted);
        QCOMPARE(names, accepted ? QStringList{"Alpha"} : QStringList{});
    }

    void aTreeTakesTheFirstLineAsThePodName() {
        TwoDomains w;
        QVERIFY(w.Start());
        auto* tree = new PodTreeWidget(w.one);
        PodListWidget* own = TwoDomains::List(w.one);
        QStringList names;
        tree->SetPodDropHandler([&](const QString& name, PodTreeWidget*) { names << name; });
        QVERIFY(tree->DropFrom(own, Text(QStringLiteral("Alpha\nsecond\n")).get()));
        // A leading line break gives an empty first line, and the handler is called with that
        // empty name; the drop is not refused.
        QVERIFY(tree->DropFrom(own, Text(QStringLiteral("\nAlpha")).get()));
        QCOMPARE(names, (QStringList{"Alpha", ""}));

        // A tree without an owning tab accepts and calls nothing.
        auto* bare = new PodTreeWidget(w.one);
        // bare has no drop handler, so DropFrom has to manage without one and still report
        // success.
        QVERIFY(bare->DropFrom(own, Text(QStringLiteral("Alpha")).get()));
        // Outside any domain tab nothing is accepted.
        PodTreeWidget loose(nullptr);
        QVERIFY(!loose.AcceptsDragFrom(own));
    }
};

VB_APP_TEST(PodWidgetsTest)
#include "PodWidgetsTest.moc"
