/*
 * Builds the dialogs that ask which rows to save and under what name, and keeps the answers for
 * reading after exec(). The shared base lays out the row choice and the name; a subclass
 * constructor then adds what it needs and calls FinishForm last, which puts the buttons at the
 * bottom. On OK, done() copies name and rows into members before closing, or returns with the
 * dialog still open when a large save is declined. In the menu dialog two handlers keep a slot's
 * check box and tag list in step.
 */
#include "ui/queries/results/SaveToSetDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QVariant>

#include "app/common/DialogButtons.h"
#include "app/common/MessageBox.h"
#include "app/shell/Domain.h"
#include "engine/objects/Pod.h"
#include "engine/values/ColumnRecord.h"
#include "ui/queries/results/ResultsListTreeView.h"

// ---- the shared part ----

SaveToSetDlg::SaveToSetDlg(ResultsListTreeView* source, const QString& boxTitle, const QString& nameTitle,
                           const char* nameObject, QWidget* parent)
    : QDialog(parent), source(source), boxTitle(boxTitle) {
    // Installed before a subclass constructor's body runs, so whatever that adds through
    // FormLayout() lands below the two groups made here.
    layout = new QVBoxLayout(this);
    auto* what = new QGroupBox(QStringLiteral("What to save:"), this);
    what->setObjectName(QStringLiteral("groupBox"));
    auto* whatLayout = new QVBoxLayout(what);
    radioButton_SelectedItems = new QRadioButton(QStringLiteral("Selected items only"), what);
    radioButton_SelectedItems->setObjectName(QStringLiteral("radioButton_SelectedItems"));
    radioButton_AllItems = new QRadioButton(QStringLiteral("All items"), what);
    radioButton_AllItems->setObjectName(QStringLiteral("radioButton_AllItems"));
    whatLayout->addWidget(radioButton_SelectedItems);
    whatLayout->addWidget(radioButton_AllItems);
    // Radio buttons with the same parent exclude each other in Qt, so done() needs to look at just
    // one of the pair.
    radioButton_SelectedItems->setChecked(true);
    layout->addWidget(what);

    auto* named = new QGroupBox(nameTitle, this);
    named->setObjectName(QStringLiteral("groupBox_2"));
    auto* namedLayout = new QVBoxLayout(named);
    nameEdit = new QLineEdit(named);
    nameEdit->setObjectName(QString::fromLatin1(nameObject));
    namedLayout->addWidget(nameEdit);
    layout->addWidget(named);
}

// Call it last in the subclass constructor: the layout stacks its parts in the order they are
// added, and a group added later would sit below the buttons.
void SaveToSetDlg::FinishForm() {
    layout->addLayout(MakeOkCancelRow(this, true));
}

// Both accept() and reject() end up here. Cancelling passes straight through and leaves the stored
// name and rows untouched; on OK they are taken from the widgets and the view first, so they are
// ready when exec() returns.
void SaveToSetDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    name = nameEdit->text().toStdString();
    // Read at this moment rather than when the dialog opened, so the rows match the view as it is
    // on OK. Without a source view the choice is empty.
    chosenRows = source ? source->ChosenRows(radioButton_AllItems->isChecked()) : std::vector<VorletRecord>();
    // Exactly 1000 rows go through without a question; 1001 bring it up.
    if (chosenRows.size() > kLargeSaveRows) {
        const QMessageBox::StandardButton answer = Ui::ShowMessageBox(
            this, boxTitle,
            QStringLiteral("You are attempting to save %1 vorlets.  Are you sure you want to save that many?")
                .arg(static_cast<qulonglong>(chosenRows.size())),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
        // Returning without QDialog::done keeps exec() running and the dialog open. The name and
        // rows stored above are overwritten by the next OK.
        if (answer != QMessageBox::Yes) return;
    }
    // An empty choice does not hold the dialog open: after the message it still closes as
    // Accepted, so the caller can meet an empty ChosenRows().
    if (chosenRows.empty()) {
        Ui::ShowMessageBox(this, boxTitle, QStringLiteral("No Vorlets match the selection."),
                           QMessageBox::Information);
    }
    QDialog::done(result);
}

// ---- collection ----

SaveToCollectionDlg::SaveToCollectionDlg(ResultsListTreeView* source, QWidget* parent)
    : SaveToSetDlg(source, QStringLiteral("Save To Collection"), QStringLiteral("Collection Vorlet Name:"),
                   "lineEdit_CollectionName", parent) {
    setObjectName(QStringLiteral("SaveToCollectionDlg"));
    setWindowTitle(QStringLiteral("Save To Collection"));
    resize(359, 249);
    // This group box is the parent of its two radio buttons, which makes them a separate exclusive
    // pair: choosing Optional does not disturb the "What to save:" choice.
    auto* kind = new QGroupBox(this);
    kind->setObjectName(QStringLiteral("groupBox_3"));
    auto* kindLayout = new QHBoxLayout(kind);
    radioButton_Mandatory = new QRadioButton(QStringLiteral("Mandatory"), kind);
    radioButton_Mandatory->setObjectName(QStringLiteral("radioButton_Mandatory"));
    radioButton_Optional = new QRadioButton(QStringLiteral("Optional"), kind);
    radioButton_Optional->setObjectName(QStringLiteral("radioButton_Optional"));
    radioButton_Mandatory->setChecked(true);
    kindLayout->addWidget(radioButton_Mandatory);
    kindLayout->addWidget(radioButton_Optional);
    FormLayout()->addWidget(kind);
    FinishForm();
}

void SaveToCollectionDlg::done(int result) {
    // Read before the base class runs, because that may close the dialog. If the user declines a
    // large save, the next OK reads the button again.
    if (result == QDialog::Accepted) mandatory = radioButton_Mandatory->isChecked();
    SaveToSetDlg::done(result);
}

// ---- list ----

SaveToListDlg::SaveToListDlg(ResultsListTreeView* source, QWidget* parent)
    : SaveToSetDlg(source, QStringLiteral("Save To List"), QStringLiteral("List Vorlet Name:"), "lineEdit_listName",
                   parent) {
    setObjectName(QStringLiteral("SaveToListDlg"));
    // The window has its own title; the text given to the base class heads the message boxes.
    setWindowTitle(QStringLiteral("Save Vorlets to List"));
    resize(404, 183);
    FinishForm();
}

// ---- menu ----

SaveToMenuDlg::SaveToMenuDlg(Domain** currentDomainSlot, ResultsListTreeView* source, QWidget* parent)
    : SaveToSetDlg(source, QStringLiteral("Save To Menu"), QStringLiteral("Menu Vorlet Name:"), "lineEdit_MenuName",
                   parent),
      currentDomainSlot(currentDomainSlot) {
    setObjectName(QStringLiteral("SaveToMenuDlg"));
    setWindowTitle(QStringLiteral("Save To Menu"));
    resize(443, 498);
    auto* builder = new QGroupBox(QStringLiteral("Menu Item Label Builder:"), this);
    builder->setObjectName(QStringLiteral("groupBox_3"));
    auto* builderLayout = new QVBoxLayout(builder);
    // No arg() is applied to this text, so the %1, %2 and %3 in the examples reach the user as
    // written.
    auto* label = new QLabel(
        QStringLiteral("Enter text for building each item label using tag value substitutions.\n\nExample:  "
                       "Picture of %1 while in %2 during %3.\nExample:  Document of project %1 for client %2 with "
                       "engineer %3.\n\nSelect each tag using the lists below."),
        builder);
    label->setObjectName(QStringLiteral("label"));
    label->setWordWrap(true);
    builderLayout->addWidget(label);
    plainTextEdit_LabelToBuild = new QPlainTextEdit(builder);
    plainTextEdit_LabelToBuild->setObjectName(QStringLiteral("plainTextEdit_LabelToBuild"));
    plainTextEdit_LabelToBuild->setMaximumHeight(60);
    plainTextEdit_LabelToBuild->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    builderLayout->addWidget(plainTextEdit_LabelToBuild);
    auto* grid = new QGridLayout;
    for (int slot = 0; slot < kSlots; ++slot) {
        // arg() replaces the "%1" inside "%%1" and leaves the first percent sign: slot 0 reads "%1
        // Tag" and slot 4 reads "%5 Tag". Slots count from 0 in code and from 1 in labels and
        // object names.
        auto* check = new QCheckBox(QStringLiteral("%%1 Tag").arg(slot + 1), builder);
        check->setObjectName(QStringLiteral("checkBox_%1").arg(slot + 1));
        auto* combo = new QComboBox(builder);
        combo->setObjectName(QStringLiteral("comboBox_%1").arg(slot + 1));
        combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        FillTagChoices(combo);
        grid->addWidget(check, slot, 0);
        grid->addWidget(combo, slot, 1);
        checkBoxes[static_cast<size_t>(slot)] = check;
        comboBoxes[static_cast<size_t>(slot)] = combo;
        // activated fires on a user's choice but not on setCurrentIndex, so the reset in
        // CheckChanged does not call back into ComboActivated.
        connect(combo, QOverload<int>::of(&QComboBox::activated), this, [this, slot] { ComboActivated(slot); });
        connect(check, &QCheckBox::stateChanged, this, [this, slot](int state) { CheckChanged(slot, state); });
    }
    builderLayout->addLayout(grid);
    FormLayout()->addWidget(builder);
    FinishForm();
}

// Offers the public tag definitions first, then the private ones, with an icon to tell them apart.
// The pod is looked up through the slot during construction, so a later change of domain does not
// refill the list. With no domain or pod, just the blank entry remains.
void SaveToMenuDlg::FillTagChoices(QComboBox* box) {
    // The blank entry must stay at index 0: CheckChanged selects that index to clear a slot, and
    // its empty text makes ComboActivated uncheck the box.
    box->addItem(QString());
    Domain* domain = currentDomainSlot ? *currentDomainSlot : nullptr;
    Pod* pod = domain ? domain->GetPod() : nullptr;
    if (!pod) return;
    for (const bool isPublic : {true, false}) {
        const QIcon icon(isPublic ? QStringLiteral(":/VorletBrowser/Resources/icon_purple.bmp")
                                  : QStringLiteral(":/VorletBrowser/Resources/icon_orange.bmp"));
        std::vector<ColumnRecord> definitions;
        pod->GetTagDefinitions(isPublic, definitions, 0);
        for (const ColumnRecord& d : definitions) {
            if (d.number == 0) continue;
            // The id travels as the item's data in a 64-bit variant, which CheckedTagIds reads
            // back with toULongLong; the visible name plays no part in that.
            box->addItem(icon, QString::fromStdString(d.Name()), QVariant::fromValue<qulonglong>(d.Id()));
        }
    }
}

// Picking a tag ticks the slot's box and picking the blank entry unticks it. Unticking fires
// CheckChanged, which then sets the list to the blank entry.
void SaveToMenuDlg::ComboActivated(int slot) {
    QCheckBox* check = checkBoxes[static_cast<size_t>(slot)];
    check->setChecked(!comboBoxes[static_cast<size_t>(slot)]->currentText().isEmpty());
}

// Unticking clears the tag, so an unchecked slot shows no leftover choice. Ticking by hand changes
// nothing in the list, which may therefore still be blank.
void SaveToMenuDlg::CheckChanged(int slot, int state) {
    if (state == Qt::Unchecked) comboBoxes[static_cast<size_t>(slot)]->setCurrentIndex(0);
}

QString SaveToMenuDlg::LabelPattern() const {
    return plainTextEdit_LabelToBuild->toPlainText();
}

// Unchecked slots leave no gap in the result: with slots 1 and 3 ticked, two ids come back, the
// second being that of slot 3.
std::vector<uint64_t> SaveToMenuDlg::CheckedTagIds() const {
    std::vector<uint64_t> ids;
    for (int slot = 0; slot < kSlots; ++slot) {
        if (!checkBoxes[static_cast<size_t>(slot)]->isChecked()) continue;
        // The blank entry carries no data, and an invalid variant converts to 0, so a slot ticked
        // without a tag still takes its place in the result.
        ids.push_back(comboBoxes[static_cast<size_t>(slot)]->currentData().toULongLong());
    }
    return ids;
}
