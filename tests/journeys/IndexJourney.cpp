// Text files dropped into the pod, found by a query, indexed from the results ("Create
// Index..."); the indexes tab lists the words, counts the documents of two selected words and
// shows where they occur. The tab's own create action answers that it is not built.

#include <QLineEdit>
#include <QDir>
#include <QListWidget>
#include <QTextBrowser>
#include <QTreeView>
#include <QtTest>

#include "AppTests.h"
#include "QueryRoad.h"
#include "engine/objects/Pod.h"

using namespace Journeys;

class IndexJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void indexQueryResultsAndLookUpWords() {
        World world;
        QVERIFY(world.Start());
        QDir().mkpath(world.Path(QStringLiteral("texts")));
        // Words of five letters and more: the index dialog's default length limit.
        const QStringList files{world.Write(QStringLiteral("texts/one.txt"), "alpha bravo gamma\n"),
                                world.Write(QStringLiteral("texts/two.txt"), "bravo delta\n")};
        JOURNEY_STEP(ImportTextFiles(world, files));
        JOURNEY_STEP(QueryPublicObjects(world, 2));

        // "Create Index..." on every result.
        QWidget* query = world.ShowTab(QStringLiteral("Query"));
        auto* results = query->findChild<QTreeView*>(QStringLiteral("treeView_ResultsList"));
        // The two text files among the results (the drop made folder objects too), selected.
        auto rowOf = [results](const QString& name) {
            QAbstractItemModel* model = results->model();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    if (model->index(r, c).data().toString() == name) return r;
            return -1;
        };
        {
            QStringList all;
            QAbstractItemModel* model = results->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < model->columnCount(); ++c) row.append(model->index(r, c).data().toString());
                all.append(row.join('|'));
            }
            QVERIFY2(rowOf(QStringLiteral("one.txt")) >= 0 && rowOf(QStringLiteral("two.txt")) >= 0, qPrintable(all.join('\n')));
        }
        ClickCell(results, results->model()->index(rowOf(QStringLiteral("one.txt")), 0));
        ClickCell(results, results->model()->index(rowOf(QStringLiteral("two.txt")), 0), Qt::ControlModifier);
        Dialogs dialogs;
        dialogs.Expect(QStringLiteral("Create Index for 2 selected items (with data)"), [](QDialog* d) {
            Type(Labelled(d, QStringLiteral("Index name:")), QStringLiteral("Words"));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        QVERIFY(Trigger(results, QStringLiteral("Create Index...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        JOURNEY_WAIT(query->findChildren<QThread*>().isEmpty(), "the index to be built", 20000);

        // The indexes tab: its own create action is not built.
        QWidget* indexes = world.ShowTab(QStringLiteral("Indexes"));
        QVERIFY(indexes);
        auto* list = indexes->findChild<QListWidget*>(QStringLiteral("listWidget_indexes"));
        QVERIFY(list);
        world.Boxes().Answer(QMessageBox::Ok);
        QVERIFY(Trigger(list, QStringLiteral("Create Index...")));
        QCOMPARE(world.Boxes().Seen().back().title, QStringLiteral("Create Index"));
        QCOMPARE(world.Boxes().Seen().back().text, QStringLiteral("This feature has not yet been implemented."));
        JOURNEY_WAIT(!list->findItems(QStringLiteral("Words"), Qt::MatchExactly).isEmpty(), "the index listed", 5000);
        const QListWidgetItem* item = list->findItems(QStringLiteral("Words"), Qt::MatchExactly).front();
        ClickCell(list, list->model()->index(list->row(item), 0));
        auto* words = indexes->findChild<QTreeView*>(QStringLiteral("treeView_Values"));
        QVERIFY(words);
        const int valueColumn = 1;
        JOURNEY_WAIT(ViewTexts(words, valueColumn).contains(QStringLiteral("alpha")), "the words listed", 5000);
        QStringList listed = ViewTexts(words, valueColumn);
        for (const char* word : {"alpha", "bravo", "gamma", "delta"})
            QVERIFY2(listed.contains(QLatin1String(word)), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(LabelledAs<QLineEdit>(indexes, QStringLiteral("Vorlets -    Total:"))->text(), QStringLiteral("2"));

        // alpha and bravo selected: two documents hold one of them, one holds both.
        ClickCell(words, words->model()->index(listed.indexOf(QStringLiteral("alpha")), 0));
        ClickCell(words, words->model()->index(listed.indexOf(QStringLiteral("bravo")), 0), Qt::ControlModifier);
        QCOMPARE(LabelledAs<QLineEdit>(indexes, QStringLiteral("...with 1 or more selected values:"))->text(),
                 QStringLiteral("2"));
        QCOMPARE(LabelledAs<QLineEdit>(indexes, QStringLiteral("...with all selected values:"))->text(),
                 QStringLiteral("1"));

        // Where they occur.
        QString seen;
        // The words in the order of the selection the view keeps.
        dialogs.Expect(QStringLiteral("In 2 Vorlets found 3 instances of: *"), [&](QDialog* d) {
            QVERIFY2(d->windowTitle().contains(QStringLiteral("'alpha'")) && d->windowTitle().contains(QStringLiteral("'bravo'")),
                     qPrintable(d->windowTitle()));
            seen = d->findChild<QTextBrowser*>()->toPlainText();
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        QVERIFY(Trigger(words, QStringLiteral("Display with ANY Selected...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        QVERIFY2(seen.contains(QStringLiteral("alpha bravo gamma")) && seen.contains(QStringLiteral("bravo delta")),
                 qPrintable(seen));
        QCOMPARE(world.Boxes().Unanswered(), 0);

        world.Close();
        std::unique_ptr<Pod> pod = world.Reopen(QStringLiteral("Pod0"));
        QVERIFY(pod);
        std::vector<VorletRecord> stored;
        pod->GetListsOfKind(stored, VorletListKinds::Index);
        QCOMPARE(stored.size(), size_t{1});
        QCOMPARE(QString::fromStdString(pod->GetVorletName(stored.front().id)), QStringLiteral("Words"));
    }
};

VB_APP_TEST(IndexJourney)
#include "IndexJourney.moc"
