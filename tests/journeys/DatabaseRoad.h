#pragma once
// The databases tab's road shared by the table journeys: a delimited file dropped on the empty
// definitions tree (definition derived, table made from it and loaded), the table opened by a
// double click, and the stored table read back.

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "Journey.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "ui/database_browser/filling/TableFilling.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/result_grid/DBQueryTreeView.h"


namespace Journeys {

using Rows = QList<QStringList>;

// The rows of a delimited text, its first line the header (left out).
inline Rows SplitRows(const QString& text, QChar delimiter) {
    Rows rows;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) rows.append(lines[i].split(delimiter));
    return rows;
}

inline Rows Sorted(Rows rows) {
    std::sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) { return a.join('\x1f') < b.join('\x1f'); });
    return rows;
}

// The pane's rows as it shows them (every column).
inline Rows PaneRows(QAbstractItemView* pane) {
    Rows rows;
    QAbstractItemModel* model = pane->model();
    if (!model) return rows;
    while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < model->columnCount(); ++c) row.append(model->index(r, c).data().toString());
        rows.append(row);
    }
    return rows;
}

// The stored rows of a table, columns 1..n as text.
inline Rows StoredRows(Pod& pod, VorletID id, int columns) {
    Rows rows;
    auto table = std::dynamic_pointer_cast<Database::DBTable>(pod.GetDBTable(id, false));
    if (!table || !table->LoadColumns({})) return {{QStringLiteral("<no table>")}};
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    for (uint64_t key : keys) {
        QStringList row;
        for (int c = 1; c <= columns; ++c) {
            std::unique_ptr<Value> v = table->GetRowValue(static_cast<uint32_t>(c), key);
            row.append(v && !v->IsNull() ? QString::fromStdString(v->ToText(nullptr)) : QString());
        }
        rows.append(row);
    }
    return rows;
}

inline VorletID ItemId(QTreeWidgetItem* item) {
    return item ? item->data(0, Qt::UserRole).toULongLong() : 0;
}

// Drops `file` on the empty space of the definitions tree; names the definition `name` with the delimiter
// typed (a tab is pasted, as a tab key moves the focus), accepts the import dialog as it opens,
// and waits for the table `name` to be listed and its load to end. *rows: the row count the
// list shows then.
inline void DropAndLoad(DatabasesTab* tab, const QString& file, const QString& name, const QString& delimiter,
                        QString* rows, bool unknownSuffix = false) {
    Dialogs dialogs;
    dialogs.Expect(QStringLiteral("Create Database Table Definition"), [&](QDialog* d) {
        Type(Labelled(d, QStringLiteral("Definition name:")), name);
        auto* edit = LabelledAs<QLineEdit>(d, QStringLiteral("CSV Delimiter:"));
        QVERIFY(edit);
        if (delimiter == QLatin1String("\t")) {
            QApplication::clipboard()->setText(delimiter);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(edit->text(), delimiter);
        } else {
            Type(edit, delimiter);
        }
        QVERIFY(Click(d, QStringLiteral("OK")));
    });
    // A file of another suffix is classified as CSV by the user, as the import dialog opens.
    if (unknownSuffix) {
        dialogs.Expect(QStringLiteral("Classify files"), [](QDialog* d) {
            QVERIFY(Click(d, QStringLiteral("Treat selected files as CSV")));
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
    }
    dialogs.Expect(QStringLiteral("Create Table From Definition"), [](QDialog* d) { QVERIFY(Click(d, QStringLiteral("OK"))); });
    dialogs.Whenever(QStringLiteral("Problems importing data from"), [](QDialog* d) { d->accept(); });
    // On the tree's empty space, below any definition already listed.
    QTreeWidget* definitions = tab->DefinitionsTree();
    QVERIFY(DropFiles(definitions, QPoint(10, definitions->viewport()->height() - 4), {file}));
    JOURNEY_WAIT(dialogs.AllDone(), qPrintable(QStringLiteral("the drop's dialogs: ") + dialogs.Missing()), 10000);
    QVERIFY(TopItem(definitions, name));
    QTreeWidget* tables = tab->TablesTree();
    JOURNEY_WAIT(TopItem(tables, name), "the new table listed", 10000);
    // The load runs on; the list shows the row count once it ended.
    JOURNEY_WAIT(tab->Filling().Running() == 0 && !TopItem(tables, name)->text(2).isEmpty(),
                 "the load to end and the list to show its rows", 20000);
    *rows = TopItem(tables, name)->text(2);
}

// Double clicks the table and waits for its rows in the active pane.
inline void OpenTable(DatabasesTab* tab, const QString& name, int rows) {
    QTreeWidget* tables = tab->TablesTree();
    QTreeWidgetItem* item = TopItem(tables, name);
    QVERIFY(item);
    DoubleClickItem(tables, item);
    JOURNEY_WAIT(tab->ActivePane()->model() && PaneRows(tab->ActivePane()).size() == rows,
                 qPrintable(QStringLiteral("%1 rows in the pane").arg(rows)), 10000);
}

// The filter bar as the user fills it: "Filter:" checked, the column and the operator chosen,
// the text typed, "Apply" pressed.
inline void FilterActivePane(DatabasesTab* tab, const QString& column, const QString& op, const QString& text) {
    QAbstractButton* filter = Button(tab, QStringLiteral("Filter:"));
    QVERIFY(filter);
    auto* columns = qobject_cast<QComboBox*>(Next(filter));
    auto* operators = qobject_cast<QComboBox*>(Next(Button(tab, QStringLiteral("Not"))));
    auto* value = tab->findChild<QLineEdit*>(QStringLiteral("lineEdit_FilterValue"));
    QVERIFY(columns && operators && value);
    if (!filter->isChecked()) QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(4, filter->height() / 2));
    QVERIFY(filter->isChecked());
    QVERIFY2(Choose(columns, column), qPrintable(columns->itemText(0)));
    QVERIFY(Choose(operators, op));
    Type(value, text);
    QVERIFY(Click(tab, QStringLiteral("Apply")));
}

}  // namespace Journeys
