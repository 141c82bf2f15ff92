// The format and values dialogs of an export, pressed as a user would: the getters for
// every format, the refused and accepted row counts, and the controls that follow a choice.

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "AppTests.h"
#include "BoxScript.h"
#include "import_export/parse/CsvRecord.h"
#include "import_export/table_export/ExportValuesDlg.h"
#include "import_export/table_export/FormatTypeDlg.h"

namespace {

// Looks a control up by its object name. findChild searches the whole child tree by default, so
// controls inside group boxes are found too. T must fit the widget's class: the right name asked
// for with the wrong class gives null as well.
template <typename T>
T* Child(QWidget* dialog, const char* name) {
    T* widget = dialog->findChild<T*>(QLatin1String(name));
    // Tests use the returned pointer directly, so this message is what names the control when one
    // is renamed or changes class.
    if (!widget) qWarning("no widget %s", name);
    return widget;
}

// Presses OK on a shown dialog; true when it closed Accepted.
bool PressOk(QDialog& dialog) {
    // The dialog has to be shown first, because the result is judged by visibility: a dialog that
    // was never shown would look closed even when OK was refused.
    dialog.show();
    Child<QPushButton>(&dialog, "okButton")->click();
    // Both halves are needed: a refused OK leaves the dialog visible, and a dialog closed by other
    // means has a result other than Accepted.
    return !dialog.isVisible() && dialog.result() == QDialog::Accepted;
}

// Expected only at the start of a first XML header; a later header repeats the table element
// without it.
const QString kXmlDeclaration = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
// Compared byte for byte, so the two spaces after "<table" and the spaces around "=" are part of
// the expected text.
const QString kHtmlTable = QStringLiteral(
    "<table  cellpadding = '5' cellspacing = '2' border = '3'>\n"
    "<caption style=\"font-size:16px;color:blue;text-align:left\">");

}  // namespace

// QtTest pairs each slot with the _data slot of the same name and runs it once per row. Each run
// builds its own dialog, so no choice carries over from one row to the next.
class ExportDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives first what the user changes, then what the getters must return. Values are
    // streamed in the order the columns are added, and a plain string literal is stored as a
    // QString, so a new column needs a value at the same place in every row.
    void formatTable_data() {
        // Empty leaves the radio button the dialog starts with.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QStringList>("edits");    // object name, text, ...
        QTest::addColumn<QStringList>("toggles");  // check boxes flipped
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("filter");
        // The two headers are GetHeader with true and with false as its first argument: the one
        // that starts the output and the one that goes before a further table.
        QTest::addColumn<QString>("firstHeader");
        QTest::addColumn<QString>("laterHeader");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QString>("rowDelimiter");
        QTest::addColumn<QString>("valueDelimiter");
        const QStringList ab{QStringLiteral("a"), QStringLiteral("b")};
        const QString xmlBody = QStringLiteral("\n<table>\n <name>T</name>\n");
        const QString htmlAb =
            kHtmlTable + QStringLiteral("T</caption>\n  <tr><th>a</th><th>b</th></tr>\n");

        // With nothing touched the dialog stands at CSV, type 2, with the header box checked. A
        // later CSV header is empty, so column names appear once above the rows of several tables.
        QTest::newRow("unchanged: CSV with header")
            << "" << QStringList() << QStringList() << "T" << ab << 2 << ".csv"
            << "CSV files (*.csv)"
            << "a,b\n"
            << ""
            << ""
            << "\n"
            << ",";
        // Names holding the separator, a quote or a line end are quoted as cells are.
        QTest::newRow("CSV header names quoted as cells")
            << "" << QStringList() << QStringList() << "T"
            << QStringList{"a,b", "say \"hi\"", "plain", "two\nlines"} << 2 << ".csv"
            << "CSV files (*.csv)"
            << "\"a,b\",\"say \"\"hi\"\"\",plain,\"two\nlines\"\n"
            << ""
            << ""
            << "\n"
            << ",";
        // The header box starts checked, so a single click clears it and the first header becomes
        // empty too.
        QTest::newRow("CSV without header")
            << "radioButton_CSV" << QStringList() << QStringList{"checkBox_includeHeader"} << "T"
            << ab << 2 << ".csv"
            << "CSV files (*.csv)"
            << ""
            << ""
            << ""
            << "\n"
            << ",";
        // The pieces join into one array over several tables: "[\n" opens it, ",\n" serves both
        // between rows and as the later header, and "\n]" closes it once at the end.
        QTest::newRow("JSON") << "radioButton_JSON" << QStringList() << QStringList() << "T" << ab
                              << 3 << ".json"
                              << "Json files (*.json)"
                              << "[\n"
                              << ",\n"
                              << "\n]"
                              << ",\n"
                              << ",";
        // JSON Lines is a check box under the JSON radio button, yet it has its own type code, 4
        // instead of 3, and its own extension. Lines stand alone, so there are no brackets and the
        // row delimiter has no comma.
        QTest::newRow("JSON Lines")
            << "radioButton_JSON" << QStringList() << QStringList{"checkBox_jsonLines"} << "T" << ab
            << 4 << ".jsonl"
            << "Json Lines files (*.jsonl)"
            << ""
            << ""
            << ""
            << "\n"
            << ",";
        // Both headers open a table element and write its name; the first only adds the
        // declaration, which XML allows once, at the start of a document.
        QTest::newRow("XML") << "radioButton_XML" << QStringList() << QStringList() << "T" << ab
                             << 5 << ".xml"
                             << "XML files (*.xml)" << kXmlDeclaration + xmlBody << xmlBody
                             << "\n</table>\n"
                             << "\n"
                             << ",";
        // The ampersand must be escaped before the other characters, or at the same time: done
        // last, it would turn the "&lt;" made from "<" into "&amp;lt;".
        QTest::newRow("XML name with markup")
            << "radioButton_XML" << QStringList() << QStringList() << "a<b&\"c\"" << ab << 5
            << ".xml"
            << "XML files (*.xml)"
            << kXmlDeclaration + "\n<table>\n <name>a&lt;b&amp;&quot;c&quot;</name>\n"
            << "\n<table>\n <name>a&lt;b&amp;&quot;c&quot;</name>\n"
            << "\n</table>\n"
            << "\n"
            << ",";
        // First and later headers are equal here, since each HTML table carries its own caption
        // and its own row of column names.
        QTest::newRow("HTML") << "radioButton_HTML" << QStringList() << QStringList() << "T" << ab
                              << 9 << ".html"
                              << "HTML files (*.html)" << htmlAb << htmlAb << "\n</table>\n"
                              << "\n"
                              << ",";
        // Both the table name and the column names are escaped: "<script>" in the caption and
        // "x<y" in the heading cell must show as text and not become tags.
        const QString htmlScript =
            kHtmlTable + QStringLiteral("&lt;script&gt;</caption>\n  <tr><th>x&lt;y</th></tr>\n");
        QTest::newRow("HTML names with markup")
            << "radioButton_HTML" << QStringList() << QStringList() << "<script>"
            << QStringList{"x<y"} << 9 << ".html"
            << "HTML files (*.html)" << htmlScript << htmlScript << "\n</table>\n"
            << "\n"
            << ",";
        // Raw output has an empty value delimiter, unlike the other built-in formats, which report
        // a comma even where their layout does not need one.
        QTest::newRow("raw values")
            << "radioButton_RAW" << QStringList() << QStringList() << "T" << ab << 1 << ".txt"
            << "Text files (*.txt)"
            << ""
            << ""
            << ""
            << "\n"
            << "";
        // Line ends are added around the custom fields, also when these are empty: header and row
        // delimiter become "\n", and the footer gets one before and one after, "\n\n". The value
        // delimiter gets nothing added.
        QTest::newRow("custom, every field empty")
            << "radioButton_custom" << QStringList() << QStringList() << "T" << ab << 8 << ".txt"
            << "Text files (*.txt)"
            << "\n"
            << "\n"
            << "\n\n"
            << "\n"
            << "";
        // The same rule with text in the fields: "BEGIN" gives "BEGIN\n", "END" gives "\nEND\n"
        // and "|" gives "|\n". The value delimiter " ; " keeps its own spaces.
        QTest::newRow("custom, every field set")
            << "radioButton_custom"
            << QStringList{"lineEdit_header",         "BEGIN", "lineEdit_footer",       "END",
                           "lineEdit_valueDelimiter", " ; ",   "lineEdit_rowDelimiter", "|"}
            << QStringList() << "T" << ab << 8 << ".txt"
            << "Text files (*.txt)"
            << "BEGIN\n"
            << "BEGIN\n"
            << "\nEND\n"
            << "|\n"
            << " ; ";
    }
    // Applies a row's choices, accepts the dialog, then checks the single getters and the options
    // object against each other, so the two ways of reading the same choice cannot drift apart.
    void formatTable() {
        QFETCH(QString, radio);
        QFETCH(QStringList, edits);
        QFETCH(QStringList, toggles);
        QFETCH(QString, name);
        QFETCH(QStringList, columns);
        QFETCH(int, type);
        BoxScript boxes;
        // The first argument enables the array check box, the second decides whether a split into
        // several files may take effect.
        FormatTypeDlg dialog(false, true);
        // The format comes before the edits and toggles, because click() does nothing on a
        // disabled check box, and the JSON Lines box is enabled only while JSON is chosen.
        if (!radio.isEmpty()) Child<QRadioButton>(&dialog, qPrintable(radio))->setChecked(true);
        // Takes the list two by two, object name then text; the bound i + 1 keeps a name without a
        // text from reading past the end.
        for (int i = 0; i + 1 < edits.size(); i += 2)
            Child<QLineEdit>(&dialog, qPrintable(edits[i]))->setText(edits[i + 1]);
        for (const QString& toggle : toggles)
            Child<QCheckBox>(&dialog, qPrintable(toggle))->click();
        QVERIFY(PressOk(dialog));
        QCOMPARE(dialog.FileType(), type);
        QTEST(dialog.GetFileExtension(), "extension");
        QTEST(dialog.GetFileFilter(), "filter");
        // Read once and passed on, because GetHeader takes the separator for the column names from
        // its caller: "," gives "a,b\n" for CSV.
        const QString delimiter = dialog.GetValueDelimiter();
        QTEST(dialog.GetHeader(true, name, columns, delimiter), "firstHeader");
        QTEST(dialog.GetHeader(false, name, columns, delimiter), "laterHeader");
        QTEST(dialog.GetFooter(), "footer");
        QTEST(dialog.GetRowDelimiter(), "rowDelimiter");
        QTEST(delimiter, "valueDelimiter");

        // The options a caller fills from the accepted dialog.
        std::unique_ptr<ExportOptions> options = dialog.MakeExportOptions();
        QCOMPARE(options->FileTypeCode, type);
        QCOMPARE(QString::fromStdString(options->valueDelimiter), delimiter);
        QCOMPARE(QString::fromStdString(options->rowDelimiter), dialog.GetRowDelimiter());
        QCOMPARE(QString::fromStdString(options->footer), dialog.GetFooter());
        // The row tag keeps its default for the other formats too, not just for XML.
        QCOMPARE(options->xmlRowTag, std::string("row"));
        // -1 means no limit on the rows of a file; the split group is left unchecked in this test.
        QCOMPARE(options->maxRowsPerFile, int64_t{-1});
        // A header depends on the table name and columns, which MakeExportOptions is not given.
        // ExportThread takes it with each item of its list instead.
        QVERIFY(options->header.empty());
        QVERIFY(boxes.Seen().empty());
    }

    // The header line, read back as the table import reads a header, gives the names again.
    void csvHeaderReadsBackAsItsColumns() {
        FormatTypeDlg dialog(false, true);
        QVERIFY(PressOk(dialog));
        // Covers a separator inside a name, a lone quote, a name that itself begins and ends with
        // quotes, and a plain one. Quotes are doubled and the name is wrapped, so the second is
        // written as "6"" pipe".
        const QStringList columns{QStringLiteral("City, State"), QStringLiteral("6\" pipe"),
                                  QStringLiteral("\"quoted\""), QStringLiteral("n")};
        const QString header =
            dialog.GetHeader(true, QStringLiteral("T"), columns, dialog.GetValueDelimiter());
        QVERIFY(header.endsWith(QLatin1Char('\n')));
        // Only the closing line end is cut off, so that what is split is the bare line of names.
        const std::string line = header.chopped(1).toStdString();
        std::vector<std::string> fields;
        SplitCsvFields(line.data(), line.size(), ",", &fields);
        QStringList read;
        for (const std::string& field : fields) read << QString::fromStdString(field);
        QCOMPARE(read, columns);
    }

    // Walks one dialog through several formats, so each step also checks that the controls of the
    // format just left are switched off again.
    void formatControlsFollowChoice() {
        FormatTypeDlg dialog(false, true);
        auto* includeHeader = Child<QCheckBox>(&dialog, "checkBox_includeHeader");
        auto* jsonLines = Child<QCheckBox>(&dialog, "checkBox_jsonLines");
        auto* rowTag = Child<QLineEdit>(&dialog, "lineEdit_xmlRowTag");
        auto* header = Child<QLineEdit>(&dialog, "lineEdit_header");
        // These checks describe the starting state, CSV, in which only the header box applies
        // among the format controls looked at here.
        QVERIFY(includeHeader->isEnabled() && includeHeader->isChecked());
        QVERIFY(!jsonLines->isEnabled());
        QVERIFY(!Child<QCheckBox>(&dialog, "checkBox_useArray")->isEnabled());
        QVERIFY(!rowTag->isEnabled());
        QCOMPARE(rowTag->text(), QStringLiteral("row"));
        QVERIFY(!header->isEnabled());
        // The field shows a million from the start, but it counts only once the split group is
        // checked; until then the options hold -1.
        QCOMPARE(Child<QLineEdit>(&dialog, "lineEdit_maxRows")->text(), QStringLiteral("1000000"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Format"));

        Child<QRadioButton>(&dialog, "radioButton_JSON")->setChecked(true);
        QVERIFY(!includeHeader->isEnabled());
        QVERIFY(jsonLines->isEnabled());
        Child<QRadioButton>(&dialog, "radioButton_XML")->setChecked(true);
        QVERIFY(!jsonLines->isEnabled());
        QVERIFY(rowTag->isEnabled());
        Child<QRadioButton>(&dialog, "radioButton_custom")->setChecked(true);
        QVERIFY(!rowTag->isEnabled());
        QVERIFY(header->isEnabled());
        QVERIFY(Child<QLineEdit>(&dialog, "lineEdit_rowDelimiter")->isEnabled());

        // A row tag typed for XML reaches the options.
        Child<QRadioButton>(&dialog, "radioButton_XML")->setChecked(true);
        rowTag->setText(QStringLiteral("record"));
        QVERIFY(PressOk(dialog));
        QCOMPARE(dialog.MakeExportOptions()->xmlRowTag, std::string("record"));

        // The arguments the other way round: the array box is available and splitting is not.
        FormatTypeDlg withArray(true, false);
        QVERIFY(Child<QCheckBox>(&withArray, "checkBox_useArray")->isEnabled());
        QVERIFY(!Child<QGroupBox>(&withArray, "groupBox_splitFiles")->isEnabled());
    }

    void formatSplitCounts_data() {
        QTest::addColumn<bool>("allowSplit");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("accepted");
        // The -1 in the refused rows is a filler, since no options are read from a dialog that
        // stayed open.
        QTest::addColumn<qlonglong>("maxRowsPerFile");
        QTest::newRow("0 refused") << true << true << "0" << false << -1LL;
        QTest::newRow("-5 refused") << true << true << "-5" << false << -1LL;
        QTest::newRow("not a number refused") << true << true << "12x" << false << -1LL;
        QTest::newRow("empty refused") << true << true << "" << false << -1LL;
        QTest::newRow("1 accepted") << true << true << "1" << true << 1LL;
        // 5000000000 is above 4294967295, the largest unsigned 32-bit number, so a count kept in
        // 32 bits anywhere on the way would come back changed.
        QTest::newRow("beyond 32 bits accepted")
            << true << true << "5000000000" << true << 5000000000LL;
        // The same kind of text is refused when the group is checked; unchecked, the field is not
        // validated at all.
        QTest::newRow("unchecked ignores the field") << true << false << "abc" << true << -1LL;
        // A valid count in a checked but disabled group still gives -1, so permission to split
        // outweighs the check mark.
        QTest::newRow("split not allowed") << false << true << "10" << true << -1LL;
    }
    void formatSplitCounts() {
        QFETCH(bool, allowSplit);
        QFETCH(bool, checked);
        QFETCH(QString, rows);
        QFETCH(bool, accepted);
        BoxScript boxes;
        // The reply is queued before OK is pressed, because the box comes up during the click.
        // Accepted rows queue none and check that no box was seen.
        if (!accepted) boxes.Answer(QMessageBox::Ok);
        FormatTypeDlg dialog(false, allowSplit);
        auto* group = Child<QGroupBox>(&dialog, "groupBox_splitFiles");
        // A disabled group cannot be clicked; checking it in code stands for a stray state.
        if (checked) group->setChecked(true);
        Child<QLineEdit>(&dialog, "lineEdit_maxRows")->setText(rows);
        QCOMPARE(PressOk(dialog), accepted);
        if (accepted) {
            QVERIFY(boxes.Seen().empty());
            // The cast makes the type equal to that of the column: QTEST compares equal types
            // only, and int64_t is long on some platforms, not long long.
            QTEST(qlonglong(dialog.MakeExportOptions()->maxRowsPerFile), "maxRowsPerFile");
        } else {
            QCOMPARE(boxes.Seen().size(), size_t{1});
            QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Export to File"));
            QCOMPARE(boxes.Seen()[0].text,
                     QStringLiteral("Max rows value must be a positive number"));
            QCOMPARE(boxes.Seen()[0].icon, QMessageBox::Warning);
            // A refusal keeps the dialog open with the typed text unchanged, so the user can
            // correct it.
            QVERIFY(dialog.isVisible());
            QCOMPARE(Child<QLineEdit>(&dialog, "lineEdit_maxRows")->text(), rows);
        }
    }

    void formatExcelRefused_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("XLS") << "radioButton_XLS" << 6
                             << "The XLS format has not yet been implemented";
        QTest::newRow("XLSX") << "radioButton_XLSX" << 7
                              << "The XLSX format has not yet been implemented";
    }
    // The format can be selected and FileType() reports it at once; the refusal comes only when OK
    // is pressed.
    void formatExcelRefused() {
        QFETCH(QString, radio);
        QFETCH(int, type);
        QFETCH(QString, text);
        BoxScript boxes;
        boxes.Answer(QMessageBox::Ok);
        FormatTypeDlg dialog(false, true);
        Child<QRadioButton>(&dialog, qPrintable(radio))->setChecked(true);
        QVERIFY(!PressOk(dialog));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.FileType(), type);
        QCOMPARE(boxes.Seen().size(), size_t{1});
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Export to File"));
        QCOMPARE(boxes.Seen()[0].text, text);
        // Another format then goes through.
        Child<QRadioButton>(&dialog, "radioButton_HTML")->setChecked(true);
        // The same dialog object is used again, so a refused OK must leave nothing behind that
        // blocks the next one.
        QVERIFY(PressOk(dialog));
        QCOMPARE(dialog.FileType(), 9);
    }

    // Sets up two states that OK would refuse, an Excel format and a row count of 0. No box may
    // appear, as Cancel runs none of those checks.
    void formatCancel() {
        BoxScript boxes;
        FormatTypeDlg dialog(false, true);
        Child<QRadioButton>(&dialog, "radioButton_XLS")->setChecked(true);
        Child<QGroupBox>(&dialog, "groupBox_splitFiles")->setChecked(true);
        Child<QLineEdit>(&dialog, "lineEdit_maxRows")->setText(QStringLiteral("0"));
        dialog.show();
        Child<QPushButton>(&dialog, "cancelButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(boxes.Seen().empty());
        // After Cancel the type reads as CSV again, although the XLS button was chosen; after a
        // refused OK it would still be 6.
        QCOMPARE(dialog.FileType(), 2);
    }

    void valuesKinds_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<int>("kind");
        QTest::newRow("values only") << "radioButton_valuesOnly" << 0;
        QTest::newRow("values and counts") << "radioButton_valuesAndCount" << 1;
        QTest::newRow("rows with values") << "radioButton_rowsWithValues" << 2;
    }
    void valuesKinds() {
        QFETCH(QString, radio);
        QFETCH(int, kind);
        ExportValuesDlg dialog(true);
        // Kind 0 is the starting choice, so the first data row clicks a button that is already
        // selected and must change nothing.
        QCOMPARE(dialog.GetExportKind(), 0);
        Child<QRadioButton>(&dialog, qPrintable(radio))->click();
        QVERIFY(PressOk(dialog));
        QCOMPARE(dialog.GetExportKind(), kind);
        QCOMPARE(dialog.MaxRowsPerFile(), int64_t{-1});
    }

    void valuesControlsFollowChoice() {
        // The argument decides whether number formatting is offered; with false the box is
        // disabled and FormatNumbers() is false.
        ExportValuesDlg text(false);
        auto* format = Child<QCheckBox>(&text, "checkBox_formatNumbers");
        QVERIFY(!format->isEnabled());
        QVERIFY(!format->isChecked());
        QVERIFY(!text.FormatNumbers());
        QCOMPARE(text.windowTitle(), QStringLiteral("Export Values"));
        QCOMPARE(Child<QLineEdit>(&text, "lineEdit_maxRows")->text(), QStringLiteral("1000000"));

        ExportValuesDlg numeric(true);
        format = Child<QCheckBox>(&numeric, "checkBox_formatNumbers");
        QVERIFY(format->isEnabled());
        // click() is used since it has no effect on a disabled box, so the next check also depends
        // on the box being enabled.
        format->click();
        QVERIFY(numeric.FormatNumbers());
        auto* separate = Child<QCheckBox>(&numeric, "checkBox_separateFiles");
        auto* combine = Child<QCheckBox>(&numeric, "checkBox_combineOthers");
        QVERIFY(!separate->isEnabled() && !combine->isEnabled());
        Child<QRadioButton>(&numeric, "radioButton_rowsWithValues")->click();
        QVERIFY(separate->isEnabled() && combine->isEnabled());
        separate->click();
        Child<QRadioButton>(&numeric, "radioButton_valuesAndCount")->click();
        QVERIFY(!separate->isEnabled() && !combine->isEnabled());
        // Leaving the choice disables the boxes but keeps their marks. A checked box alone
        // therefore does not say that it applies; the export kind has to be looked at as well.
        QVERIFY(separate->isChecked());
        QVERIFY(!combine->isChecked());
    }

    // The same bounds as for the format dialog: 1 is the smallest count accepted, and the field is
    // read only while its group is checked.
    void valuesSplitCounts_data() {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qlonglong>("maxRowsPerFile");
        QTest::newRow("0 refused") << true << "0" << false << -1LL;
        QTest::newRow("-1 refused") << true << "-1" << false << -1LL;
        QTest::newRow("empty refused") << true << "" << false << -1LL;
        QTest::newRow("not a number refused") << true << "ten" << false << -1LL;
        QTest::newRow("1 accepted") << true << "1" << true << 1LL;
        QTest::newRow("unchecked ignores the field") << false << "ten" << true << -1LL;
    }
    void valuesSplitCounts() {
        QFETCH(bool, checked);
        QFETCH(QString, rows);
        QFETCH(bool, accepted);
        BoxScript boxes;
        if (!accepted) boxes.Answer(QMessageBox::Ok);
        ExportValuesDlg dialog(false);
        // Chosen so that the refused rows can check further down that the kind, 2, outlives the
        // refusal.
        Child<QRadioButton>(&dialog, "radioButton_rowsWithValues")->click();
        Child<QGroupBox>(&dialog, "groupBox_splitFiles")->setChecked(checked);
        Child<QLineEdit>(&dialog, "lineEdit_maxRows")->setText(rows);
        QCOMPARE(PressOk(dialog), accepted);
        if (accepted) {
            QVERIFY(boxes.Seen().empty());
            QTEST(qlonglong(dialog.MaxRowsPerFile()), "maxRowsPerFile");
            // What follows is only for a refused OK, where the dialog is still open.
            return;
        }
        QCOMPARE(boxes.Seen().size(), size_t{1});
        QCOMPARE(boxes.Seen()[0].title, QStringLiteral("Export to File"));
        QCOMPARE(boxes.Seen()[0].text, QStringLiteral("Max rows value must be a positive number"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.GetExportKind(), 2);
        QCOMPARE(Child<QLineEdit>(&dialog, "lineEdit_maxRows")->text(), rows);
        // Cancel closes whatever the field holds.
        Child<QPushButton>(&dialog, "cancelButton")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Still the one box from the OK press: Cancel did not validate the bad count a second
        // time.
        QCOMPARE(boxes.Seen().size(), size_t{1});
    }
};

VB_APP_TEST(ExportDialogsTest)
#include "ExportDialogsTest.moc"
