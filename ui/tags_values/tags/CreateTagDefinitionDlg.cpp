/*
 * Prompts for a tag's name and data type and lets OK through only with an acceptable name. Both
 * buttons end in done(), the single gate: a result other than Accepted closes at once, while
 * Accepted first stores the lower-cased name and runs CheckName on it. A refusal shows a warning
 * and leaves the dialog open for another try. After acceptance the caller reads Name() and
 * TypeName().
 */
#include "ui/tags_values/tags/CreateTagDefinitionDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"

CreateTagDefinitionDlg::CreateTagDefinitionDlg(const std::vector<std::string>& typeNames, QWidget* parent)
    : QDialog(parent) {
    BuildForm(typeNames);
}

void CreateTagDefinitionDlg::BuildForm(const std::vector<std::string>& typeNames) {
    setObjectName(QStringLiteral("CreateTagDlg"));
    setWindowTitle(QStringLiteral("CreateTagDlg"));
    resize(390, 130);
    auto* layout = new QVBoxLayout(this);
    groupBox = Named(new QGroupBox(QStringLiteral("Create a new tag"), this), "groupBox");
    auto* form = new QFormLayout(groupBox);
    form->setObjectName(QStringLiteral("formLayout"));
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    label_tagName = Named(new QLabel(QStringLiteral("Name:"), groupBox), "label_tagName");
    lineEdit_tagName = Named(new QLineEdit(groupBox), "lineEdit_tagName",
                             QStringLiteral("Specify the tag name using a two level classification (e.g.  .person.Gender)"));
    lineEdit_tagName->setMinimumHeight(20);
    form->addRow(label_tagName, lineEdit_tagName);
    label_dataType = Named(new QLabel(QStringLiteral("Type:"), groupBox), "label_dataType");
    comboBox_dataTypes = Named(new QComboBox(groupBox), "comboBox_dataTypes",
                               QStringLiteral("Specify the data type for all values using the tag."));
    comboBox_dataTypes->setMinimumHeight(20);
    for (const std::string& typeName : typeNames) comboBox_dataTypes->addItem(QString::fromStdString(typeName));
    form->addRow(label_dataType, comboBox_dataTypes);
    layout->addWidget(groupBox);

    auto* buttons = new QHBoxLayout();
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    okButton = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    // As the default button, OK is also pressed by Enter in the name field, so that path goes
    // through the check in done() too.
    okButton->setDefault(true);
    cancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The combo box is not editable, so this is one of the names given to the constructor, or empty if
// none were given.
QString CreateTagDefinitionDlg::TypeName() const { return comboBox_dataTypes->currentText(); }

// Tests run from the leading dot to the length, and the first failure supplies the text.
// ".device.camera" passes with two dots and 14 bytes; "device.camera" fails the first test and
// ".camera" the second.
QString CreateTagDefinitionDlg::CheckName(const QString& name) {
    if (!name.startsWith(QLatin1Char('.'))) return QStringLiteral("Tag name must begin with a '.'");
    if (name.count(QLatin1Char('.')) != 2) return QStringLiteral("Tag name must have two dots (e.g. .device.Camera)");
    // A longer name would be cut to the field, and two names cut alike would collide.
    if (name.toUtf8().size() > kMaxNameBytes) return QStringLiteral("Tag name must be at most 49 bytes.");
    return QString();
}

// accept() and reject() both arrive here. Returning without calling QDialog::done is what keeps
// the dialog open and exec() running.
void CreateTagDefinitionDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    // Lower-cased before the check, so the text checked is exactly the text Name() returns. The
    // member is set even when the name is refused, so after a later Cancel it still holds the
    // refused text.
    name = lineEdit_tagName->text().toLower();
    const QString refusal = CheckName(name);
    if (!refusal.isEmpty()) {
        Ui::ShowMessageBox(this, QStringLiteral("Invalid tag name."), refusal, QMessageBox::Warning);
        return;
    }
    QDialog::done(result);
}
