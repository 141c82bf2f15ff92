// The add-tag dialog and the tag-value delegate: what they offer, what a typed value must be,
// and how the delegate tells the query dialog to count again.

#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "app/shell/Domain.h"
#include "AppTests.h"
#include "DataTypeMetaType.h"
#include "engine/objects/Pod.h"
#include "engine/values/ValueList.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "TagsWorld.h"
#include "ui/queries/query/CreateQueryDlg.h"
#include "ui/tags_values/tags/AddTagDlg.h"
#include "ui/tags_values/tags/TagDelegate.h"

namespace {

// A tag of each type a user may type, numbered after its type code.
uint64_t TagId(DataType type) {
    // The type code fills the high 32 bits and is also added to 0x90020 in the low half. A type
    // with code 3, say, would give (3 << 32) | 0x90023, so two types differ in both halves. The
    // widening to uint64_t must come before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    return (uint64_t{static_cast<uint8_t>(type)} << 32) | (0x90020u + static_cast<uint8_t>(type));
}

// Returns null when the pod does not open or a definition is refused, so callers check it before
// use. The caller owns the pod and hands the dialog a bare pointer; declaring the pod before the
// dialog makes it outlive the dialog.
std::unique_ptr<Pod> PodWithTypedTags() {
    auto pod = std::make_unique<Pod>(PodDescription(), 0, 0, 1);
    if (!pod->Open()) return nullptr;
    for (DataType type : {DataType::STRING, DataType::INTEGER, DataType::BOOLEAN, DataType::DATETIME,
                          DataType::CURRENCY, DataType::VORLETID, DataType::DOUBLE}) {
        // The names follow the pattern ".typed.INTEGER", which addTagReadsTheWholeText builds
        // again to find the tag in the tree.
        if (!pod->AddTagDefinition(".typed." + DataTypeName(type), TagId(type), true)) return nullptr;
    }
    return pod;
}

// Opens the value cell's editor; null when the delegate gave none.
QComboBox* OpenEditor(QTableWidget* table, int row) {
    // indexWidget returns the open editor of a cell. The cast gives null both when no editor
    // opened and when the editor is not a combo box.
    table->setCurrentCell(row, 1);
    table->editItem(table->item(row, 1));
    return qobject_cast<QComboBox*>(table->indexWidget(table->model()->index(row, 1)));
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and the slot ending in _data supplies the
// rows for the one it is named after. Each test builds its own fixture, so no test depends on what
// another stored.
class TagEditorsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A tag of 1000 stored values offers them all; one of 1001 offers none. Choosing an
    // offered value copies it; an empty value turns Add off.
    void addTagOffersStoredValues() {
        TagsWorld w;
        QVERIFY(w.Start());
        const uint64_t small = TagId(DataType::INTEGER);
        // TagId gives one key per type and this test needs two INTEGER tags, so the second key is
        // put together by hand.
        const uint64_t large = (uint64_t{static_cast<uint8_t>(DataType::INTEGER)} << 32) | 0x90050;
        QVERIFY(w.pod->AddTagDefinition(".many.small", small, true));
        QVERIFY(w.pod->AddTagDefinition(".many.large", large, true));
        // An object holds at most 255 tags: a hundred values of each tag per object.
        VorletRecord record;
        // The passes run from 0 to 1000. The large tag gets a value in each, 1001 in all, while
        // the small one skips the last pass and ends with the 1000 values 0 to 999.
        for (int i = 0; i < 1001; ++i) {
            // A new object is made at 0, 100, 200 and so on up to 1000, and record keeps naming it
            // for the passes between. A full object thus takes 200 of these tags, 100 of each key,
            // which stays under the limit.
            if (i % 100 == 0) QVERIFY(w.pod->GetVorletRecord(w.Object({}), record));
            for (uint64_t key : {small, large}) {
                if (key == small && i == 1000) continue;
                ValueList list(&key);
                list.values.push_back(std::make_unique<Value>(Value::FromInt64(i, DataType::INTEGER)));
                // AttachTags takes the list by pointer, so the list has to live until the call
                // returns. The result counts attached tags: one record times one list is 1.
                QCOMPARE(w.pod->AttachTags({record}, {&list}), uint64_t{1});
            }
        }
        AddTagDlg dialog(w.pod);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Available Tags"));
        auto* tags = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget_AvailableTags"));
        auto* values = dialog.findChild<QComboBox*>(QStringLiteral("valuesComboBox"));
        auto* value = dialog.findChild<QLineEdit*>(QStringLiteral("valueLineEdit"));
        auto* add = dialog.findChild<QPushButton*>(QStringLiteral("okButton"));
        QVERIFY(!add->isEnabled());
        // value(0) yields null for an empty result where first() would not be allowed, so a
        // missing tag fails the check below instead of crashing.
        QTreeWidgetItem* smallItem = tags->findItems(QStringLiteral(".many.small"), Qt::MatchExactly, 0).value(0);
        QTreeWidgetItem* largeItem = tags->findItems(QStringLiteral(".many.large"), Qt::MatchExactly, 0).value(0);
        QVERIFY(smallItem && largeItem);
        QCOMPARE(smallItem->text(1), QStringLiteral("INTEGER"));
        // The third column shows 4000 for the 1000 stored integers, four for each value.
        QCOMPARE(smallItem->text(2), QStringLiteral("4000"));
        smallItem->setSelected(true);
        QCOMPARE(values->count(), 1000);
        // The stored values run from 0 to 999, so 417 is among them. Were it missing, findText
        // would give -1 and the line edit would not receive the text.
        values->setCurrentIndex(values->findText(QStringLiteral("417")));
        QCOMPARE(value->text(), QStringLiteral("417"));
        QVERIFY(add->isEnabled());
        value->clear();
        QVERIFY(!add->isEnabled());
        tags->clearSelection();
        largeItem->setSelected(true);
        // One value over the limit empties the combo box; it is not cut down to the first 1000.
        QCOMPARE(values->count(), 0);

        // Three values of one tag: three entries.
        for (const char* text : {"1", "2", "2"}) {
            // The text is set before each click because an accepted value empties the field, which
            // would turn Add off. The chosen tag stays selected between clicks, and the repeated
            // "2" is kept as an entry of its own.
            value->setText(QString::fromLatin1(text));
            add->click();
        }
        QCOMPARE(dialog.addedTags.size(), size_t{3});
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("countLineEdit"))->text(), QStringLiteral("3"));
    }

    // Add without a chosen tag says so and collects nothing.
    void addTagNeedsATag() {
        ShellFixture world;
        std::unique_ptr<Pod> pod = PodWithTypedTags();
        QVERIFY(pod);
        AddTagDlg dialog(pod.get());
        dialog.show();
        // Add needs some text to be enabled, and click() on a disabled button does nothing, so the
        // missing tag would never be reported.
        dialog.findChild<QLineEdit*>(QStringLiteral("valueLineEdit"))->setText(QStringLiteral("x"));
        // The answer is queued first because the box opens inside click().
        world.boxes.Answer(QMessageBox::Ok);
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QCOMPARE(world.boxes.Titles(), QStringList{QStringLiteral("Add Tag")});
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("Must select one of the tags."));
        QVERIFY(dialog.isVisible() && dialog.addedTags.empty());
        dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QVERIFY(!dialog.isVisible());
    }

    // In the query dialog: the editor offers the tag's stored values, completes without
    // regard to case, and typing restarts the dialog's count.
    void delegateInTheQueryDialog() {
        TagsWorld w;
        QVERIFY(w.Start());
        const uint64_t word = TagId(DataType::STRING);
        QVERIFY(w.pod->AddTagDefinition(".typed.STRING", word, true));
        for (const char* text : {"Apple", "banana"}) QVERIFY(w.Object({{word, Value::FromText(text, DataType::STRING)}}));
        // The dialog is given the address of this pointer, so the variable is declared before the
        // dialog and outlives it.
        Domain* current = w.domainTab->CurrentDomain();
        CreateQueryDlg dialog(&current, nullptr, nullptr);
        dialog.show();
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tableWidget_Tags"));
        QVERIFY(qobject_cast<TagDelegate*>(table->itemDelegate()));
        table->setRowCount(1);
        auto* name = new QTableWidgetItem(QStringLiteral(".typed.STRING"));
        // The name cell carries the tag key under Qt::UserRole, and the value cell beside it is
        // the one edited. The key is stored as qulonglong, a type QVariant handles by itself.
        name->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(word));
        table->setItem(0, 0, name);
        table->setItem(0, 1, new QTableWidgetItem(QStringLiteral("banana")));
        QComboBox* editor = OpenEditor(table, 0);
        QVERIFY(editor);
        QStringList offered;
        for (int i = 0; i < editor->count(); ++i) offered << editor->itemText(i);
        // Sorting frees the check from the order in which the pod returns values. The cell already
        // holds "banana", yet both values are offered, so its text does not narrow the list.
        offered.sort();
        QCOMPARE(offered, (QStringList{"Apple", "banana"}));
        QCOMPARE(editor->completer()->caseSensitivity(), Qt::CaseInsensitive);
        QTimer* countTimer = nullptr;
        // The count timer is recognised by its settings: single shot, with an interval of 1000 ms.
        // A change to either in the dialog makes this lookup fail.
        for (QTimer* timer : dialog.findChildren<QTimer*>()) {
            if (timer->isSingleShot() && timer->interval() == 1000) countTimer = timer;
        }
        QVERIFY(countTimer);
        // The timer may already be running, so it is stopped first; if it is active afterwards,
        // the typed key started it.
        countTimer->stop();
        QTest::keyClicks(editor->lineEdit(), QStringLiteral("a"));
        QVERIFY(countTimer->isActive());
        table->setItemDelegate(nullptr);
    }

    // Each type's table: "false" is false, a typo or an empty text is refused by a box
    // naming the text and the type, and the dialog stays open with nothing collected.
    void addTagReadsTheWholeText_data() {
        // An empty refusal sends a row down the accepting branch of the test, where stored is
        // compared; otherwise stored is left empty and unused.
        QTest::addColumn<DataType>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::addColumn<QString>("stored");   // the value's text when accepted
        const QString notBoolean = QStringLiteral("\"%1\" is not a BOOLEAN (true/false, 1/0, yes/no).");
        // Both places are filled by one arg call with two arguments, so a percent sign in the
        // typed text would not be taken for a place to fill.
        const QString notValid = QStringLiteral("\"%1\" is not a valid %2.");
        // An empty value is the dialog's own refusal, before any reading.
        const QString mustSpecify = QStringLiteral("Must specify a value.");
        QTest::newRow("BOOLEAN false") << DataType::BOOLEAN << "false" << QString() << "false";
        // Case does not matter in the typed word, and the stored value reads back as "false"
        // whichever spelling was used.
        QTest::newRow("BOOLEAN No") << DataType::BOOLEAN << "No" << QString() << "false";
        QTest::newRow("BOOLEAN 0") << DataType::BOOLEAN << "0" << QString() << "false";
        QTest::newRow("BOOLEAN yes") << DataType::BOOLEAN << "yes" << QString() << "true";
        QTest::newRow("BOOLEAN maybe") << DataType::BOOLEAN << "maybe" << notBoolean.arg("maybe") << QString();
        QTest::newRow("BOOLEAN empty") << DataType::BOOLEAN << "" << mustSpecify << QString();
        QTest::newRow("INTEGER 42") << DataType::INTEGER << "42" << QString() << "42";
        QTest::newRow("INTEGER -7") << DataType::INTEGER << "-7" << QString() << "-7";
        // The whole text must be a number: "12x" is not read as 12, and "12.7" below is not cut to
        // 12.
        QTest::newRow("INTEGER 12x") << DataType::INTEGER << "12x" << notValid.arg("12x", "INTEGER") << QString();
        QTest::newRow("INTEGER abc") << DataType::INTEGER << "abc" << notValid.arg("abc", "INTEGER") << QString();
        QTest::newRow("INTEGER empty") << DataType::INTEGER << "" << mustSpecify << QString();
        QTest::newRow("INTEGER 12.7") << DataType::INTEGER << "12.7" << notValid.arg("12.7", "INTEGER") << QString();
        // A comma is refused in numbers, whether it would group digits as here or mark decimals as
        // in "1,5" below.
        QTest::newRow("INTEGER 1,234") << DataType::INTEGER << "1,234" << notValid.arg("1,234", "INTEGER") << QString();
        QTest::newRow("CURRENCY 19.99") << DataType::CURRENCY << "19.99" << QString() << "19.99";
        // One leading dollar sign is dropped and the amount reads back with two decimals, so "$5"
        // becomes "5.00". A second sign is refused.
        QTest::newRow("CURRENCY $5") << DataType::CURRENCY << "$5" << QString() << "5.00";
        QTest::newRow("CURRENCY $$5") << DataType::CURRENCY << "$$5" << notValid.arg("$$5", "CURRENCY") << QString();
        QTest::newRow("CURRENCY 1,5") << DataType::CURRENCY << "1,5" << notValid.arg("1,5", "CURRENCY") << QString();
        QTest::newRow("DOUBLE 2.5") << DataType::DOUBLE << "2.5" << QString() << "2.5000";
        QTest::newRow("DOUBLE 1e3") << DataType::DOUBLE << "1e3" << QString() << "1000.0000";
        // The text is a well-formed number but lies beyond the largest double, about 1.8e308, so
        // it gets the range message and not the "not valid" one.
        QTest::newRow("DOUBLE 1e400") << DataType::DOUBLE << "1e400" << "\"1e400\" is out of the range of DOUBLE."
                                      << QString();
        QTest::newRow("DOUBLE 1,5") << DataType::DOUBLE << "1,5" << notValid.arg("1,5", "DOUBLE") << QString();
        QTest::newRow("DATETIME") << DataType::DATETIME << "2021-03-04T05:06:07" << QString() << "2021-03-04T05:06:07";
        // The form is right but February has no 30th day. The date is refused, not carried over
        // into March.
        QTest::newRow("DATETIME no such day")
            << DataType::DATETIME << "2021-02-30T00:00:00"
            << "\"2021-02-30T00:00:00\" is not a valid DATETIME (yyyy-MM-ddThh:mm:ss)." << QString();
        QTest::newRow("DATETIME empty") << DataType::DATETIME << "" << mustSpecify << QString();
        QTest::newRow("VORLETID") << DataType::VORLETID << "0123-4567-89AB-CDEF" << QString() << "0123-4567-89AB-CDEF";
        QTest::newRow("VORLETID xyz") << DataType::VORLETID << "xyz" << notValid.arg("xyz", "VORLETID") << QString();
        // Text is stored with its outer spaces; nothing is trimmed for STRING.
        QTest::newRow("STRING kept as typed") << DataType::STRING << " 12x " << QString() << " 12x ";
    }
    void addTagReadsTheWholeText() {
        QFETCH(DataType, type);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        ShellFixture world;
        std::unique_ptr<Pod> pod = PodWithTypedTags();
        QVERIFY(pod);
        AddTagDlg dialog(pod.get());
        dialog.show();
        auto* tags = dialog.findChild<QTreeWidget*>(QStringLiteral("treeWidget_AvailableTags"));
        QTreeWidgetItem* item =
            tags->findItems(QString::fromStdString(".typed." + DataTypeName(type)), Qt::MatchExactly, 0).value(0);
        QVERIFY(item);
        // The dialog's tree keeps the tag key under Qt::UserRole in the first column.
        QCOMPARE(item->data(0, Qt::UserRole).toULongLong(), TagId(type));
        item->setSelected(true);
        auto* value = dialog.findChild<QLineEdit*>(QStringLiteral("valueLineEdit"));
        value->setText(text);
        // An answer is queued just for the rows that expect a box; the accepted rows check further
        // down that none was shown.
        if (!refusal.isEmpty()) world.boxes.Answer(QMessageBox::Ok);
        // Calling accept directly lets the empty rows reach the "Must specify a value." box, which
        // a click on the disabled button could not do.
        dialog.accept();  // as Add does; an empty value leaves Add disabled

        // This holds for both outcomes: accept collects an entry and leaves the dialog open for
        // the next one.
        QVERIFY(dialog.isVisible());
        if (!refusal.isEmpty()) {
            QCOMPARE(world.boxes.Titles(), QStringList{QStringLiteral("Add Tag")});
            QCOMPARE(world.boxes.Seen()[0].text, refusal);
            QVERIFY(dialog.addedTags.empty());
            QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("countLineEdit"))->text(), QStringLiteral("0"));
            return;
        }
        QVERIFY(world.boxes.Seen().empty());
        QCOMPARE(dialog.addedTags.size(), size_t{1});
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("countLineEdit"))->text(), QStringLiteral("1"));
        // The field is emptied after an accepted value but the tag's item is still used below for
        // its name.
        QVERIFY(value->text().isEmpty());
        const ValueList& list = *dialog.addedTags[0];
        QCOMPARE(list.id, TagId(type));
        QCOMPARE(QString::fromStdString(list.name), item->text(0));
        QCOMPARE(list.values.size(), size_t{1});
        QCOMPARE(list.values[0]->Type(), type);
        // The entry carries the same comparison whatever the tag's type, although the user chose
        // none.
        QCOMPARE(int(list.values[0]->Op()), int(CompareOp::EqualsCaseSensitive));
        QCOMPARE(QString::fromStdString(list.values[0]->ToText(nullptr)), stored);
    }

    // The tag-value cell editor: a typed text that does not read as the row's tag type
    // leaves the cell as it was and is named in a box once the edit has closed.
    void tagCellKeepsItsValueAgainstATypo() {
        ShellFixture world;
        QTableWidget table(1, 2);
        auto* name = new QTableWidgetItem(QStringLiteral(".typed.INTEGER"));
        name->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(TagId(DataType::INTEGER)));
        table.setItem(0, 0, name);
        table.setItem(0, 1, new QTableWidgetItem(QStringLiteral("7")));
        // The delegate is declared after the table and so is destroyed before it, which is why the
        // test takes it off the table at the end.
        TagDelegate delegate(&table, nullptr, 1, &table);
        table.setItemDelegate(&delegate);
        table.show();
        // Types a text into the value cell and commits it with Enter. It returns false when no
        // editor opened, so the caller's check fails instead of a null combo box being used.
        auto type = [&](const QString& text) {
            table.setCurrentCell(0, 1);
            table.editItem(table.item(0, 1));
            auto* combo = qobject_cast<QComboBox*>(table.indexWidget(table.model()->index(0, 1)));
            if (!combo) return false;
            combo->setEditText(text);
            QTest::keyClick(combo, Qt::Key_Return);
            // Enter commits through a queued call; then the closed editor goes.
            QCoreApplication::processEvents();
            // processEvents does not carry out deferred deletes here, so they are sent explicitly.
            // Without this the old editor could still exist when the next edit begins.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return true;
        };
        world.boxes.Answer(QMessageBox::Ok);
        QVERIFY(type(QStringLiteral("12x")));
        QCOMPARE(table.item(0, 1)->text(), QStringLiteral("7"));
        // The box appears only after the edit has closed, possibly later than the lambda returns,
        // so the check waits for it.
        QTRY_COMPARE(world.boxes.Seen().size(), size_t{1});
        QCOMPARE(world.boxes.Seen()[0].title, QStringLiteral("Tag Value"));
        QCOMPARE(world.boxes.Seen()[0].text, QStringLiteral("\"12x\" is not a valid INTEGER."));

        QVERIFY(type(QStringLiteral("12")));
        QCOMPARE(table.item(0, 1)->text(), QStringLiteral("12"));
        // The wait gives a late box time to appear; the count staying at 1 shows that the valid
        // "12" raised none.
        QTest::qWait(20);
        QCOMPARE(world.boxes.Seen().size(), size_t{1});
        table.setItemDelegate(nullptr);
    }

};

VB_APP_TEST(TagEditorsTest)
#include "TagEditorsTest.moc"
