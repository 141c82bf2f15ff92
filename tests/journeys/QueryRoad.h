#pragma once
// The road to query results shared by the index and tag journeys: text files dropped on a drop
// zone of the create tab (the list and the zone made by the user), then a query of the public
// objects made in the query tab, its results listed.

#include <QComboBox>
#include <QListWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QThread>
#include <QtTest>

#include "Journey.h"

namespace Journeys {

// Drops the files on a new drop zone "Texts" (File > Text > Any with a Format) of a new drop-zone
// list, and waits for the create tab to report them imported.
inline void ImportTextFiles(World& world, const QStringList& files) {
    QWidget* create = world.ShowTab(QStringLiteral("Create"));
    QVERIFY(create);
    Dialogs dialogs;
    dialogs.Expect(QStringLiteral("Create DropZone List"), [](QDialog* d) {
        Type(Labelled(d, QStringLiteral("List Name:")), QStringLiteral("Imports"));
        QVERIFY(Click(d, QStringLiteral("OK")));
    });
    QVERIFY(Click(create, QStringLiteral("+")));
    QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
    auto* zones = create->findChild<QListWidget*>(QStringLiteral("listWidget_DropZones"));
    QVERIFY(zones);
    dialogs.Expect(QStringLiteral("Create Drop Zone"), [](QDialog* d) {
        Type(Labelled(d, QStringLiteral("Drop Zone Name*:")), QStringLiteral("Texts"));
        auto* types = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget_VorletTypes"));
        QVERIFY(types);
        const QList<QTreeWidgetItem*> any =
            types->findItems(QStringLiteral("Any with a Format"), Qt::MatchExactly | Qt::MatchRecursive);
        bool checked = false;
        for (QTreeWidgetItem* item : any) {
            if (!item->parent() || item->parent()->text(0) != QLatin1String("Text")) continue;
            item->setCheckState(0, Qt::Checked);  // the user's click on its box
            checked = true;
        }
        QVERIFY(checked);
        QVERIFY(Click(d, QStringLiteral("OK")));
    });
    QVERIFY(Trigger(zones, QStringLiteral("Create Drop Zone...")));
    QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
    QCOMPARE(zones->count(), 1);
    QCOMPARE(zones->item(0)->text(), QStringLiteral("Texts"));

    auto* activities = create->findChild<QTreeWidget*>(QStringLiteral("treeWidget_Activities"));
    QVERIFY(activities);
    const QRect zone = zones->visualItemRect(zones->item(0));
    QVERIFY(DropFiles(zones, zone.center(), files));
    const QString found = QStringLiteral("Found %1 files matching the drop zone.").arg(files.size());
    JOURNEY_WAIT(!activities->findItems(found, Qt::MatchExactly, 2).isEmpty(), qPrintable(found), 10000);
    JOURNEY_WAIT(create->findChildren<QThread*>().isEmpty(), "the import to end", 20000);
}

// A new query list and a query "Mine" of the private objects (the dropped files and the folder
// objects the drop made), made and run in the query tab;
// returns once its results are listed.
inline void QueryPublicObjects(World& world, int atLeast) {
    QWidget* query = world.ShowTab(QStringLiteral("Query"));
    QVERIFY(query);
    Dialogs dialogs;
    auto* lists = query->findChild<QComboBox*>(QStringLiteral("comboBox_QueryLists"));
    QVERIFY(lists);
    if (lists->count() == 0) {
        dialogs.Expect(QStringLiteral("Create Query List"), [](QDialog* d) {
            Type(d->findChild<QLineEdit*>(), QStringLiteral("Mine"));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        // The "+" beside the query lists.
        auto* plus = qobject_cast<QAbstractButton*>(Next(lists));
        QVERIFY(plus && Plain(plus->text()) == QLatin1String("+"));
        QTest::mouseClick(plus, Qt::LeftButton);
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
    }
    auto* queries = query->findChild<QListWidget*>(QStringLiteral("listWidget_Queries"));
    QVERIFY(queries);
    dialogs.Expect(QStringLiteral("Create Query"), [](QDialog* d) {
        Type(Labelled(d, QStringLiteral("Query Name:")), QStringLiteral("Mine"));
        auto* classes = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget_VorletClasses"));
        QVERIFY(classes);
        for (int i = 0; i < classes->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = classes->topLevelItem(i);
            item->setCheckState(0, item->text(0) == QLatin1String("Private") ? Qt::Checked : Qt::Unchecked);
        }
        QVERIFY(Click(d, QStringLiteral("OK")));
    });
    QVERIFY(Trigger(queries, QStringLiteral("Create Query...")));
    QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
    auto* results = query->findChild<QTreeView*>(QStringLiteral("treeView_ResultsList"));
    QVERIFY(results);
    JOURNEY_WAIT(ViewTexts(results).size() >= atLeast,
                 qPrintable(QStringLiteral("%1 results listed (%2 are)").arg(atLeast).arg(ViewTexts(results).size())), 10000);
}

}  // namespace Journeys
