// A tag defined in the tags tab, a value of it attached to two query results through the
// query tab's attach pane, and the objects found again by that value; the pod, reopened, holds
// the value on both objects.

#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include "AppTests.h"
#include "QueryRoad.h"
#include "engine/objects/Pod.h"
#include "engine/values/Value.h"
#include "engine/values/ValueList.h"

using namespace Journeys;

namespace {

// Compares the display text of every cell in the top-level rows and gives the first row with an
// exact match, whichever column holds it. Nested rows are not searched, since rowCount() is asked
// without a parent. The result is -1 when nothing matches or the view has no model, so callers
// check it before building an index from it.
int RowOf(QAbstractItemView* view, const QString& text) {
    QAbstractItemModel* model = view->model();
    for (int r = 0; model && r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c)
            if (model->index(r, c).data().toString() == text) return r;
    return -1;
}

// Searches the whole widget tree below scope, hidden boxes included, so a hit does not mean the
// box is on screen. Null when no title matches exactly.
QGroupBox* GroupTitled(QWidget* scope, const QString& title) {
    for (QGroupBox* box : scope->findChildren<QGroupBox*>())
        if (box->title() == title) return box;
    return nullptr;
}

}  // namespace

class TagJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each stage feeds the next: the tag must exist before a value can be attached, the query
    // results before they can be selected, and the attached value before it can be searched for.
    // Dialog expectations are registered before the click that opens the dialog.
    void attachATagValueAndFindByIt() {
        World world;
        QVERIFY(world.Start());
        QDir().mkpath(world.Path(QStringLiteral("texts")));
        const QStringList files{world.Write(QStringLiteral("texts/one.txt"), "first\n"),
                                world.Write(QStringLiteral("texts/two.txt"), "second\n"),
                                world.Write(QStringLiteral("texts/three.txt"), "third\n")};
        const QString tag = QStringLiteral(".paint.colour");  // names are kept in lower case

        // The tag defined in the tags tab.
        QWidget* tags = world.ShowTab(QStringLiteral("Tags"));
        QVERIFY(tags);
        Dialogs dialogs;
        dialogs.Expect(QStringLiteral("CreateTagDlg"), [&](QDialog* d) {
            Type(Labelled(d, QStringLiteral("Name:")), tag);
            // A failing QVERIFY inside this lambda returns from the lambda only, not from the
            // test.
            QVERIFY(Choose(LabelledAs<QComboBox>(d, QStringLiteral("Type:")), QStringLiteral("STRING")));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        QVERIFY(Click(tags, QStringLiteral("Create...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        // The pointer is used again after the visit to the Query tab, so this widget must live
        // through the tab changes.
        auto* privateTags = tags->findChild<QTreeWidget*>(QStringLiteral("treeWidget_PrivateTagNames"));
        QVERIFY(privateTags);
        // The tag's text may stand in column 0 or 1, and below a parent item, so both columns are
        // searched recursively.
        JOURNEY_WAIT(!privateTags->findItems(tag, Qt::MatchExactly | Qt::MatchRecursive, 0).isEmpty() ||
                         !privateTags->findItems(tag, Qt::MatchExactly | Qt::MatchRecursive, 1).isEmpty(),
                     qPrintable(QStringLiteral("the new tag listed: ") + TopTexts(privateTags).join(QLatin1Char('|'))), 5000);

        JOURNEY_STEP(ImportTextFiles(world, files));
        // The 3 is the number of files imported just before.
        JOURNEY_STEP(QueryPublicObjects(world, 3));
        QWidget* query = world.ShowTab(QStringLiteral("Query"));
        auto* results = query->findChild<QTreeView*>(QStringLiteral("treeView_ResultsList"));
        QVERIFY(results);

        // The attach pane: a tag list, the value "blue" added to it through More Tags.
        QVERIFY(Click(query, QStringLiteral("Display Tags to be Attached")));
        QGroupBox* pane = GroupTitled(query, QStringLiteral("Attach Tags"));
        // GroupTitled also finds hidden boxes, so visibility is checked separately.
        QVERIFY(pane && pane->isVisible());
        dialogs.Expect(QStringLiteral("Create Tag List"), [](QDialog* d) {
            Type(Labelled(d, QStringLiteral("Tag List Name:")), QStringLiteral("Colours"));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        QVERIFY(Click(pane, QStringLiteral("+")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        // The new list has to be the current one before the value is added; it turns up again
        // later as the third object found.
        QCOMPARE(LabelledAs<QComboBox>(pane, QStringLiteral("Tag List:"))->currentText(), QStringLiteral("Colours"));
        dialogs.Expect(QStringLiteral("Available Tags"), [&](QDialog* d) {
            auto* available = d->findChild<QTreeWidget*>();
            QVERIFY(available);
            const QList<QTreeWidgetItem*> found = available->findItems(tag, Qt::MatchExactly | Qt::MatchRecursive);
            // Leaves the lambda on an empty result, before front() is called on it.
            QVERIFY2(!found.isEmpty(), qPrintable(TopTexts(available).join(QLatin1Char(','))));
            ClickItem(available, found.front());
            Type(Labelled(d, QStringLiteral("Value:")), QStringLiteral("blue"));
            QVERIFY(Click(d, QStringLiteral("Add")));
            // Done is clicked only if the dialog is still open after Add.
            if (d->isVisible()) QVERIFY(Click(d, QStringLiteral("Done")));
        });
        QVERIFY(Click(pane, QStringLiteral("More Tags...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        auto* rows = pane->findChild<QTreeView*>();
        QVERIFY(rows);
        // Waiting here ensures that the row lookup for the click below does not yield -1.
        JOURNEY_WAIT(RowOf(rows, QStringLiteral("blue")) >= 0, "the value listed in the attach pane", 5000);

        // Attached to one.txt and two.txt, the selected results.
        ClickCell(rows, rows->model()->index(RowOf(rows, QStringLiteral("blue")), 0));
        QVERIFY(RowOf(results, QStringLiteral("one.txt")) >= 0 && RowOf(results, QStringLiteral("two.txt")) >= 0);
        ClickCell(results, results->model()->index(RowOf(results, QStringLiteral("one.txt")), 0));
        // Control adds two.txt to the selection; a plain click would replace one.txt.
        ClickCell(results, results->model()->index(RowOf(results, QStringLiteral("two.txt")), 0), Qt::ControlModifier);
        QVERIFY(Button(pane, QStringLiteral("Selected items only"))->isChecked());
        // The answer is set before the click that raises the question.
        world.Boxes().Answer(QMessageBox::Yes);
        QVERIFY(Click(pane, QStringLiteral("Attach")));
        QCOMPARE(world.Boxes().Titles(), QStringList{QStringLiteral("Add Tags")});
        // One value row and two of the three results are selected, hence 1 and 2; a count of 3
        // would mean three.txt had been included.
        QCOMPARE(world.Boxes().Seen().back().text, QStringLiteral("Attach the 1 selected tag(s) to the 2 vorlet(s)?"));

        // Found by the value: the tag's values in the tags tab, "Display with ANY Selected...".
        tags = world.ShowTab(QStringLiteral("Tags"));
        QList<QTreeWidgetItem*> item = privateTags->findItems(tag, Qt::MatchExactly | Qt::MatchRecursive, 0);
        // Same two columns as in the wait after the tag was created.
        if (item.isEmpty()) item = privateTags->findItems(tag, Qt::MatchExactly | Qt::MatchRecursive, 1);
        QVERIFY(!item.isEmpty());
        ClickItem(privateTags, item.front());
        auto* values = tags->findChild<QTreeView*>(QStringLiteral("treeView_Values"));
        QVERIFY(values);
        JOURNEY_WAIT(RowOf(values, QStringLiteral("blue")) >= 0, "the value listed under its tag", 5000);
        ClickCell(values, values->model()->index(RowOf(values, QStringLiteral("blue")), 0));
        QStringList found;
        dialogs.Expect(QStringLiteral("*"), [&](QDialog* d) {
            auto* list = d->findChild<QTreeView*>();
            QVERIFY(list);
            // three.txt is looked for so that its presence breaks the comparison below. Names are
            // appended in this loop's order, so the order of rows in the dialog does not matter.
            for (const QString& name : {QStringLiteral("one.txt"), QStringLiteral("two.txt"), QStringLiteral("three.txt")})
                if (RowOf(list, name) >= 0) found.append(name);
            // Beside the two files, the tag list that holds the value for attaching.
            QCOMPARE(list->model()->rowCount(), 3);
            QVERIFY(RowOf(list, QStringLiteral("Colours")) >= 0);
            d->reject();
        });
        QVERIFY(Trigger(values, QStringLiteral("Display with ANY Selected...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        // Checked outside the lambda, where a handler that returned early shows up as missing
        // names.
        QCOMPARE(found, (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
        QCOMPARE(world.Boxes().Unanswered(), 0);

        // Stored: the files that carry "blue" after a reopen.
        world.Close();
        std::unique_ptr<Pod> pod = world.Reopen(QStringLiteral("Pod0"));
        QVERIFY(pod);
        std::vector<VorletRecord> objects;
        pod->ListVorlets(VorletClasses::Private, VorletTypes::File, 0, objects);
        QStringList blue;
        for (const VorletRecord& object : objects) {
            std::vector<std::unique_ptr<ValueList>> lists;
            // A file whose tags cannot be fetched is skipped here, but its missing name then fails
            // the final comparison.
            if (!pod->GetVorletTags(object.id, lists)) continue;
            // The inner loop ends at the first null from At. Every match appends the name, so a
            // file carrying "blue" twice would be listed twice and fail the comparison.
            for (const auto& list : lists)
                for (uint32_t i = 0; list->At(i); ++i)
                    if (list->At(i)->ToText(nullptr) == "blue") blue.append(QString::fromStdString(pod->GetVorletName(object.id)));
        }
        // Sorting removes any dependence on the order in which the pod lists its objects;
        // duplicates stay.
        blue.sort();
        QCOMPARE(blue, (QStringList{QStringLiteral("one.txt"), QStringLiteral("two.txt")}));
    }
};

VB_APP_TEST(TagJourney)
#include "TagJourney.moc"
