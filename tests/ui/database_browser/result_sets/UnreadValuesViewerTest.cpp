// The values viewer over a column whose blocks could not be read back from the pod file:
// it lists no value and shows no total, its value picker offers none, and its Delete,
// Update and Transform of a value whose rows could not be read change no row; each gives a
// warning box that says why, with no count.

#include <QAction>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "AppTests.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "app/shell/AppPaths.h"
#include "engine/database/DBResultSet.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/Status.h"
#include "program/Registration.h"
#include "support/FaultEnv.h"
#include "ui/database_browser/tab/DatabasesTab.h"
#include "ui/database_browser/tables/TablesWorld.h"
#include "ui/database_dialogs/operations/DeleteValueDlg.h"
#include "ui/result_grid/DBQueryTreeView.h"
#include "ui/tags_values/values/TransformValuesDlg.h"
#include "ui/tags_values/values/UpdateValuesDlg.h"
#include "ui/tags_values/values/ValuesDlg.h"
#include "ui/tags_values/values/ValuesTreeView.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

namespace UnreadValuesViewerTestFile {
namespace {

using namespace FixtureTables;

constexpr uint64_t kRows = 3000;
enum : uint32_t { kNumber = 1, kName = 2, kLabel = 3 };
const QString kLead = QStringLiteral("The rows could not be read from the pod:\n");
// Row r (1..3000): Number r, Name "name " + r % 9; "name 3" is held by rows 3, 12, ... 3000.
// Label "label of row 000017...." is distinct on every row and long enough that the
// column's values blocks fill, so they may leave memory; the blocks of Name's 9 values never do.
constexpr size_t kNameThreeRows = 334;
const QString kNameThree = QStringLiteral("name 3");

std::string LabelOf(uint64_t row) {
    const std::string digits = std::to_string(row);
    return "label of row " + std::string(6 - digits.size(), '0') + digits + std::string(32, '.');
}

// The databases tab, with the program's dialogs registered, on one FILE pod read through
// the fault env; a table of kRows rows is listed in its database. The blocks of the table's
// columns can be sent out of memory, as a long load sends them, so the next read of them
// goes to the file.
struct ViewerWorld : TablesWorld::FixtureWorld {
    explicit ViewerWorld(FaultEnv& env) : env(env) {}

    bool StartOnFile() {
        RegisterHigherFolders();
        if (!TablesWorld::StartOnFilePods(w, 1)) return false;
        table = MakeTable(*w.pod, "Big",
                          {Column(kNumber, DataType::INTEGER, "Number"), Column(kName, DataType::STRING, "Name"),
                           Column(kLabel, DataType::STRING, "Label")},
                          kRows,
                          [](uint64_t row, std::vector<std::pair<int32_t, Value>>* cells) {
                              cells->emplace_back(kNumber, Value::FromInt64(int64_t(row), DataType::INTEGER));
                              cells->emplace_back(kName, Value::FromText("name " + std::to_string(row % 9),
                                                                         DataType::STRING));
                              cells->emplace_back(kLabel, Value::FromText(LabelOf(row), DataType::STRING));
                          },
                          Database::TableSizeClasses::Large);
        return table && ClickTable(table) && OpenTable(table);
    }
    // Written out, then released: blocks used since the last pass stay for one more.
    uint32_t ReleaseColumnBlocks() {
        uint32_t released = 0, more = 0;
        table->FlushAndRelease(false, &released);
        table->FlushAndRelease(false, &more);
        return released + more;
    }
    // From the next read on, every read of the pod file fails, until ReadAgain.
    void RefuseReads() {
        readsBefore = env.reads.load();
        env.failLaterReads = true;
        env.failReadAt = readsBefore + 1;
    }
    bool Read() const { return env.reads.load() > readsBefore; }
    void ReadAgain() {
        env.failReadAt = 0;
        env.failLaterReads = false;
    }
    // The one box since the last Clear, as the user read it.
    bool SawUnreadBox(const QString& title) {
        if (Boxes().Seen().size() != 1) return false;
        const SeenBox& box = Boxes().Seen().front();
        const QString pod = w.world.folder.filePath(QStringLiteral("Pod0.pod"));
        return box.title == title && box.icon == QMessageBox::Warning && box.text.startsWith(kLead) &&
               box.text.contains(QStringLiteral("Cannot read")) && box.text.contains(pod);
    }
    QString SeenTexts() const {
        QStringList texts;
        for (const SeenBox& box : w.world.boxes.Seen()) texts.append(box.title + QStringLiteral(": ") + box.text);
        return texts.join(QLatin1Char('\n'));
    }
    // "Show Column Values..." from the header of the pane's column at position.
    void ShowColumnValues(int position) {
        Pane().BuildHeaderMenu(position);
        Pane().Action(QStringLiteral("actionShow_Column_Values"))->trigger();
    }
    // The rows of the table whose Name is text, read from the column (reads working).
    size_t RowsNamed(const QString& text) {
        TagColumn* column = table->FindColumn(kName);
        std::vector<std::unique_ptr<Value>> values;
        column->GetValues(&values, false, nullptr, nullptr);
        for (auto& v : values) {
            if (QString::fromStdString(v->ToText(nullptr)) != text) continue;
            Platform::Status why;
            column->GetKeysOfValue(v.get(), {}, std::numeric_limits<uint32_t>::max(), &why);
            return why.IsOk() ? v->Keys().size() : std::numeric_limits<size_t>::max();
        }
        return 0;
    }

    FaultEnv& env;
    long readsBefore = 0;
};

QStringList Texts(const std::vector<Value*>& values) {
    QStringList out;
    for (const Value* v : values) out.append(QString::fromStdString(v->ToText(nullptr)));
    return out;
}

void SelectValue(ViewValuesDlg* d, const QString& text) {
    ValuesTreeView* view = d->ListView();
    // The list fetches its rows a page at a time, as it scrolls.
    while (view->model()->canFetchMore(QModelIndex())) view->model()->fetchMore(QModelIndex());
    const int row = int(Texts(view->Values()).indexOf(text));
    view->selectionModel()->select(view->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The user's answer to the dialog an action of the viewer opens: armed when called, it
// gives whether the dialog came and was closed.
using Answerer = std::function<std::function<bool()>()>;

template <typename T>
Answerer Answer(std::function<void(T*)> step) {
    return [step] {
        auto driver = std::make_shared<TypedModalDriver<T>>(step);
        return std::function<bool()>([driver] { return driver->Done(); });
    };
}

void Click(QWidget* dialog, const char* button) {
    dialog->findChild<QPushButton*>(QLatin1String(button))->click();
}

// The pane's columns whose values blocks fill, and so may leave memory, with a value of each
// (Number's blocks stay in memory here, so its viewer reads nothing from the file).
void ColumnsOfManyValues() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("pick");
    QTest::newRow("texts") << 2 << int(kLabel) << QString::fromStdString(LabelOf(17));
}

}  // namespace
}  // namespace UnreadValuesViewerTestFile

Q_DECLARE_METATYPE(UnreadValuesViewerTestFile::Answerer)

namespace UnreadValuesViewerTestFile {

class UnreadValuesViewerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppPaths::SetPodEnv(nullptr); }

    // "name 3" selected in the viewer of the Name column (listed without its rows, as the
    // header opens it), the blocks released, every later read failing: the action gives the
    // box under its title and nothing else, the viewer still lists the value, and once the
    // file reads every one of its rows still holds it.
    // "Show Column Values..." on a column of many values whose values blocks were sent out
    // of memory, every later read failing: the viewer lists no value and shows no total
    // under one box of its title; once the file reads, it lists every value again.
    void theViewerOfAColumnThatCannotBeReadShowsNoTotal_data() { ColumnsOfManyValues(); }
    void theViewerOfAColumnThatCannotBeReadShowsNoTotal() {
        QFETCH(int, position);
        QFETCH(int, number);
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        ViewerWorld u(env);
        QVERIFY(u.StartOnFile());
        QCOMPARE(u.Pane().ColumnNumberAt(position), number);

        struct Seen {
            QString total, references;
            QStringList listed;
        };
        auto open = [&u, position](Seen* seen) {
            TypedModalDriver<ViewValuesDlg> viewer([seen](ViewValuesDlg* d) {
                seen->total = d->findChild<QLineEdit*>(QStringLiteral("valueCountLineEdit"))->text();
                seen->references = d->findChild<QLineEdit*>(QStringLiteral("referenceCountLineEdit"))->text();
                seen->listed = Texts(d->ShownValues());
                d->reject();
            });
            u.ShowColumnValues(position);
            return viewer.Done();
        };
        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        QVERIFY2(u.ReleaseColumnBlocks() > 0, "no block left memory: the case misses its point");
        u.RefuseReads();
        Seen unread;
        const bool opened = open(&unread);
        u.ReadAgain();
        QVERIFY(opened);
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Values Viewer")), qPrintable(u.SeenTexts()));
        QCOMPARE(unread.total, QString());
        QCOMPARE(unread.references, QString());
        QCOMPARE(unread.listed, QStringList());

        u.Boxes().Clear();
        Seen read;
        QVERIFY(open(&read));
        QVERIFY2(u.Boxes().Seen().empty(), qPrintable(u.SeenTexts()));
        QCOMPARE(read.listed.size(), int(kRows));
        QCOMPARE(read.total, QLocale().toString(qulonglong(kRows)));
        QCOMPARE(read.references, QLocale().toString(qulonglong(kRows)));
    }

    // The Update dialog of a value in the viewer of such a column, its blocks sent out of
    // memory once the viewer lists them: its search for a value, every read failing, opens
    // no picker, leaves the typed value and gives one box of its title.
    void theValuePickerOfAColumnThatCannotBeReadOffersNothing_data() { ColumnsOfManyValues(); }
    void theValuePickerOfAColumnThatCannotBeReadOffersNothing() {
        QFETCH(int, position);
        QFETCH(int, number);
        QFETCH(QString, pick);
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        ViewerWorld u(env);
        QVERIFY(u.StartOnFile());
        QCOMPARE(u.Pane().ColumnNumberAt(position), number);

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        uint32_t released = 0;
        bool picked = false, updateDone = false;
        QString typed = QStringLiteral("untouched");
        QStringList listed;
        TypedModalDriver<ViewValuesDlg> viewer([&](ViewValuesDlg* d) {
            SelectValue(d, pick);
            released = u.ReleaseColumnBlocks();
            TypedModalDriver<UpdateValuesDlg> update([&](UpdateValuesDlg* dialog) {
                auto* newValue = dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_newValue"));
                newValue->setText(typed);
                TypedModalDriver<ValuesDlg> picker([](ValuesDlg* p) { p->reject(); });
                u.RefuseReads();
                Click(dialog, "pushButton_search");
                u.ReadAgain();
                picked = picker.Ran();
                typed = newValue->text();
                Click(dialog, "cancelButton");
            });
            d->ListView()->findChild<QAction*>(QStringLiteral("actionUpdate_Values"))->trigger();
            updateDone = update.Done();
            listed = Texts(d->ShownValues());
            d->reject();
        });
        u.ShowColumnValues(position);
        QVERIFY(viewer.Done());
        QVERIFY(updateDone);
        QVERIFY2(released > 0, "no block left memory: the case misses its point");
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY2(!picked, "a picker was offered over values that did not read");
        QCOMPARE(typed, QStringLiteral("untouched"));
        QVERIFY2(u.SawUnreadBox(QStringLiteral("Update Values")), qPrintable(u.SeenTexts()));
        QCOMPARE(listed.size(), int(kRows));
        QVERIFY(listed.contains(pick));
    }

    void anActionOnAValueWhoseRowsCannotBeReadChangesNothing_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<Answerer>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("replacement");
        QTest::newRow("delete") << QStringLiteral("actionDelete_Values")
                                << Answer<DeleteValueDlg>([](DeleteValueDlg* d) { Click(d, "okButton"); })
                                << QStringLiteral("Delete Value") << QString();
        QTest::newRow("update") << QStringLiteral("actionUpdate_Values") << Answer<UpdateValuesDlg>([](UpdateValuesDlg* d) {
            d->findChild<QLineEdit*>(QStringLiteral("lineEdit_newValue"))->setText(QStringLiteral("name 10"));
            Click(d, "okButton");
        }) << QStringLiteral("Update Values") << QStringLiteral("name 10");
        QTest::newRow("transform") << QStringLiteral("actionTransform_Values")
                                   << Answer<TransformValuesDlg>([](TransformValuesDlg* d) { Click(d, "okButton"); })
                                   << QStringLiteral("Transform") << QStringLiteral("NAME 3");
    }
    void anActionOnAValueWhoseRowsCannotBeReadChangesNothing() {
        QFETCH(QString, action);
        QFETCH(Answerer, answer);
        QFETCH(QString, title);
        QFETCH(QString, replacement);
        FaultEnv env;  // outlives the pod
        AppPaths::SetPodEnv(&env);
        ViewerWorld u(env);
        QVERIFY(u.StartOnFile());
        QCOMPARE(u.Pane().ColumnNumberAt(1), int(kName));
        QCOMPARE(u.RowsNamed(kNameThree), kNameThreeRows);

        u.Boxes().Clear();
        u.Boxes().AnswerAllWithFirstButton();
        uint32_t released = 0;
        bool answered = false;
        QStringList listed;
        TypedModalDriver<ViewValuesDlg> viewer([&](ViewValuesDlg* d) {
            SelectValue(d, kNameThree);
            released = u.ReleaseColumnBlocks();
            const std::function<bool()> done = answer();
            u.RefuseReads();
            d->ListView()->findChild<QAction*>(action)->trigger();
            u.ReadAgain();
            answered = done();
            listed = Texts(d->ShownValues());
            d->reject();
        });
        u.ShowColumnValues(1);
        QVERIFY(viewer.Done());
        QVERIFY2(released > 0, "no block left memory: the case misses its point");
        QVERIFY2(u.Read(), "nothing was read back: the case misses its point");
        QVERIFY(answered);
        QVERIFY2(u.SawUnreadBox(title), qPrintable(u.SeenTexts()));
        QVERIFY2(listed.contains(kNameThree), qPrintable(listed.join(QLatin1Char(','))));
        QCOMPARE(u.RowsNamed(kNameThree), kNameThreeRows);
        if (!replacement.isEmpty()) QCOMPARE(u.RowsNamed(replacement), size_t(0));
    }
};

VB_APP_TEST(UnreadValuesViewerTest)

}  // namespace UnreadValuesViewerTestFile

#include "UnreadValuesViewerTest.moc"
