// Dictionary references in filters and the create-dictionary dialog.

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>
#include <set>
#include <string>

#include "AppTests.h"
#include "DictionaryFixture.h"
#include "engine/values/ValuesFilter.h"
#include "ui/tags_values/dictionaries/CreateDictionaryDlg.h"
#include "ui/tags_values/dictionaries/DictionaryFilter.h"

using DictionaryFixture::FilePod;
using DictionaryFixture::MakeDictionary;

// Checks which texts count as a dictionary reference, what values such a reference adds to a
// ValuesFilter, and what the create-dictionary dialog hands back. A slot ending in _data fills the
// table for the slot of the same name, which Qt Test then runs once per row, so the column names
// and types must agree with the QFETCH lines. The filter tests make a new pod in a temporary
// directory, store dictionaries in it and read the filter afterwards. The dialog tests need no
// pod: they work the widgets by object name, press a button and compare the getters.
class DictionariesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isDictionaryReference_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reference");
        QTest::newRow("mixed case") << "Dict:x" << true;
        QTest::newRow("upper case") << "DICT:fruit" << true;
        QTest::newRow("prefix only") << "dict:" << true;
        QTest::newRow("no colon") << "DICT" << false;
        // The prefix has to stand at the very first character. A blank in front makes the text an
        // ordinary value, whereas blanks after the colon are skipped when the name is looked up.
        QTest::newRow("blank before") << " DICT:x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void isDictionaryReference() {
        QFETCH(QString, text);
        QFETCH(bool, reference);
        QCOMPARE(IsDictionaryReference(text.toStdString()), reference);
    }

    void addDictionaryValuesToFilter_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("caseFlag");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("op");
        // 'K' is 75 and 'a' is 97, so Kiwi comes first. The expected lists must be in this order
        // because the found texts are sorted the same way before they are compared.
        const QStringList fruit = {"Kiwi", "apple", "pear"};  // sorted by code point
        QTest::newRow("exact name") << "DICT:fruit" << 0 << fruit << int(CompareOp::Equals);
        QTest::newRow("blanks, tab and case") << "dict: \tFRUIT" << 0 << fruit << int(CompareOp::Equals);
        // The flag decides the operator of the added values: 0 gives Equals, 1 gives
        // EqualsCaseSensitive.
        QTest::newRow("case flag") << "DICT:Fruit" << 1 << fruit << int(CompareOp::EqualsCaseSensitive);
        // Names are compared ignoring case, so the public Colours (red) and the private COLOURS
        // (green, blue) both answer, and their values are merged into three.
        QTest::newRow("public and private of one name")
            << "DICT:colours" << 0 << QStringList{"blue", "green", "red"} << int(CompareOp::Equals);
        // An unknown name adds nothing. The operator column is then only a filler, since the loop
        // that compares it has no values to visit.
        QTest::newRow("unknown name") << "DICT:vegetables" << 0 << QStringList{} << 0;
        QTest::newRow("name is not a prefix") << "DICT:fru" << 0 << QStringList{} << 0;
        QTest::newRow("not a reference") << "fruit" << 0 << QStringList{} << 0;
    }
    void addDictionaryValuesToFilter() {
        QFETCH(QString, text);
        QFETCH(int, caseFlag);
        QFETCH(QStringList, values);
        QFETCH(int, op);
        QTemporaryDir dir;
        // The directory is declared before the pod so that it outlives it: locals are destroyed in
        // reverse order.
        std::unique_ptr<Pod> pod = FilePod(dir);
        QVERIFY(pod);
        QVERIFY(MakeDictionary(*pod, VorletClasses::Public, "Fruit", DataType::STRING, {"pear", "apple", "Kiwi"}));
        QVERIFY(MakeDictionary(*pod, VorletClasses::Public, "Colours", DataType::STRING, {"red"}));
        QVERIFY(MakeDictionary(*pod, VorletClasses::Private, "COLOURS", DataType::STRING, {"green", "blue"}));

        ValuesFilter filter;
        AddDictionaryValuesToFilter(text.toStdString(), pod.get(), &filter, caseFlag);
        QStringList found;
        for (const auto& v : filter.Values()) {
            found.append(QString::fromStdString(v->ToText(nullptr)));
            QCOMPARE(int(v->Op()), op);
        }
        found.sort();
        QCOMPARE(found, values);
    }

    void addDictionaryValuesWithoutPodOrFilter() {
        QTemporaryDir dir;
        std::unique_ptr<Pod> pod = FilePod(dir);
        QVERIFY(pod);
        QVERIFY(MakeDictionary(*pod, VorletClasses::Public, "Fruit", DataType::STRING, {"pear"}));
        ValuesFilter filter;
        // A null pod or a null filter must make the call return without doing anything. The
        // dictionary does exist, so an empty filter here comes from the missing argument and not
        // from a failed lookup.
        AddDictionaryValuesToFilter("DICT:Fruit", nullptr, &filter, 0);
        AddDictionaryValuesToFilter("DICT:Fruit", pod.get(), nullptr, 0);
        QVERIFY(filter.Values().empty());
    }

    void addedDictionaryValuesMatchAsTheirType() {
        QTemporaryDir dir;
        std::unique_ptr<Pod> pod = FilePod(dir);
        QVERIFY(pod);
        QVERIFY(MakeDictionary(*pod, VorletClasses::Private, "Sizes", DataType::INTEGER, {"5", "12"}));
        ValuesFilter filter;
        AddDictionaryValuesToFilter("DICT:sizes", pod.get(), &filter, 0);
        QCOMPARE(filter.Values().size(), size_t(2));
        // The added values carry the dictionary's INTEGER type, so the candidates are built as
        // INTEGER too. 12 equals one of the entries 5 and 12; 7 equals neither, which shows that
        // the filter does not simply let everything pass.
        Value twelve = Value::FromText("12", DataType::INTEGER);
        Value seven = Value::FromText("7", DataType::INTEGER);
        QVERIFY(filter.Matches(&twelve, 1));
        QVERIFY(!filter.Matches(&seven, 1));
    }

    void createDictionaryDialog_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("import");
        QTest::addColumn<bool>("clipboard");
        QTest::addColumn<QString>("expectedName");
        QTest::addColumn<int>("expectedType");
        QTest::addColumn<int>("expectedMode");
        using Mode = CreateDictionaryDlg::ImportMode;
        // A null name or type, import true and clipboard false each leave their widget alone, so
        // this row shows the defaults: an empty name is accepted, the type is STRING and the mode
        // is File.
        QTest::newRow("OK without changes") << QString() << QString() << true << false << QString()
                                            << int(DataType::STRING) << int(Mode::File);
        QTest::newRow("no import") << "Fruit" << QString() << false << false << "Fruit" << int(DataType::STRING)
                                   << int(Mode::None);
        // Blanks around the name survive: the dialog returns it as typed, without trimming.
        QTest::newRow("clipboard, INTEGER, name as typed")
            << "  Sizes " << "INTEGER" << true << true << "  Sizes " << int(DataType::INTEGER) << int(Mode::Clipboard);
        QTest::newRow("DATETIME") << "Days" << "DATETIME" << true << false << "Days" << int(DataType::DATETIME)
                                  << int(Mode::File);
    }
    void createDictionaryDialog() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(bool, import);
        QFETCH(bool, clipboard);
        QFETCH(QString, expectedName);
        QFETCH(int, expectedType);
        QFETCH(int, expectedMode);
        CreateDictionaryDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create Dictionary"));
        auto* types = dialog.findChild<QComboBox*>("typeComboBox");
        QVERIFY(types);
        // This is the number of types on offer, so it has to change along with the entries of the
        // combo box.
        QCOMPARE(types->count(), 13);
        QCOMPARE(types->currentText(), QStringLiteral("STRING"));
        QTest::keyClicks(dialog.findChild<QLineEdit*>("nameLineEdit"), name);
        if (!type.isEmpty()) types->setCurrentText(type);
        // The import group starts checked. Unchecking it must yield Mode::None, whichever source
        // button is selected inside it.
        if (!import) dialog.findChild<QGroupBox*>("groupBox_import")->setChecked(false);
        if (clipboard) QTest::mouseClick(dialog.findChild<QRadioButton*>("radioButton_clipboard"), Qt::LeftButton);
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>("okButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.GetName(), expectedName);
        QCOMPARE(int(dialog.GetDataType()), expectedType);
        QCOMPARE(int(dialog.GetImportMode()), expectedMode);
    }

    void createDictionaryCancelKeepsNothing() {
        CreateDictionaryDlg dialog;
        QTest::keyClicks(dialog.findChild<QLineEdit*>("nameLineEdit"), "Fruit");
        dialog.findChild<QComboBox*>("typeComboBox")->setCurrentText("INTEGER");
        dialog.show();
        QTest::mouseClick(dialog.findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // The getters do not mirror the widgets. After Cancel the typed Fruit and the chosen
        // INTEGER are dropped, and the getters still give the empty name and STRING.
        QVERIFY(dialog.GetName().isEmpty());
        QCOMPARE(dialog.GetDataType(), DataType::STRING);
    }
};

// The .moc include below is needed because a Q_OBJECT class is defined in a .cpp file, and it must
// come after the class it implements.
VB_APP_TEST(DictionariesTest)
#include "DictionariesTest.moc"
