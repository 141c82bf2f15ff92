/*
 * Adds rows to a database table, by hand or from the clipboard. Opening a table builds one form
 * row per column and, if the table has a primary key, asks for the conflict policy. Two paths then
 * lead to the table: Auto Add runs a clipboard load on a worker thread and waits for it, while Add
 * turns the filled fields into one row and keeps its key so that Undo Add can delete it. Paste,
 * Replace Blanks and the calendar change field text only. Without an open table the form has no
 * column rows and both paths return at once.
 */
#include "ui/database_dialogs/rows/InsertTableRowsDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "app/common/CalendarPopupDlg.h"
#include "app/common/FormRows.h"
#include "app/common/TypedValue.h"
#include "app/common/UnreadRowsBox.h"
#include "app/common/WaitCursor.h"
#include "app/shell/BrowserTab.h"
#include "engine/database/DBTable.h"
#include "engine/database/RowInsertContext.h"
#include "engine/values/DateTimeText.h"
#include "import_export/parse/ImportFileUtils.h"
#include "import_export/table_load/LoadDBTableThread.h"
#include "import_export/table_load/LoadTableObserver.h"
#include "import_export/table_load/TableImportOptions.h"
#include "ui/database_dialogs/definitions/ShowClipboardContents.h"
#include "ui/database_dialogs/rows/DBAppendConflictsDlg.h"
#include "ui/result_grid/DatabasesHost.h"

namespace {

// Serves as the window title and as the title of the messages that refuse a value or a read.
const QString kTitle = QStringLiteral("Insert Table Rows");

// In list order, with their FileTypeCode.
const std::pair<const char*, FileTypeCode> kFormats[] = {
    {"CSV", kFileTypeCsv},   {"Json", kFileTypeJson}, {"XML", kFileTypeXml},
    {"XLS", kFileTypeXls},   {"XLSX", kFileTypeXlsx}, {"Raw", kFileTypeText},
    {"HTML", kFileTypeHtml},
};

// Clipboard text holding a double quote: fields end at the first character of the
// separator text ("," when it is empty), a carriage return or a line feed outside quotes;
// quotes switch quoting and are dropped. Every field is kept, empty ones too.
QStringList SplitQuoted(const QString& text, const QString& separatorText) {
    // Only the first character of the separator text counts here: with ";|" a bar is ordinary
    // text. SplitPlain would split at both.
    const QChar separator = separatorText.isEmpty() ? QLatin1Char(',') : separatorText.at(0);
    QStringList fields;
    QString field;
    bool quoted = false;
    for (const QChar c : text) {
        // The quote is tested first, so a separator between quotes reaches the last branch and is
        // kept as text: "x,y",3 gives the two fields x,y and 3. A doubled quote switches quoting
        // off and on again and leaves no character behind.
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted &&
                   (c == separator || c == QLatin1Char('\r') || c == QLatin1Char('\n'))) {
            fields.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    // The last field has no separator after it and is added here, so even an empty text gives one
    // empty field.
    fields.append(field);
    return fields;
}

// Clipboard text without quotes: every character of the separator text separates as itself
// (",", tab when it is empty), and so do carriage returns and line feeds; empty parts stay.
QStringList SplitPlain(const QString& text, const QString& separatorText) {
    // A typed separator replaces the defaults instead of joining them: with ";" the text a,b;c
    // gives a,b and c. Carriage return and line feed are separators in either case, and each one
    // counts: 1,2 followed by both gives 1, 2 and two empty parts.
    const QString separators =
        (separatorText.isEmpty() ? QStringLiteral(",\t") : separatorText) + QStringLiteral("\r\n");
    QStringList fields;
    QString field;
    for (const QChar c : text) {
        if (separators.contains(c)) {
            fields.append(field);
            field.clear();
        } else {
            field.append(c);
        }
    }
    fields.append(field);
    return fields;
}

// Receives what the load hands its owner; the figures are only held until the load is over.
class AutoAddObserver : public LoadTableObserver {
public:
    void UpdateTableList() override {}
    void AddToCurrentDatabase(uint64_t) override {}
    void TableInsertDone(std::unique_ptr<TableInsertStats> done) override {
        stats = std::move(done);
    }
    std::unique_ptr<TableInsertStats> stats;
};

// A load reports its errors to its owner tab only. This one has no progress controls, so it
// shows nothing itself and the dialog picks the reports up.
class QuietLoadOwner : public BrowserTab {
public:
    QuietLoadOwner() : BrowserTab(nullptr, nullptr, nullptr, nullptr) {}
    void OnTabActivated(int) override {}
};

QPushButton* Button(QWidget* parent, const char* name, const char* text, const char* tip) {
    return Named(new QPushButton(QString::fromUtf8(text), parent), name, QString::fromUtf8(tip));
}

}  // namespace

InsertTableRowsDlg::InsertTableRowsDlg(DatabasesHost* host, const QString& tableName,
                                       VorletID tableId, QWidget* parent)
    : QDialog(parent) {
    // The form has to exist first, because OpenTable sets the title of the group box and fills the
    // grid that BuildForm creates. A null host leaves the table unset.
    BuildForm();
    Connect();
    if (host) OpenTable(host->OpenTable(tableId), tableName);
}

InsertTableRowsDlg::InsertTableRowsDlg(std::shared_ptr<Database::DBTable> table,
                                       const QString& tableName, QWidget* parent)
    : QDialog(parent) {
    BuildForm();
    Connect();
    // The dialog holds a share of the table from here until it is destroyed. A null table is
    // accepted and leaves a form without column rows.
    OpenTable(std::move(table), tableName);
}

InsertTableRowsDlg::~InsertTableRowsDlg() {
    // The fields give their focus away while the base classes take them down.
    disconnect(qApp, &QApplication::focusChanged, this, &InsertTableRowsDlg::SaveFocus);
    // The table is unset when there was no host or the opening gave nothing.
    if (table) table->Flush(false);
}

void InsertTableRowsDlg::BuildForm() {
    setWindowTitle(kTitle);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* autoRow = new QHBoxLayout();
    autoRow->addWidget(Named(
        new QLabel(
            QStringLiteral("To automatically insert rows from the clipboard press this button -->"),
            this),
        "label_autoInsert"));
    autoAddButton = Button(
        this, "autoAddButton", "Auto Add",
        "Make sure the data in the clipboard matches the defined columns in the order below");
    autoRow->addWidget(autoAddButton);
    comboBox_format = Named(new QComboBox(this), "comboBox_format",
                            QStringLiteral("Format of the data within the clipboard"));
    // The type code is stored as item data, so Auto Add reads the code itself and the list can be
    // reordered freely.
    for (const auto& format : kFormats)
        comboBox_format->addItem(QLatin1String(format.first), int(format.second));
    AddFormRow(autoRow, "label_format", QStringLiteral("Format:"), comboBox_format,
               QStringLiteral("Specify the format of the data within the clipboard"), 0);
    comboBox_format->setToolTip(QStringLiteral("Format of the data within the clipboard"));
    peekButton = Button(this, "peekButton", "Peek...",
                        "Take a peek at the first 1000 characters in the clipboard");
    autoRow->addWidget(peekButton);
    layout->addLayout(autoRow);

    auto* scrollArea = Named(new QScrollArea(this), "scrollArea");
    // Lets the contents follow the size of the scroll area. The column rows are added only later,
    // when the table is opened.
    scrollArea->setWidgetResizable(true);
    // Created without a parent because setWidget below hands it over to the scroll area.
    auto* contents = Named(new QWidget(), "scrollAreaWidgetContents");
    auto* contentsLayout = new QVBoxLayout(contents);
    groupBox = Named(new QGroupBox(contents), "groupBox");
    gridLayout = new QGridLayout(groupBox);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    contentsLayout->addWidget(groupBox);
    // Takes up the spare height below the group box, so that a table with few columns keeps its
    // rows together at the top.
    contentsLayout->addStretch(1);
    scrollArea->setWidget(contents);
    auto* checkAll =
        Named(new QAction(QStringLiteral("Check all"), contents), "actionCheck_all",
              QStringLiteral("Check each column to preserve its value when clearing the form"));
    auto* uncheckAll =
        Named(new QAction(QStringLiteral("Uncheck all"), contents), "actionUncheck_all",
              QStringLiteral("Remove the check from each checked column"));
    contents->addAction(checkAll);
    contents->addAction(uncheckAll);
    // With this policy the two actions added above become the context menu of the form, with no
    // menu code of its own.
    contents->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(checkAll, &QAction::triggered, this, &InsertTableRowsDlg::on_actionCheck_all_triggered);
    connect(uncheckAll, &QAction::triggered, this,
            &InsertTableRowsDlg::on_actionUncheck_all_triggered);
    layout->addWidget(scrollArea, 1);

    auto* pasteRow = new QHBoxLayout();
    pasteButton = Button(
        this, "pasteButton", " Paste from Clipboard ",
        "Parse the data in the clipboard and insert values into the form starting with the field "
        "with focus.");
    pasteRow->addWidget(pasteButton);
    lineEdit_separator = Named(new QLineEdit(this), "lineEdit_separator");
    AddFormRow(
        pasteRow, "label_separator", QStringLiteral("Separator: "), lineEdit_separator,
        QStringLiteral(
            "Separator (other than comma or tab) to use to parse the fields in the clipboard"));
    undoPasteButton =
        Button(this, "undoPasteButton", "Undo", "Undo the last 'Paste from Clipboard' action");
    pasteRow->addWidget(undoPasteButton);
    layout->addLayout(pasteRow);

    auto* replaceRow = new QHBoxLayout();
    replaceBlanksButton =
        Button(this, "replaceBlanksButton", " Replace Blanks ",
               "Replace any black fields in the form above with the value to the right");
    replaceRow->addWidget(replaceBlanksButton);
    lineEdit_replaceValue = Named(new QLineEdit(this), "lineEdit_replaceValue");
    AddFormRow(replaceRow, "label_replaceText", QStringLiteral("Replace with: "),
               lineEdit_replaceValue,
               QStringLiteral("Value to replace blank fields with in the form above"));
    undoReplaceButton =
        Button(this, "undoReplaceButton", "Undo", "Undo the last 'Replace Blanks' action");
    replaceRow->addWidget(undoReplaceButton);
    layout->addLayout(replaceRow);

    label_Status = Named(new QLabel(QStringLiteral("Status"), this), "label_Status");
    layout->addWidget(label_Status);

    auto* buttonRow = new QHBoxLayout();
    clearButton = Button(this, "clearButton", "Clear Form",
                         "Clear any values in the form that are not checked");
    undoAddButton =
        Button(this, "undoAddButton", "Undo Add", "Remove the last row added to the table");
    // Stays disabled until a row has been added, since there is no key to delete before that.
    undoAddButton->setEnabled(false);
    addButton = Button(this, "addButton", "Add",
                       "Add all values in the above form as a single row to the table");
    closeButton = Button(this, "closeButton", "Done", "Dismiss this dialog");
    buttonRow->addWidget(clearButton);
    buttonRow->addStretch(1);
    buttonRow->addWidget(undoAddButton);
    buttonRow->addWidget(addButton);
    buttonRow->addWidget(closeButton);
    layout->addLayout(buttonRow);
}

void InsertTableRowsDlg::Connect() {
    // Closing accepts the dialog but saves nothing by itself: the rows were put into the table
    // when Add or Auto Add ran.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
    // Clicking a button can take the focus out of the form, so the last line edit is recorded as
    // the focus moves. Paste needs it to know where to start.
    connect(qApp, &QApplication::focusChanged, this, &InsertTableRowsDlg::SaveFocus);
    connect(autoAddButton, &QPushButton::clicked, this,
            &InsertTableRowsDlg::on_autoAddButton_clicked);
    connect(peekButton, &QPushButton::clicked, this, &InsertTableRowsDlg::on_peekButton_clicked);
    connect(pasteButton, &QPushButton::clicked, this, &InsertTableRowsDlg::on_pasteButton_clicked);
    connect(undoPasteButton, &QPushButton::clicked, this,
            &InsertTableRowsDlg::on_undoPasteButton_clicked);
    connect(replaceBlanksButton, &QPushButton::clicked, this,
            &InsertTableRowsDlg::on_replaceBlanksButton_clicked);
    connect(undoReplaceButton, &QPushButton::clicked, this,
            &InsertTableRowsDlg::on_undoReplaceButton_clicked);
    connect(clearButton, &QPushButton::clicked, this, &InsertTableRowsDlg::on_clearButton_clicked);
    connect(addButton, &QPushButton::clicked, this, &InsertTableRowsDlg::on_addButton_clicked);
    connect(undoAddButton, &QPushButton::clicked, this,
            &InsertTableRowsDlg::on_undoAddButton_clicked);
}

// Takes over the opened table, loads its columns and builds the form rows. It runs inside the
// constructor, after BuildForm, so the question about conflicts appears before the dialog itself
// is shown.
void InsertTableRowsDlg::OpenTable(std::shared_ptr<Database::DBTable> opened,
                                   const QString& tableName) {
    // The title is set before the null test, so the form names the table even when it could not be
    // opened.
    groupBox->setTitle(
        QStringLiteral("...or manually insert a new row into table:  \"%1\"").arg(tableName));
    table = std::move(opened);
    if (!table) return;
    const uint16_t count = table->ColumnCount();
    {
        // The block ends the life of this object before the conflict dialog can open.
        WaitCursor wait;
        table->LoadColumns({});
    }
    label_Status->setText(QStringLiteral("Current row count:  %1").arg(table->RowCount()));
    for (int p = 0; p < count; ++p) AddColumnRow(p);
    // Column number 0 stands for no primary key; without a key there is no conflict to ask about.
    if (table->PrimaryKeyColumn() != 0) AskConflictPolicy();
}

// Builds one form row. The position orders the columns and gives the grid row and the suffix of
// the object names, while row.number is the table's own column number, which is what an insert
// needs. The two must not be mixed up.
void InsertTableRowsDlg::AddColumnRow(int position) {
    ColumnRow row;
    row.number = table->GetColumnNumber(static_cast<uint16_t>(position));
    // The type code sits in bits 32 to 39 of the column id: shifting by 32 drops the lower half
    // and the mask keeps one byte, so 0x0000000300000005 gives 3.
    row.type = static_cast<DataType>((table->GetColumnIdBits(row.number) >> 32) & 0xFF);
    row.name = QString::fromStdString(table->GetColumnName(row.number));
    const QString typeName = QString::fromStdString(DataTypeName(table->GetColumnType(row.number)));
    const QByteArray suffix = QByteArray::number(position);

    auto* label = new QLabel(QStringLiteral("%1  (%2)").arg(row.name, typeName), groupBox);
    label->setObjectName(QStringLiteral("label_column_") + QLatin1String(suffix));
    row.keep = new QCheckBox(groupBox);
    row.keep->setObjectName(QStringLiteral("checkBox_keep_") + QLatin1String(suffix));
    row.keep->setToolTip(
        QStringLiteral("Preserve this value when the 'clear' button below is clicked"));
    row.field = new QLineEdit(groupBox);
    row.field->setObjectName(QStringLiteral("lineEdit_field_") + QLatin1String(suffix));
    row.calendar = new QPushButton(QIcon(QStringLiteral(":/VorletBrowser/Resources/calendar.png")),
                                   QString(), groupBox);
    row.calendar->setObjectName(QStringLiteral("pushButton_calendar_") + QLatin1String(suffix));
    // The button is there in every row, which keeps the grid even, but it can be pressed only for
    // date columns.
    row.calendar->setEnabled(row.type == DataType::DATETIME);
    gridLayout->addWidget(label, position, 0);
    gridLayout->addWidget(row.keep, position, 1);
    gridLayout->addWidget(row.field, position, 2);
    gridLayout->addWidget(row.calendar, position, 3);
    connect(row.field, &QLineEdit::textEdited, this, &InsertTableRowsDlg::onFieldTextChanged);
    connect(row.calendar, &QPushButton::clicked, this, &InsertTableRowsDlg::onCalendarClicked);
    // The vector holds plain pointers; the widgets belong to the group box and live as long as it
    // does.
    rows.push_back(row);
}

void InsertTableRowsDlg::AskConflictPolicy() {
    std::vector<std::pair<int32_t, std::string>> numeric;
    table->GetNumericColumns(&numeric);
    std::vector<std::pair<int32_t, QString>> columns;
    for (const auto& column : numeric)
        columns.emplace_back(column.first, QString::fromStdString(column.second));
    DBAppendConflictsDlg conflicts(columns);
    // Cancelling keeps the policy and counter column the dialog already has.
    if (conflicts.exec() != QDialog::Accepted) return;
    // Auto Add passes these two on to the load through its options.
    conflictPolicy = conflicts.conflictPolicy;
    counterColumn = conflicts.counterColumn;
}

QString InsertTableRowsDlg::RowCountText() const {
    return QStringLiteral("%L1").arg(table->RowCount());
}

// Runs a complete clipboard load within the click. The GUI thread blocks until the worker has
// finished, then collects the reports and shows the change in the row count.
void InsertTableRowsDlg::on_autoAddButton_clicked() {
    if (!table) return;
    const uint64_t before = table->RowCount();
    auto options = std::make_shared<TableImportOptions>();
    options->fromClipboard = true;
    options->clipboardFormat = comboBox_format->currentData().toInt();
    options->conflictPolicy = conflictPolicy;
    options->counterColumn = counterColumn;

    QStringList errors;
    {
        WaitCursor wait;
        // The reporter, the observer and the mutex are declared before the load, so they outlive
        // it; the load holds the addresses of the first two, and its error handler uses the mutex.
        QuietLoadOwner reporter;
        AutoAddObserver observer;
        QMutex errorsMutex;
        auto load = std::make_unique<LoadDBTableThread>(&reporter, table, options, QString(), false,
                                                        true, &observer);
        // The direct connection runs the handler on the thread that emits the signal, hence the
        // mutex. A queued call would be addressed to the load object, and the delivery below
        // serves the reporter only, so the text would be missed.
        connect(
            load.get(), &ProgressThread::progressErrorSignal, load.get(),
            [&](const QString& text) {
                QMutexLocker locked(&errorsMutex);
                errors.append(text);
            },
            Qt::DirectConnection);
        load->start(QThread::InheritPriority);
        // No event loop runs during this wait, so calls queued for the GUI thread stay undelivered
        // until they are sent by hand.
        load->wait();
        // The load's reports to its owner (the figures among them) wait in the queue.
        QCoreApplication::sendPostedEvents(&reporter, QEvent::MetaCall);
        // Deletes the load while everything it was given still exists.
        load.reset();
    }

    const uint64_t after = table->RowCount();
    // The figure is the net change of the table, not the number of rows read: going from 10 to 12
    // shows 2. The casts to a signed type let a shrinking table show a negative number instead of
    // a huge one.
    QString status = QStringLiteral("%L1 rows added. New row count: %L2")
                         .arg(static_cast<qlonglong>(after) - static_cast<qlonglong>(before))
                         .arg(after);
    if (!errors.isEmpty()) status += QLatin1Char('\n') + errors.join(QLatin1Char('\n'));
    label_Status->setText(status);
}

void InsertTableRowsDlg::on_peekButton_clicked() {
    ShowClipboardContents(this);
}

// Splits the clipboard text into fields and writes them down the form, one per column, starting at
// the line edit that had the focus last.
void InsertTableRowsDlg::on_pasteButton_clicked() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    const QString text = clipboard->text();
    const QString separatorText = lineEdit_separator->text();
    // A single quote character anywhere sends the whole text through SplitQuoted. The defaults
    // differ: with no separator typed, a tab divides fields in SplitPlain but is ordinary text in
    // SplitQuoted.
    const QStringList fields = text.contains(QLatin1Char('"')) ? SplitQuoted(text, separatorText)
                                                               : SplitPlain(text, separatorText);
    if (fields.isEmpty() || rows.empty()) return;
    // Nothing has had the focus yet, so the first column is the start.
    if (!lastFocused) lastFocused = rows.front().field;
    auto start = std::find_if(rows.begin(), rows.end(),
                              [&](const ColumnRow& r) { return r.field == lastFocused; });
    int next = 0;
    // Stops at the end of the form or of the fields, whichever comes first. With four columns, a
    // start at the third and the fields 1, 2, 3, the third column gets 1, the fourth gets 2 and
    // the 3 is dropped. An empty part empties its field.
    for (auto row = start; row != rows.end() && next < fields.size(); ++row) {
        row->field->setText(fields.at(next++));
        pasteUndo.emplace_back(row->field);
    }
}

void InsertTableRowsDlg::on_undoPasteButton_clicked() {
    for (const QPointer<QLineEdit>& field : pasteUndo)
        if (field) field->clear();
    // Forgetting the fields makes a second press harmless: it can't clear what was typed into them
    // since.
    pasteUndo.clear();
}

void InsertTableRowsDlg::on_replaceBlanksButton_clicked() {
    const QString replacement = lineEdit_replaceValue->text();
    if (replacement.isEmpty()) return;
    for (const ColumnRow& row : rows) {
        // Blank means no characters at all; a field holding just a space counts as filled and is
        // left alone.
        if (!row.field->text().isEmpty()) continue;
        row.field->setText(replacement);
        replaceUndo.emplace_back(row.field);
    }
}

void InsertTableRowsDlg::on_undoReplaceButton_clicked() {
    for (const QPointer<QLineEdit>& field : replaceUndo)
        if (field) field->clear();
    replaceUndo.clear();
}

void InsertTableRowsDlg::on_clearButton_clicked() {
    // The keep box protects a value that repeats from row to row, so only the other fields have to
    // be typed again.
    for (const ColumnRow& row : rows)
        if (!row.keep->isChecked()) row.field->clear();
}

// Turns the filled fields into two parallel lists: numbers[i] is the column of values[i]. Stops at
// the first text that does not fit its column type, tells the user, puts the focus there and
// returns false. The lists may then hold the earlier columns and must not be used.
bool InsertTableRowsDlg::ReadFields(std::vector<Value>* values, std::vector<int32_t>* numbers) {
    for (const ColumnRow& row : rows) {
        const QString text = row.field->text();
        // An empty field is left out of the row instead of being stored as empty text. With 7,
        // nothing and 9 in columns 1, 2 and 3, the values are 7 and 9 and the numbers 1 and 3.
        if (text.isEmpty()) continue;
        Value value;
        QString refusal;
        if (!Ui::ReadTypedValue(text, row.type, &value, &refusal)) {
            Ui::ShowTypedValueRefusal(this, kTitle,
                                      QStringLiteral("Column \"%1\": %2").arg(row.name, refusal));
            row.field->setFocus();
            return false;
        }
        values->push_back(std::move(value));
        numbers->push_back(static_cast<int32_t>(row.number));
    }
    return true;
}

void InsertTableRowsDlg::on_addButton_clicked() {
    if (!table || rows.empty()) return;
    std::vector<Value> values;
    std::vector<int32_t> numbers;
    if (!ReadFields(&values, &numbers)) return;
    // A row without a single value would add nothing, yet leave a key for Undo Add to trip on.
    if (values.empty()) return;
    std::vector<Database::InsertCellPair> cells;
    // The cells point into the values vector, which therefore must not grow or go away before
    // InsertRow returns.
    for (size_t i = 0; i < values.size(); ++i) cells.emplace_back(numbers[i], &values[i]);

    uint64_t key = table->NextRowKey();
    RowInsertContext context;
    context.stats = std::make_unique<TableInsertStats>();
    context.stats->source = "Keyboard input";
    Platform::Status unread;
    // On failure no key is recorded and the buttons stay as they are, so the user can correct the
    // form and press Add again.
    if (!table->InsertRow(&key, cells, &context, nullptr, nullptr, &unread)) {
        label_Status->setText(
            QStringLiteral("An error occurred trying to add the row to the table"));
        Ui::RefuseUnreadRead(this, kTitle, unread);
        return;
    }
    // Keys are kept in the order of adding, so Undo Add can take rows back one by one from the
    // newest.
    addedKeys.push_back(key);
    // Guards against adding the same row twice by a second click; onFieldTextChanged enables the
    // button again.
    addButton->setEnabled(false);
    undoAddButton->setEnabled(true);
    label_Status->setText(
        QStringLiteral("New row was added to table, new row count:  %1\n(Add button will be "
                       "re-enabled when you modify a field.)")
            .arg(RowCountText()));
}

void InsertTableRowsDlg::on_undoAddButton_clicked() {
    if (!table || addedKeys.empty()) return;
    // A failed delete leaves the key in the list, so the same row can be tried again.
    if (!table->DeleteKey(addedKeys.back(), true)) return;
    addedKeys.pop_back();
    // Stays enabled while rows added through this dialog remain to be undone.
    undoAddButton->setEnabled(!addedKeys.empty());
    label_Status->setText(QStringLiteral("New row was removed from the table, new row count:  %1")
                              .arg(RowCountText()));
}

// Shared by all column fields. The signal behind it comes from typing by the user, not from text
// set by code.
void InsertTableRowsDlg::onFieldTextChanged() {
    addButton->setEnabled(true);
    label_Status->clear();
}

void InsertTableRowsDlg::onCalendarClicked() {
    // One slot serves every calendar button, and sender() tells which row was clicked. A direct
    // call has no sender, matches no row and does nothing.
    auto found = std::find_if(rows.begin(), rows.end(),
                              [&](const ColumnRow& r) { return r.calendar == sender(); });
    if (found == rows.end()) return;
    CalendarPopupDlg calendar;
    if (calendar.exec() != QDialog::Accepted) return;
    // The chosen moment passes through a Value of the date type so that its own formatting
    // produces the text, which Add later reads back like typed input.
    const Value moment = Value::FromInt64(calendar.GetDateTime(), DataType::DATETIME);
    found->field->setText(QString::fromStdString(moment.ToDateText(kDefaultDateTimeFormat)));
}

void InsertTableRowsDlg::SaveFocus(QWidget*, QWidget* now) {
    // Only line edits are recorded. When the focus goes to a button or to nothing the cast gives
    // null and the earlier field is kept.
    if (auto* edit = qobject_cast<QLineEdit*>(now)) lastFocused = edit;
}

void InsertTableRowsDlg::on_actionCheck_all_triggered() {
    for (const ColumnRow& row : rows) row.keep->setChecked(true);
}

void InsertTableRowsDlg::on_actionUncheck_all_triggered() {
    for (const ColumnRow& row : rows) row.keep->setChecked(false);
}
