/*
 * Lets the user pick a profile and, for "End User", tick the sub-tabs to show, then writes both to
 * the "TabLists" settings. The constructor restores the stored profile and FillList copies the
 * current domain tab's TabInfo records into rows; a change in the combo box fills the list again.
 * OK goes through accept() to done(), which calls Save() and closes only if that succeeds. Save()
 * depends on the rows being in the order of TabInfos(), as FillList made them.
 */
#include "app/menu_dialogs/ChooseProfileDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "app/common/MessageBox.h"
#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"

namespace {

// Serves as the combo box entry, the stored value of "CurrentProfile" and the name of the settings
// array, so changing the text orphans what is already stored.
const QString kEndUser = QStringLiteral("End User");

}  // namespace

ChooseProfileDlg::ChooseProfileDlg(VorletBrowser* mainWindow, QWidget* parent)
    : QDialog(parent), mainWindow(mainWindow) {
    BuildForm();
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(comboBox_profileType, &QComboBox::currentTextChanged, this,
            &ChooseProfileDlg::on_profileTypeComboboxTextChanged);
    connect(createNewProfileBtn, &QPushButton::clicked, this,
            &ChooseProfileDlg::OnCreateNewProfileBtnClicked);

    // A stored name that the combo box does not offer, or none at all, gives index -1: the box
    // stays on its first entry, "Administrator", and the list is filled without check boxes.
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(QStringLiteral("TabLists"));
    const QString profile = settings->value(QStringLiteral("CurrentProfile")).toString();
    const int index = comboBox_profileType->findText(profile);
    if (index >= 0) {
        // Keeps the text-changed slot from filling the list here, as FillList is called once below
        // in either case. The block ends with this scope, so later choices by the user do reach
        // the slot.
        const QSignalBlocker quiet(comboBox_profileType);
        comboBox_profileType->setCurrentIndex(index);
    }
    FillList(profile);
    // Without a domain tab there are no tabs to choose and nothing would be saved.
    okButton->setEnabled(mainWindow && mainWindow->CurrentDomainTab());
}

void ChooseProfileDlg::BuildForm() {
    setObjectName(QStringLiteral("ChooseProfileDlg"));
    resize(342, 452);
    setWindowTitle(QStringLiteral("Choose Profile"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(6);
    layout->setContentsMargins(11, 11, 11, 11);

    auto* profileRow = new QHBoxLayout();
    profileRow->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Current Profile:"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setToolTip(QStringLiteral("Choose the user profile"));
    profileRow->addWidget(label);
    comboBox_profileType = new QComboBox(this);
    comboBox_profileType->setObjectName(QStringLiteral("comboBox_profileType"));
    comboBox_profileType->addItems({QStringLiteral("Administrator"), kEndUser});
    comboBox_profileType->setMinimumWidth(200);
    comboBox_profileType->setToolTip(QStringLiteral("Choose the user profile"));
    profileRow->addWidget(comboBox_profileType);
    profileRow->addStretch();
    createNewProfileBtn = new QPushButton(QStringLiteral("+"), this);
    createNewProfileBtn->setObjectName(QStringLiteral("createNewProfileBtn"));
    createNewProfileBtn->setToolTip(QStringLiteral("Create a new user profile"));
    createNewProfileBtn->setMaximumWidth(30);
    profileRow->addWidget(createNewProfileBtn);
    layout->addLayout(profileRow);

    groupBox = new QGroupBox(QStringLiteral("Tabs to Display:"), this);
    groupBox->setObjectName(QStringLiteral("groupBox"));
    auto* groupLayout = new QVBoxLayout(groupBox);
    groupLayout->setSpacing(6);
    groupLayout->setContentsMargins(11, 11, 11, 11);
    listWidget_Profiles = new QListWidget(groupBox);
    listWidget_Profiles->setObjectName(QStringLiteral("listWidget_Profiles"));
    listWidget_Profiles->setToolTip(
        QStringLiteral("Choose which tabs in the browser will not be hidden for the user"));
    groupLayout->addWidget(listWidget_Profiles);
    layout->addWidget(groupBox);

    auto* buttonRow = new QHBoxLayout();
    buttonRow->setSpacing(6);
    buttonRow->addStretch();
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    buttonRow->addWidget(okButton);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttonRow->addWidget(cancelButton);
    layout->addLayout(buttonRow);
}

// Rebuilds all rows from the TabInfo records, so ticks not yet saved are lost when the profile is
// switched. Without a domain tab the list stays empty.
void ChooseProfileDlg::FillList(const QString& profile) {
    listWidget_Profiles->clear();
    DomainTab* tab = mainWindow ? mainWindow->CurrentDomainTab() : nullptr;
    if (!tab) return;
    // Only "End User" can hide tabs. For another profile no check state is set, so the rows show
    // no box and just name the tabs.
    const bool checkable = profile == kEndUser;
    int row = 0;
    for (const auto& info : tab->TabInfos()) {
        auto* item = new QListWidgetItem(info->label);
        // The id travels with the row, so Save() can write it and compare it without looking the
        // tab up by its label.
        item->setData(Qt::UserRole, info->tabID);
        if (checkable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(info->visible ? Qt::Checked : Qt::Unchecked);
        }
        listWidget_Profiles->insertItem(row++, item);
    }
}

void ChooseProfileDlg::on_profileTypeComboboxTextChanged(const QString& value) {
    FillList(value);
}

void ChooseProfileDlg::OnCreateNewProfileBtnClicked() {}

// True means that nothing stood in the way, which includes the case without a domain tab, where
// nothing is written. A failed write to the settings also gives true; it is reported to the main
// window instead.
bool ChooseProfileDlg::Save() {
    DomainTab* tab = mainWindow ? mainWindow->CurrentDomainTab() : nullptr;
    if (!tab) return true;
    const QString profile = comboBox_profileType->currentText();
    const bool endUser = profile == kEndUser;
    // The check runs before the settings are touched, so a refusal leaves the stored profile and
    // tab list as they were.
    if (endUser) {
        bool anyTicked = false;
        for (int row = 0; row < listWidget_Profiles->count(); ++row)
            anyTicked = anyTicked || listWidget_Profiles->item(row)->checkState() == Qt::Checked;
        // An empty list would be replaced by the default one at the next start.
        if (!anyTicked) {
            Ui::ShowMessageBox(this, QStringLiteral("Choose Profile"),
                               QStringLiteral("Choose at least one tab."),
                               QMessageBox::Information);
            return false;
        }
    }

    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(QStringLiteral("TabLists"));
    // Written for either profile. The "End User" array is replaced only when that profile is
    // chosen, so switching to "Administrator" keeps the earlier tab choice.
    settings->setValue(QStringLiteral("CurrentProfile"), profile);
    if (endUser) {
        // The old array goes first: if it held five entries and three are written now, the last
        // two would otherwise stay behind in the settings.
        settings->remove(kEndUser);
        settings->beginWriteArray(kEndUser);
        const auto& infos = tab->TabInfos();
        // Counts ticked rows only, so the array has no gaps: with rows 0, 2 and 3 ticked, the
        // indexes written are 0, 1 and 2. endArray() then stores the size, taken from the indexes
        // written.
        int written = 0;
        for (int row = 0; row < listWidget_Profiles->count(); ++row) {
            const QListWidgetItem* item = listWidget_Profiles->item(row);
            const int tabID = item->data(Qt::UserRole).toInt();
            const bool ticked = item->checkState() == Qt::Checked;
            if (ticked) {
                settings->setArrayIndex(written++);
                settings->setValue(QStringLiteral("label"), item->text());
                settings->setValue(QStringLiteral("tabID"), tabID);
            }
            // Brings the record in memory in line with the tick, so FillList shows the new choice
            // if the dialog is opened again before a restart. Bounds, label and id are compared
            // first, because a record that no longer matches its row must not get that row's tick.
            if (row < static_cast<int>(infos.size()) && infos[row]->label == item->text() &&
                infos[row]->tabID == tabID)
                infos[row]->visible = ticked;
        }
        settings->endArray();
    }
    // Forces the write now, so that status() reports a failure of this save and not just of
    // earlier access.
    settings->sync();
    if (settings->status() != QSettings::NoError && mainWindow)
        mainWindow->NoteSettingsFailure(settings->fileName());
    return true;
}

void ChooseProfileDlg::TellRestart() {
    Ui::ShowMessageBox(this, QStringLiteral("Restart VorletBrowser"),
                       QStringLiteral("To apply your new tab settings, restart the VorletBrowser."),
                       QMessageBox::Information);
}

void ChooseProfileDlg::OnApply() {
    if (Save()) TellRestart();
}

// Returning without QDialog::done() is what keeps the dialog open after a refused save. The
// restart message comes before the close, while this dialog can still be its parent.
void ChooseProfileDlg::done(int result) {
    if (result == QDialog::Accepted) {
        if (!Save()) return;
        TellRestart();
    }
    QDialog::done(result);
}
