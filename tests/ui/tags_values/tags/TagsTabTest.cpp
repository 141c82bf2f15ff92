// The tags sub-tab: registration, the definition dialog's name rules, creating private
// definitions, the values filter and defining tags from dropped files.

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include "app/common/CalendarPopupDlg.h"
#include "app/shell/Domain.h"
#include "AppTests.h"
#include "DictionaryFixture.h"
#include "engine/objects/TagManager.h"
#include "ModalDriver.h"
#include "TagsWorld.h"
#include "program/Registration.h"
#include "ui/queries/query/CreateQueryDlg.h"
#include "ui/tags_values/tags/AddTagDlg.h"
#include "ui/tags_values/tags/CreateTagDefinitionDlg.h"
#include "ui/tags_values/tags/TagDefTreeWidget.h"
#include "ui/tags_values/values/ValuesTreeView.h"

namespace {

// Drives the tags sub-tab of a real main window and checks what it lists, defines and filters.
// Most tests build a TagsWorld, which registers the hooks, and call Start() first, because only
// then are the tab and the pod set. Definitions and objects are then written straight into the
// pod, and Activate() updates the tab before its lists are read. Modal dialogs and message boxes
// are scripted in advance, since the click that opens one may not return until it closes. Results
// are read back through the widgets' object names, so renaming a widget breaks these tests.
constexpr uint64_t kWordTagKey = (uint64_t{static_cast<uint8_t>(DataType::STRING)} << 32) | 0x70001;
// A tag key holds its data type in the byte above the low 32 bits and the tag number in the low 32
// bits. Here DATETIME is shifted up by 32 and 0x70002 is the number; the number differs from the
// word tag's, so the two keys differ in both halves.
constexpr uint64_t kWhenKey = (uint64_t{static_cast<uint8_t>(DataType::DATETIME)} << 32) | 0x70002;

// Sorts the texts so that a comparison does not depend on the order of the view. The sort goes by
// character code, which is why " b", starting with a blank, comes before "a" in the expected
// lists.
QStringList ShownValues(ValuesTreeView* view) {
    QStringList texts;
    for (const Value* v : view->Values()) texts << QString::fromStdString(v->ToText(nullptr));
    texts.sort();
    return texts;
}

// Looks only at the top-level items and compares column 0 exactly, case included, so a name must
// be given in the lower case the list shows. Returns null when nothing matches; a caller that uses
// the result at once relies on the name being there.
QTreeWidgetItem* ItemNamed(QTreeWidget* list, const QString& name) {
    const QList<QTreeWidgetItem*> found = list->findItems(name, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

// Clears the old selection first, so at most the named item stays selected. An unknown name leaves
// the list with no selection rather than with the previous one.
void Select(QTreeWidget* list, const QString& name) {
    list->clearSelection();
    if (QTreeWidgetItem* item = ItemNamed(list, name)) item->setSelected(true);
}

// Builds the JSON of one group whose tags are all STRING and are numbered from 1 in the order of
// the names. Names are pasted in without escaping, so they must not hold quotes or backslashes.
// The group number is written in decimal: 0x31 becomes 49.
QString DefinitionsFile(const QString& type, const QString& group, int groupId, const QStringList& names) {
    QString tags;
    for (int i = 0; i < names.size(); ++i) {
        // The comma goes before each tag but the first, so a single name gives no stray comma and
        // an empty list gives "[]".
        if (i) tags += QLatin1Char(',');
        tags += QStringLiteral("{\"flags\":0,\"id\":%1,\"name\":\"%2\",\"type\":\"STRING\"}").arg(i + 1).arg(names[i]);
    }
    // The tag list is put in last, so the earlier replacements cannot touch a percent sign that
    // comes from a name.
    return QStringLiteral("{\"type\":\"%1\",\"groups\":[{\"group\":\"%2\",\"id\":%3,\"tags\":[%4]}]}")
        .arg(type, group)
        .arg(groupId)
        .arg(tags);
}

}  // namespace

// Qt Test runs each private slot as a test of its own and feeds nameRules from the rows of
// nameRules_data. The hooks are global to the process, while each test's windows, pods and boxes
// live in its local world.
class TagsTabTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The program registers this folder's hooks among the others.
    void programSetsTheHooks() {
        ShellFixture world;
        // Start from default hooks, so that the checks below can pass only through what
        // RegisterHigherFolders sets, not through what an earlier test left behind.
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        QVERIFY(Hooks().subTabs.count(TagsTab::kTabId));
        QVERIFY(Hooks().makeTagsModel);
        QVERIFY(Hooks().makeAttachTagsPane);
        QVERIFY(Hooks().makeTagDelegate);
        QVERIFY(Hooks().addTags);
        // Reset again, because the hooks outlive this test's world and would otherwise carry over
        // into the next test.
        Hooks() = ShellHooks{};
    }

    // The front door sets every hook of this folder; a domain tab's tags model has its two
    // headers; an entry added through addTags in the query dialog shows its tag's name.
    void registrationSetsTheHooks() {
        TagsWorld w;
        // The TagsWorld constructor has already registered the hooks, so they can be checked
        // before the window starts.
        QVERIFY(Hooks().subTabs.count(TagsTab::kTabId));
        QVERIFY(Hooks().makeTagsModel);
        QVERIFY(Hooks().makeAttachTagsPane);
        QVERIFY(Hooks().makeTagDelegate);
        QVERIFY(Hooks().addTags);
        QVERIFY(w.Start());
        QVERIFY(w.tab);
        QAbstractItemModel* model = w.domainTab->CurrentDomain()->TagsModel();
        QVERIFY(model);
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Tag Name"));
        QCOMPARE(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Tag Value"));

        // The tag must be defined before the dialog opens, since the script picks it from the list
        // of available tags.
        QVERIFY(w.pod->AddTagDefinition(".test.word", kWordTagKey, true));
        // The dialog takes the address of this pointer, so the pointer is declared first and
        // outlives it.
        Domain* current = w.domainTab->CurrentDomain();
        CreateQueryDlg dialog(&current, nullptr, nullptr);
        dialog.show();
        QVERIFY(dialog.findChild<QPushButton*>(QStringLiteral("pushButton_AddTags"))->isEnabled());
        // The script is set up before the click that opens the dialog. OK adds the entry and
        // Cancel then closes the dialog; the single row expected afterwards shows that cancelling
        // neither takes the entry back nor adds it twice.
        TypedModalDriver<AddTagDlg> add([](AddTagDlg* d) {
            auto* tags = d->findChild<QTreeWidget*>(QStringLiteral("treeWidget_AvailableTags"));
            ItemNamed(tags, QStringLiteral(".test.word"))->setSelected(true);
            d->findChild<QLineEdit*>(QStringLiteral("valueLineEdit"))->setText(QStringLiteral("alpha"));
            d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            d->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        });
        dialog.findChild<QPushButton*>(QStringLiteral("pushButton_AddTags"))->click();
        // Without this check a dialog that never opened would show up only as a wrong row count.
        QVERIFY(add.Done());
        auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("tableWidget_Tags"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral(".test.word"));
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("alpha"));
    }

    // Each row gives the typed text, the expected refusal and the name the dialog must report. The
    // name is checked for refused rows too.
    void nameRules_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::addColumn<QString>("name");
        const QString dot = QStringLiteral("Tag name must begin with a '.'");
        const QString dots = QStringLiteral("Tag name must have two dots (e.g. .device.Camera)");
        const QString longName = QStringLiteral("Tag name must be at most 49 bytes.");
        // The prefix ".ab." is 4 bytes, so 45 letters bring the name to exactly 49 bytes, and one
        // more letter makes 50.
        const QString fill45(45, QLatin1Char('n'));
        QTest::newRow("mixed case") << ".Device.Camera" << QString() << ".device.camera";
        // This text breaks both rules, having no leading dot and only one dot; the message about
        // the leading dot wins.
        QTest::newRow("no leading dot") << "device.camera" << dot << "device.camera";
        QTest::newRow("empty") << "" << dot << "";
        QTest::newRow("one dot") << ".device" << dots << ".device";
        QTest::newRow("three dots") << ".device.camera.lens" << dots << ".device.camera.lens";
        // Only the dots are counted: the parts between and after them may be empty.
        QTest::newRow("two bare dots") << ".." << QString() << "..";
        QTest::newRow("49 bytes") << ".ab." + fill45 << QString() << ".ab." + fill45;
        QTest::newRow("50 bytes") << ".ab." + fill45 + "n" << longName << ".ab." + fill45 + "n";
        // The limit counts UTF-8 bytes, not characters: 3 for ".a.", 44 letters and 2 for the
        // accented letter make 49 bytes in 48 characters.
        const QString twoByte = QStringLiteral(".a.") + QString(44, QLatin1Char('n')) + QChar(0xE9);
        QTest::newRow("2-byte character at the limit") << twoByte << QString() << twoByte;
        // 49 characters but 50 bytes, so a check that counted characters would wrongly let this
        // name through.
        QTest::newRow("2-byte character past the limit") << twoByte + "n" << longName << twoByte + "n";
    }
    // Types the name, presses OK and follows one of two paths: an accepted name closes the dialog
    // without a box, a refused one shows a single box and leaves the dialog open with the typed
    // text in place.
    void nameRules() {
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        QFETCH(QString, name);
        ShellFixture world;
        std::vector<std::string> types;
        ListDataTypeNames(types);
        CreateTagDefinitionDlg dialog(types);
        dialog.show();
        dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_tagName"))->setText(typed);
        // The answer is queued before OK is pressed, because the refusal box appears during that
        // click. Accepted rows queue nothing, as no box may appear.
        if (!refusal.isEmpty()) world.boxes.Answer(QMessageBox::Ok);
        dialog.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        QCOMPARE(dialog.Name(), name);
        if (refusal.isEmpty()) {
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(world.boxes.Seen().empty());
            return;
        }
        QVERIFY(dialog.isVisible());
        QCOMPARE(world.boxes.Titles(), QStringList{QStringLiteral("Invalid tag name.")});
        QCOMPARE(world.boxes.Seen()[0].text, refusal);
        QCOMPARE(dialog.findChild<QLineEdit*>(QStringLiteral("lineEdit_tagName"))->text(), typed);
        // The refused dialog is still open, so it is closed through Cancel, which must give
        // Rejected.
        dialog.findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A name defined publicly keeps its number (under the private bit); a new name takes the
    // next private number; neither item shows a count.
    void createReusesAPublicNumber() {
        TagsWorld w;
        QVERIFY(w.Start());
        // Defined as a public tag directly in the pod, so that the private definition below meets
        // a name that already has a number.
        QVERIFY(w.pod->AddTagDefinition(".shared.one", kWordTagKey, true));
        w.Activate();
        auto* privateList = w.Child<QTreeWidget>("treeWidget_PrivateTagNames");
        // Runs the whole definition dialog once and returns whether the script was carried out.
        // The driver is local, so each call scripts exactly the dialog opened by its own click.
        auto create = [&](const QString& name, const QString& type) {
            TypedModalDriver<CreateTagDefinitionDlg> driver([&](CreateTagDefinitionDlg* d) {
                d->findChild<QLineEdit*>(QStringLiteral("lineEdit_tagName"))->setText(name);
                auto* types = d->findChild<QComboBox*>(QStringLiteral("comboBox_dataTypes"));
                types->setCurrentIndex(types->findText(type));
                d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
            w.Child<QPushButton>("pushButton_CreateTagDefinition")->click();
            return driver.Done();
        };
        // Typed in mixed case on purpose: the name must be lowered to ".shared.one" before it can
        // be found among the public ones.
        QVERIFY(create(QStringLiteral(".Shared.One"), QStringLiteral("STRING")));
        // Read after the first creation and before the second, so it is the very number that
        // ".fresh.tag" must receive.
        const uint32_t next = w.pod->Tags()->PeekNextPrivateTagNumber();
        QVERIFY(create(QStringLiteral(".fresh.tag"), QStringLiteral("INTEGER")));
        QTreeWidgetItem* reused = ItemNamed(privateList, QStringLiteral(".shared.one"));
        QTreeWidgetItem* fresh = ItemNamed(privateList, QStringLiteral(".fresh.tag"));
        QVERIFY(reused && fresh);
        // The same type and number as the public key, with only the private bit added.
        QCOMPARE(reused->data(0, Qt::UserRole).toULongLong(), kWordTagKey | kPrivateTagBit);
        const uint64_t freshKey = fresh->data(0, Qt::UserRole).toULongLong();
        // The cast drops the type byte and keeps the low 32 bits, which are the tag number.
        QCOMPARE(static_cast<uint32_t>(freshKey), next);
        // The shift binds tighter than the mask, so the type byte is moved down first and then cut
        // out.
        QCOMPARE(static_cast<DataType>(freshKey >> 32 & 0xFF), DataType::INTEGER);
        QVERIFY(reused->text(1).isEmpty() && fresh->text(1).isEmpty());
        QVERIFY(!reused->isSelected() && !fresh->isSelected());
        QCOMPARE(w.pod->FindTagNumberByName(".fresh.tag"), next);
    }

    // IN with repeats, an empty part, a leading blank and a dictionary; IN of an unknown
    // dictionary alone lists nothing; "Greater than" from the calendar on a DATETIME tag; a
    // text that does not read as the tag's type filters nothing in.
    void filters() {
        TagsWorld w;
        QVERIFY(w.Start());
        Pod& pod = *w.pod;
        QVERIFY(pod.AddTagDefinition(".test.word", kWordTagKey, true));
        QVERIFY(pod.AddTagDefinition(".test.when", kWhenKey, true));
        // Five objects with one value each. " b" and "b" are separate values, which the IN filter
        // below depends on.
        for (const char* word : {"a", " b", "b", "c", "kiwi"})
            QVERIFY(w.Object({{kWordTagKey, Value::FromText(word, DataType::STRING)}}));
        for (const char* when : {"2021-01-01T00:00:00", "2021-06-01T00:00:00", "2022-01-01T00:00:00"})
            QVERIFY(w.Object({{kWhenKey, Value::FromText(when, DataType::DATETIME)}}));
        // The dictionary is called "Fruit" and holds "Kiwi", while the filter asks for "fruit" and
        // the stored value is "kiwi", so both lookups must ignore case.
        QVERIFY(DictionaryFixture::MakeDictionary(pod, VorletClasses::Public, "Fruit", DataType::STRING, {"Kiwi", "pear"}));
        w.Activate();
        auto* publicList = w.Child<QTreeWidget>("treeWidget_PublicTagNames");
        // Column 1 shows the tag's count, here one for each of the five objects.
        QCOMPARE(ItemNamed(publicList, QStringLiteral(".test.word"))->text(1), QStringLiteral("5"));
        auto* view = w.Child<ValuesTreeView>("treeView_Values");
        auto* text = w.Child<QLineEdit>("lineEdit_FilterValue");
        auto* op = w.Child<QComboBox>("comboBox_WhereComparison");
        auto* dictionaries = w.Child<QPushButton>("pushButton_DictionariesLookup");
        auto* calendar = w.Child<QPushButton>("pushButton_Calendar");

        Select(publicList, QStringLiteral(".test.word"));
        QCOMPARE(ShownValues(view).size(), 5);
        QVERIFY(!calendar->isEnabled());
        // The enum value serves as the combo box index, so the entries must stand in the order of
        // CompareOp.
        op->setCurrentIndex(int(CompareOp::In));
        QVERIFY(dictionaries->isEnabled());
        // Splits into "a", " b", "a", an empty part and the dictionary. The repeated "a" lists its
        // value once, " b" keeps its blank and so does not match "b", the empty part adds nothing,
        // and the dictionary brings in "kiwi": three of the five values.
        text->setText(QStringLiteral("a, b,a,,DICT:fruit"));
        QCOMPARE(ShownValues(view).size(), 5);  // not filtering yet
        w.Child<QCheckBox>("checkBox_filter")->setChecked(true);
        QCOMPARE(ShownValues(view), (QStringList{" b", "a", "kiwi"}));
        QCOMPARE(w.Child<QLineEdit>("valueCountLineEdit")->text(), QStringLiteral("3"));
        // Equal to the value count only because each value sits on a single object.
        QCOMPARE(w.Child<QLineEdit>("referenceCountLineEdit")->text(), QStringLiteral("3"));
        w.Child<QCheckBox>("checkBox_Not")->setChecked(true);
        QCOMPARE(ShownValues(view), (QStringList{"b", "c"}));
        // Switched off again so that the next empty result comes from IN itself and not from its
        // negation.
        w.Child<QCheckBox>("checkBox_Not")->setChecked(false);
        text->setText(QStringLiteral("DICT:nosuch"));
        QVERIFY(ShownValues(view).isEmpty());
        QCOMPARE(w.Child<QLineEdit>("valueCountLineEdit")->text(), QStringLiteral("0"));

        Select(publicList, QStringLiteral(".test.when"));
        QVERIFY(calendar->isEnabled());
        op->setCurrentIndex(int(CompareOp::GreaterThan));
        QVERIFY(!dictionaries->isEnabled());
        // Not a readable date: the view must be empty and the tab must also give a reason, which
        // sets this case apart from a filter that just matches nothing.
        text->setText(QStringLiteral("March"));
        QVERIFY(ShownValues(view).isEmpty());
        QVERIFY(!w.tab->FilterRefusal().isEmpty());
        TypedModalDriver<CalendarPopupDlg> pick([](CalendarPopupDlg* d) {
            auto* year = d->findChild<QLineEdit*>(QStringLiteral("lineEdit_year"));
            year->setText(QStringLiteral("2021"));
            // setText() does not send textEdited, so the signal is sent by hand to make the year
            // count as typed by a user.
            Q_EMIT year->textEdited(year->text());
            // The remaining fields are all set, because the expected text is an exact moment and
            // must not depend on what the calendar starts with.
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_month"))->setValue(3);
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_day"))->setValue(1);
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_hour"))->setValue(0);
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_minute"))->setValue(0);
            d->findChild<QSpinBox*>(QStringLiteral("spinBox_second"))->setValue(0);
            d->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
        });
        calendar->click();
        QVERIFY(pick.Done());
        QCOMPARE(text->text(), QStringLiteral("2021-03-01T00:00:00"));
        QVERIFY(w.tab->FilterRefusal().isEmpty());
        // The value from January 2021 lies before the first of March and drops out; the other two
        // are later.
        QCOMPARE(ShownValues(view), (QStringList{"2021-06-01T00:00:00", "2022-01-01T00:00:00"}));

        // After a reload the tag is found again by its key.
        w.Child<QPushButton>("pushButton_Refresh")->click();
        // Refreshing empties the view. The tag is not selected again here, so the values returning
        // after the next text change show that the tab still knows which tag it was on.
        QVERIFY(ShownValues(view).isEmpty());
        text->setText(QStringLiteral("2021-12-31T00:00:00"));
        QCOMPARE(ShownValues(view), QStringList{"2022-01-01T00:00:00"});
    }

    // Two files define tags (one "Global", one private), a broken file reports itself, and a
    // URL that is not a local file is passed over; the count is the sum, the lists reload.
    void dropDefinesTags() {
        TagsWorld w;
        QVERIFY(w.Start());
        w.Activate();
        const QString global = w.world.Write(
            QStringLiteral("global.json"),
            DefinitionsFile(QStringLiteral("Global"), QStringLiteral("camera"), 0x31, {"make", "model"}).toUtf8());
        const QString mine = w.world.Write(
            QStringLiteral("mine.json"),
            DefinitionsFile(QStringLiteral("Private"), QStringLiteral("trip"), 0x32, {"place"}).toUtf8());
        const QString broken = w.world.Write(QStringLiteral("broken.json"), "{\"groups\": [");
        QMimeData data;
        // The broken file stands before the last good one, so finding ".trip.place" later proves
        // that a failure does not stop the files after it.
        data.setUrls({QUrl::fromLocalFile(global), QUrl(QStringLiteral("http://example.com/tags.json")),
                      QUrl::fromLocalFile(broken), QUrl::fromLocalFile(mine)});
        // The drop opens two boxes in a row, so both need an answer before it starts.
        w.world.boxes.AnswerAllWithFirstButton();
        auto* privateList = w.Child<TagDefTreeWidget>("treeWidget_PrivateTagNames");
        // A drop of files is expected to return false even though it defines tags; only the drop
        // of the program's own items further down returns true.
        QVERIFY(!privateList->dropMimeData(nullptr, 0, &data, Qt::CopyAction));
        const QStringList titles = w.world.boxes.Titles();
        // One box for the broken file and then the summary. The web address produces none.
        QCOMPARE(titles.size(), 2);
        QVERIFY(titles[0] != QStringLiteral("Define Tags"));
        QCOMPARE(titles[1], QStringLiteral("Define Tags"));
        // Two tags from the first file and one from the last; the broken file adds nothing to the
        // sum.
        QCOMPARE(w.world.boxes.Seen()[1].text, QStringLiteral("Successfully defined 3 new tags."));
        QVERIFY(ItemNamed(w.Child<QTreeWidget>("treeWidget_PublicTagNames"), QStringLiteral(".camera.make")));
        QVERIFY(ItemNamed(w.Child<QTreeWidget>("treeWidget_PublicTagNames"), QStringLiteral(".camera.model")));
        QVERIFY(ItemNamed(privateList, QStringLiteral(".trip.place")));

        // Items of the program's own lists dropped back change nothing.
        QMimeData own;
        own.setData(QStringLiteral("application/x-vorletdata"), QByteArray(4, '\0'));
        QVERIFY(privateList->dropMimeData(nullptr, 0, &own, Qt::CopyAction));
        // Still the two boxes of the file drop, so this one neither reported nor refused anything.
        QCOMPARE(w.world.boxes.Seen().size(), size_t{2});
    }
};

VB_APP_TEST(TagsTabTest)
#include "TagsTabTest.moc"
