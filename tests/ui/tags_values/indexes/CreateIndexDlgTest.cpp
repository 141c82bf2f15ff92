// The create-index dialog and the create-index command of a results list.

#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QtTest>

#include "AppTests.h"
#include "BoxScript.h"
#include "ModalDriver.h"
#include "ShellFixture.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/ShellHooks.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"
#include "program/Registration.h"
#include "ui/tags_values/indexes/CreateIndexDlg.h"

namespace {

// Exercises index creation from two sides: the command a BrowserTab runs on selected rows, and the
// CreateIndexDlg it opens. The command goes through Hooks(), which is shared by the tests, so each
// command test first resets it and, where the command should work, calls RegisterHigherFolders()
// to fill it again. The dialog tests set widgets by object name, then read BuildValuesFilter() or
// press OK and look at the message box that BoxScript answered.
template <typename W>
W* IndexDialogChild(QWidget* parent, const char* name) {
    return parent->findChild<W*>(QLatin1String(name));
}

// Builds a row by hand, without a Vorlet behind it. The block count is what matters here: the
// command counts a row with 0 blocks as having no data.
VorletRecord FileRow(uint64_t id, uint32_t blocks) {
    VorletRecord row;
    row.id = id;
    row.type = VorletTypes::File;
    row.subtype = FileSubtypes::Text;
    row.blockCount = blocks;
    return row;
}

// A sub-tab that only hosts the command.
class HostTab : public BrowserTab {
public:
    HostTab() : BrowserTab(nullptr, nullptr, nullptr, nullptr) {}
    void OnTabActivated(int) override {}
};

}  // namespace

class CreateIndexDlgTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void programRegistersTheHooks() {
        ShellFixture world;
        // Cleared first, so that a hook left over from an earlier slot cannot satisfy the check
        // below.
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        QVERIFY(Hooks().createIndexForSelection);
    }

    void createIndexOnTwoRowsOpensTheDialog() {
        ShellFixture world;
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        HostTab tab;
        QString title, name;
        // The driver has to exist before the command runs, because its lambda must read and reject
        // the dialog while that call is still in progress. Title and name are copied out, as the
        // dialog may be gone afterwards.
        TypedModalDriver<CreateIndexDlg> driver([&](CreateIndexDlg* d) {
            title = d->windowTitle();
            name = d->IndexName();
            d->reject();
        });
        // The rows have 3, 0 and 1 blocks. The middle one is left out, so the title speaks of 2
        // items although 3 were passed.
        tab.CreateIndexForSelection({FileRow(1, 3), FileRow(2, 0), FileRow(3, 1)});
        QVERIFY(driver.Done());
        QCOMPARE(title, QStringLiteral("Create Index for 2 selected items (with data)"));
        QCOMPARE(name, QString());
    }

    void rowsWithoutDataGiveABoxAndNoDialog() {
        ShellFixture world;
        Hooks() = ShellHooks{};
        RegisterHigherFolders();
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        HostTab tab;
        // The only row has 0 blocks, so nothing is left to index and the command stops at a
        // message box.
        tab.CreateIndexForSelection({FileRow(1, 0)});
        QCOMPARE(boxes.Seen().size(), size_t{1});
        QCOMPARE(boxes.Seen().front().text, QStringLiteral("None of the selected Vorlets have any data."));
    }

    void withoutTheHookNothingHappens() {
        Hooks() = ShellHooks{};
        BoxScript boxes;
        HostTab tab;
        // The hook is empty here, so the command must test it before calling. The row does have
        // data, so the silence comes from the missing hook.
        tab.CreateIndexForSelection({FileRow(1, 2)});
        QCOMPARE(boxes.Seen().size(), size_t{0});
    }

    void defaultsGiveLimitsAndAnEmptyList() {
        CreateIndexDlg d(nullptr, QString(), QStringLiteral("idx"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Create New Index"));
        // The length limit is on from the start, so a filter exists even with an empty value list.
        auto filter = d.BuildValuesFilter();
        QVERIFY(filter);
        QCOMPARE(int(filter->minLength), 5);
        QCOMPARE(int(filter->maxLength), 200);
        QVERIFY(filter->Values().empty());
        IndexDialogChild<QCheckBox>(&d, "checkBox_limit")->setChecked(false);
        // With neither a limit nor a value filter there is nothing to restrict, and the result is
        // null. Code that uses the filter has to expect that.
        QVERIFY(!d.BuildValuesFilter());
        QVERIFY(!IndexDialogChild<QSpinBox>(&d, "spinBox_minLength")->isEnabled());
    }

    void filterForms_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<int>("values");
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("passes");
        // The repeated apple is kept once, so three entries give 2 values.
        QTest::newRow("IN ignoring case") << "IN" << "apple,pear,apple" << false << 2 << "APPLE" << true;
        QTest::newRow("IN ignoring case, other word") << "IN" << "apple,pear" << false << 2 << "plum" << false;
        QTest::newRow("IN exact") << "IN" << "apple,pear" << true << 2 << "Apple" << false;
    }
    void filterForms() {
        QFETCH(QString, op);
        QFETCH(QString, text);
        QFETCH(bool, exact);
        QFETCH(int, values);
        QFETCH(QString, word);
        QFETCH(bool, passes);
        CreateIndexDlg d(nullptr, QString(), QStringLiteral("idx"));
        // The limit must be off so that the IN list alone decides. With the default minimum of 5,
        // plum (4 letters) would fail for its length and prove nothing about the list.
        IndexDialogChild<QCheckBox>(&d, "checkBox_limit")->setChecked(false);
        IndexDialogChild<QCheckBox>(&d, "checkBox_Filter")->setChecked(true);
        IndexDialogChild<QComboBox>(&d, "comboBox_WhereComparison")->setCurrentText(op);
        QVERIFY(IndexDialogChild<QRadioButton>(&d, "radioButton_matchExact")->isEnabled());
        // For exact == false this relies on the button starting unchecked, since Qt ignores a
        // request to uncheck the selected button of an exclusive group.
        IndexDialogChild<QRadioButton>(&d, "radioButton_matchExact")->setChecked(exact);
        IndexDialogChild<QLineEdit>(&d, "lineEdit_WhereValue")->setText(text);
        auto filter = d.BuildValuesFilter();
        QVERIFY(filter);
        QCOMPARE(int(filter->minLength), 1);
        QCOMPARE(int(filter->Values().size()), values);
        Value candidate = Value::FromText(word.toStdString(), DataType::STRING);
        QCOMPARE(filter->Matches(&candidate, 1), passes);
    }

    void refusals_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("inText");
        QTest::addColumn<QString>("box");
        QTest::newRow("empty name") << "" << "" << "Must specify a name.";
        // The reference resolves to no values, and an IN list without values is refused.
        QTest::newRow("IN of an unknown dictionary")
            << "idx" << "DICT:nosuch" << "The IN list holds no values: none of its dictionaries was found.";
    }
    void refusals() {
        QFETCH(QString, name);
        QFETCH(QString, inText);
        QFETCH(QString, box);
        BoxScript boxes;
        boxes.AnswerAllWithFirstButton();
        CreateIndexDlg d(nullptr, QString(), name);
        if (!inText.isEmpty()) {
            IndexDialogChild<QCheckBox>(&d, "checkBox_Filter")->setChecked(true);
            IndexDialogChild<QComboBox>(&d, "comboBox_WhereComparison")->setCurrentText(QStringLiteral("IN"));
            IndexDialogChild<QLineEdit>(&d, "lineEdit_WhereValue")->setText(inText);
        }
        d.show();
        QTest::mouseClick(IndexDialogChild<QPushButton>(&d, "okButton"), Qt::LeftButton);
        // An accepted dialog would have hidden itself, so being visible after OK means the input
        // was refused and can still be corrected.
        QVERIFY(d.isVisible());
        QCOMPARE(boxes.Seen().size(), size_t{1});
        QCOMPARE(boxes.Seen().front().text, box);
    }

    void minimumRaisesTheMaximumsFloor() {
        CreateIndexDlg d(nullptr, QString(), QStringLiteral("idx"));
        // Changing the minimum moves the lower bound of the other box along with it, so the
        // maximum cannot be set below the minimum: after 20 here, 19 is out of reach there.
        IndexDialogChild<QSpinBox>(&d, "spinBox_minLength")->setValue(20);
        QCOMPARE(IndexDialogChild<QSpinBox>(&d, "spinBox_maxLength")->minimum(), 20);
    }
};

VB_APP_TEST(CreateIndexDlgTest)
#include "CreateIndexDlgTest.moc"
