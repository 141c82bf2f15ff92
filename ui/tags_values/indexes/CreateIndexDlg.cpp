/*
 * Collects the settings of a word index and turns them into a ValuesFilter. The settings live in
 * the widgets alone: BuildForm gives them their starting state, the slots enable or limit controls
 * as others change, and BuildValuesFilter reads them afresh on each call. done checks the input
 * before the dialog may close as accepted, building a trial filter for an IN list. The caller then
 * asks for the name and the filter while the dialog object still exists.
 */
#include "ui/tags_values/indexes/CreateIndexDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/ChooseVorletDlg.h"
#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/objects/Pod.h"
#include "engine/values/FilterCondition.h"
#include "engine/values/Value.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"
#include "ui/tags_values/dictionaries/DictionaryFilter.h"

namespace {

// Zero-based position of IN in the operator box. It must agree with the order in which
// ListFilterOperators delivers its entries: the lookup button, the splitting of the list and the
// check in done all depend on it.
constexpr int kInOperatorIndex = 16;
constexpr uint16_t kDictionarySubtype = 512;

}  // namespace

CreateIndexDlg::CreateIndexDlg(Pod* pod, const QString& title, const QString& defaultName, QWidget* parent)
    : QDialog(parent), pod(pod) {
    setWindowTitle(QStringLiteral("Create New Index"));
    BuildForm(defaultName);
    if (!title.isEmpty()) setWindowTitle(title);
}

// Builds the rows from top to bottom and connects the signals last. No slot of the dialog
// therefore runs while starting values are set, and the starting state has to be consistent
// without their help.
void CreateIndexDlg::BuildForm(const QString& defaultName) {
    resize(560, 197);
    auto* layout = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    indexNameLineEdit = Named(new QLineEdit(defaultName, this), "indexNameLineEdit");
    AddFormRow(nameRow, "nameLabel", QStringLiteral("Index name:"), indexNameLineEdit,
               QStringLiteral("Specify the name of the index"));
    layout->addLayout(nameRow);

    auto* limitRow = new QHBoxLayout;
    checkBox_limit = Named(new QCheckBox(QStringLiteral("Limit values by length"), this), "checkBox_limit",
                           QStringLiteral("only index words that are a specified length"));
    checkBox_limit->setChecked(true);
    limitRow->addWidget(checkBox_limit);
    spinBox_minLength = Named(new QSpinBox(this), "spinBox_minLength");
    spinBox_minLength->setRange(0, 99);
    spinBox_minLength->setValue(5);
    label_minLength = AddFormRow(limitRow, "label_minLength", QStringLiteral("Minimum:"), spinBox_minLength,
                                 QStringLiteral("Minimum word length"));
    spinBox_maxLength = Named(new QSpinBox(this), "spinBox_maxLength");
    // The lower bound is the minimum's current value, so the range starts as 5 to 200.
    // on_minLengthChanged moves this bound later, which keeps the maximum from falling below the
    // minimum.
    spinBox_maxLength->setRange(spinBox_minLength->value(), 200);
    spinBox_maxLength->setSingleStep(10);
    spinBox_maxLength->setValue(200);
    label_maxLength = AddFormRow(limitRow, "label_maxLength", QStringLiteral("Maximum:"), spinBox_maxLength,
                                 QStringLiteral("Maximum word length"));
    layout->addLayout(limitRow);

    auto* filterRow = new QHBoxLayout;
    checkBox_Filter = Named(new QCheckBox(QStringLiteral(" Filter by:  "), this), "checkBox_Filter",
                            QStringLiteral("Only index words that match this filter"));
    checkBox_Not = Named(new QCheckBox(QStringLiteral("Not"), this), "checkBox_Not",
                         QStringLiteral("Negate the operator"));
    comboBox_WhereComparison =
        Named(new QComboBox(this), "comboBox_WhereComparison", QStringLiteral("Operator for the filter"));
    std::vector<std::pair<CompareOp, std::string>> operators;
    ListFilterOperators(operators);
    // Entries are added in list order because the position is compared with kInOperatorIndex. The
    // text matters too: BuildValuesFilter finds the operator again by its name.
    for (const auto& entry : operators) comboBox_WhereComparison->addItem(QString::fromStdString(entry.second));
    pushButton_DictionariesLookup =
        Named(new QPushButton(QIcon(QStringLiteral(":/VorletBrowser/Resources/query.png")), QString(), this),
              "pushButton_DictionariesLookup", QStringLiteral("For the 'IN' condition, browse for dictionaries"));
    lineEdit_WhereValue = Named(new QLineEdit(this), "lineEdit_WhereValue", QStringLiteral("Value to filter against"));
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_Filter, checkBox_Not, comboBox_WhereComparison,
                                                      pushButton_DictionariesLookup, lineEdit_WhereValue})
        filterRow->addWidget(w);
    layout->addLayout(filterRow);

    auto* caseRow = new QHBoxLayout;
    radioButton_matchCaseInsensitive =
        Named(new QRadioButton(QStringLiteral("Disable case sensitivity"), this), "radioButton_matchCaseInsensitive",
              QStringLiteral("(IN operator) Match case insensitive (e.g. hello and HELLO are the same)"));
    radioButton_matchCaseInsensitive->setChecked(true);
    radioButton_matchExact =
        Named(new QRadioButton(QStringLiteral("Enable case sensitivity"), this), "radioButton_matchExact",
              QStringLiteral("(IN operator) Match exact (e.g. the, The, and THE are all different values)"));
    caseRow->addWidget(radioButton_matchCaseInsensitive);
    caseRow->addWidget(radioButton_matchExact);
    layout->addLayout(caseRow);
    layout->addLayout(MakeOkCancelRow(this, true));

    // The filter box starts unchecked and its slot has not run, so the controls that depend on it
    // are disabled by hand.
    for (QWidget* w : std::initializer_list<QWidget*>{checkBox_Not, comboBox_WhereComparison,
                                                      pushButton_DictionariesLookup, lineEdit_WhereValue,
                                                      radioButton_matchCaseInsensitive, radioButton_matchExact})
        w->setEnabled(false);

    connect(checkBox_limit, &QCheckBox::stateChanged, this, &CreateIndexDlg::OnLimitStateChanged);
    connect(checkBox_Filter, &QCheckBox::stateChanged, this, &CreateIndexDlg::OnFilterStateChanged);
    connect(comboBox_WhereComparison, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CreateIndexDlg::on_actionFilterOperatorIndexChanged);
    connect(spinBox_minLength, QOverload<int>::of(&QSpinBox::valueChanged), this, &CreateIndexDlg::on_minLengthChanged);
    connect(pushButton_DictionariesLookup, &QPushButton::clicked, this,
            &CreateIndexDlg::OnDictionariesLookupBtnClicked);
}

QString CreateIndexDlg::IndexName() const { return indexNameLineEdit->text(); }

// Only enables or greys the controls. The lengths entered stay in the spin boxes and count again
// once the box is checked, while BuildValuesFilter passes over them until then.
void CreateIndexDlg::OnLimitStateChanged(int state) {
    const bool on = state == Qt::Checked;
    for (QWidget* w : std::initializer_list<QWidget*>{label_minLength, spinBox_minLength, label_maxLength,
                                                      spinBox_maxLength})
        w->setEnabled(on);
}

void CreateIndexDlg::OnFilterStateChanged(int state) {
    const bool on = state == Qt::Checked;
    checkBox_Not->setEnabled(on);
    comboBox_WhereComparison->setEnabled(on);
    lineEdit_WhereValue->setEnabled(on);
}

// The dictionary lookup and the choice of case apply to the IN operator alone, so they follow the
// operator's position rather than its text.
void CreateIndexDlg::on_actionFilterOperatorIndexChanged(int index) {
    const bool in = index == kInOperatorIndex;
    pushButton_DictionariesLookup->setEnabled(in);
    radioButton_matchCaseInsensitive->setEnabled(in);
    radioButton_matchExact->setEnabled(in);
}

// Raising the bound also lifts a maximum that is now too small: with a maximum of 30, a new
// minimum of 40 makes it 40. Lowering the minimum again does not bring the 30 back. The minimum
// stops at 99, so it cannot pass the maximum's upper bound of 200.
void CreateIndexDlg::on_minLengthChanged(int value) { spinBox_maxLength->setMinimum(value); }

void CreateIndexDlg::OnDictionariesLookupBtnClicked() {
    if (!pod) return;
    ChooseVorletDlg choose(pod, VorletTypes::Tag, kDictionarySubtype, QStringLiteral("Choose Dictionary:"), {}, this);
    if (choose.exec() != QDialog::Accepted) return;
    QStringList parts;
    for (VorletID id : choose.GetSelectedIDs())
        parts << QStringLiteral("DICT:") + QString::fromStdString(pod->GetVorletName(id));
    // The choices are appended to what is already typed: "pear" with dictionaries A and B chosen
    // becomes "pear,DICT:A,DICT:B". The names are expanded to values only when the filter is
    // built.
    QString text = lineEdit_WhereValue->text();
    if (!text.isEmpty()) text += QLatin1Char(',');
    lineEdit_WhereValue->setText(text + parts.join(QLatin1Char(',')));
}

// Makes a new filter from the current state of the form, owned by the caller. With only the limits
// checked it carries lengths and no values; with only the filter checked the lengths keep the
// defaults of ValuesFilter.
std::unique_ptr<ValuesFilter> CreateIndexDlg::BuildValuesFilter() const {
    if (!checkBox_limit->isChecked() && !checkBox_Filter->isChecked()) return nullptr;
    auto filter = std::make_unique<ValuesFilter>();
    if (checkBox_limit->isChecked()) {
        // The spin boxes allow at most 99 and 200, so neither cast loses anything.
        filter->minLength = static_cast<uint16_t>(spinBox_minLength->value());
        filter->maxLength = static_cast<uint16_t>(spinBox_maxLength->value());
    }
    if (!checkBox_Filter->isChecked()) return filter;
    const CompareOp op = FilterOperatorByName(comboBox_WhereComparison->currentText().toStdString());
    filter->negate = checkBox_Not->isChecked() ? 1 : 0;
    const std::string text = lineEdit_WhereValue->text().toStdString();
    // Outside IN the text is a single STRING value, commas included: "a,b" is compared as those
    // three characters, and "DICT:" has no special meaning.
    if (comboBox_WhereComparison->currentIndex() != kInOperatorIndex) {
        filter->AddValue(Value::FromText(text, DataType::STRING, op));
        return filter;
    }
    // One choice of case serves the whole list. It sets the filter's flag and the operator of each
    // value, typed or taken from a dictionary, so a mixed list such as "pear,DICT:A" is compared
    // in one way.
    const bool exact = radioButton_matchExact->isChecked();
    filter->caseSensitive = exact ? 1 : 0;
    for (const std::string& part : SplitUniqueList(text)) {
        if (IsDictionaryReference(part)) {
            AddDictionaryValuesToFilter(part, pod, filter.get(), exact ? 1 : 0);
        } else {
            filter->AddValue(
                Value::FromText(part, DataType::STRING, exact ? CompareOp::EqualsCaseSensitive : CompareOp::Equals));
        }
    }
    return filter;
}

// Both OK and Cancel end up here, so the checks run however the dialog is accepted, and cancelling
// skips them. Returning without calling QDialog::done keeps the dialog open with its input intact.
void CreateIndexDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (indexNameLineEdit->text().isEmpty()) {
            Ui::ShowMessageBox(this, QStringLiteral("Create Index"), QStringLiteral("Must specify a name."),
                               QMessageBox::Information);
            return;
        }
        if (checkBox_Filter->isChecked() && comboBox_WhereComparison->currentIndex() == kInOperatorIndex) {
            // A trial build, thrown away afterwards, because only expanding the dictionaries shows
            // whether they yield values. It cannot be null here, as the filter box is checked.
            const auto filter = BuildValuesFilter();
            if (filter->Values().empty()) {
                Ui::ShowMessageBox(this, QStringLiteral("Create Index"),
                                   QStringLiteral("The IN list holds no values: none of its dictionaries was found."),
                                   QMessageBox::Information);
                return;
            }
        }
    }
    QDialog::done(result);
}
