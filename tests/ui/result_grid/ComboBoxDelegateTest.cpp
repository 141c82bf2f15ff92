// The combo-box cell editor: its choices, and the position (not the text) it stores.

#include <QComboBox>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QtTest>
#include <memory>
#include <vector>

#include "AppTests.h"
#include "ui/result_grid/ComboBoxDelegate.h"

namespace {

// Checks a cell editor that offers a fixed list of values and stores the index of the chosen one
// in the model. Choices builds that list as owned values, which the delegate takes over. The first
// test follows one edit in the order a view makes it: create the editor, load it from the cell,
// change it, write it back, place it. The second does the same with an empty list, where writing
// back must leave the cell alone.
std::vector<std::unique_ptr<Value>> Choices(const std::vector<const char*>& texts) {
    std::vector<std::unique_ptr<Value>> out;
    for (const char* text : texts) out.push_back(std::make_unique<Value>(Value::FromText(text, DataType::STRING)));
    return out;
}

}  // namespace

class ComboBoxDelegateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storesThePositionOfTheChoice() {
        QStandardItemModel model(1, 1);
        // The cell holds a position: 1 stands for "green", the second choice, which setEditorData
        // has to select below.
        model.setData(model.index(0, 0), 1u, Qt::EditRole);
        ComboBoxDelegate delegate(Choices({"red", "green", "blue"}));
        QWidget parent;
        QStyleOptionViewItem option;
        option.rect = QRect(3, 4, 80, 20);
        // The editor is a child of parent but is also held by a unique_ptr. Being declared later,
        // it is deleted first and removes itself from parent, so it is not deleted twice.
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, option, model.index(0, 0)));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        QVERIFY(box);
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->itemText(2), QStringLiteral("blue"));
        // The items carry no data of their own, so the position is the one thing that can be
        // stored.
        QVERIFY(!box->itemData(2).isValid());
        delegate.setEditorData(box, model.index(0, 0));
        QCOMPARE(box->currentIndex(), 1);
        box->setCurrentIndex(2);
        delegate.setModelData(box, &model, model.index(0, 0));
        // Choosing "blue" writes the unsigned number 2 and not the text.
        QCOMPARE(model.data(model.index(0, 0), Qt::EditRole), QVariant(2u));
        delegate.updateEditorGeometry(box, option, model.index(0, 0));
        QCOMPARE(box->geometry(), option.rect);
    }

    // A box without items has no current index, and the text in the cell makes an unwanted write
    // of a number easy to see.
    void noChoicesGiveAnEmptyEditor() {
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QStringLiteral("kept"), Qt::EditRole);
        ComboBoxDelegate delegate({});
        QWidget parent;
        std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), model.index(0, 0)));
        auto* box = qobject_cast<QComboBox*>(editor.get());
        QVERIFY(box);
        QCOMPARE(box->count(), 0);
        // Nothing chosen: the cell keeps its value.
        delegate.setModelData(box, &model, model.index(0, 0));
        QCOMPARE(model.data(model.index(0, 0), Qt::EditRole).toString(), QStringLiteral("kept"));
    }
};

VB_APP_TEST(ComboBoxDelegateTest)
#include "ComboBoxDelegateTest.moc"
