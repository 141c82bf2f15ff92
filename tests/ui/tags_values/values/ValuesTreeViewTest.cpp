// The values list over standalone values and over a column of the fixture table: fetching,
// the selection bits, the export through its dialogs, new tables and dictionaries.

#include <QAbstractItemModelTester>
#include <QAction>
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QtTest>
#include <fstream>
#include <memory>
#include <sstream>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/common/GetStringDlg.h"
#include "app/common/ChooseVorletDlg.h"
#include "app/common/OverwriteFileDlg.h"
#include "app/shell/Domain.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "import_export/table_export/ExportValuesDlg.h"
#include "support/FaultEnv.h"
#include "support/TempFolder.h"
#include "ui/tags_values/indexes/IndexViewDlg.h"
#include "ui/tags_values/values/TagValuesListModel.h"
#include "ui/tags_values/values/ValuesTreeView.h"

// Drives a ValuesTreeView through its model, its actions and its modal dialogs, then checks what
// comes out: fetched rows, selection bits, cell sizes, files, clipboard text, tables and
// dictionaries. The helpers build heap Values that pass to the view with SetValues, so a test
// keeps no delete of its own. Dialogs block the slot that opens them, so each scripted answer is
// built before the action runs and stays alive until it returns. Hooks() is state shared between
// tests, which is why it is reset after each one. Selections by row need the rows fetched first.
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// count values "v1".."vN" with reference counts N..1, handed to the view to own.
std::vector<Value*> MakeValues(int count) {
    std::vector<Value*> values;
    for (int i = 1; i <= count; ++i) {
        auto* v = new Value(Value::FromText("v" + std::to_string(i), DataType::STRING));
        // With count 7, v1 gets 7 and v7 gets 1. The list starts with the largest count first, so
        // row r shows v(r+1), and the tests name rows by position on that ground.
        v->SetRefCount(static_cast<uint32_t>(count - i + 1));
        values.push_back(v);
    }
    return values;
}

// Values with the given texts, reference counts falling in list order, for a view to own.
std::vector<Value*> ValuesOf(const std::vector<std::string>& texts) {
    std::vector<Value*> values;
    uint32_t count = static_cast<uint32_t>(texts.size());
    for (const std::string& text : texts) {
        auto* v = new Value(Value::FromText(text, DataType::STRING));
        // Three texts get the counts 3, 2 and 1. The distinct falling counts keep the given order
        // on screen, so an index in the vector is also a row in the list.
        v->SetRefCount(count--);
        values.push_back(v);
    }
    return values;
}

// A values list sized as a plain tree view sizes it: the standard delegate, each row asked
// for its height.
class StandardSizedList : public ValuesTreeView {
protected:
    // The base class runs first because handling a batch may switch uniform heights on; switching
    // them off afterwards makes the tree ask for the height of each row again, whatever the base
    // decided.
    void rowsInserted(const QModelIndex& parent, int start, int end) override {
        ValuesTreeView::rowsInserted(parent, start, end);
        setUniformRowHeights(false);
    }
};

// The width a view's cells ask for in column c (public only on the base class).
int ContentWidth(const QAbstractItemView& view, int c) { return view.sizeHintForColumn(c); }

// The column widths and the heights of the laid-out rows of a view, or why they differ.
QString SizesDiffer(ValuesTreeView& a, ValuesTreeView& b) {
    // Laid out and the first rows fetched: each takes its own pass.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // Two empty views would agree on every size, so no rows is reported as a difference and cannot
    // pass as a match. The empty string at the end is the only result that means equal.
    if (a.model()->rowCount() == 0) return QStringLiteral("no rows shown");
    if (a.model()->rowCount() != b.model()->rowCount()) return QStringLiteral("row counts");
    for (int c = 0; c < 2; ++c) {
        // Both widths are compared: the one the header section has now, and the one the cells ask
        // for. A remembered width could be stale in one while the other still agrees.
        if (a.header()->sectionSize(c) != b.header()->sectionSize(c) || ContentWidth(a, c) != ContentWidth(b, c))
            return QStringLiteral("column %1: %2 (content %3) vs %4 (content %5)")
                .arg(c)
                .arg(a.header()->sectionSize(c))
                .arg(ContentWidth(a, c))
                .arg(b.header()->sectionSize(c))
                .arg(ContentWidth(b, c));
    }
    const int rows = a.model()->rowCount();
    // Checks the top and bottom of a long list and jumps over the middle. With 1500 rows it visits
    // 0 to 150, then 1350 to 1499; with 300 or fewer the jump never skips a row.
    for (int r = 0; r < rows; r = r < 150 || r >= rows - 150 ? r + 1 : rows - 150) {
        const int ha = a.visualRect(a.model()->index(r, 1)).height(), hb = b.visualRect(b.model()->index(r, 1)).height();
        if (ha != hb) return QStringLiteral("row %1: %2 vs %3").arg(r).arg(ha).arg(hb);
    }
    return QString();
}

// Binary mode keeps line ends as they are on disk, so the tests compare exact bytes. A file that
// cannot be opened reads as an empty string, which fails against the non-empty texts expected
// here.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Adds to the selection instead of replacing it, in the order given, so callers can pass rows out
// of order. The rows must already be fetched, since the model has no index for a row it does not
// yet report.
void SelectRows(ValuesTreeView& view, std::initializer_list<int> rows) {
    for (int row : rows)
        view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The export dialog's answer: kind, and rows per file (0: no splitting).
TypedModalDriver<ExportValuesDlg> AnswerExport(int kind, int rowsPerFile) {
    // The numbers are captured by value because the callback runs when the dialog appears, after
    // this function has returned. The kind indexes the radio names directly and so must be 0, 1 or
    // 2.
    return TypedModalDriver<ExportValuesDlg>([kind, rowsPerFile](ExportValuesDlg* d) {
        const char* radios[] = {"radioButton_valuesOnly", "radioButton_valuesAndCount", "radioButton_rowsWithValues"};
        d->findChild<QRadioButton*>(QLatin1String(radios[kind]))->setChecked(true);
        if (rowsPerFile > 0) {
            d->findChild<QGroupBox*>(QStringLiteral("groupBox_splitFiles"))->setChecked(true);
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_maxRows"))->setText(QString::number(rowsPerFile));
        }
        d->accept();
    });
}

}  // namespace

// Qt Test runs each private slot as a test, except cleanup, which it calls after each one, and the
// slot ending in _data, which supplies the rows for the test of the same name.
class ValuesTreeViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The hooks set by the tests capture locals by reference, so one left in place would refer to
    // a finished test's variables and would also enable actions in the next. This runs even when a
    // failed check returns early.
    void cleanup() {
        Hooks().saveToDBTable = nullptr;
        Hooks().showValueRows = nullptr;
    }

    void FetchesInThousandsAndSelectAllCoversUnfetchedRows() {
        ValuesTreeView view;
        view.SetValues(nullptr, nullptr, QStringLiteral("List"), MakeValues(3001), true, NumberFormat(), QString());
        // The spy is attached before the first fetch; otherwise the first 1000 would be missing
        // from the batch sizes compared below.
        QSignalSpy populated(view.Model(), &TagValuesListModel::numberPopulatedSignal);
        QSignalSpy counted(&view, &ValuesTreeView::updateSelectedCountSignal);
        // The tester asks for the first batch, as a view does when it is shown.
        QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A range and not an exact count, because the tester may fetch more than one batch. What
        // matters is that some rows are still unfetched when Select All runs.
        QVERIFY(view.model()->rowCount() >= 1000 && view.model()->rowCount() < 3001);
        view.findChild<QAction*>(QStringLiteral("actionSelect_All"))->trigger();
        QCOMPARE(view.SelectedCount(), 3001u);
        QVERIFY(counted.count() >= 1);
        while (view.model()->canFetchMore(QModelIndex())) view.model()->fetchMore(QModelIndex());
        QCOMPARE(view.model()->rowCount(), 3001);
        QList<int> sizes;
        for (const auto& call : populated) sizes.append(call.at(0).toInt());
        // 3001 is three full batches and a remainder of one, so the last, short batch is covered
        // too.
        QCOMPARE(sizes, (QList<int>{1000, 1000, 1000, 1}));
        // Largest count first; a sort by either column clears every bit.
        QCOMPARE(view.model()->index(0, 1).data().toString(), QStringLiteral("v1"));
        view.onColumnClicked(0, Qt::AscendingOrder);
        QCOMPARE(view.SelectedCount(), 0u);
        // The sort before this cleared the selection, so everything is selected again to give the
        // second sort something to clear.
        view.on_actionSelect_All_triggered();
        view.onColumnClicked(1, Qt::DescendingOrder);
        QCOMPARE(view.SelectedCount(), 0u);
        // Sorting starts the fetching over, so the list again shows fewer rows than it holds.
        QVERIFY(view.model()->rowCount() < 3001);
        // Texts sort as text and not as numbers: v999 comes after v3001 because 9 is greater than
        // 3, and after v99 because it is longer.
        QCOMPARE(view.model()->index(0, 1).data().toString(), QStringLiteral("v999"));
    }

    // The list remembers its cells' sizes, and takes rows of one line in plain ASCII to be
    // as high as the first; its column widths and row heights stay those of a plain tree
    // view with the standard delegate through new lists, fetched rows, sorting and a font
    // change, for one-line, multi-line, non-Latin, control and empty texts, and for texts
    // that repeat across rows and columns.
    void SizesAreThoseOfTheStandardDelegate_data() {
        // The first list, then the one that replaces it in the same views, and whether the first
        // list should end up with uniform row heights. The vector type can be a column only
        // because its metatype is declared above.
        QTest::addColumn<std::vector<std::string>>("first");
        QTest::addColumn<std::vector<std::string>>("second");
        QTest::addColumn<bool>("oneHeight");
        std::vector<std::string> many;
        // The run of w grows from 0 to 36 characters and starts over, so widths vary all through
        // the list. 1500 rows need a second batch after the first 1000.
        for (int i = 0; i < 1500; ++i) many.push_back("value " + std::string(static_cast<size_t>(i % 37), 'w') + std::to_string(i));
        std::vector<std::string> lateBreak = many;
        // Index 1400 lies in the second batch, and within the last 150 of 1500 rows, which
        // SizesDiffer compares one by one.
        lateBreak[1400] = "two\nlines";
        QTest::newRow("one line") << std::vector<std::string>{"a", "bb", "ccc"}
                                  << std::vector<std::string>{"a much longer text than any before", "b"} << true;
        QTest::newRow("line breaks") << std::vector<std::string>{"one", "two\nlines", "x"}
                                     << std::vector<std::string>{"three\nlines\nhere and more", "y", "z\r\nw"} << false;
        // The texts are UTF-8 bytes. Characters outside ASCII may be drawn with a fallback font of
        // another height, so the first row's height cannot stand for the others.
        QTest::newRow("non-Latin and empty") << std::vector<std::string>{"\xe6\x9d\xb1\xe4\xba\xac", "", "caf\xc3\xa9"}
                                             << std::vector<std::string>{"", "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0\nx"} << false;
        // A value's text equal to a reference count: the two cells still differ by the icon.
        QTest::newRow("counts as texts") << std::vector<std::string>{"3", "2", "1"}
                                         << std::vector<std::string>{"22", "1"} << true;
        QTest::newRow("tab") << std::vector<std::string>{"a\tb", "c"} << std::vector<std::string>{"d\x7f", "e"} << false;
        QTest::newRow("fetched rows") << many << std::vector<std::string>{"short", ""} << true;
        // The list fetches its second batch at once: the break there ends the shortcut.
        QTest::newRow("a break in a later batch") << lateBreak << std::vector<std::string>{"x\ny"} << false;
    }
    // Puts the same lists through two views, one using its shortcuts and one measuring plainly,
    // and compares them after each step that could leave a remembered size out of date.
    void SizesAreThoseOfTheStandardDelegate() {
        QFETCH(std::vector<std::string>, first);
        QFETCH(std::vector<std::string>, second);
        QFETCH(bool, oneHeight);
        ValuesTreeView cached;
        StandardSizedList plain;
        const std::initializer_list<ValuesTreeView*> both{&cached, &plain};
        for (ValuesTreeView* view : both) {
            view->resize(420, 260);
            view->show();
            view->SetValues(nullptr, nullptr, QString(), ValuesOf(first), true, NumberFormat(), QString());
        }
        // The shortcut is taken where it may be for the first batch (else the case tests the
        // plain path only).
        QCOMPARE(cached.uniformRowHeights(), oneHeight);
        // A view lays out its rows for the size it really has on screen, so the comparison waits
        // until the window is shown.
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(qobject_cast<QStyledItemDelegate*>(cached.itemDelegate()) != nullptr);
        // setItemDelegate does not take ownership, so the view is made the parent to delete it.
        // The layout is then redone, as the rows were first measured with the view's own delegate.
        plain.setItemDelegate(new QStyledItemDelegate(&plain));
        plain.doItemsLayout();
        // Comparing the reason with an empty string, and not a bool, puts the column or row that
        // differs into the failure message.
        QCOMPARE(SizesDiffer(cached, plain), QString());
        const int firstWidth = ContentWidth(cached, 1);

        for (ValuesTreeView* view : both) {
            // Fetched rows are added below, so the view scrolls again after fetching; the second
            // comparison is then made at the real end of the list, with its last rows laid out.
            view->scrollToBottom();
            while (view->model()->canFetchMore(QModelIndex())) view->model()->fetchMore(QModelIndex());
            view->scrollToBottom();
        }
        QCOMPARE(SizesDiffer(cached, plain), QString());
        for (ValuesTreeView* view : both)
            view->SetValues(nullptr, nullptr, QString(), ValuesOf(second), true, NumberFormat(), QString());
        QCOMPARE(SizesDiffer(cached, plain), QString());
        // Not the first list's width kept.
        QVERIFY(ContentWidth(cached, 1) != firstWidth);
        for (ValuesTreeView* view : both) view->onColumnClicked(1, Qt::AscendingOrder);
        QCOMPARE(SizesDiffer(cached, plain), QString());
        QFont spaced = cached.font();
        // The rows' own font sets family and size; the spacing comes from the view's.
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        spaced.setPointSize(spaced.pointSize() + 6);
        // Taken before the font changes. The check at the end shows that the new font really
        // altered the widths, so two views that both ignored it could not pass.
        const int before = ContentWidth(cached, 1);
        for (ValuesTreeView* view : both) view->setFont(spaced);
        QCOMPARE(SizesDiffer(cached, plain), QString());
        QVERIFY(ContentWidth(cached, 1) != before);
    }

    void RowSelectionSetsOneBitPerRowInDisplayOrder() {
        ValuesTreeView view;
        view.SetValues(nullptr, nullptr, QString(), MakeValues(5), true, NumberFormat(), QString());
        view.model()->fetchMore(QModelIndex());
        // Row 3 is selected before row 1, yet the values come back as v2 and v4: GetSelectedValues
        // follows the list from the top, not the order of selection.
        SelectRows(view, {3, 1});
        QCOMPARE(view.SelectedCount(), 2u);
        std::vector<Value*> chosen;
        view.GetSelectedValues(chosen);
        QCOMPARE(chosen.size(), size_t{2});
        QCOMPARE(QString::fromStdString(chosen[0]->Text()), QStringLiteral("v2"));
        QCOMPARE(QString::fromStdString(chosen[1]->Text()), QStringLiteral("v4"));
    }

    void ExportSplitsAskedFilesAndReportsWhatWasWritten() {
        TempFolder folder;
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        QString chosen;
        bool ownQuestion = true;  // every export here asks overwrite-or-append itself
        // The answerer holds the path by reference, so each part below only assigns a new path
        // before it exports. The flag is and-ed over all requests, so a single one without the own
        // question fails the check at the end.
        Ui::SetFileDialogAnswerer([&](const Ui::FileDialogRequest& request) {
            ownQuestion = ownQuestion && request.ownOverwriteQuestion;
            return QStringList{chosen};
        });
        ValuesTreeView view;
        view.SetValues(nullptr, nullptr, QString(), MakeValues(7), true, NumberFormat(), QString());

        // 7 values at 3 per file.
        chosen = QString::fromStdString(folder.File("out.d/list"));
        {
            // The driver must exist before the slot is called, because the slot does not return
            // until the dialog is closed. The block ends the driver before the next export sets up
            // its own.
            auto dialog = AnswerExport(0, 3);
            view.on_actionExport_All_to_File_triggered();
            QVERIFY(dialog.Done());
        }
        QCOMPARE(ReadFile(folder.File("out.d/list")), std::string("v1\nv2\nv3\n"));
        // The first file keeps the chosen name and numbering starts at 2, giving 3, 3 and 1
        // values. The dot belongs to the folder, so the number goes after the file name; for
        // again.csv it goes before the extension.
        QCOMPARE(ReadFile(folder.File("out.d/list_2")), std::string("v4\nv5\nv6\n"));
        QCOMPARE(ReadFile(folder.File("out.d/list_3")), std::string("v7\n"));
        QCOMPARE(boxes.Seen().back().title, chosen);
        QCOMPARE(boxes.Seen().back().text, QStringLiteral("7 values saved."));

        // A split file that exists stops the export; the earlier files stay.
        boxes.Clear();
        chosen = QString::fromStdString(folder.File("again.csv"));
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the export looks for the file.
        std::ofstream(folder.File("again_2.csv")) << "old\n";
        {
            auto dialog = AnswerExport(0, 3);
            view.on_actionExport_All_to_File_triggered();
        }
        QCOMPARE(boxes.Titles(), QStringList{QStringLiteral("Split Export")});
        QCOMPARE(boxes.Seen().back().text, QStringLiteral("Could not create %1").arg(QString::fromStdString(folder.File("again_2.csv"))));
        QCOMPARE(ReadFile(folder.File("again.csv")), std::string("v1\nv2\nv3\n"));
        QCOMPARE(ReadFile(folder.File("again_2.csv")), std::string("old\n"));

        // Append, then overwrite, an existing file.
        for (bool overwrite : {false, true}) {
            boxes.Clear();
            chosen = QString::fromStdString(folder.File("existing.csv"));
            // Opening truncates, so the second pass starts again from the single old line and not
            // from what the append pass left.
            std::ofstream(folder.File("existing.csv")) << "old\n";
            auto dialog = AnswerExport(0, 0);
            // Two drivers are alive at once here, each waiting for its own dialog type: the export
            // options and the question about the existing file.
            TypedModalDriver<OverwriteFileDlg> ask([overwrite](OverwriteFileDlg* d) {
                const char* name = overwrite ? "radioButton_overwrite" : "radioButton_append";
                if (auto* radio = d->findChild<QRadioButton*>(QLatin1String(name))) radio->setChecked(true);
                else if (overwrite) d->findChildren<QRadioButton*>().back()->setChecked(true);
                d->accept();
            });
            view.on_actionExport_All_to_File_triggered();
            QVERIFY(ask.Done());
            const std::string lines = "v1\nv2\nv3\nv4\nv5\nv6\nv7\n";
            QCOMPARE(ReadFile(folder.File("existing.csv")), overwrite ? lines : "old\n" + lines);
        }

        // A write failing at the 5th value: the box counts the 4 written.
        boxes.Clear();
        // The view keeps only a pointer to this environment, and the view outlives it, so the
        // pointer is set back to null before the locals are destroyed.
        FaultEnv faults;
        faults.failWriteAt = 5;
        view.SetEnv(&faults);
        chosen = QString::fromStdString(folder.File("faulty.csv"));
        {
            auto dialog = AnswerExport(1, 0);
            view.on_actionExport_All_to_File_triggered();
        }
        view.SetEnv(nullptr);
        QCOMPARE(boxes.Seen().back().text, QStringLiteral("4 values saved."));
        // Kind 1 writes the count after each value. Counts fall from 7, so the fourth and last
        // line written is v4,4.
        QCOMPARE(ReadFile(folder.File("faulty.csv")), std::string("v1,7\nv2,6\nv3,5\nv4,4\n"));
        QVERIFY(ownQuestion);
    }

    void CopyUsesTheExportLine() {
        BoxScript boxes;
        ValuesTreeView view;
        // The text holds both a quote and a comma, so the copied field is wrapped in quotes and
        // its inner quote doubled, as in CSV. The clipboard gets the same line a file would.
        std::vector<Value*> values{new Value(Value::FromText("x\"y,z", DataType::STRING))};
        view.SetValues(nullptr, nullptr, QString(), values, true, NumberFormat(), QString());
        auto dialog = AnswerExport(1, 0);
        view.on_actionCopy_All_to_Clipboard_triggered();
        QVERIFY(dialog.Done());
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\"x\"\"y,z\",1\n"));
    }

    void SaveToTableFollowsItsHook() {
        {
            ValuesTreeView unset;
            QVERIFY(!unset.findChild<QAction*>(QStringLiteral("actionCreate_DB_table"))->isEnabled());
        }
        int calls = 0;
        // Stands in for the dialog that asks where to save: true goes ahead, and an existing ID of
        // 0 with a name asks for a new table.
        Hooks().saveToDBTable = [&](QWidget*, Pod*, const std::vector<VorletID>&, const std::vector<VorletID>&,
                                    const QString&, VorletID* existing, QString* name) {
            ++calls;
            *existing = 0;
            *name = QStringLiteral("Saved");
            return true;
        };
        auto pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        auto table = FixtureTables::MakeFixture(*pod);
        QVERIFY(table);
        TagColumn* city = table->FindColumn(FixtureTables::kCity);
        QVERIFY(city);
        std::vector<std::unique_ptr<Value>> stored;
        std::vector<uint64_t> noKeys;
        city->GetValues(&stored, false, &noKeys, nullptr);
        // Rows 0 to 3 are selected below, so the column must supply at least four distinct values.
        QVERIFY(stored.size() >= 4);
        std::vector<Value*> values;
        // Ownership moves from the unique pointers to the view, which gets the raw pointers in
        // SetValues. The emptied pointers left in stored then delete nothing.
        for (auto& v : stored) values.push_back(v.release());
        Domain domain(nullptr, QStringLiteral("Local"), QStringLiteral("Memory"), QString(), nullptr, pod.get());

        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        std::vector<VorletRecord> before;
        pod->GetCachedTables(before);
        {
            ValuesTreeView view;
            QVERIFY(view.findChild<QAction*>(QStringLiteral("actionCreate_DB_table"))->isEnabled());
            // The new table's column takes its name from this source column, which is checked as
            // City below.
            view.column = city;
            view.SetValues(nullptr, &domain, QString(), values, true, NumberFormat(), QString());
            view.model()->fetchMore(QModelIndex());
            SelectRows(view, {3, 0, 2, 1});
            std::vector<Value*> selection;
            // These pointers still belong to the view, so they are compared with the saved rows
            // inside the block where the view is alive.
            view.GetSelectedValues(selection);
            view.findChild<QAction*>(QStringLiteral("actionCreate_DB_table"))->trigger();
            QCOMPARE(calls, 1);
            QCOMPARE(boxes.Seen().back().title, QStringLiteral("Table: Saved"));
            QCOMPARE(boxes.Seen().back().text, QStringLiteral("4 values saved."));

            std::vector<VorletRecord> after;
            pod->GetCachedTables(after);
            VorletID made = 0;
            for (const VorletRecord& r : after) {
                bool old = false;
                // The new table is found by elimination: its ID is the one in the later listing
                // that was not in the earlier one.
                for (const VorletRecord& b : before) old = old || b.id == r.id;
                if (!old) made = r.id;
            }
            QVERIFY(made != 0);
            auto saved = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(made, true));
            QVERIFY(saved);
            QCOMPARE(saved->Name(), std::string("Saved"));
            std::vector<uint64_t> rows;
            saved->GetRowKeys(rows);
            QCOMPARE(rows, (std::vector<uint64_t>{1, 2, 3, 4}));
            TagColumn* column = saved->FindColumn(saved->GetColumnNumber(0));
            QVERIFY(column);
            QCOMPARE(column->Name(), std::string("City"));
            for (uint64_t key = 1; key <= 4; ++key) {
                auto v = column->GetValue(key);
                QVERIFY(v);
                // Row keys start at 1 and the vector at 0, so key 1 holds selection[0]. Rows are
                // saved in display order, although they were selected as 3, 0, 2, 1.
                QCOMPARE(v->Text(), selection[key - 1]->Text());
            }
        }
    }

    void DictionariesCountEachSaveAndTellTheTab() {
        auto pod = FixtureTables::MemoryPod();
        QVERIFY(pod);
        Domain domain(nullptr, QStringLiteral("Local"), QStringLiteral("Memory"), QString(), nullptr, pod.get());
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = 8;
        spec.subtype = 512;
        spec.name = "Existing";
        // The low 32 bits hold 1 and the data type sits from bit 32 up. The type is widened to 64
        // bits before the shift, since shifting a 32-bit value by 32 is undefined.
        spec.tagId = 1 | (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32);
        QVERIFY(pod->CreateVorlet(spec));

        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        ValuesTreeView view;
        view.SetValues(nullptr, &domain, QStringLiteral("Cities"), MakeValues(3), true, NumberFormat(), QString());
        QSignalSpy reloads(&view, &ValuesTreeView::updateDictionariesSignal);
        view.on_actionSelect_All_triggered();
        {
            TypedModalDriver<GetStringDlg> name([](GetStringDlg* d) {
                QCOMPARE(d->LineEdit()->text(), QStringLiteral("Cities"));
                d->accept();
            });
            view.on_actionCreate_Dictionary_triggered();
            QVERIFY(name.Done());
        }
        std::vector<VorletRecord> dictionaries;
        pod->ListVorlets(VorletClasses::Private, 8, 512, dictionaries);
        QCOMPARE(dictionaries.size(), size_t{2});
        {
            TypedModalDriver<ChooseVorletDlg> choose([](ChooseVorletDlg* d) {
                // Chooses both dictionaries, the one just created and the empty one, so a single
                // action covers a save that finds the values already there and one that does not.
                d->List()->selectAll();
                d->accept();
            });
            view.on_actionAdd_Selected_to_Dictionary_triggered();
            QVERIFY(choose.Done());
        }
        // One signal for each action, not for each dictionary: the second action writes to two.
        // The boxes do come one for each dictionary, 1 + 2 = 3.
        QCOMPARE(reloads.count(), 2);
        QCOMPARE(boxes.Seen().size(), size_t{3});
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Dictionary: Cities"));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("3 values saved."));
        QStringList titles = boxes.Titles();
        // Sorted so that the check does not depend on the order in which the chosen dictionaries
        // are handled.
        titles.sort();
        QCOMPARE(titles, (QStringList{QStringLiteral("Dictionary: Cities"), QStringLiteral("Dictionary: Cities"),
                                      QStringLiteral("Dictionary: Existing")}));
        // The new dictionary holds each value once; the one that had none takes all three.
        for (size_t i = 1; i < 3; ++i) {
            if (boxes.Seen()[i].title == QStringLiteral("Dictionary: Existing")) {
                QCOMPARE(boxes.Seen()[i].text, QStringLiteral("3 values saved."));
            }
        }
        for (const VorletRecord& r : dictionaries) {
            auto dictionary = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(pod->GetVorlet(r.id, 8, 512));
            QVERIFY(dictionary);
            // Both end with three: adding the same values to Cities again made no duplicates.
            QCOMPARE(dictionary->ValueCount(), 3u);
        }
    }

    void NothingSelectedAndIndexHitsAnswer() {
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        ValuesTreeView view;
        std::vector<Value*> values = MakeValues(2);
        // The two keys differ in the part from bit 40 up, so the values share no Vorlet. That
        // makes the search for all selected items come up empty while the search for any of them
        // finds both.
        values[0]->MutableKeys() = {(uint64_t{1} << 40) | 5};
        values[1]->MutableKeys() = {(uint64_t{2} << 40) | 7};
        view.mode = IndexHits;
        view.SetValues(nullptr, nullptr, QString(), values, true, NumberFormat(), QString());
        view.on_actionDisplayAnySelected_triggered();
        view.on_actionSelect_All_triggered();
        view.on_actionDisplayAllSelected_triggered();
        // Hits in any selected word open the index view over both positions.
        QString viewTitle;
        TypedModalDriver<IndexViewDlg> driver([&](IndexViewDlg* d) {
            // The title is copied out while the dialog is open, because the dialog may be gone
            // once the slot returns.
            viewTitle = d->windowTitle();
            d->reject();
        });
        view.on_actionDisplayAnySelected_triggered();
        QVERIFY(driver.Done());
        QVERIFY(viewTitle.startsWith(QStringLiteral("In 0 Vorlets found 2 instances of: '")));
        QCOMPARE(boxes.Titles(), (QStringList{QStringLiteral("Display"), QStringLiteral("Display Index")}));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Nothing Selected."));
        QCOMPARE(boxes.Seen()[1].text, QStringLiteral("No single Vorlet contained all the items selected."));
    }

    void ResultRowsDisplayFollowsItsHook() {
        ValuesTreeView view;
        view.mode = ResultRows;
        view.SetValues(nullptr, nullptr, QString(), MakeValues(2), true, NumberFormat(), QString());
        QVERIFY(!view.findChild<QAction*>(QStringLiteral("actionDisplayAnySelected"))->isEnabled());
        int calls = 0;
        bool matchAll = false;
        Hooks().showValueRows = [&](Domain**, BrowserTab*, Database::DBResultSet*, const std::vector<Value*>& v, bool,
                                    const QString&, bool all) {
            ++calls;
            matchAll = all;
            QCOMPARE(v.size(), size_t{2});
        };
        // The hook was set after the first SetValues, which had left the action disabled. Setting
        // values again makes the view look at the hook anew.
        view.SetValues(nullptr, nullptr, QString(), MakeValues(2), true, NumberFormat(), QString());
        QVERIFY(view.findChild<QAction*>(QStringLiteral("actionDisplayAnySelected"))->isEnabled());
        view.on_actionSelect_All_triggered();
        view.on_actionDisplayAllSelected_triggered();
        QCOMPARE(calls, 1);
        QVERIFY(matchAll);
    }
};

// A Q_OBJECT class defined in a .cpp file needs its moc output included after the class, as below;
// without it the meta-object and the test slots would be missing at link time.
VB_APP_TEST(ValuesTreeViewTest)

#include "ValuesTreeViewTest.moc"
