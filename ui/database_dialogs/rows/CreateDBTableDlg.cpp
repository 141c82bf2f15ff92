/*
 * Collects the name, source and options for creating a table and hands them out through getters.
 * The constructor builds the form, connects the slots and then sets the initial state from the
 * given paths, so later steps rely on the widgets existing. Accepting passes through done, which
 * keeps the dialog open when a check fails. The getters turn widget state into plain values: row
 * limits that are off become 0, delimiter tokens become characters, and percent codes in the name
 * become file name and time.
 */
#include "ui/database_dialogs/rows/CreateDBTableDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>
#include <vector>

#include "app/common/BigTextDlg.h"
#include "app/common/DialogButtons.h"
#include "app/common/FileDialog.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/database/TableDefinition.h"
#include "engine/storage/BlockFile.h"
#include "import_export/parse/ImportFileUtils.h"
#include "import_export/table_load/ImportSideDlgs.h"
#include "ui/database_dialogs/definitions/EditDBDefinitionDlg.h"
#include "ui/database_dialogs/definitions/ShowClipboardContents.h"

namespace {

// One clock shared by all dialogs of the process. Left empty, it makes Now use the system time.
CreateDBTableDlg::Clock& CurrentClock() {
    static CreateDBTableDlg::Clock clock;
    return clock;
}

QDateTime Now() {
    const CreateDBTableDlg::Clock& clock = CurrentClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

// The file name without its folder (either separator) and without everything from its
// first dot on.
QString BaseNameUpToFirstDot(const QString& path) {
    // The later of the two separators wins, and with neither present the result is -1, so mid(0)
    // keeps the whole text. "in/old\sales.q1.csv" gives "sales", and a name starting with a dot
    // gives an empty string.
    const int slash =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// Starts at 0, the same value the row getters return while limits are off, so an untouched box
// reads as no limit.
QSpinBox* RowSpinBox(QWidget* parent, const char* name, const QString& tip) {
    auto* box = Named(new QSpinBox(parent), name, tip);
    box->setRange(0, 999999999);
    box->setValue(0);
    return box;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* text, const char* tip) {
    return Named(new QCheckBox(QString::fromUtf8(text), parent), name, QString::fromUtf8(tip));
}

}  // namespace

// Affects dialogs that are already open too, since GetTableName asks for the time on each call.
// Passing an empty clock returns to the system time.
void CreateDBTableDlg::SetClock(Clock clock) {
    CurrentClock() = std::move(clock);
}

CreateDBTableDlg::CreateDBTableDlg(const QString& title, const QString& tableName,
                                   const QStringList& paths, VorletID definitionId, Pod* pod,
                                   const QStringList& dataTypeNames, QWidget* parent)
    : QDialog(parent), pod(pod), definitionId(definitionId), dataTypeNames(dataTypeNames) {
    setWindowModality(Qt::ApplicationModal);
    // BuildForm must come first, because Connect and everything after it dereference the widgets
    // it creates.
    BuildForm();
    Connect();
    setWindowTitle(title);
    lineEdit_name->setText(tableName);

    // Id 0 stands for no definition, which leaves nothing to edit.
    pushButton_editDefinition->setEnabled(definitionId != 0);
    // Preset only when several paths are given; files added later by browsing do not change it.
    checkBox_combineFiles->setChecked(paths.size() > 1);
    if (paths.isEmpty()) {
        radioButton_clipboard->setChecked(true);
        // Called by hand because the files button was never checked and so emits no toggled
        // signal; without this its widgets would stay enabled beside a selected clipboard.
        on_radioButton_files_toggled(false);
        // Unchecking a checkable group box disables its contents; widgets disabled on their own
        // stay so when it is checked again.
        groupBox_importData->setChecked(false);
    } else {
        groupBox_importData->setChecked(true);
        radioButton_files->setChecked(true);
        // The mirror case: the clipboard button never was checked, so its widgets have to be
        // disabled by hand.
        on_radioButton_clipboard_toggled(false);
        // Can open the classify dialog while this constructor is still running, before this dialog
        // is shown.
        AddFiles(paths);
    }
    FillClipboardFormats();
}

void CreateDBTableDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildNameRow());
    // Created before the four Build calls below, which use it as the parent of their widgets.
    groupBox_importData =
        Named(new QGroupBox(QStringLiteral("Import Data"), this), "groupBox_importData",
              QStringLiteral("Build a table by importing data."));
    // The check mark is the answer GetImportData gives, so a table can also be created without
    // data.
    groupBox_importData->setCheckable(true);
    auto* importLayout = new QVBoxLayout(groupBox_importData);
    importLayout->addWidget(BuildSource());
    importLayout->addWidget(BuildLimits());
    importLayout->addWidget(BuildCsvHandling());
    importLayout->addWidget(BuildOutputs());
    layout->addWidget(groupBox_importData);
    layout->addLayout(MakeOkCancelRow(this, true));
}

QWidget* CreateDBTableDlg::BuildNameRow() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    pushButton_editDefinition = Named(
        new QPushButton(QStringLiteral("Edit Definition..."), row), "pushButton_editDefinition",
        QStringLiteral("Edit the table definition before importing the data"));
    layout->addWidget(pushButton_editDefinition);
    lineEdit_name =
        Named(new QLineEdit(row), "lineEdit_name",
              QStringLiteral("Specify a name for the table. \"%F\" means use the first filename."));
    QLabel* label = AddFormRow(layout, "label_tableName", QStringLiteral("     Table Name:"),
                               lineEdit_name, QStringLiteral("Specify a name for the table."));
    // The field keeps its own tip; the row's tip is the label's.
    lineEdit_name->setToolTip(
        QStringLiteral("Specify a name for the table. \"%F\" means use the first filename."));
    label->setToolTip(QStringLiteral("Specify a name for the table."));
    pushButton_nameHelp =
        Named(new QPushButton(QStringLiteral("?"), row), "pushButton_nameHelp",
              QStringLiteral("Display help on naming the table using substitution characters"));
    layout->addWidget(pushButton_nameHelp);
    return row;
}

// Both radio buttons have the same parent, which is what makes Qt treat them as mutually
// exclusive. Moving one into another container would allow both to be checked.
QWidget* CreateDBTableDlg::BuildSource() {
    auto* source = Named(new QGroupBox(QStringLiteral("Source"), groupBox_importData),
                         "groupBox_ImportSource");
    auto* grid = new QGridLayout(source);
    radioButton_clipboard =
        Named(new QRadioButton(QStringLiteral("Clipboard"), source), "radioButton_clipboard",
              QStringLiteral("Import data from the system clipboard"));
    label_clipboardFormat =
        Named(new QLabel(QStringLiteral("          Format:"), source), "label_clipboardFormat",
              QStringLiteral("Specify the format of the data within the system clipboard."));
    comboBox_clipboardFormat =
        Named(new QComboBox(source), "comboBox_clipboardFormat",
              QStringLiteral("Type of data that is currently in the clipboard."));
    pushButton_peekClipboard =
        Named(new QPushButton(QStringLiteral("Peek..."), source), "pushButton_peekClipboard",
              QStringLiteral("Peek at the contents of the system clipboard"));
    radioButton_files =
        Named(new QRadioButton(QStringLiteral("Files"), source), "radioButton_files",
              QStringLiteral("Import data from the file(s) specified."));
    pushButton_browse =
        Named(new QPushButton(QStringLiteral("..."), source), "pushButton_browse",
              QStringLiteral("Browse the file system for files to import into a table."));
    comboBox_files =
        Named(new QComboBox(source), "comboBox_files", QStringLiteral("List of files to import."));
    // Typed text alone is not part of the import: GetFiles reads the items, and QComboBox turns
    // typed text into an item on Enter.
    comboBox_files->setEditable(true);
    pushButton_peekFiles =
        Named(new QPushButton(QStringLiteral("Peek..."), source), "pushButton_peekFiles",
              QStringLiteral("Peek at the first few lines in each file."));
    grid->addWidget(radioButton_clipboard, 0, 0);
    grid->addWidget(label_clipboardFormat, 0, 1);
    grid->addWidget(comboBox_clipboardFormat, 0, 2);
    grid->addWidget(pushButton_peekClipboard, 0, 3);
    grid->addWidget(radioButton_files, 1, 0);
    grid->addWidget(pushButton_browse, 1, 1);
    grid->addWidget(comboBox_files, 1, 2);
    grid->addWidget(pushButton_peekFiles, 1, 3);
    // The format and file boxes take the spare width; buttons and labels keep theirs.
    grid->setColumnStretch(2, 1);

    auto* fileOptions =
        Named(new QGroupBox(QStringLiteral("File Options"), source), "groupBox_fileOptions");
    auto* optionsLayout = new QVBoxLayout(fileOptions);
    checkBox_skipFirstLine =
        CheckBox(fileOptions, "checkBox_skipFirstLine", "Skip first line (header) in each file",
                 "For CSV files, skip the header line.");
    checkBox_combineFiles =
        CheckBox(fileOptions, "checkBox_combineFiles", "Combine all files into a single table",
                 "All the files specified are added to the specified table.");
    optionsLayout->addWidget(checkBox_skipFirstLine);
    optionsLayout->addWidget(checkBox_combineFiles);
    // Spans the four columns of the two source rows above.
    grid->addWidget(fileOptions, 2, 0, 1, 4);
    return source;
}

QWidget* CreateDBTableDlg::BuildLimits() {
    auto* row = new QWidget(groupBox_importData);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    checkBox_limitRows =
        CheckBox(row, "checkBox_limitRows", "Limit rows", "Do not import the entire file.");
    layout->addWidget(checkBox_limitRows);
    spinBox_firstRow = RowSpinBox(row, "spinBox_firstRow",
                                  QStringLiteral("Limit rows starting at this row number."));
    spinBox_lastRow =
        RowSpinBox(row, "spinBox_lastRow", QStringLiteral("Limit rows ending at this row number."));
    spinBox_maxRows =
        RowSpinBox(row, "spinBox_maxRows",
                   QStringLiteral("Limit rows by only importing the amount specified."));
    // The labels are kept so that the limit slot can gray them out together with their spin boxes.
    limitLabels[0] = AddFormRow(layout, "label_firstRow", QStringLiteral("First Row"),
                                spinBox_firstRow, spinBox_firstRow->toolTip(), 0);
    limitLabels[1] = AddFormRow(layout, "label_lastRow", QStringLiteral("Last Row"),
                                spinBox_lastRow, spinBox_lastRow->toolTip(), 0);
    limitLabels[2] = AddFormRow(layout, "label_maxRows", QStringLiteral("Max Rows"),
                                spinBox_maxRows, spinBox_maxRows->toolTip(), 0);
    // The box starts unchecked and is not connected yet, so no signal would set the initial state.
    // This has to follow the creation of the labels and spin boxes, which the slot dereferences.
    on_checkBox_limitRows_stateChanged(Qt::Unchecked);
    return row;
}

QWidget* CreateDBTableDlg::BuildCsvHandling() {
    auto* box = new QWidget(groupBox_importData);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    checkBox_skipNonconformingRows =
        CheckBox(box, "checkBox_skipNonconformingRows",
                 "Skip rows that don't match the number of columns in the definition",
                 "If a CSV row has too many or too few values in it, skip it entirely.");
    checkBox_addColumns = CheckBox(box, "checkBox_addColumns",
                                   "Automatically add new columns when new values encountered",
                                   "Add a new column to the table if needed.");
    layout->addWidget(checkBox_skipNonconformingRows);
    layout->addWidget(checkBox_addColumns);

    auto* delimiterRow = new QHBoxLayout();
    // May stay empty: GetColumnDelimiter then answers with a comma. Tab and space are entered as
    // tokens, since they would be invisible here.
    lineEdit_fieldDelimiter = Named(new QLineEdit(box), "lineEdit_fieldDelimiter");
    AddFormRow(
        delimiterRow, "label_delimiter",
        QStringLiteral("Special Handling for CSV files           Column Delimiter:  "),
        lineEdit_fieldDelimiter,
        QStringLiteral(
            "Separator between columns in a CSV row if other than the default which is a comma"));
    layout->addLayout(delimiterRow);

    auto* nameRow = new QHBoxLayout();
    checkBox_fieldNameCheck = CheckBox(box, "checkBox_fieldNameCheck", "Check for column names",
                                       "For CSV files, look for a column name (e.g. "
                                       "\"Name:John,Address:123 Main,State:New York\")");
    nameRow->addWidget(checkBox_fieldNameCheck);
    lineEdit_fieldNameDelimiter = Named(new QLineEdit(box), "lineEdit_fieldNameDelimiter");
    AddFormRow(nameRow, "label_fieldNameDelimiter", QStringLiteral("Name Delimiter:"),
               lineEdit_fieldNameDelimiter,
               QStringLiteral("If checking for column names in a CSV file, use this delimiter "
                              "between the column name and "
                              "its value"));
    // Replaces the tip on the edit only, after AddFormRow, which has already been given the longer
    // one.
    lineEdit_fieldNameDelimiter->setToolTip(QStringLiteral(
        "If checking for column names, use this delimiter between the column name and its value"));
    lineEdit_fieldNameDelimiter->setEnabled(false);
    layout->addLayout(nameRow);
    return box;
}

QWidget* CreateDBTableDlg::BuildOutputs() {
    auto* box = new QWidget(groupBox_importData);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    // Puts label, edit and the optional "New" box in columns 0 to 2. The reject table passes null
    // and leaves the last column empty.
    auto addRow = [&](int row, const char* labelName, const char* labelText, const char* labelTip,
                      QLineEdit* edit, QCheckBox* truncate) {
        auto* label = Named(new QLabel(QString::fromUtf8(labelText), box), labelName,
                            QString::fromUtf8(labelTip));
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        if (truncate) grid->addWidget(truncate, row, 2);
    };
    lineEdit_errorFile = Named(new QLineEdit(box), "lineEdit_errorFile",
                               QStringLiteral("Output any errors to the specified file."));
    checkBox_truncateErrorFile = CheckBox(box, "checkBox_truncateErrorFile", "New",
                                          "If the error file exists, truncated it?");
    lineEdit_rejectTable =
        Named(new QLineEdit(box), "lineEdit_rejectTable",
              QStringLiteral("Create a table with this name and add any rejected rows to it."));
    lineEdit_rejectFile = Named(new QLineEdit(box), "lineEdit_rejectFile",
                                QStringLiteral("Output any rejected lines to the specified file."));
    checkBox_truncateRejectFile = CheckBox(box, "checkBox_truncateRejectFile", "New",
                                           "If the reject file exists, truncate it?");
    addRow(0, "label_errorFile",
           "Error File:  ", "Output any errors encountered while importing data.",
           lineEdit_errorFile, checkBox_truncateErrorFile);
    addRow(1, "label_rejectTable", "Reject Table: ", "Name of a table to store rejected rows.",
           lineEdit_rejectTable, nullptr);
    addRow(2, "label_rejectFile",
           "Reject File: ", "Output any lines rejected while importing data to this file.",
           lineEdit_rejectFile, checkBox_truncateRejectFile);
    return box;
}

// Runs after the form is built, so states set during building reach no slot. The slot names follow
// Qt's on_object_signal pattern, so adding QMetaObject::connectSlotsByName could connect them a
// second time and run each handler twice.
void CreateDBTableDlg::Connect() {
    connect(radioButton_files, &QRadioButton::toggled, this,
            &CreateDBTableDlg::on_radioButton_files_toggled);
    connect(radioButton_clipboard, &QRadioButton::toggled, this,
            &CreateDBTableDlg::on_radioButton_clipboard_toggled);
    connect(checkBox_limitRows, &QCheckBox::stateChanged, this,
            &CreateDBTableDlg::on_checkBox_limitRows_stateChanged);
    connect(pushButton_browse, &QPushButton::clicked, this,
            &CreateDBTableDlg::on_pushButton_browse_clicked);
    connect(pushButton_peekClipboard, &QPushButton::clicked, this,
            &CreateDBTableDlg::on_pushButton_peekClipboard_clicked);
    connect(pushButton_peekFiles, &QPushButton::clicked, this,
            &CreateDBTableDlg::on_pushButton_peekFiles_clicked);
    connect(pushButton_editDefinition, &QPushButton::clicked, this,
            &CreateDBTableDlg::on_pushButton_editDefinition_clicked);
    connect(pushButton_nameHelp, &QPushButton::clicked, this,
            &CreateDBTableDlg::on_pushButton_nameHelp_clicked);
}

// The type code travels as item data, so GetClipboardFormat does not depend on the order of the
// list.
void CreateDBTableDlg::FillClipboardFormats() {
    std::vector<std::pair<QString, FileTypeCode>> formats;
    ImportFormatList(formats);
    for (const auto& format : formats)
        comboBox_clipboardFormat->addItem(format.first, static_cast<int>(format.second));
    comboBox_clipboardFormat->setCurrentIndex(0);
}

// Switching the source makes both radio buttons emit toggled, one with true and one with false, so
// each of the two slots handles only its own side.
void CreateDBTableDlg::on_radioButton_files_toggled(bool checked) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{pushButton_browse, comboBox_files, pushButton_peekFiles,
                                         checkBox_combineFiles, checkBox_skipFirstLine})
        w->setEnabled(checked);
}

void CreateDBTableDlg::on_radioButton_clipboard_toggled(bool checked) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             label_clipboardFormat, comboBox_clipboardFormat, pushButton_peekClipboard})
        w->setEnabled(checked);
}

// Disabling keeps the numbers in the spin boxes; they return when the limit is switched on again,
// and the getters hide them meanwhile.
void CreateDBTableDlg::on_checkBox_limitRows_stateChanged(int state) {
    const bool on = state == Qt::Checked;
    for (QLabel* label : limitLabels) label->setEnabled(on);
    spinBox_firstRow->setEnabled(on);
    spinBox_lastRow->setEnabled(on);
    spinBox_maxRows->setEnabled(on);
}

// Adds to the files already listed, without looking for duplicates. An empty selection changes
// nothing, as AddFiles then returns before its dialog.
void CreateDBTableDlg::on_pushButton_browse_clicked() {
    AddFiles(Ui::ChooseFile(this, Ui::FileDialogKind::OpenFiles,
                            QStringLiteral("Create a table by importing a data file"),
                            QDir::homePath(), ImportFileFilter()));
}

void CreateDBTableDlg::on_pushButton_peekClipboard_clicked() {
    ShowClipboardContents(this);
}

// One modal viewer per listed file; the next opens when the current one is closed.
void CreateDBTableDlg::on_pushButton_peekFiles_clicked() {
    for (const QString& path : GetFiles()) {
        BigTextDlg viewer(QStringLiteral("First 25 lines of file %1").arg(path),
                          PeekFileLines(path, 25), false, false, this);
        viewer.exec();
    }
}

void CreateDBTableDlg::on_pushButton_editDefinition_clicked() {
    if (!pod) return;
    // Built again from the id on each click, and the editor works on this local object. Cancelling
    // returns before Save, and the object goes away with the function.
    Database::TableDefinition definition(definitionId, pod);
    EditDBDefinitionDlg editor(pod, dataTypeNames, &definition, false, this);
    if (editor.exec() != QDialog::Accepted) return;
    if (!definition.Save(pod)) {
        const Platform::Status& why = definition.LastFailure();
        // The status may be OK even though Save returned false; the message then ends without a
        // reason instead of quoting a success text.
        Ui::ShowMessageBox(
            this, QStringLiteral("Edit Definition"),
            QStringLiteral("The definition could not be saved.\n%1")
                .arg(QString::fromStdString(why.IsOk() ? std::string() : why.Message())),
            QMessageBox::Warning);
    }
}

// These codes have to match the replacements in GetTableName; case matters, since %M is the month
// and %m the minute.
void CreateDBTableDlg::on_pushButton_nameHelp_clicked() {
    Ui::ShowMessageBox(
        this, QStringLiteral("Table Name"),
        QStringLiteral("Special Characters:\n\n%F = File Name\n%D = Current Day\n%M = Month\n%Y = "
                       "Year\n%h = Hour\n%m = Minute\n%s = Second"),
        QMessageBox::Information);
}

// Files whose suffix marks them as CSV, JSON or JSON lines are listed at once; the rest are
// gathered and put to the user in a single dialog.
void CreateDBTableDlg::AddFiles(const QStringList& paths) {
    QStringList unknown;
    for (const QString& path : paths) {
        const FileTypeCode type = FileTypeFromSuffix(path);
        if (type == kFileTypeCsv || type == kFileTypeJson || type == kFileTypeJsonLines)
            comboBox_files->addItem(path);
        else
            unknown.append(path);
    }
    if (unknown.isEmpty()) return;
    ClassifyCsvFilesDlg classify(unknown, this);
    // Cancelling drops only the unknown files; the recognized ones are already in the list.
    if (classify.exec() != QDialog::Accepted) return;
    // Appended last, so the list order can differ from the given one: an unknown x before a
    // recognized y ends up as y, x. The file index of GetTableName counts in this list order.
    for (const QString& path : classify.CsvFiles()) comboBox_files->addItem(path);
}

// An empty path passes because the file is optional, and an existing file passes without being
// opened. Otherwise the answer comes from really creating the file and deleting it again, so the
// check leaves no new file behind.
bool CreateDBTableDlg::CanCreateFile(const QString& path) {
    if (path.isEmpty()) return true;
    const std::string file = path.toStdString();
    if (IsExistingFile(file)) return true;
    BlockFile probe(file);
    if (!probe.Create()) return false;
    // Closed before the delete, because Windows normally refuses to delete a file that is still
    // open.
    probe.Close();
    DeleteFilePath(file);
    return true;
}

// QDialog sends both accept and reject through done, so this one override covers every button;
// results other than Accepted skip the checks.
void CreateDBTableDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    const bool limit = checkBox_limitRows->isChecked();
    // With the limit off both values are 0 and pass the comparison, whatever the disabled boxes
    // still hold.
    const int first = limit ? spinBox_firstRow->value() : 0;
    const int last = limit ? spinBox_lastRow->value() : 0;
    // Shows the reason and returns without QDialog::done, so the dialog stays open with its
    // entries. Only the first failed check is reported.
    auto refuse = [this](const char* title, const char* text) {
        Ui::ShowMessageBox(this, QString::fromUtf8(title), QString::fromUtf8(text),
                           QMessageBox::Information);
    };
    // Setting only Max Rows passes as 0 and 0, but a first row of 10 with the last row left at 0
    // is refused.
    if (first > last)
        return refuse("Limit Rows", "Last Row must be greater or equal to First Row.");
    if (!CanCreateFile(lineEdit_errorFile->text()))
        return refuse("Error File", "The error file specified cannot be created.");
    if (!CanCreateFile(lineEdit_rejectFile->text()))
        return refuse("Reject File", "The reject file specified cannot be created.");
    QDialog::done(result);
}

// Has to be asked first: the other getters do not look at this check mark and still report files
// or formats when it is off.
bool CreateDBTableDlg::GetImportData() const {
    return groupBox_importData->isChecked();
}
bool CreateDBTableDlg::GetFromClipboard() const {
    return radioButton_clipboard->isChecked();
}
// The FileTypeCode stored with the item, not its position; with an empty list the invalid data
// converts to 0.
int CreateDBTableDlg::GetClipboardFormat() const {
    return comboBox_clipboardFormat->currentData().toInt();
}

// Reads the items in list order, the order that GetTableName's file index refers to.
QStringList CreateDBTableDlg::GetFiles() const {
    QStringList files;
    for (int i = 0; i < comboBox_files->count(); ++i) files.append(comboBox_files->itemText(i));
    return files;
}

bool CreateDBTableDlg::GetCombineFiles() const {
    return checkBox_combineFiles->isChecked();
}
bool CreateDBTableDlg::GetSkipFirstLine() const {
    return checkBox_skipFirstLine->isChecked();
}
bool CreateDBTableDlg::GetLimitRows() const {
    return checkBox_limitRows->isChecked();
}
// 0 while the limit is off, so callers need not test GetLimitRows themselves; the last and maximum
// rows work the same way.
int CreateDBTableDlg::GetFirstRow() const {
    return GetLimitRows() ? spinBox_firstRow->value() : 0;
}
int CreateDBTableDlg::GetLastRow() const {
    return GetLimitRows() ? spinBox_lastRow->value() : 0;
}
int CreateDBTableDlg::GetMaxRows() const {
    return GetLimitRows() ? spinBox_maxRows->value() : 0;
}
bool CreateDBTableDlg::GetSkipNonconformingRows() const {
    return checkBox_skipNonconformingRows->isChecked();
}
bool CreateDBTableDlg::GetAddColumns() const {
    return checkBox_addColumns->isChecked();
}

// Tab and space would be invisible in the edit, so they appear as tokens that GetColumnDelimiter
// turns back. An empty delimiter leaves the edit empty and is read back as a comma.
void CreateDBTableDlg::SetColumnDelimiter(const QString& delimiter) {
    if (delimiter == QLatin1String("\t"))
        lineEdit_fieldDelimiter->setText(QStringLiteral("<TAB>"));
    else if (delimiter == QLatin1String(" "))
        lineEdit_fieldDelimiter->setText(QStringLiteral("<SPACE>"));
    else
        lineEdit_fieldDelimiter->setText(delimiter);
}

// Tokens match in any case, so "<tab>" also gives a tab character.
QString CreateDBTableDlg::GetColumnDelimiter() const {
    const QString text = lineEdit_fieldDelimiter->text();
    if (text.isEmpty()) return QStringLiteral(",");
    if (text.compare(QLatin1String("<TAB>"), Qt::CaseInsensitive) == 0) return QStringLiteral("\t");
    if (text.compare(QLatin1String("<SPACE>"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(" ");
    if (text.compare(QLatin1String("<COMMA>"), Qt::CaseInsensitive) == 0)
        return QStringLiteral(",");
    // Other text is passed on unchanged and at full length, so "||" stays two characters.
    return text;
}

bool CreateDBTableDlg::GetCheckColumnNames() const {
    return checkBox_fieldNameCheck->isChecked();
}

// An empty edit means "=", just as an empty column delimiter means a comma.
QString CreateDBTableDlg::GetNameDelimiter() const {
    const QString text = lineEdit_fieldNameDelimiter->text();
    return text.isEmpty() ? QStringLiteral("=") : text;
}

// Empty when no file was named; otherwise the path passed CanCreateFile when the dialog was
// accepted.
QString CreateDBTableDlg::GetErrorFile() const {
    return lineEdit_errorFile->text();
}
bool CreateDBTableDlg::GetTruncateErrorFile() const {
    return checkBox_truncateErrorFile->isChecked();
}
QString CreateDBTableDlg::GetRejectFile() const {
    return lineEdit_rejectFile->text();
}
bool CreateDBTableDlg::GetTruncateRejectFile() const {
    return checkBox_truncateRejectFile->isChecked();
}
// Returned as typed; percent codes are replaced only in the main table name.
QString CreateDBTableDlg::GetRejectTable() const {
    return lineEdit_rejectTable->text();
}

QString CreateDBTableDlg::GetTableName(int fileIndex) const {
    // Read once so that date and time belong to the same moment; two reads around midnight could
    // pair the old day with the new hour.
    const QDateTime now = Now();
    const QDate date = now.date();
    const QTime time = now.time();
    const QStringList files = GetFiles();
    // An index outside the list gives an empty base, so %F simply vanishes, as for a clipboard
    // import with no files listed.
    const QString base = fileIndex >= 0 && fileIndex < files.size()
                             ? BaseNameUpToFirstDot(files.at(fileIndex))
                             : QString();
    QString name = lineEdit_name->text();
    // With "sales.csv" on 5 March 2021, "%F_%Y%M%D" becomes "sales_20210305"; day and month are
    // padded to two digits.
    name.replace(QLatin1String("%F"), base);
    name.replace(QLatin1String("%D"), date.toString(QStringLiteral("dd")));
    name.replace(QLatin1String("%M"), date.toString(QStringLiteral("MM")));
    name.replace(QLatin1String("%Y"), date.toString(QStringLiteral("yyyy")));
    name.replace(QLatin1String("%h"), time.toString(QStringLiteral("hh")));
    // The replacements are case-sensitive, which keeps %m apart from %M; in Qt's formats, too,
    // "mm" is minutes and "MM" months.
    name.replace(QLatin1String("%m"), time.toString(QStringLiteral("mm")));
    name.replace(QLatin1String("%s"), time.toString(QStringLiteral("ss")));
    return name;
}
