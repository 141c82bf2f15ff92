/*
 * Builds one form that holds every input, then shows or hides parts of it to suit the
 * transformation picked in the list. A pick sets code_, hides the optional inputs and shows the
 * ones that code takes; the plus and minus buttons then move the counts kept in spec_. Typed
 * texts, picked columns and the keep-old choice stay in the widgets until done() is called with
 * Accepted, which checks them and only then copies them into spec_. The check has to come first
 * because the record's text fields have a fixed size. Rows are numbered from 1 in names and
 * messages but from 0 in the arrays.
 */
#include "ui/transformations/columns/TransformTableDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/database/DBTable.h"
#include "engine/objects/Pod.h"
#include "engine/values/ColumnRules.h"
#include "engine/values/StoredBytes.h"
#include "ui/transformations/columns/CreateTransformationFindDlg.h"

namespace {

const char kTitle[] = "Transform Table";
constexpr int kParameterRows = static_cast<int>(TransformationSpec::kParameterCount) - 1;  // the tenth is never shown
// Both limits count UTF-8 bytes, not characters, and lie one below the size of the field. An "é"
// takes two bytes, so an accented text reaches the limit with fewer letters than a plain one.
constexpr int kMaxParameterBytes = static_cast<int>(TransformationSpec::kParameterBytes) - 1;
constexpr int kMaxResultNameBytes = static_cast<int>(TransformationSpec::kResultNameBytes) - 1;

// Name("label_Col", 3, "_Sep") gives "label_Col3_Sep". The array is a temporary, so its
// constData() may be used only within the statement that calls Name().
QByteArray Name(const char* prefix, int number, const char* suffix = "") {
    return QByteArray(prefix) + QByteArray::number(number) + QByteArray(suffix);
}

QPushButton* BoldButton(const char* name, const char* text, const char* tip) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text)), name, QString::fromLatin1(tip));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    return button;
}

// Compares plain ints because code_ starts at -1, before anything is picked, and that value
// matches neither split.
bool IsSplit(int code) {
    return code == static_cast<int>(Transformation::SplitAtSeparator) ||
           code == static_cast<int>(Transformation::SplitAtPosition);
}

}  // namespace

// BuildForm() must run first: the list, the pickers and the name fields that the later steps fill
// or hide do not exist before it. ResetInputs() then leaves one picker and one result name showing
// until a transformation is picked.
TransformTableDlg::TransformTableDlg(Pod* pod, VorletID table, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TransformTableDlg"));
    setWindowTitle(QString::fromLatin1(kTitle));
    BuildForm();
    ListAllTransformations(transformations_);
    for (const auto& entry : transformations_)
        listWidget_transformations->addItem(QString::fromStdString(entry.second));
    FillColumns(pod, table);
    ResetInputs();
    adjustSize();
}

TransformTableDlg::~TransformTableDlg() = default;

void TransformTableDlg::BuildForm() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(QStringLiteral("Select a Transformation:")), "label_selectTransformation",
                            QStringLiteral("Select one of the transformations from the list")));
    listWidget_transformations = Named(new QListWidget, "listWidget_transformations",
                                       QStringLiteral("List of available data transformations"));
    // OnListSelectionChanged() reads just the first selected item, so one code at a time must be
    // all the list allows.
    listWidget_transformations->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(listWidget_transformations);
    checkBox_keepOldColumns = Named(
        new QCheckBox(QStringLiteral("Keep old columns")), "checkBox_keepOldColumns",
        QStringLiteral("Leave the column to transform intact and put all tranformed values in a new column"));
    // Checked from the start, so done() demands a first result name unless the user clears the
    // box.
    checkBox_keepOldColumns->setChecked(true);
    layout->addWidget(checkBox_keepOldColumns);

    auto* sourceHeader = new QHBoxLayout;
    label_columnsToTransform = Named(new QLabel(QStringLiteral("Column(s) to Transform:")), "label_columnsToTransform",
                                     QStringLiteral("Select the colum(s) to tranform"));
    pushButton_addColumn = BoldButton("pushButton_addColumn", "+", "Add another source column");
    pushButton_subtractColumn = BoldButton("pushButton_subtractColumn", "-", "Subtract the last source column");
    sourceHeader->addWidget(label_columnsToTransform, 1);
    sourceHeader->addWidget(pushButton_addColumn);
    sourceHeader->addWidget(pushButton_subtractColumn);
    layout->addLayout(sourceHeader);

    const QString letterTip = QStringLiteral("For some transformations, enter the number of characters");
    spinBox_letterCount = Named(new QSpinBox(this), "spinBox_letterCount");
    // The upper bound also keeps the value well inside the uint16_t that FillSpec() narrows it to.
    spinBox_letterCount->setRange(0, 99);
    label_letterCount = AddFormRow(layout, "label_letterCount", QStringLiteral("Letter count:"), spinBox_letterCount,
                                   letterTip, 0);

    // Source row K, then separator row K that stands between sources K and K+1.
    for (int k = 1; k <= kRows; ++k) {
        comboBox_Col[k - 1] = Named(new QComboBox, Name("comboBox_Col", k).constData());
        layout->addWidget(comboBox_Col[k - 1]);
        auto* separator = new QHBoxLayout;
        label_Sep[k - 1] = Named(new QLabel(QStringLiteral("Separator:")), Name("label_Col", k, "_Sep").constData());
        lineEdit_Sep[k - 1] = Named(new QLineEdit, Name("lineEdit_Col", k, "_Sep").constData());
        separator->addWidget(label_Sep[k - 1]);
        separator->addWidget(lineEdit_Sep[k - 1], 1);
        // The label and the field get the dialog as their parent only here, when their row joins
        // the dialog's layout; from then on the dialog deletes them.
        layout->addLayout(separator);
    }
    lineEdit_Sep[0]->setToolTip(QStringLiteral("When splitting columns, use this as the delimiter"));
    pushButton_find = Named(new QPushButton(QStringLiteral("Find...")), "pushButton_find");
    layout->addWidget(pushButton_find);

    auto* namesHeader = new QHBoxLayout;
    namesHeader->addWidget(Named(new QLabel(QStringLiteral("Result Column Name(s):")), "label_resultColNames",
                                 QStringLiteral("Specify a name for any new columns")),
                           1);
    pushButton_addColName = BoldButton("pushButton_addColName", "+", "Add another result column");
    pushButton_subtractColName = BoldButton("pushButton_subtractColName", "-", "Subtract the last result column");
    namesHeader->addWidget(pushButton_addColName);
    namesHeader->addWidget(pushButton_subtractColName);
    layout->addLayout(namesHeader);
    for (int k = 1; k <= kRows; ++k) {
        lineEdit_resultColName[k - 1] = Named(new QLineEdit, Name("lineEdit_resultColName", k).constData(),
                                              QStringLiteral("Name of new column (if keeping old columns)"));
        layout->addWidget(lineEdit_resultColName[k - 1]);
    }
    layout->addLayout(MakeOkCancelRow(this, false));

    // All signals are connected once, here. Hidden buttons cannot be clicked, so the handlers for
    // counts rely on OnListSelectionChanged() to show a button only for the codes it serves.
    connect(listWidget_transformations, &QListWidget::itemSelectionChanged, this,
            &TransformTableDlg::OnListSelectionChanged);
    connect(pushButton_addColumn, &QPushButton::clicked, this, &TransformTableDlg::OnAddColumn);
    connect(pushButton_subtractColumn, &QPushButton::clicked, this, &TransformTableDlg::OnSubtractColumn);
    connect(pushButton_addColName, &QPushButton::clicked, this, &TransformTableDlg::OnAddColName);
    connect(pushButton_subtractColName, &QPushButton::clicked, this, &TransformTableDlg::OnSubtractColName);
    connect(pushButton_find, &QPushButton::clicked, this, &TransformTableDlg::OnFind);
}

// Copies the names and numbers of the table's columns into the dialog, so the handle can go when
// this returns. tableColumnNames_ serves CheckResultNames(); the pickers serve FillSpec().
void TransformTableDlg::FillColumns(Pod* pod, VorletID table) {
    if (!pod || table == 0) return;
    // Through the pod's one open instance, without listing it in the pod's cache.
    auto opened = std::dynamic_pointer_cast<Database::DBTable>(pod->GetDBTable(table, false, &readFailure_));
    // Null also when the object is not a DBTable. The pickers then stay empty, and FillSpec()
    // stores 0 for each source.
    if (!opened) return;
    const uint16_t columns = opened->ColumnCount();
    for (uint16_t position = 0; position < columns; ++position) {
        // The position only drives the loop. The column's number travels as the item's data, since
        // it need not equal the position, and FillSpec() reads it back from there.
        const uint32_t number = opened->GetColumnNumber(position);
        const QString name = QString::fromStdString(opened->GetColumnName(number));
        tableColumnNames_ << name;
        for (QComboBox* combo : comboBox_Col) combo->addItem(name, QVariant::fromValue<uint32_t>(number));
    }
}

// Returns the form to its smallest state: one source picker and one result name. It changes
// visibility only, so typed texts, picked columns and the counts in spec_ survive a change of
// transformation.
void TransformTableDlg::ResetInputs() {
    // The casts give the braced list a single element type; without them the mix of label, spin
    // box and buttons would not compile.
    for (QWidget* w : {static_cast<QWidget*>(label_letterCount), static_cast<QWidget*>(spinBox_letterCount),
                       static_cast<QWidget*>(pushButton_addColumn), static_cast<QWidget*>(pushButton_subtractColumn),
                       static_cast<QWidget*>(pushButton_addColName),
                       static_cast<QWidget*>(pushButton_subtractColName), static_cast<QWidget*>(pushButton_find)})
        w->hide();
    for (int i = 0; i < kRows; ++i) {
        comboBox_Col[i]->setVisible(i == 0);
        label_Sep[i]->hide();
        lineEdit_Sep[i]->hide();
        lineEdit_resultColName[i]->setVisible(i == 0);
    }
}

// Row 1 is index 0 in the arrays. The label's text matters beyond the display, because
// CheckTexts() quotes it to name a field that is too long.
void TransformTableDlg::ShowSeparator(int row, const QString& text) {
    label_Sep[row - 1]->setText(text);
    label_Sep[row - 1]->show();
    lineEdit_Sep[row - 1]->show();
}

void TransformTableDlg::ShowLetterCount() {
    label_letterCount->show();
    spinBox_letterCount->show();
}

void TransformTableDlg::OnListSelectionChanged() {
    // The selection, not the current item: Qt moves the current item only after it has
    // reported the new selection.
    const QList<QListWidgetItem*> selected = listWidget_transformations->selectedItems();
    // With an empty selection the current item decides; if there is none either, code_ keeps its
    // last value and the form is laid out for that.
    QListWidgetItem* item = selected.isEmpty() ? listWidget_transformations->currentItem() : selected.front();
    if (item) {
        // Help texts tell apart codes whose names read alike ("Replace:").
        for (const auto& entry : transformations_) {
            // The items carry no code of their own, so the displayed text is the key back to it.
            // The first equal text wins, which means the texts have to differ from one another.
            if (QString::fromStdString(entry.second) == item->text()) {
                code_ = static_cast<int>(entry.first);
                break;
            }
        }
    }
    // Everything optional is hidden before the switch, so each case names only what it needs and
    // nothing from the previous pick stays visible.
    ResetInputs();
    auto columnsLabel = [this](const char* text) { label_columnsToTransform->setText(QString::fromLatin1(text)); };
    switch (static_cast<Transformation>(code_)) {
        // Starts with two sources and the separator between them. The count of 2 matches the two
        // visible pickers, and OnAddColumn() and OnSubtractColumn() keep the two in step from
        // here.
        case Transformation::Combine:
            columnsLabel("Columns to combine:");
            pushButton_addColumn->show();
            pushButton_subtractColumn->show();
            comboBox_Col[1]->show();
            ShowSeparator(1, QStringLiteral("Separator:"));
            spec_.count = 2;
            spec_.splitCount = 1;
            break;
        // One source gives at least two results, so the second name field appears along with
        // splitCount 2. The name buttons move both together afterwards.
        case Transformation::SplitAtSeparator:
            columnsLabel("Column to split:");
            pushButton_addColName->show();
            pushButton_subtractColName->show();
            lineEdit_resultColName[1]->show();
            ShowSeparator(1, QStringLiteral("Delimiter:"));
            spec_.count = 1;
            spec_.splitCount = 2;
            break;
        // Uses the letter count as the place to split instead of a delimiter, so separator row 1
        // stays hidden and its label is emptied.
        case Transformation::SplitAtPosition:
            columnsLabel("Column to split:");
            pushButton_addColName->show();
            pushButton_subtractColName->show();
            lineEdit_resultColName[1]->show();
            ShowLetterCount();
            label_Sep[0]->setText(QString());
            spec_.count = 1;
            spec_.splitCount = 2;
            break;
        case Transformation::Uppercase: columnsLabel("Column to uppercase:"); break;
        case Transformation::Lowercase: columnsLabel("Column to lowercase:"); break;
        case Transformation::LeftTrim: columnsLabel("Column to delete leading spaces:"); break;
        case Transformation::RightTrim: columnsLabel("Column to delete trailing spaces:"); break;
        case Transformation::Trim: columnsLabel("Column to delete all leading and trailing spaces:"); break;
        // For the codes that show it, the letter count reaches the record as spec_.position, not
        // as one of the text parameters.
        case Transformation::Right:
            columnsLabel("Column to trim characters off right side:");
            ShowLetterCount();
            break;
        case Transformation::Left:
            columnsLabel("Column to trim characters off left side:");
            ShowLetterCount();
            break;
        // Which row a case shows decides which operand the text becomes: FillSpec() stores row 1
        // as parameter 0 and row 2 as parameter 1. Swapping the rows here would swap the text to
        // find and its replacement.
        case Transformation::Replace:
            columnsLabel("Column to replace characters:");
            ShowSeparator(1, QStringLiteral("Replace:"));
            ShowSeparator(2, QStringLiteral("With:"));
            break;
        case Transformation::ReplaceList:
            columnsLabel("Column to replace values:");
            pushButton_find->show();
            break;
        case Transformation::Capitalize: columnsLabel("Column to capitalize first letter only:"); break;
        case Transformation::CapitalizeAll: columnsLabel("Column to capitalize the first letter of every word:"); break;
        case Transformation::Prefix:
            columnsLabel("Column to add prefix characters:");
            ShowSeparator(1, QStringLiteral("Prefix:"));
            break;
        case Transformation::Postfix:
            columnsLabel("Column to Add Postfix characters:");
            ShowSeparator(1, QStringLiteral("Postfix:"));
            break;
        case Transformation::Wrap:
            columnsLabel("Column to add both prefix and postfix characters:");
            ShowSeparator(1, QStringLiteral("Prefix:"));
            ShowSeparator(2, QStringLiteral("Postfix:"));
            break;
        case Transformation::Strip:
            columnsLabel("Column to strip:");
            ShowSeparator(1, QStringLiteral("Characters:"));
            break;
        case Transformation::NoPunctuation: columnsLabel("Column to strip all punctuation:"); break;
        // The offset is typed into row 2 and stored as text in parameter 1; it does not use the
        // letter count.
        case Transformation::Insert:
            columnsLabel("Column to insert characters:");
            ShowSeparator(1, QStringLiteral("Insert:"));
            ShowSeparator(2, QStringLiteral("Offset:"));
            break;
        case Transformation::Remove:
            columnsLabel("Column to remove character:");
            ShowLetterCount();
            break;
        case Transformation::Convert: columnsLabel("Column to convert:"); break;
        case Transformation::Truncate:
            columnsLabel("Column to truncate:");
            ShowLetterCount();
            break;
        // The later codes take the operands the column dialog gives them.
        case Transformation::NoWhiteSpace:
        case Transformation::SingleWhiteSpace:
        case Transformation::TrimPunctuation:
        case Transformation::TrimSingle: columnsLabel("Column to transform:"); break;
        case Transformation::CutBefore:
        case Transformation::CutUntil:
        case Transformation::CutAt:
        case Transformation::CutAfter:
        case Transformation::CutTailIf:
            columnsLabel("Column to transform:");
            ShowSeparator(1, QStringLiteral("Text to find:"));
            break;
        // Row 1 stays hidden, so the new text lands in parameter 1. Moving it up to row 1 for
        // looks would put it in parameter 0.
        case Transformation::ReplaceConstant:
            columnsLabel("Column to transform:");
            ShowSeparator(2, QStringLiteral("New text:"));  // operand B, as the column dialog has it
            break;
        case Transformation::CutTail:
            columnsLabel("Column to transform:");
            ShowLetterCount();
            break;
        // As with the offset of Insert, the minimum length is a text operand from row 2, not the
        // spin box value.
        case Transformation::PadBegin:
        case Transformation::PadEnd:
            columnsLabel("Column to transform:");
            ShowSeparator(1, QStringLiteral("Pad Character:"));
            ShowSeparator(2, QStringLiteral("Min Length:"));
            break;
    }
    adjustSize();
}

// Shows the first hidden picker and the separator in front of it. With sources 1 and 2 visible, k
// is 3: picker 3 and separator row 2 appear and the count goes from 2 to 3. With all ten visible
// nothing happens.
void TransformTableDlg::OnAddColumn() {
    for (int k = 2; k <= kRows; ++k) {
        // isHidden() tells whether the widget itself was hidden. isVisible() would also be false
        // for a shown widget whose window is not on screen.
        if (!comboBox_Col[k - 1]->isHidden()) continue;
        comboBox_Col[k - 1]->show();
        label_Sep[k - 2]->show();
        lineEdit_Sep[k - 2]->show();
        if (spec_.count < kRows) ++spec_.count;
        return;
    }
}

// Undoes the last OnAddColumn(): hides the highest visible picker and the separator before it.
// Taking from the end keeps the visible sources without gaps, which OnAddColumn() relies on.
void TransformTableDlg::OnSubtractColumn() {
    // Stops at 3 because combining needs two sources, so pickers 1 and 2 are out of reach.
    for (int k = kRows; k >= 3; --k) {
        if (comboBox_Col[k - 1]->isHidden()) continue;
        comboBox_Col[k - 1]->hide();
        label_Sep[k - 2]->hide();
        lineEdit_Sep[k - 2]->hide();
        if (spec_.count > 2) --spec_.count;
        adjustSize();
        return;
    }
}

// splitCount is the authority and the fields follow it: after a step from 2 to 3, fields 1 to 3
// are shown. At kRows the count stays and the loop changes nothing.
void TransformTableDlg::OnAddColName() {
    if (spec_.splitCount < kRows) ++spec_.splitCount;
    for (int k = 1; k <= spec_.splitCount; ++k) lineEdit_resultColName[k - 1]->show();
}

void TransformTableDlg::OnSubtractColName() {
    // Never goes below two results. From 3 it drops to 2 and the loop hides fields 3 to 10; their
    // texts remain in the hidden fields.
    if (spec_.splitCount > 2) --spec_.splitCount;
    for (int k = spec_.splitCount + 1; k <= kRows; ++k) lineEdit_resultColName[k - 1]->hide();
    adjustSize();
}

void TransformTableDlg::OnFind() {
    CreateTransformationFindDlg dialog(nullptr);
    dialog.exec();
}

// Decides how many name fields CheckResultNames() looks at. Combining makes one column whether or
// not the old ones stay, a split makes splitCount, and the others make one only when the old
// column is kept. Uppercase with the box cleared gives 0, so its name field may be empty.
int TransformTableDlg::ResultColumnsMade() const {
    if (code_ == static_cast<int>(Transformation::Combine)) return 1;
    if (IsSplit(code_)) return spec_.splitCount;
    return checkBox_keepOldColumns->isChecked() ? 1 : 0;
}

// Only informs. The dialog stays open because done() returns without calling the base class after
// a refusal.
void TransformTableDlg::Refuse(const QString& text) {
    Ui::ShowMessageBox(this, QString::fromLatin1(kTitle), text, QMessageBox::Information);
}

bool TransformTableDlg::CheckTexts() {
    // Every field goes into the record, shown or not; a cut operand would change what the
    // transformation does, so a text that does not fit is refused, never cut.
    for (int row = 1; row <= kParameterRows; ++row) {
        // Measured in UTF-8 bytes, the form in which FillSpec() stores the text.
        if (lineEdit_Sep[row - 1]->text().toUtf8().size() <= kMaxParameterBytes) continue;
        // A hidden row may still hold text from an earlier pick. Its label is not on screen, so
        // the message falls back to the row number, such as "Separator 2".
        const QString field = lineEdit_Sep[row - 1]->isHidden() || label_Sep[row - 1]->text().isEmpty()
                                  ? QStringLiteral("Separator %1").arg(row)
                                  : label_Sep[row - 1]->text();
        Refuse(QStringLiteral("The text in \"%1\" is longer than %2 bytes.").arg(field).arg(kMaxParameterBytes));
        return false;
    }
    for (int row = 1; row <= kRows; ++row) {
        // Covers all ten names, even those that make no column, because FillSpec() copies every
        // one of them into the record.
        if (lineEdit_resultColName[row - 1]->text().toUtf8().size() <= kMaxResultNameBytes) continue;
        Refuse(QStringLiteral("Result column name %1 is longer than %2 bytes.").arg(row).arg(kMaxResultNameBytes));
        return false;
    }
    return true;
}

bool TransformTableDlg::CheckResultNames() {
    // The names of the columns the transformation makes, by the table's own rule: a name the
    // table refuses would lose the transformed column (and, without the old columns kept,
    // the sources with it).
    const int made = ResultColumnsMade();
    // Rows past made are skipped: they name no new column, so an empty or repeated text there does
    // no harm.
    for (int row = 1; row <= made; ++row) {
        const QString name = lineEdit_resultColName[row - 1]->text();
        if (name.isEmpty()) {
            Refuse(QStringLiteral("Result column name %1 must be specified.").arg(row));
            return false;
        }
        // toStdString() yields UTF-8, so size() is a byte count. This is the table's limit,
        // separate from the record's limit that CheckTexts() applies.
        const std::string bytes = name.toStdString();
        if (bytes.size() > kMaxColumnNameBytes) {
            Refuse(QStringLiteral("Result column name %1 is longer than %2 bytes.").arg(row).arg(kMaxColumnNameBytes));
            return false;
        }
        for (const QString& existing : tableColumnNames_) {
            // SameColumnName() decides what counts as equal, here and between the new names, so a
            // plain string comparison must not replace it.
            if (!SameColumnName(existing.toStdString(), bytes)) continue;
            Refuse(QStringLiteral("Result column name %1 matches an existing column name.").arg(row));
            return false;
        }
        // Looks back only at earlier rows, so each pair is compared once: row 3 against 1 and 2.
        // The message gives the lower number first.
        for (int earlier = 1; earlier < row; ++earlier) {
            if (!SameColumnName(lineEdit_resultColName[earlier - 1]->text().toStdString(), bytes)) continue;
            Refuse(QStringLiteral("Result column names %1 and %2 are the same.").arg(earlier).arg(row));
            return false;
        }
    }
    return true;
}

// Copies the widgets into the record. count and splitCount are not touched, since the list and
// button handlers have kept them current. Must run after the checks in done(), which guarantee a
// chosen code and texts that fit.
void TransformTableDlg::FillSpec() {
    spec_.code = static_cast<uint32_t>(code_);
    for (int i = 0; i < kParameterRows; ++i)
        spec_.SetParameter(static_cast<size_t>(i), lineEdit_Sep[i]->text().toStdString());
    spec_.position = static_cast<uint16_t>(spinBox_letterCount->value());
    for (int i = 0; i < kRows; ++i) {
        // Hidden pickers are stored too. A filled combo box starts on its first item, so an unused
        // source usually holds the first column's number rather than 0; only an empty picker gives
        // 0.
        spec_.sourceColumns[i] = comboBox_Col[i]->count() > 0 ? comboBox_Col[i]->currentData().toUInt() : 0;
        StoreFixedText(spec_.resultNames[i], TransformationSpec::kResultNameBytes,
                       lineEdit_resultColName[i]->text().toStdString());
    }
    spec_.intoNewColumn = checkBox_keepOldColumns->isChecked() ? 1 : 0;
}

// QDialog's accept() and reject() both end here, so this one override guards every way to accept.
// Cancelling passes straight through, without checks and without filling the record.
void TransformTableDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    // Asks for a real selection, although OnListSelectionChanged() can fall back on the current
    // item; otherwise code_ could still be -1 here.
    if (listWidget_transformations->selectedItems().isEmpty()) {
        Refuse(QStringLiteral("A transformation must be selected."));
        return;
    }
    // Comes before the general name check so that the commonest omission gets a message that
    // mentions the box that caused it.
    if (checkBox_keepOldColumns->isChecked() && lineEdit_resultColName[0]->text().isEmpty()) {
        Refuse(QStringLiteral("When keeping old columns, a new column name must be specified."));
        return;
    }
    // The short circuit shows at most one refusal per attempt: names are not looked at until all
    // texts fit.
    if (!CheckTexts() || !CheckResultNames()) return;
    FillSpec();
    QDialog::done(result);
}
