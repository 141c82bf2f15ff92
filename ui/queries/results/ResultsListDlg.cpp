/*
 * Shows a caller's list of records in a results view and narrows it on request by type, subtype
 * and name. The constructor builds the widgets, connects them, fills the combo boxes from the pod
 * and then shows the full list. While the Filter box is checked, a change to a filter control ends
 * in ApplyFilter, which rebuilds the filtered vector from the caller's rows and passes it to
 * ShowRows. Clearing the box hands the caller's own vector back to the view.
 */
#include "ui/queries/results/ResultsListDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell/Domain.h"
#include "engine/objects/Pod.h"
#include "ui/queries/results/RecordFilter.h"
#include "ui/queries/results/ResultsListTreeView.h"

namespace {
// A type entry holding this value names no single type, so OnTypeIndexChanged leaves the subtype
// box empty for it.
constexpr uint16_t kAnyType = 0xFFFF;
}  // namespace

ResultsListDlg::ResultsListDlg(DomainTab* owner, Domain** currentDomainSlot, std::vector<VorletRecord>* rows,
                               const QString& title, QWidget* parent)
    : QDialog(parent), owner(owner), domainSlot(currentDomainSlot), rows(rows) {
    BuildForm();
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    connect(checkBox_Filter_Results, &QCheckBox::stateChanged, this, &ResultsListDlg::OnFilterResultsChanged);
    connect(comboBox_FilterType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ResultsListDlg::OnTypeIndexChanged);
    connect(comboBox_FilterSubType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ResultsListDlg::OnSubTypeIndexChanged);
    connect(comboBox_FilterOperator_Name, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ResultsListDlg::OnNameOperatorIndexChanged);
    connect(lineEdit_FilterValue_Name, &QLineEdit::textChanged, this, &ResultsListDlg::OnNameFilterValueChanged);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    // Connects on_checkBox_Not_clicked by its name, which must match the object name set in
    // BuildForm; the other slots are connected explicitly above.
    QMetaObject::connectSlotsByName(this);

    Domain* domain = domainSlot ? *domainSlot : nullptr;
    // The pod is read once and kept, while ShowRows reads the domain slot again each time. It must
    // be set before the combos are filled, because filling them can already raise
    // OnTypeIndexChanged, which uses it.
    pod = domain ? domain->GetPod() : nullptr;
    if (pod) {
        columns = {{"Vorlet ID", true, ResultColumn::Id},
                   {"Vorlet Type", true, ResultColumn::Type},
                   {"Vorlet Subtype", true, ResultColumn::Subtype},
                   {"Miscellaneous", true, ResultColumn::Miscellaneous},
                   {"Tags", true, ResultColumn::Tags},
                   {"Blocks", true, ResultColumn::Blocks},
                   {".vorlet.Name", true, pod->FindTagIdByName(".vorlet.Name")}};
        // Without a pod this stays false: the view is never given rows, though the count is still
        // shown.
        haveColumns = true;
        FillTypeCombo(comboBox_FilterType, pod->Names());
        FillOperatorCombo(comboBox_FilterOperator_Name);
    }
    setWindowTitle(title);
    ShowRows(rows);
}

ResultsListDlg::~ResultsListDlg() = default;

void ResultsListDlg::BuildForm() {
    setObjectName(QStringLiteral("ResultsListDlg"));
    setWindowTitle(QStringLiteral("Vorlets"));
    auto* layout = new QVBoxLayout(this);
    treeView_ResultsList = new ResultsListTreeView(this);
    treeView_ResultsList->setObjectName(QStringLiteral("treeView_ResultsList"));
    layout->addWidget(treeView_ResultsList, 1);

    auto* row = new QHBoxLayout;
    // Creates a label and adds it to the row at once, so the order of the calls below is the order
    // on screen.
    auto label = [this, row](QLabel*& out, const char* name, const char* text) {
        out = new QLabel(QString::fromUtf8(text), this);
        out->setObjectName(QString::fromUtf8(name));
        row->addWidget(out);
    };
    label(label_ItemCount, "label_ItemCount", "Item Count:");
    lineEdit_ItemCount = new QLineEdit(this);
    lineEdit_ItemCount->setObjectName(QStringLiteral("lineEdit_ItemCount"));
    row->addWidget(lineEdit_ItemCount);
    label(label_spaces, "label_spaces", "");
    checkBox_Filter_Results = new QCheckBox(QStringLiteral("Filter"), this);
    checkBox_Filter_Results->setObjectName(QStringLiteral("checkBox_Filter_Results"));
    row->addWidget(checkBox_Filter_Results);
    label(label_type, "label_type", "Type: ");
    comboBox_FilterType = new QComboBox(this);
    comboBox_FilterType->setObjectName(QStringLiteral("comboBox_FilterType"));
    row->addWidget(comboBox_FilterType);
    label(label_subtype, "label_subtype", "Subtype: ");
    comboBox_FilterSubType = new QComboBox(this);
    comboBox_FilterSubType->setObjectName(QStringLiteral("comboBox_FilterSubType"));
    row->addWidget(comboBox_FilterSubType);
    label(label_name, "label_name", "Name: ");
    checkBox_Not = new QCheckBox(QStringLiteral("Not"), this);
    checkBox_Not->setObjectName(QStringLiteral("checkBox_Not"));
    row->addWidget(checkBox_Not);
    comboBox_FilterOperator_Name = new QComboBox(this);
    comboBox_FilterOperator_Name->setObjectName(QStringLiteral("comboBox_FilterOperator_Name"));
    row->addWidget(comboBox_FilterOperator_Name);
    lineEdit_FilterValue_Name = new QLineEdit(this);
    lineEdit_FilterValue_Name->setObjectName(QStringLiteral("lineEdit_FilterValue_Name"));
    row->addWidget(lineEdit_FilterValue_Name, 1);
    okButton = new QPushButton(QStringLiteral("Done"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    row->addWidget(okButton);
    layout->addLayout(row);
}

bool ResultsListDlg::VorletsDeleted() const {
    return treeView_ResultsList->ObjectsDeleted();
}

void ResultsListDlg::ShowRows(std::vector<VorletRecord>* shown) {
    if (haveColumns) treeView_ResultsList->SetResults(owner, domainSlot ? *domainSlot : nullptr, shown, &columns);
    // %L1 applies the locale's digit grouping, so 12345 rows read 12,345 in an English locale. A
    // null list counts as 0.
    lineEdit_ItemCount->setText(QStringLiteral("%L1").arg(shown ? static_cast<qulonglong>(shown->size()) : 0));
}

void ResultsListDlg::OnFilterResultsChanged(int) {
    if (checkBox_Filter_Results->isChecked())
        ApplyFilter();
    else
        ShowRows(rows);
}

void ResultsListDlg::OnTypeIndexChanged(int) {
    // With no current entry the data is invalid and converts to 0, so the index is tested as well.
    const uint16_t type = static_cast<uint16_t>(comboBox_FilterType->currentData().toInt());
    if (pod && comboBox_FilterType->currentIndex() >= 0 && type != kAnyType)
        FillSubtypeCombo(comboBox_FilterSubType, pod->Names(), type);
    else
        comboBox_FilterSubType->clear();
    // Changing the subtype box may already have run ApplyFilter through OnSubTypeIndexChanged.
    // This call covers the case where its index did not move, such as clearing a box that was
    // already empty.
    ApplyFilter();
}

void ResultsListDlg::OnSubTypeIndexChanged(int) {
    ApplyFilter();
}

void ResultsListDlg::on_checkBox_Not_clicked() {
    ApplyFilter();
}

void ResultsListDlg::OnNameOperatorIndexChanged(int) {
    ApplyFilter();
}

void ResultsListDlg::OnNameFilterValueChanged() {
    ApplyFilter();
}

void ResultsListDlg::ApplyFilter() {
    // Signals raised while the constructor fills the combos stop here, since the Filter box starts
    // unchecked.
    if (!checkBox_Filter_Results->isChecked() || !rows) return;
    // The view may be showing this very vector; ShowRows below hands it over again, so the model
    // starts anew with the new size. A sort made on the previous filtered list is not carried
    // over.
    filtered.clear();
    RecordFilter filter;
    filter.type = static_cast<uint16_t>(comboBox_FilterType->currentData().toInt());
    // An empty subtype box, as after choosing the any-type entry, gives subtype 0.
    filter.subtype =
        comboBox_FilterSubType->count() > 0 ? static_cast<uint16_t>(comboBox_FilterSubType->currentData().toInt()) : 0;
    filter.nameText = lineEdit_FilterValue_Name->text();
    filter.operatorName = comboBox_FilterOperator_Name->currentText();
    filter.negate = checkBox_Not->isChecked();
    FilterRecords(pod, *rows, filter, filtered);
    ShowRows(&filtered);
}
