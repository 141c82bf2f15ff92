// A dictionary made from a file of lines, its values filtered, one of them deleted; the pod,
// reopened, holds the rest.

#include <QComboBox>
#include <QLineEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QtTest>

#include "AppTests.h"
#include "Journey.h"
#include "engine/objects/Pod.h"
#include "engine/objects/TagVorlets.h"

using namespace Journeys;

// One slot plays the whole story on a single World. A failed QVERIFY or QCOMPARE returns from the
// slot, so each step may lean on what the steps before it checked.
class DictionaryJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importFilterAndDeleteAValue() {
        World world;
        QVERIFY(world.Start());
        // The lines are unsorted on purpose of the later checks, and "apple" also sits inside
        // "pineapple", so a Contains filter on "apple" must leave two values where an equality
        // test would leave one.
        const QString lines = world.Write(QStringLiteral("fruit.csv"), "kiwi\napple\npineapple\npear\n");
        QWidget* tab = world.ShowTab(QStringLiteral("Dictionaries"));
        QVERIFY(tab);
        auto* privateTree = tab->findChild<QTreeWidget*>(QStringLiteral("treeWidget_privateDictionaries"));
        QVERIFY(privateTree);

        // Create Dictionary..., named, of strings, imported from a file.
        Dialogs dialogs;
        // Queued before the action is triggered, because the dialog is answered from a timer while
        // Trigger is still waiting for it to close. A QVERIFY that fails in here leaves the
        // lambda, not the slot; Dialogs then rejects the open dialog and names it in Missing().
        dialogs.Expect(QStringLiteral("Create Dictionary"), [](QDialog* d) {
            Type(Labelled(d, QStringLiteral("Name:")), QStringLiteral("Fruit"));
            QVERIFY(Choose(LabelledAs<QComboBox>(d, QStringLiteral("Type:")), QStringLiteral("STRING")));
            QVERIFY(Button(d, QStringLiteral("From File"))->isChecked());
            QVERIFY(Click(d, QStringLiteral("OK")));
        });
        Files files;
        files.Expect(QStringLiteral("Import Dictionary"), {lines});
        world.Boxes().Answer(QMessageBox::Ok);
        QVERIFY(Trigger(privateTree, QStringLiteral("Create Dictionary...")));
        QVERIFY2(dialogs.AllDone(), qPrintable(dialogs.Missing()));
        QVERIFY2(files.AllDone(), qPrintable(files.Missing()));
        QCOMPARE(world.Boxes().Titles(), QStringList{QStringLiteral("Dictionary: Fruit")});
        QCOMPARE(world.Boxes().Seen().back().text, QStringLiteral("4 values saved."));
        QTreeWidgetItem* fruit = TopItem(privateTree, QStringLiteral("Fruit"), 1);
        QVERIFY(fruit);
        QCOMPARE(fruit->text(0), QStringLiteral("4"));
        // Kept as a plain number because the tree item dies with the window, while the id still
        // finds the dictionary in the reopened pod.
        const VorletID id = fruit->data(0, Qt::UserRole).toULongLong();

        // Its values shown on a click.
        ClickItem(privateTree, fruit, 1);
        auto* values = tab->findChild<QTreeView*>(QStringLiteral("treeView_values"));
        QVERIFY(values);
        // Takes its list by value and sorts the copy, so the comparisons below do not depend on
        // the order in which the view or the pod returns the values.
        auto sorted = [](QStringList texts) {
            texts.sort();
            return texts;
        };
        JOURNEY_WAIT(ViewTexts(values, 1).size() == 4, "the four values of Fruit listed", 5000);
        QCOMPARE(sorted(ViewTexts(values, 1)), (QStringList{"apple", "kiwi", "pear", "pineapple"}));
        auto* count = LabelledAs<QLineEdit>(tab, QStringLiteral("Values:"));
        QVERIFY(count);
        QCOMPARE(count->text(), QStringLiteral("4"));

        // The filter: Contains "apple".
        QAbstractButton* filter = Button(tab, QStringLiteral("Filter"));
        // These two fields are reached by their place in the layout: the combo follows "Not", the
        // operand follows the combo. Next() passes null through, so one check afterwards covers
        // the whole chain.
        auto* op = qobject_cast<QComboBox*>(Next(Button(tab, QStringLiteral("Not"))));
        auto* operand = qobject_cast<QLineEdit*>(Next(op));
        QVERIFY(filter && op && operand);
        QVERIFY(Choose(op, QStringLiteral("Contains")));
        Type(operand, QStringLiteral("apple"));
        // Clicks 4 pixels in from the left edge at half height, not at the centre as Click()
        // would. A Qt check box stretched wider than its text reacts to hits on its indicator and
        // label, not on the empty space beside them.
        QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(4, filter->height() / 2));
        QVERIFY(filter->isChecked());
        JOURNEY_WAIT(ViewTexts(values, 1).size() == 2, "the filter to leave two values", 5000);
        QCOMPARE(sorted(ViewTexts(values, 1)), (QStringList{"apple", "pineapple"}));
        QCOMPARE(count->text(), QStringLiteral("2"));
        QTest::mouseClick(filter, Qt::LeftButton, Qt::NoModifier, QPoint(4, filter->height() / 2));
        JOURNEY_WAIT(ViewTexts(values, 1).size() == 4, "every value back with the filter off", 5000);

        // "kiwi" selected and deleted.
        const int kiwi = ViewTexts(values, 1).indexOf(QStringLiteral("kiwi"));
        QVERIFY(kiwi >= 0);
        ClickCell(values, values->model()->index(kiwi, 0));
        QVERIFY(Trigger(values, QStringLiteral("Delete Selected Value(s)")));
        JOURNEY_WAIT(ViewTexts(values, 1).size() == 3, "three values after the delete", 5000);
        QCOMPARE(sorted(ViewTexts(values, 1)), (QStringList{"apple", "pear", "pineapple"}));
        // Looked up again by name, so the check does not rely on the earlier item pointer having
        // survived the delete.
        QCOMPARE(TopItem(privateTree, QStringLiteral("Fruit"), 1)->text(0), QStringLiteral("3"));
        QCOMPARE(world.Boxes().Unanswered(), 0);

        // The window goes first, so that the pod opened below is read from its file and not
        // compared with state the program still holds in memory.
        world.Close();
        std::unique_ptr<Pod> pod = world.Reopen(QStringLiteral("Pod0"));
        QVERIFY(pod);
        QCOMPARE(QString::fromStdString(pod->GetVorletName(id)), QStringLiteral("Fruit"));
        auto dictionary = Vorlet::DowncastHandle<Vorlet::ValuesVorlet>(
            pod->GetVorlet(id, VorletTypes::Tag, TagSubtypes::DictionaryValues));
        QVERIFY(dictionary);
        std::vector<std::unique_ptr<Value>> stored;
        dictionary->GetValues(stored, nullptr);
        QStringList texts;
        for (const auto& v : stored) texts.append(QString::fromStdString(v->ToText(nullptr)));
        QCOMPARE(sorted(texts), (QStringList{"apple", "pear", "pineapple"}));
    }
};

VB_APP_TEST(DictionaryJourney)
#include "DictionaryJourney.moc"
