// The values viewer over the columns of the fixture table: its filter, its commands and
// its row restriction; and the program's registration of the value dialogs.

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "AppTests.h"
#include "BoxScript.h"
#include "FixtureTables.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "app/common/CalendarPopupDlg.h"
#include "app/common/CreateValueDlg.h"
#include "app/shell/Domain.h"
#include "app/shell/ShellHooks.h"
#include "engine/objects/TagColumn.h"
#include "engine/values/Transformation.h"
#include "support/TempFolder.h"
#include "program/Registration.h"
#include "ui/queries/results/ResultsActionsWorld.h"
#include "ui/tags_values/values/TransformValuesDlg.h"
#include "ui/tags_values/values/UpdateValuesDlg.h"
#include "ui/tags_values/values/ValuesDlg.h"
#include "ui/tags_values/values/ValuesTreeView.h"
#include "ui/tags_values/values/ViewValuesDlg.h"

namespace {

using namespace FixtureTables;

// A fixture table with a Domain over it: in a memory pod (the table keeps its columns
// open), or in a file pod with the table flushed, for cases that open its objects again.
struct ViewerWorld {
    // The table is flushed before the pod, so that what the table writes is already in the pod
    // when the pod itself goes to disk. Nothing throws on failure: callers must check Ready()
    // first.
    explicit ViewerWorld(bool inFile = false) {
        if (inFile) {
            Database::DBTable::Register();
            PodDescription d;
            d.kind = PodStorageKinds::File;
            d.path = folder.File("viewer.pod");
            d.blockCount = 20000;
            pod = std::make_unique<Pod>(d, 0, 0, 1, nullptr, nullptr);
            // A pod that does not open is dropped, which leaves the table null and makes Ready()
            // answer false.
            if (!pod->Open()) pod.reset();
        } else {
            pod = MemoryPod();
        }
        table = pod ? MakeFixture(*pod) : nullptr;
        if (table && inFile) {
            table->Flush(false);
            pod->Flush(false);
        }
        all = SelectAll(table);
        // The Domain gets a plain pointer; the pod stays owned by this struct and has to outlive
        // it.
        domain = std::make_unique<Domain>(nullptr, QStringLiteral("Local"), QStringLiteral("Pod"), QString(), nullptr,
                                          pod.get());
        slot = domain.get();
    }
    // The order of these members matters, because they are destroyed from the last to the first:
    // the Domain goes before the result set and the table, those before the pod, and the folder
    // with viewer.pod in it goes last.
    TempFolder folder;
    std::unique_ptr<Pod> pod;
    std::shared_ptr<Database::DBTable> table;
    std::unique_ptr<Database::DBResultSet> all;
    std::unique_ptr<Domain> domain;
    // The dialogs take the address of a Domain pointer, which a unique_ptr cannot give, so this
    // plain copy exists to be pointed at. It must live as long as the dialogs using it.
    Domain* slot = nullptr;
    BoxScript boxes;

    bool Ready() const { return pod && table && all; }
    // Dereferences the table without a check, so it may be called only after Ready() has answered
    // true.
    TagColumn* Column(uint32_t number) { return table->FindColumn(number); }
};

// Keeps the order of the values, so a comparison with a literal list checks the sorting as well as
// the content.
QStringList Texts(const std::vector<Value*>& values) {
    QStringList texts;
    for (const Value* v : values) texts.append(QString::fromStdString(v->ToText(nullptr)));
    return texts;
}

QStringList Shown(const ViewValuesDlg& d) { return Texts(d.ShownValues()); }

// The box is checked last, so the filter runs once with the comparison and the text both in place.
// With the box already checked, the change of text alone would filter again, which the typing case
// below uses.
void SetFilter(ViewValuesDlg& d, const QString& op, const QString& text) {
    d.findChild<QComboBox*>(QStringLiteral("comboBox_WhereComparison"))->setCurrentText(op);
    d.findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->setText(text);
    d.findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"))->setChecked(true);
}

// Selects the listed values with these texts.
void Select(ViewValuesDlg& d, const QStringList& texts) {
    ValuesTreeView* view = d.ListView();
    // The model loads its rows in portions, and index() on a row that is not loaded gives an
    // invalid index that selects nothing. One fetch is enough for the few values selected here.
    view->model()->fetchMore(QModelIndex());
    // The position of a text in Values() is used as its row in the model, so the two must have the
    // same order. A text that is not listed gives row -1 and selects nothing.
    const QStringList listed = Texts(view->Values());
    for (const QString& text : texts)
        view->selectionModel()->select(view->model()->index(listed.indexOf(text), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The actions are children of the list view, not of the dialog. trigger() returns only when the
// command is finished, so whatever answers its modal dialogs must be set up before this call. A
// disabled action does nothing here.
void Trigger(ViewValuesDlg& d, const char* action) {
    d.ListView()->findChild<QAction*>(QLatin1String(action))->trigger();
}

// Answers every T that shows while it lives, counting them.
template <typename T>
class EveryDialog {
public:
    // Polls from a timer, because the code under test is blocked in the dialog's own event loop,
    // where timers still fire. The lambda holds this, and its connection ends with the timer
    // member.
    explicit EveryDialog(std::function<void(T*)> step) : step(std::move(step)) {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                T* d = qobject_cast<T*>(w);
                if (!d || !d->isVisible() || handled.contains(d)) continue;
                // Noted before the step runs, so that a dialog still visible at a later tick is
                // not answered or counted twice.
                handled.append(d);
                ++count;
                this->step(d);
                // A step that leaves the dialog open would keep the caller waiting for good, so
                // the dialog is closed as cancelled.
                if (d->isVisible()) d->reject();
            }
        });
        timer.start(10);
    }
    int count = 0;

private:
    std::function<void(T*)> step;
    QList<QObject*> handled;
    QTimer timer;
};

}  // namespace

class ViewValuesDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each case, also after a failed check has left the case early. The
    // hooks are shared by the whole process, and one case installs a lambda that refers to its
    // local variables, which must not stay behind.
    void cleanup() { Hooks() = ShellHooks{}; }

    void filterReadsTheTextAsTheColumnsType_data() {
        QTest::addColumn<uint>("column");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // The second Lima adds nothing: the list shows the column's matching values, not one entry
        // per item typed.
        QTest::newRow("IN on STRING, repeats dropped")
            << uint(kCity) << "IN" << "Lima,Rome,Lima" << QStringList{"Lima", "Rome"};
        QTest::newRow("IN on INTEGER") << uint(kId) << "IN" << "3,9" << QStringList{"3", "9"};
        // The comparison is strict and by amount: 12.50 itself would not pass, and the ten values
        // run from 13.75 to 25.00 in steps of 1.25.
        QTest::newRow("greater than on CURRENCY")
            << uint(kAmount) << "Greater than" << "12.50"
            << QStringList{"13.75", "15.00", "16.25", "17.50", "18.75", "20.00", "21.25", "22.50", "23.75", "25.00"};
        // The lower case text finds Kyiv, so this comparison ignores case too.
        QTest::newRow("starts with on STRING") << uint(kCity) << "Starts with" << "ky" << QStringList{"Kyiv"};
    }
    void filterReadsTheTextAsTheColumnsType() {
        QFETCH(uint, column);
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        ViewerWorld w;
        QVERIFY(w.Ready());
        ViewValuesDlg d(&w.slot, w.Column(column), w.all.get());
        SetFilter(d, op, text);
        QCOMPARE(Shown(d), shown);
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("valueCountLineEdit"))->text(), QString::number(shown.size()));
        d.findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"))->setChecked(false);
        // Each row's filter leaves out at least one value of its column, so unchecking the box has
        // to make the list longer.
        QVERIFY(Shown(d).size() > shown.size());
        QVERIFY(w.boxes.Seen().empty());
    }

    // IN matches each item by "Equals", ignoring case, also once the list is long enough to
    // be searched sorted (21 items and more).
    void inIgnoresCaseAtAnyLength_data() {
        QTest::addColumn<int>("items");
        for (int items : {2, 20, 21, 40}) QTest::newRow(qPrintable(QStringLiteral("%1 items").arg(items))) << items;
    }
    void inIgnoresCaseAtAnyLength() {
        QFETCH(int, items);
        // "Alpha", "alpha" and w00..w49, each on its own row.
        TagColumn column((uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | 1, "Words",
                         static_cast<uint16_t>(TableSizeClass::Small));
        // Filled completely before any address is taken below, since a growing vector moves its
        // elements and would leave the pointers dangling.
        std::vector<Value> stored;
        stored.push_back(Value::FromText("Alpha", DataType::STRING));
        stored.push_back(Value::FromText("alpha", DataType::STRING));
        for (int i = 0; i < 50; ++i)
            stored.push_back(Value::FromText(QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0')).toStdString(),
                                             DataType::STRING));
        std::vector<Value*> pointers;
        uint64_t key = 1;
        for (Value& v : stored) {
            // One key and a reference count of 1 for each value, with keys from 1 to 52, so that
            // count and keys agree.
            v.MutableKeys().push_back(key++);
            v.SetRefCount(1);
            pointers.push_back(&v);
        }
        // All 52 are added, which means that Alpha and alpha are stored as two values although IN
        // treats them as equal.
        QCOMPARE(column.AddValues(&pointers, false, false), uint32_t(stored.size()));

        // Every item in upper case: "ALPHA", then W00, W01, ...
        QStringList parts{QStringLiteral("ALPHA")};
        // The single item ALPHA matches both spellings, so one more value is expected than there
        // are items: for 2 items, ALPHA and W00, the list shows Alpha, alpha and w00.
        QStringList expected{QStringLiteral("Alpha"), QStringLiteral("alpha")};
        // Counts the items, ALPHA included. The longest list, 40, ends at W38 and so stays within
        // the stored words.
        for (int i = 0; parts.size() < items; ++i) {
            const QString word = QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
            parts.append(word.toUpper());
            expected.append(word);
        }
        // With neither a Domain nor a result set, the dialog lists the whole column straight from
        // memory.
        ViewValuesDlg d(nullptr, &column, nullptr);
        QCOMPARE(Shown(d).size(), int(stored.size()));
        SetFilter(d, QStringLiteral("IN"), parts.join(QLatin1Char(',')));
        QCOMPARE(Shown(d), expected);
        // The list view holds the same number of values as the dialog reports, so the filter has
        // reached both.
        QCOMPARE(d.ListView()->Values().size(), size_t(expected.size()));
    }

    // Checking or unchecking Filter gives the shown list its new values in one model reset,
    // with its first rows already in; its columns still size to their contents.
    void aFilterResetsTheListOnce() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        ViewValuesDlg d(&w.slot, w.Column(kCity), w.all.get());
        d.show();
        ValuesTreeView* view = d.ListView();
        // Attached after the dialog is built, so the resets made while it fills its list for the
        // first time are not counted.
        QSignalSpy resets(view->model(), &QAbstractItemModel::modelReset);
        // Counting the start of a reset as well shows that each one begun was also ended.
        QSignalSpy asked(view->model(), &QAbstractItemModel::modelAboutToBeReset);
        SetFilter(d, QStringLiteral("IN"), QStringLiteral("rome,doha"));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(asked.count(), 1);
        // Read directly after the filter, with no fetchMore and no turn of the event loop, so the
        // rows must have come in with the reset itself.
        QCOMPARE(view->model()->rowCount(), 2);
        // Model column 1 holds the text of the value. The rows are sorted before comparing, so
        // this check does not depend on the view's order.
        QStringList rows{view->model()->index(0, 1).data().toString(), view->model()->index(1, 1).data().toString()};
        rows.sort();
        QCOMPARE(rows, (QStringList{"Doha", "Rome"}));
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("selectedCountLineEdit"))->text(), QStringLiteral("0"));
        d.findChild<QCheckBox*>(QStringLiteral("checkBox_Filter"))->setChecked(false);
        // Unchecking costs exactly one more reset, and the full list is back.
        QCOMPARE(resets.count(), 2);
        QCOMPARE(asked.count(), 2);
        QCOMPARE(Shown(d), (QStringList{"Doha", "Kyiv", "Lima", "Rome"}));
        QCOMPARE(view->model()->rowCount(), 4);
        for (int section : {0, 1}) QCOMPARE(view->header()->sectionResizeMode(section), QHeaderView::ResizeToContents);
    }

    void aTextThatDoesNotReadFiltersNothing() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        // Set up before the filter is used, because the message box is modal and would otherwise
        // wait for an answer.
        w.boxes.AnswerAllWithFirstButton();
        ViewValuesDlg d(&w.slot, w.Column(kId), w.all.get());
        QCOMPARE(Shown(d).size(), 20);
        // The text is entered while the box is still unchecked, so it is read, and complained
        // about, just once, when the box gets checked.
        SetFilter(d, QStringLiteral("Greater than"), QStringLiteral("1x2"));
        QCOMPARE(w.boxes.Seen().size(), size_t(1));
        QCOMPARE(w.boxes.Seen()[0].text, QStringLiteral("'1x2' is not a valid INTEGER."));
        QCOMPARE(Shown(d).size(), 20);
        // Typing on: no box per key, and the list follows once the text reads.
        d.findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->setText(QStringLiteral("18"));
        // The values are compared as numbers. Compared as text, 3 and 9 would also come after 18
        // and stay in the list.
        QCOMPARE(Shown(d), (QStringList{"19", "20"}));
        QCOMPARE(w.boxes.Seen().size(), size_t(1));
    }

    void aDateFromTheCalendarFilters() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        ViewValuesDlg d(&w.slot, w.Column(kWhen), w.all.get());
        auto* calendarButton = d.findChild<QPushButton*>(QStringLiteral("pushButton_Calendar"));
        QVERIFY(calendarButton->isEnabled());
        // An empty value with the filter switched on leaves the 20 values in place.
        SetFilter(d, QStringLiteral("Greater equal"), QString());
        QCOMPARE(Shown(d).size(), 20);
        // Must exist before the click, which does not return until the popup is closed.
        TypedModalDriver<CalendarPopupDlg> driver([](CalendarPopupDlg* c) {
            c->Calendar()->setSelectedDate(QDate(2020, 1, 15));
            // Without the time cleared, the text would carry a time of day, and both the text and
            // the number of matches below could differ.
            c->findChild<QPushButton*>(QStringLiteral("pushButton_clearTime"))->click();
            c->accept();
        });
        calendarButton->click();
        QVERIFY(driver.Done());
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("lineEdit_WhereValue"))->text(),
                 QStringLiteral("2020-01-15T00:00:00"));
        // The filter was already on, so the text set by the calendar is applied at once.
        QCOMPARE(Shown(d).size(), 7);  // rows 14..20

        ViewValuesDlg other(&w.slot, w.Column(kCity), w.all.get());
        // The button belongs to date columns and stays disabled for a STRING one.
        QVERIFY(!other.findChild<QPushButton*>(QStringLiteral("pushButton_Calendar"))->isEnabled());
    }

    void updateWithUseForAllAsksOnce() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        ViewValuesDlg d(&w.slot, w.Column(kCity), w.all.get());
        QCOMPARE(Shown(d), (QStringList{"Doha", "Kyiv", "Lima", "Rome"}));
        Select(d, {QStringLiteral("Lima"), QStringLiteral("Rome")});
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("selectedCountLineEdit"))->text(), QStringLiteral("2"));
        // The number of rows behind the selection: the reference counts of Lima and Rome added up.
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("selectedReferenceCountLineEdit"))->text(),
                 QStringLiteral("8"));
        EveryDialog<UpdateValuesDlg> answer([](UpdateValuesDlg* u) {
            u->findChild<QLineEdit*>(QStringLiteral("lineEdit_newValue"))->setText(QStringLiteral("Bergen"));
            // With this box checked the answer also serves for Rome, so a second dialog must not
            // appear and the count stays at 1.
            u->findChild<QCheckBox*>(QStringLiteral("checkBox_applyToAll"))->setChecked(true);
            u->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        Trigger(d, "actionUpdate_Values");
        QCOMPARE(answer.count, 1);
        // Both values became Bergen and were merged into one entry, which sorts first.
        QCOMPARE(Shown(d), (QStringList{"Bergen", "Doha", "Kyiv"}));
        // The merged value takes over the references of both, so the 8 rows counted before the
        // update are still accounted for.
        QCOMPARE(d.ShownValues().front()->RefCount(), 8u);
    }

    void transformRefusesConvert() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        w.boxes.AnswerAllWithFirstButton();
        ViewValuesDlg d(&w.slot, w.Column(kCity), w.all.get());
        Select(d, {QStringLiteral("Lima")});
        TypedModalDriver<TransformValuesDlg> driver([](TransformValuesDlg* t) {
            auto* combo = t->findChild<QComboBox*>(QStringLiteral("comboBox_transformations"));
            // The entries carry their Transformation as data, so the choice does not depend on
            // their text or position.
            combo->setCurrentIndex(combo->findData(QVariant::fromValue(Transformation::Convert)));
            t->accept();
        });
        Trigger(d, "actionTransform_Values");
        QVERIFY(driver.Done());
        QCOMPARE(w.boxes.Titles(), QStringList{"Transform"});
        QCOMPARE(w.boxes.Seen()[0].text, QStringLiteral("Cannot convert selected values"));
        // The refusal leaves the column as it was.
        QCOMPARE(Shown(d), (QStringList{"Doha", "Kyiv", "Lima", "Rome"}));

        // Uppercase replaces the value in the column.
        w.boxes.Clear();
        // Lima is selected afresh, so the second run does not depend on what the refusal did to
        // the selection.
        Select(d, {QStringLiteral("Lima")});
        // Accepts the dialog as it opens, so this also fixes Uppercase as the choice it starts
        // with.
        TypedModalDriver<TransformValuesDlg> upper([](TransformValuesDlg* t) { t->accept(); });
        Trigger(d, "actionTransform_Values");
        QVERIFY(upper.Done());
        QCOMPARE(w.boxes.Seen()[0].text, QStringLiteral("1 Values Transformed."));
        QCOMPARE(Shown(d), (QStringList{"Doha", "Kyiv", "LIMA", "Rome"}));
    }

    void deleteGoesOnAfterACancelledValue() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        QStringList asked;
        // Plays the user who cancels the first value and confirms the next. A row key of 0 is what
        // the dialog passes for a whole value. The keys of the value are fetched first, and the
        // deletion runs only if that succeeded.
        Hooks().deleteValue = [&](QWidget*, TagColumn* column, uint64_t rowKey, Value* value) {
            asked.append(QString::fromStdString(value->ToText(nullptr)));
            if (asked.size() == 1) return false;
            return rowKey == 0 && column->GetKeysOfValue(value, {}, 0xFFFFFFFF) && column->DeleteValue(value);
        };
        // Built after the hook is set, since the delete action is enabled only where a hook
        // exists, as the end of this case shows.
        ViewValuesDlg d(&w.slot, w.Column(kCity), w.all.get());
        QVERIFY(d.ListView()->findChild<QAction*>(QStringLiteral("actionDelete_Values"))->isEnabled());
        Select(d, {QStringLiteral("Lima"), QStringLiteral("Rome")});
        std::vector<Value*> selected;
        // The order of the selection is taken from the view instead of being assumed, because it
        // decides which value is cancelled and which is deleted.
        d.ListView()->GetSelectedValues(selected);
        const QStringList order = Texts(selected);
        Trigger(d, "actionDelete_Values");
        QCOMPARE(asked, order);
        QStringList left{"Doha", "Kyiv", "Lima", "Rome"};
        // order[0] was cancelled and stays; order[1] is gone. If the order is Lima, Rome, then
        // Doha, Kyiv and Lima remain.
        left.removeOne(order[1]);
        QCOMPARE(Shown(d), left);
        // The column lost it too.
        ViewValuesDlg again(&w.slot, w.Column(kCity), w.all.get());
        QCOMPARE(Shown(again), left);

        Hooks().deleteValue = nullptr;
        ViewValuesDlg without(&w.slot, w.Column(kCity), w.all.get());
        QVERIFY(!without.ListView()->findChild<QAction*>(QStringLiteral("actionDelete_Values"))->isEnabled());
    }

    void aPartialResultSetListsOnlyItsRowsValues() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        // Three rows, two of them with the same city, one without.
        const std::vector<uint64_t>& keys = w.all->RowKeys();
        TagColumn* city = w.Column(kCity);
        std::vector<uint64_t> chosen;
        QStringList cities;
        // The number of rows chosen so far decides what is looked for next: a city, the same city
        // again, a different city, then a row with none. With cities A, B, A, C and an empty one,
        // the first A, the second A, C and the empty row are taken, four in total.
        for (uint64_t key : keys) {
            std::unique_ptr<Value> v = city->GetValue(key);
            const QString text = v ? QString::fromStdString(v->ToText(nullptr)) : QString();
            const bool repeat = !text.isEmpty() && cities.contains(text);
            if ((chosen.size() == 0 && !text.isEmpty()) || (chosen.size() == 1 && repeat) ||
                (chosen.size() == 2 && !text.isEmpty() && !repeat) || (chosen.size() == 3 && text.isEmpty())) {
                chosen.push_back(key);
                if (!text.isEmpty() && !repeat) cities.append(text);
            }
        }
        QCOMPARE(chosen.size(), size_t(4));
        // The result set is cut down to the chosen rows, while the dialog still gets the complete
        // column.
        std::unique_ptr<Database::DBResultSet> some = w.all->CreateFromKeys(chosen, true);
        QVERIFY(some);
        ViewValuesDlg d(&w.slot, city, some.get());
        // Collected in row order, but the dialog lists in sorted order.
        cities.sort();
        QCOMPARE(Shown(d), cities);
        uint32_t references = 0;
        for (const Value* v : d.ShownValues()) references += v->RefCount();
        // Two rows for the repeated city, one for the other and none for the row without a value.
        // The counts cover the chosen rows, not the whole column.
        QCOMPARE(references, 3u);
        // Opened afterwards on the full result set, to show that the restricted counts and list
        // did not change the column.
        ViewValuesDlg whole(&w.slot, w.Column(kCity), w.all.get());
        QCOMPARE(Shown(whole).size(), 4);
    }

    void formatsModeOffersNoEditing() {
        ViewerWorld w;
        QVERIFY(w.Ready());
        // With a hook in place, a disabled delete action can only come from the mode, not from the
        // lack of a hook.
        Hooks().deleteValue = [](QWidget*, TagColumn*, uint64_t, Value*) { return false; };
        ViewValuesDlg d(&w.slot, w.Column(kCity), w.all.get(), true, false, nullptr);
        for (const char* name : {"actionDelete_Values", "actionUpdate_Values", "actionTransform_Values"})
            QVERIFY2(!d.ListView()->findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
    }

    void aStoredValuesObjectIsShownUnderItsName() {
        // The viewer opens the object by its id, so the column must have been written to the pod,
        // which the file variant takes care of.
        ViewerWorld w(true);
        QVERIFY(w.Ready());
        VorletID links = 0, values = 0;
        QVERIFY(w.table->FindColumnObjects(kCity, &links, &values));
        ViewValuesDlg d(&w.slot, values, 0, false, true);
        d.SetNameText(QStringLiteral("City values"));
        QCOMPARE(Shown(d), (QStringList{"Doha", "Kyiv", "Lima", "Rome"}));
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("NameLineEdit"))->text(), QStringLiteral("City values"));
        // No column is passed in, so the type shown has to come from the stored object.
        QCOMPARE(d.findChild<QLineEdit*>(QStringLiteral("valueTypeLineEdit"))->text(), QStringLiteral("STRING"));
    }

    void theProgramRegistersTheValueDialogs() {
        ShellFixture shell;
        // Emptied first, so that the hooks found below are the ones this registration set.
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        QVERIFY(Hooks().viewValues);
        QVERIFY(Hooks().pickValue);

        // The value dialog's search button is answered by the picker.
        std::vector<std::unique_ptr<Value>> owned;
        std::vector<Value*> values;
        for (const char* text : {"Oslo", "Rome"}) {
            owned.push_back(std::make_unique<Value>(Value::FromText(text, DataType::STRING)));
            values.push_back(owned.back().get());
        }
        CreateValueDlg create(&values, DataType::STRING, QString(), QStringLiteral("City"));
        auto* search = create.findChild<QPushButton*>(QStringLiteral("pushButton_search"));
        QVERIFY(search->isEnabled());
        TypedModalDriver<ValuesDlg> pick([](ValuesDlg* p) {
            // Item 1 is the second entry, Rome, which must end up in the line edit of the value
            // dialog.
            p->findChild<QListWidget*>(QStringLiteral("listWidget_values"))->item(1)->setSelected(true);
            p->accept();
        });
        search->click();
        QVERIFY(pick.Done());
        QCOMPARE(create.LineEdit()->text(), QStringLiteral("Rome"));

        // A values object opens the viewer under its name.
        ViewerWorld w(true);
        QVERIFY(w.Ready());
        VorletID links = 0, valuesId = 0;
        QVERIFY(w.table->FindColumnObjects(kCity, &links, &valuesId));
        QStringList seen;
        // The texts are read while the dialog is open, because it is gone by the time the hook
        // returns.
        TypedModalDriver<ViewValuesDlg> view([&seen](ViewValuesDlg* v) {
            seen = Shown(*v);
            seen.prepend(v->findChild<QLineEdit*>(QStringLiteral("NameLineEdit"))->text());
            v->reject();
        });
        // The hook passes on how the dialog ended, so the reject above comes back as false.
        QVERIFY(!Hooks().viewValues(&w.slot, valuesId, 0, false, true, QStringLiteral("Cities"), nullptr));
        QVERIFY(view.Done());
        QCOMPARE(seen, (QStringList{"Cities", "Doha", "Kyiv", "Lima", "Rome"}));
    }

    // A column's values object listed in a results view: "View Selected..." opens the
    // registered viewer on it, under the object's name, and nothing says it cannot be viewed.
    void theResultsViewOpensTheViewerOnAValuesObject() {
        ResultsActionsWorld w(QStringLiteral("FILE"));
        QVERIFY(w.Ready());
        RegisterHigherFolders();
        std::shared_ptr<Database::DBTable> table = MakeFixture(*w.home);
        QVERIFY(table);
        // Flushed, as a stored table is, so the viewer can open the column's objects again.
        table->Flush(false);
        w.home->Flush(false);
        VorletID links = 0, valuesId = 0;
        QVERIFY(table->FindColumnObjects(kCity, &links, &valuesId));
        VorletRecord values{};
        // The object's own record is placed among the result rows before Show(), so the view lists
        // it like any other result.
        QVERIFY(w.home->GetVorletRecord(valuesId, values));
        w.rows.push_back(values);
        w.Show();
        w.SelectAll();
        auto* action = w.view->findChild<QAction*>(QStringLiteral("actionView"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("View Selected..."));
        // Read from the pod, so the check does not rely on how such objects are named.
        const QString name = QString::fromStdString(w.home->GetVorletName(valuesId));
        QVERIFY(!name.isEmpty());

        QStringList seen;
        TypedModalDriver<ViewValuesDlg> view([&seen](ViewValuesDlg* v) {
            seen = Shown(*v);
            seen.prepend(v->findChild<QLineEdit*>(QStringLiteral("NameLineEdit"))->text());
            v->reject();
        });
        w.Trigger("actionView");
        QVERIFY(view.Done());
        QCOMPARE(seen, (QStringList{name, "Doha", "Kyiv", "Lima", "Rome"}));
        QVERIFY(w.world.boxes.Seen().empty());
    }
};

VB_APP_TEST(ViewValuesDlgTest)
#include "ViewValuesDlgTest.moc"
