/*
 * Shows the sum, average, minimum or maximum of a set of numbers in four read-only fields. One
 * formula code (0 sum, 1 average, 2 minimum, 3 maximum) picks the radio button, the field, the
 * starting value and the computation, so the order of these four must agree wherever the code is
 * used. A click reaches Apply, which has the result set compute over a whole column, or else folds
 * the listed values or selected cells here. The text goes to the clicked formula's field only; the
 * other fields keep what they showed.
 */
#include "ui/database_dialogs/operations/FormulaDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <limits>
#include <string>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/ValueText.h"
#include "engine/database/DBResultSet.h"
#include "engine/platform/Status.h"
#include "engine/values/NumberAggregate.h"
#include "ui/database_dialogs/operations/FormulaGroupTable.h"
#include "app/common/UnreadRowsBox.h"

namespace {

// The running result a formula starts from; false for a type without one.
bool StartingValue(DataType type, int formula, Value* out) {
    // Sum and average (codes 0 and 1) start from 0. An extreme starts at the far end of the range,
    // so that the first value compared can replace it: an INTEGER minimum starts at
    // 9223372036854775807.
    const bool isMin = formula == 2;
    const bool isMax = formula == 3;
    switch (type) {
        case DataType::INTEGER:
        case DataType::CURRENCY:
            *out = Value::FromInt64(isMin   ? std::numeric_limits<int64_t>::max()
                                    : isMax ? std::numeric_limits<int64_t>::min()
                                            : 0,
                                    type);
            return true;
        case DataType::DATETIME:
            *out = Value::FromInt64(isMin ? std::numeric_limits<int64_t>::max() : 0, type);
            return true;
        case DataType::DOUBLE:
        case DataType::LATITUDE:
        case DataType::LONGITUDE:
        case DataType::ALTITUDE: {
            // The maximum starts from -big, not from numeric_limits::min(), which for floating
            // point is the smallest positive normal number and would beat every negative value.
            const double big = std::numeric_limits<double>::max();
            *out = Value::FromDouble(isMin ? big : isMax ? -big : 0.0, type);
            return true;
        }
        case DataType::FLOAT: {
            const float big = std::numeric_limits<float>::max();
            *out = Value::FromFloat(isMin ? big : isMax ? -big : 0.0f);
            return true;
        }
        default: return false;
    }
}

}  // namespace

FormulaDlg::FormulaDlg(const QString& title, const std::vector<Value*>& values, const NumberFormat* format,
                       QWidget* parent)
    : QDialog(parent), format(format), values(values) {
    // front() needs a non-empty list. With an empty one the type stays UNKNOWN, StartingValue
    // refuses it and the sum field stays blank.
    if (!values.empty()) type = values.front()->Type();
    BuildForm(title);
    // setChecked does not emit clicked, so the first sum has to be asked for explicitly.
    radios[0]->setChecked(true);
    Apply(0);
}

FormulaDlg::FormulaDlg(const QString& title, Database::DBResultSet* resultSet, int column, DataType type,
                       const std::vector<uint32_t>* selectedRows, const NumberFormat* format, QWidget* parent)
    : QDialog(parent),
      format(format),
      resultSet(resultSet),
      column(column),
      type(type),
      wholeColumn(selectedRows == nullptr) {
    // The row positions are copied, so the caller's vector need not outlive the constructor. An
    // empty selection is not the same as null: wholeColumn is then false and the formula runs over
    // no cells.
    if (selectedRows) this->selectedRows = *selectedRows;
    BuildForm(title);
    on_radioButton_Sum_clicked();
}

void FormulaDlg::BuildForm(const QString& title) {
    setObjectName(QStringLiteral("FormulaDlg"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* box = Named(new QGroupBox(QStringLiteral("Formula"), this), "groupBox_Formula");
    auto* grid = new QGridLayout(box);
    struct Row {
        const char* radio;
        const char* text;
        const char* tip;
        const char* field;
        const char* fieldTip;
    };
    // The row index is the formula code: row i becomes radios[i] and fields[i], and Apply writes
    // to fields[code]. Reordering rows here would put results beside the wrong label.
    static const Row kRows[4] = {
        {"radioButton_Sum", "Sum", "Calculate the sum of the values", "lineEdit_Sum", "Sum of the values"},
        {"radioButton_Average", "Average", "Calculate the average of the values", "lineEdit_Average",
         "Average of the values"},
        {"radioButton_Minimum", "Minimum", "Find the minimum value", "lineEdit_Minimum", "The minimum value"},
        {"radioButton_Maximum", "Maximum", "Find the maximum value", "lineEdit_Maximum", "The maximum value"},
    };
    for (int i = 0; i < 4; ++i) {
        radios[i] = Named(new QRadioButton(QString::fromLatin1(kRows[i].text), box), kRows[i].radio,
                          QString::fromLatin1(kRows[i].tip));
        fields[i] = Named(new QLineEdit(box), kRows[i].field, QString::fromLatin1(kRows[i].fieldTip));
        fields[i]->setReadOnly(true);
        grid->addWidget(radios[i], i, 0);
        grid->addWidget(fields[i], i, 1);
    }
    layout->addWidget(box);
    checkBox_ApplyToFormulaBar =
        Named(new QCheckBox(QStringLiteral("Keep updated in formula bar"), this), "checkBox_ApplyToFormulaBar",
              QStringLiteral("For tables with a formula bar, keep updating it when values change"));
    layout->addWidget(checkBox_ApplyToFormulaBar);
    layout->addLayout(MakeOkCancelRow(this, true));
    connect(radios[0], &QRadioButton::clicked, this, &FormulaDlg::on_radioButton_Sum_clicked);
    connect(radios[1], &QRadioButton::clicked, this, &FormulaDlg::on_radioButton_Average_clicked);
    connect(radios[2], &QRadioButton::clicked, this, &FormulaDlg::on_radioButton_Minimum_clicked);
    connect(radios[3], &QRadioButton::clicked, this, &FormulaDlg::on_radioButton_Maximum_clicked);
}

bool FormulaDlg::KeepUpdated() const { return checkBox_ApplyToFormulaBar->isChecked(); }

// Also called by the result-set constructor, where no click has checked the button yet.
void FormulaDlg::on_radioButton_Sum_clicked() {
    radios[0]->setChecked(true);
    Apply(0);
}
void FormulaDlg::on_radioButton_Average_clicked() { Apply(1); }
void FormulaDlg::on_radioButton_Minimum_clicked() { Apply(2); }
void FormulaDlg::on_radioButton_Maximum_clicked() { Apply(3); }

void FormulaDlg::Apply(int code) {
    formula = code;
    // Used only to test whether the type has a starting value; both computing paths build their
    // own.
    Value start;
    if (!StartingValue(type, code, &start)) return;
    QString text;
    if (wholeColumn && resultSet) {
        // A column that did not read shows no number rather than one over fewer rows.
        if (!ComputeWholeColumn(code, &text)) text.clear();
    } else {
        text = ComputeGathered(code);
    }
    fields[code]->setText(text);
}

// result goes in as the starting value and comes back as the answer. StartingValue's return can be
// ignored because Apply has already tested the same type and code.
bool FormulaDlg::ComputeWholeColumn(int code, QString* text) {
    Value result;
    StartingValue(type, code, &result);
    Platform::Status failure;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const uint32_t used = resultSet->ComputeFormula(column, code, &result, &failure);
    // Restored before the failure box can open, so the user does not meet the box under a wait
    // cursor.
    QApplication::restoreOverrideCursor();
    // An overflow is an answer ("overflow"); any other failure is a column that did not read.
    if (failure.Kind() != Platform::ErrorKind::InvalidArgument &&
        Ui::RefuseUnreadRead(this, windowTitle(), failure))
        return false;
    // Without values the starting value of an extreme is no answer, so it must not be shown. A sum
    // or average passes on, as its start of 0 can be shown.
    if (used == 0 && code >= 2) {
        *text = QString();  // no values: no extreme to show
    } else if (result.IsNull()) {
        *text = QStringLiteral("overflow");
    } else {
        *text = ValueToQString(&result, format);
    }
    return true;
}

// owned keeps the cells read from the result set alive while gathered points at them, so both must
// live equally long. In the list form owned stays empty and the pointers are the caller's own
// values.
bool FormulaDlg::GatherValues(std::vector<std::unique_ptr<Value>>* owned, std::vector<const Value*>* gathered) {
    if (!resultSet) {
        gathered->assign(values.begin(), values.end());
        return true;
    }
    for (uint32_t row : selectedRows) {
        std::vector<std::unique_ptr<Value>> cell;
        Platform::Status unread;
        resultSet->GetValuesAt(column, row, &cell, &unread);
        if (Ui::RefuseUnreadRead(this, windowTitle(), unread)) return false;
        for (auto& v : cell) {
            // The pointer is taken before the move, which empties v; the Value itself stays at the
            // same address.
            gathered->push_back(v.get());
            owned->push_back(std::move(v));
        }
    }
    return true;
}

QString FormulaDlg::ComputeGathered(int code) {
    std::vector<std::unique_ptr<Value>> owned;
    std::vector<const Value*> gathered;
    if (!GatherValues(&owned, &gathered)) return QString();
    if (type == DataType::DATETIME) {
        // Not a number type of the aggregate: the running value itself is folded.
        Value result;
        StartingValue(type, code, &result);
        int64_t added = 0;
        for (const Value* v : gathered) {
            // For the extremes added counts replacements, not values. With dates stored as 10 and
            // 30, the minimum takes 10 and keeps it (added 1), while the maximum takes 10 and then
            // 30 (added 2).
            if (code < 2) {
                result.Accumulate(v);
                ++added;
            } else if (v->Type() == type && (code == 2 ? v->Less(result) : v->Greater(result))) {
                result.Assign(*v);
                ++added;
            }
        }
        // The test keeps an average of no values from dividing by zero; it shows the starting 0
        // instead.
        if (code == 1 && added > 0) result.DivideByInt(added);
        if (code >= 2 && added == 0) return QString();
        return ValueToQString(&result, format);
    }
    // The cast needs AggregateFormula to number its members in the order of the radio buttons.
    const auto which = static_cast<AggregateFormula>(code);
    NumberAggregate aggregate(which, type);
    for (const Value* v : gathered) {
        // A null is left out of the count as well as the sum: 4, null and 8 average to 12 / 2 = 6.
        if (v->IsNull()) continue;
        if (v->Type() == type) {
            aggregate.Take(*v, 1);
        } else if (v->IsNumeric()) {
            // Another number type counts by its value in the result's type (INTEGER 14 is
            // 1400 hundredths of a CURRENCY), in sums and extremes alike.
            Value converted(*v);
            // The conversion works on a copy, so the borrowed value keeps its type. A number that
            // cannot be converted is left out.
            if (converted.ConvertTo(type, std::string())) aggregate.Take(converted, 1);
        }
    }
    // Shares its text rules with the group table, so overflow and empty results read the same in
    // both.
    return FormulaGroupTable::ResultText(aggregate, which, type, format);
}
