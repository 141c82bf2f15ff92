/*
 * Lets the user pick an export format and turns that pick into the pieces of text a writer needs
 * around rows and values. The constructor builds the controls and selects CSV; the toggled slots
 * enable the fields that belong to the checked format. An OK goes through done(), which stores the
 * pick in fileType, and the extension, filter, header, footer and delimiter getters branch on
 * fileType, not on the radio buttons. They therefore describe the last OK, while texts such as the
 * custom delimiters are read live from their fields. MakeExportOptions() gathers the results into
 * one object, leaving out the header, which differs per item.
 */
#include "import_export/table_export/FormatTypeDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"
#include "engine/database/ExportRows.h"
#include "import_export/table_export/ExportDialogParts.h"

namespace {

// These codes leave the dialog through FileType() and ExportOptions::FileTypeCode, so renumbering
// them changes what the export receives. The starting value 2 of fileType in the class must stay
// equal to kCsv.
constexpr int kText = 1;
constexpr int kCsv = 2;
constexpr int kJson = 3;
constexpr int kJsonLines = 4;
constexpr int kXml = 5;
constexpr int kXls = 6;
constexpr int kXlsx = 7;
constexpr int kCustom = 8;
constexpr int kHtml = 9;

const QString kTitle = QStringLiteral("Export to File");

// The object name is what connectSlotsByName and findChild go by. The parent owns the edit, and
// also decides what disables it: the row-limit field is given the split group box as its parent.
QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, const QString& tip) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setToolTip(tip);
    return edit;
}

// Goes through UTF-8 and back. Apply it once to each bare name before it is joined to the
// surrounding tags; applied to a finished header it would escape the tags as well.
QString Markup(const QString& text) {
    return QString::fromStdString(Database::EscapeMarkup(text.toStdString()));
}

// The column names as one CSV line, separated and quoted as the rows below it are (by the
// delimiter's first byte), so that the header reads back as many fields as a row has.
QString CsvHeader(const QStringList& columns, const QString& delimiter) {
    // An empty delimiter falls back to a comma. With the delimiter ";" and the plain columns id
    // and name the result is id;name and a newline; with no columns it is the newline alone.
    const std::string separatorText = delimiter.toStdString();
    const char separator = separatorText.empty() ? ',' : separatorText[0];
    std::string line;
    for (int i = 0; i < columns.size(); ++i) {
        if (i > 0) line.push_back(separator);
        // The separator is passed along because whether a name needs quoting depends on it: a name
        // containing a semicolon is ambiguous only in a line separated by semicolons.
        Database::AppendCsvField(&line, columns[i].toStdString(), separator);
    }
    return QString::fromStdString(line) + QStringLiteral("\n");
}

}  // namespace

FormatTypeDlg::FormatTypeDlg(bool enableUseArray, bool allowSplit, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FormatTypeDlg"));
    setWindowTitle(QStringLiteral("Choose Format"));

    radioButton_CSV = NamedControl<QRadioButton>(this, "radioButton_CSV",
                                                 QStringLiteral("CSV (comma separated values)"),
                                                 QStringLiteral("Use the CSV format"));
    checkBox_includeHeader =
        NamedControl<QCheckBox>(this, "checkBox_includeHeader", QStringLiteral("Include Header"),
                                QStringLiteral("Create a CSV Header as the first line"));
    radioButton_JSON = NamedControl<QRadioButton>(
        this, "radioButton_JSON", QStringLiteral("Json (Javascript Object Notation)"),
        QStringLiteral("Use the Json format"));
    checkBox_jsonLines =
        NamedControl<QCheckBox>(this, "checkBox_jsonLines", QStringLiteral("Lines Format"),
                                QStringLiteral("Check this if you want to use the Json Lines "
                                               "format where each row is a separate Json object"));
    checkBox_useArray =
        NamedControl<QCheckBox>(this, "checkBox_useArray", QStringLiteral("Use Array"),
                                QStringLiteral("If all values are in a single column, check this "
                                               "if you want them all in a single Json array"));
    radioButton_XML = NamedControl<QRadioButton>(this, "radioButton_XML",
                                                 QStringLiteral("XML (eXtensible Markup Language)"),
                                                 QStringLiteral("Use the XML format"));
    label_xmlRowTag =
        NamedControl<QLabel>(this, "label_xmlRowTag", QStringLiteral("Row Tag:"),
                             QStringLiteral("Specify the XML tag used around each row"));
    lineEdit_xmlRowTag = Edit(
        this, "lineEdit_xmlRowTag", QStringLiteral("row"),
        QStringLiteral("Set the XML tags for each row.\nDefault is 'row' so each row is between "
                       "<row> and </row>"));
    radioButton_HTML = NamedControl<QRadioButton>(
        this, "radioButton_HTML", QStringLiteral("HTML (HyperText Markup Language)"),
        QStringLiteral("Use the HTML format"));
    radioButton_XLS = NamedControl<QRadioButton>(
        this, "radioButton_XLS", QStringLiteral("Microsoft Excel (older .XLS format)"),
        QStringLiteral("Use the MS Excel old format"));
    radioButton_XLSX = NamedControl<QRadioButton>(
        this, "radioButton_XLSX", QStringLiteral("Microsoft Excel (newer .XLSX format)"),
        QStringLiteral("Use the MS Excel new format"));
    radioButton_custom =
        NamedControl<QRadioButton>(this, "radioButton_custom", QStringLiteral("Custom    "),
                                   QStringLiteral("Specify a custom format"));
    const QString headerTip = QStringLiteral("Custom format begins with this header");
    label_header = NamedControl<QLabel>(this, "label_header", QStringLiteral("Header:"), headerTip);
    // The four custom fields start empty. An export with nothing typed in them still gets line
    // breaks, since the getters add a newline to the header, footer and row delimiter.
    lineEdit_header = Edit(this, "lineEdit_header", QString(), headerTip);
    const QString footerTip = QStringLiteral("Custom format ends with this footer");
    label_footer = NamedControl<QLabel>(this, "label_footer", QStringLiteral("Footer:"), footerTip);
    lineEdit_footer = Edit(this, "lineEdit_footer", QString(), footerTip);
    label_valueDelimiter =
        NamedControl<QLabel>(this, "label_valueDelimiter", QStringLiteral("Value Delimiter:"),
                             QStringLiteral("Specify the delimiter between each value"));
    lineEdit_valueDelimiter = Edit(this, "lineEdit_valueDelimiter", QString(),
                                   QStringLiteral("Delimiter between each value"));
    label_rowDelimiter =
        NamedControl<QLabel>(this, "label_rowDelimiter", QStringLiteral("Row Delimiter: "),
                             QStringLiteral("Specify the delimiter between each row"));
    lineEdit_rowDelimiter =
        Edit(this, "lineEdit_rowDelimiter", QString(),
             QStringLiteral("Delimiter between each row if other than just newline"));
    radioButton_RAW = NamedControl<QRadioButton>(this, "radioButton_RAW",
                                                 QStringLiteral("Raw values (without formatting)"),
                                                 QStringLiteral("Use raw data without formatting"));
    groupBox_splitFiles = NamedControl<QGroupBox>(
        this, "groupBox_splitFiles", QStringLiteral("Split into multiple files"),
        QStringLiteral("Split the data up into more than one file"));
    // While unchecked, a checkable group box disables its children, so the row limit cannot be
    // edited unless splitting is on. IsSplit() reads this same check mark.
    groupBox_splitFiles->setCheckable(true);
    groupBox_splitFiles->setChecked(false);
    label_maxRows = NamedControl<QLabel>(
        groupBox_splitFiles, "label_maxRows", QStringLiteral("Max rows per file:"),
        QStringLiteral("Specify maxiumum number of rows per file"));
    lineEdit_maxRows = Edit(groupBox_splitFiles, "lineEdit_maxRows", QStringLiteral("1000000"),
                            QStringLiteral("Maxiumum number of rows per file"));

    // One exclusive group over all eight formats: checking one unchecks the previous one, and both
    // emit toggled. That pair of signals keeps the dependent fields in step with the chosen
    // format.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* radio :
         {radioButton_CSV, radioButton_JSON, radioButton_XML, radioButton_HTML, radioButton_XLS,
          radioButton_XLSX, radioButton_custom, radioButton_RAW}) {
        group->addButton(radio);
    }

    auto* layout = new QVBoxLayout(this);
    // Adds one row to the main layout, set in by 20 pixels, so that the options appear beneath the
    // format they belong to. The second widget may be left out.
    auto indented = [&](QWidget* a, QWidget* b = nullptr) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(a);
        if (b) row->addWidget(b);
        layout->addLayout(row);
    };
    layout->addWidget(radioButton_CSV);
    indented(checkBox_includeHeader);
    layout->addWidget(radioButton_JSON);
    indented(checkBox_jsonLines, checkBox_useArray);
    layout->addWidget(radioButton_XML);
    indented(label_xmlRowTag, lineEdit_xmlRowTag);
    layout->addWidget(radioButton_HTML);
    layout->addWidget(radioButton_XLS);
    layout->addWidget(radioButton_XLSX);
    layout->addWidget(radioButton_custom);
    auto* custom = new QGridLayout;
    // Column 0 holds no widget; its minimum width gives the custom fields the same 20-pixel indent
    // as the other rows.
    custom->setColumnMinimumWidth(0, 20);
    custom->addWidget(label_header, 0, 1);
    custom->addWidget(lineEdit_header, 0, 2);
    custom->addWidget(label_footer, 1, 1);
    custom->addWidget(lineEdit_footer, 1, 2);
    custom->addWidget(label_valueDelimiter, 2, 1);
    custom->addWidget(lineEdit_valueDelimiter, 2, 2);
    custom->addWidget(label_rowDelimiter, 3, 1);
    custom->addWidget(lineEdit_rowDelimiter, 3, 2);
    layout->addLayout(custom);
    layout->addWidget(radioButton_RAW);
    auto* split = new QHBoxLayout(groupBox_splitFiles);
    split->addWidget(label_maxRows);
    split->addWidget(lineEdit_maxRows);
    layout->addWidget(groupBox_splitFiles);
    layout->addLayout(MakeOkCancelRow(this, true));

    // Every dependent control starts off; checking CSV below turns its own back on.
    checkBox_includeHeader->setEnabled(false);
    checkBox_jsonLines->setEnabled(false);
    checkBox_useArray->setEnabled(false);
    label_xmlRowTag->setEnabled(false);
    lineEdit_xmlRowTag->setEnabled(false);
    // Called directly as a plain function to disable the eight custom fields, since no signal is
    // connected yet and the radio button is not changing.
    on_radioButton_custom_toggled(false);
    // Must come after the controls have their object names and before CSV is checked below.
    // Connected any later, the slot would miss that first toggle and the header check box would
    // stay disabled although CSV is selected.
    QMetaObject::connectSlotsByName(this);

    radioButton_CSV->setChecked(true);
    checkBox_includeHeader->setChecked(true);
    // When splitting is not offered the whole group is disabled, and IsSplit() then answers false
    // whatever its check mark says.
    groupBox_splitFiles->setEnabled(allowSplit);
    checkBox_useArray->setEnabled(enableUseArray);
}

// A change of format runs two slots: going from CSV to XML calls this one with false and the XML
// one with true. Disabling leaves the check mark alone, so the header choice is still there when
// the user comes back to CSV.
void FormatTypeDlg::on_radioButton_CSV_toggled(bool checked) {
    checkBox_includeHeader->setEnabled(checked);
}

void FormatTypeDlg::on_radioButton_JSON_toggled(bool checked) {
    // The mark on Lines Format survives a switch to another format, which is harmless because
    // done() looks at it only when JSON is the checked format.
    checkBox_jsonLines->setEnabled(checked);
    checkBox_useArray->setEnabled(checked);
}

void FormatTypeDlg::on_radioButton_XML_toggled(bool checked) {
    label_xmlRowTag->setEnabled(checked);
    lineEdit_xmlRowTag->setEnabled(checked);
}

// Labels and edits are switched together. A new field for the custom format has to be added to
// this list, or it stays enabled under the other formats.
void FormatTypeDlg::on_radioButton_custom_toggled(bool checked) {
    for (QWidget* widget : std::initializer_list<QWidget*>{
             label_header, lineEdit_header, label_footer, lineEdit_footer, label_valueDelimiter,
             lineEdit_valueDelimiter, label_rowDelimiter, lineEdit_rowDelimiter}) {
        widget->setEnabled(checked);
    }
}

void FormatTypeDlg::done(int result) {
    // Cancel and closing skip both the format and the row-limit tests, and leave fileType as it
    // was.
    if (result != Accepted) {
        QDialog::done(result);
        return;
    }
    // At most one button of the group is checked, so the order of these tests does not matter. A
    // new format needs a branch here as well as cases in the getters, otherwise fileType keeps its
    // earlier value.
    if (radioButton_RAW->isChecked()) {
        fileType = kText;
    } else if (radioButton_CSV->isChecked()) {
        fileType = kCsv;
    } else if (radioButton_JSON->isChecked()) {
        // One radio button stands for two codes: 4 with Lines Format checked, 3 without. The
        // getters treat them very differently, because JSON rows share one array and JSON Lines
        // rows stand alone.
        fileType = checkBox_jsonLines->isChecked() ? kJsonLines : kJson;
    } else if (radioButton_XML->isChecked()) {
        fileType = kXml;
    } else if (radioButton_custom->isChecked()) {
        fileType = kCustom;
    } else if (radioButton_HTML->isChecked()) {
        fileType = kHtml;
    } else if (radioButton_XLS->isChecked()) {
        fileType = kXls;
        Ui::ShowMessageBox(this, kTitle,
                           QStringLiteral("The XLS format has not yet been implemented"),
                           QMessageBox::Information);
        // Returning before QDialog::done keeps the dialog open, so neither Excel code can come out
        // of an accepted dialog. fileType has been set by then and a later Cancel does not restore
        // it, hence the getters count only after an accepted exec.
        return;
    } else if (radioButton_XLSX->isChecked()) {
        fileType = kXlsx;
        Ui::ShowMessageBox(this, kTitle,
                           QStringLiteral("The XLSX format has not yet been implemented"),
                           QMessageBox::Information);
        return;
    }
    // Comes last, so the Excel message takes precedence over a complaint about the row count. When
    // splitting is off, the text in the field is of no consequence.
    if (RefuseMaxRows(this, IsSplit(), lineEdit_maxRows->text())) return;
    QDialog::done(result);
}

// The leading dot is part of the result, ready to append to a base name. Raw text and the custom
// format share .txt, so the extension alone does not identify the format.
QString FormatTypeDlg::GetFileExtension() const {
    switch (fileType) {
        case kText:
            return QStringLiteral(".txt");
        case kCsv:
            return QStringLiteral(".csv");
        case kJson:
            return QStringLiteral(".json");
        case kJsonLines:
            return QStringLiteral(".jsonl");
        case kXml:
            return QStringLiteral(".xml");
        case kXls:
            return QStringLiteral(".xls");
        case kXlsx:
            return QStringLiteral(".xlsx");
        case kCustom:
            return QStringLiteral(".txt");
        case kHtml:
            return QStringLiteral(".html");
        default:
            return QString();
    }
}

// Uses the file dialog's filter syntax, a description followed by a pattern in parentheses. Keep
// each pattern in step with GetFileExtension(), or the dialog would hide files that carry the
// extension given there.
QString FormatTypeDlg::GetFileFilter() const {
    switch (fileType) {
        case kText:
            return QStringLiteral("Text files (*.txt)");
        case kCsv:
            return QStringLiteral("CSV files (*.csv)");
        case kJson:
            return QStringLiteral("Json files (*.json)");
        case kJsonLines:
            return QStringLiteral("Json Lines files (*.jsonl)");
        case kXml:
            return QStringLiteral("XML files (*.xml)");
        case kXls:
            return QStringLiteral("Microsoft Excel files (*.xls)");
        case kXlsx:
            return QStringLiteral("Microsoft Excel files (*.xlsx)");
        case kCustom:
            return QStringLiteral("Text files (*.txt)");
        case kHtml:
            return QStringLiteral("HTML files (*.html)");
        default:
            return QString();
    }
}

QString FormatTypeDlg::GetFooter() const {
    switch (fileType) {
        case kJson:
            // Closes the bracket that GetHeader() opens for the first item. JSON Lines has no
            // enclosing array and falls to the default, an empty footer.
            return QStringLiteral("\n]");
        case kXml:
        case kHtml:
            return QStringLiteral("\n</table>\n");
        case kCustom:
            // The leading newline ends the last row's line. A footer of END becomes newline, END,
            // newline; an empty field still yields two newlines.
            return QStringLiteral("\n") + lineEdit_footer->text() + QStringLiteral("\n");
        default:
            return QString();
    }
}

QString FormatTypeDlg::GetRowDelimiter() const {
    switch (fileType) {
        case kJson:
            // JSON rows are elements of one array and need the comma between them. JSON Lines
            // takes the default bare newline, since a comma would stop each line from being a JSON
            // value of its own.
            return QStringLiteral(",\n");
        case kCustom:
            // The newline is added to whatever was typed: a semicolon gives a semicolon and a
            // newline, an empty field just the newline.
            return lineEdit_rowDelimiter->text() + QStringLiteral("\n");
        default:
            return QStringLiteral("\n");
    }
}

QString FormatTypeDlg::GetValueDelimiter() const {
    switch (fileType) {
        case kText:
            return QString();
        case kCustom:
            // Taken exactly as typed, without a fallback: an empty field joins the values
            // directly, and a backslash followed by t stays two characters instead of becoming a
            // tab.
            return lineEdit_valueDelimiter->text();
        default:
            return QStringLiteral(",");
    }
}

QString FormatTypeDlg::GetHeader(bool first, const QString& name, const QStringList& columns,
                                 const QString& delimiter) const {
    switch (fileType) {
        case kCsv:
        case kXls:
        case kXlsx:
            // Column names appear once, at the top of a new file. A later item appended to the
            // same file gets no header line, so its rows follow on directly from those before.
            if (first && checkBox_includeHeader->isChecked()) return CsvHeader(columns, delimiter);
            return QString();
        case kJson:
            // Only the first item opens the array; a later one starts with a comma line, which
            // continues the list of elements.
            return first ? QStringLiteral("[\n") : QStringLiteral(",\n");
        case kXml: {
            QString header =
                first ? QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") : QString();
            return header + QStringLiteral("\n<table>\n <name>") + Markup(name) +
                   QStringLiteral("</name>\n");
        }
        case kCustom:
            // Written before each item, whatever first says; an empty field still gives a blank
            // line.
            return lineEdit_header->text() + QStringLiteral("\n");
        case kHtml: {
            QString header =
                QStringLiteral("<table  cellpadding = '5' cellspacing = '2' border = '3'>\n") +
                QStringLiteral("<caption style=\"font-size:16px;color:blue;text-align:left\">") +
                Markup(name) + QStringLiteral("</caption>\n") + QStringLiteral("  <tr>");
            // One heading cell per column, all in a single row that is closed after the loop. With
            // no columns the row is empty. The table itself stays open for the data rows until the
            // footer closes it.
            for (const QString& column : columns)
                header += QStringLiteral("<th>") + Markup(column) + QStringLiteral("</th>");
            return header + QStringLiteral("</tr>\n");
        }
        default:
            return QString();
    }
}

QString FormatTypeDlg::XmlRowTag() const {
    return lineEdit_xmlRowTag->text();
}

bool FormatTypeDlg::IsSplit() const {
    // Both tests count: the constructor disables the group when splitting is not allowed, and a
    // check mark on a disabled group must not split the export. done() and MaxRowsPerFile() both
    // go by this answer.
    return groupBox_splitFiles->isEnabled() && groupBox_splitFiles->isChecked();
}

QString FormatTypeDlg::MaxRowsText() const {
    return lineEdit_maxRows->text();
}

int64_t FormatTypeDlg::MaxRowsPerFile() const {
    return MaxRowsPerFileOf(IsSplit(), lineEdit_maxRows->text());
}

// The caller owns the result and can hand it on to an ExportThread. Texts are converted to UTF-8.
// An untouched dialog accepted with OK gives code 2, a comma between values, a newline between
// rows, -1 for the row limit, an empty footer and the row tag "row". The tag is filled in for
// every format, not only XML.
std::unique_ptr<ExportOptions> FormatTypeDlg::MakeExportOptions() const {
    auto options = std::make_unique<ExportOptions>();
    options->FileTypeCode = fileType;
    options->valueDelimiter = GetValueDelimiter().toStdString();
    options->rowDelimiter = GetRowDelimiter().toStdString();
    options->maxRowsPerFile = MaxRowsPerFile();
    options->footer = GetFooter().toStdString();
    options->xmlRowTag = XmlRowTag().toStdString();
    return options;
}
