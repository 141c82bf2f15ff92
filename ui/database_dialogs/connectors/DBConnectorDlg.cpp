/*
 * Runs the connector form from loading to storing. The constructor builds the widgets and fills
 * them from the stored record, if one is edited. On accept, done() copies the widgets into params,
 * checks them, packs them into a record and passes it to StoreEdited or StoreNew, depending on
 * whether connector is 0. A saved password is read from the pod again when a test or a save needs
 * it, and the params, fields and records that carried it are wiped afterwards.
 */
#include "ui/database_dialogs/connectors/DBConnectorDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QVBoxLayout>
#include <memory>

#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "engine/objects/ConnectorVorlet.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/values/VorletKinds.h"
#include "ui/database_dialogs/connectors/ConnectorPasswordKey.h"
#include "ui/database_dialogs/connectors/RemoteDbConnection.h"

namespace {

const QString kTitle = QStringLiteral("Database Connector");
const QString kDefaultOdbcDriver = QStringLiteral("SQL Server");

QLineEdit* NewEdit(QWidget* parent, const char* name) { return Named(new QLineEdit(parent), name); }

// Gives null for a null pod, an ID of 0, or an object that is not a ConnectorVorlet, so callers
// need a single test.
std::unique_ptr<Vorlet::ConnectorVorlet> OpenConnector(Pod* pod, VorletID id) {
    if (!pod || id == 0) return nullptr;
    std::unique_ptr<Vorlet::Vorlet> handle =
        pod->GetVorlet(id, VorletTypes::Connector, ConnectorSubtypes::DatabaseConnector);
    auto* connector = dynamic_cast<Vorlet::ConnectorVorlet*>(handle.get());
    if (!connector) return nullptr;
    // Ownership moves only after the cast has succeeded; on the early return above, handle still
    // owns the object and frees it.
    handle.release();
    return std::unique_ptr<Vorlet::ConnectorVorlet>(connector);
}

// Removes objects made for a connector that could not be completed.
void RemoveMade(Pod* pod, std::unique_ptr<Vorlet::Vorlet> made) {
    // made is null when the pod could not create the object. Otherwise the handle is given up
    // here, so raw pointers taken from it, such as object in StoreNew, must not be used
    // afterwards.
    if (made) pod->RemoveVorlet(std::move(made));
}

}  // namespace

DBConnectorDlg::DBConnectorDlg(Pod* pod, VorletID database, VorletID connector, QWidget* parent)
    : QDialog(parent), pod(pod), database(database), connector(connector) {
    setObjectName(QStringLiteral("DBConnectorDlg"));
    // The form has to come first: LoadConnector writes into the widgets and relies on the slots
    // connected at the end of BuildForm.
    BuildForm();
    LoadConnector();
}

DBConnectorDlg::~DBConnectorDlg() {
    WipeText(&params.password);
    // The child widgets are still alive here, because the base class destructor deletes them after
    // this body.
    lineEdit_Password->clear();
}

void DBConnectorDlg::BuildForm() {
    setWindowTitle(kTitle);
    auto* layout = new QVBoxLayout(this);
    lineEdit_ConnectorName = NewEdit(this, "lineEdit_ConnectorName");
    comboBox_Drivers = Named(new QComboBox(this), "comboBox_Drivers");
    lineEdit_odbcDriverName = NewEdit(this, "lineEdit_odbcDriverName");
    lineEdit_HostName = NewEdit(this, "lineEdit_HostName");
    lineEdit_Port = NewEdit(this, "lineEdit_Port");
    lineEdit_DatabaseName = NewEdit(this, "lineEdit_DatabaseName");
    AddFormRow(layout, "label_ConnectorName", QStringLiteral("Name of Connector:"), lineEdit_ConnectorName,
               QStringLiteral("Specify a name for this connector"));
    AddFormRow(layout, "label_Drivers", QStringLiteral("Driver:"), comboBox_Drivers,
               QStringLiteral("Use this type of driver to connect to the remote database"));
    AddFormRow(layout, "label_odbcDriverName", QStringLiteral("ODBC Driver Name:"), lineEdit_odbcDriverName,
               QStringLiteral("Specify the driver name"));
    AddFormRow(layout, "label_HostName", QStringLiteral("Host Name:"), lineEdit_HostName,
               QStringLiteral("If the database is on a separate machine, specify the host name"));
    AddFormRow(layout, "label_Port", QStringLiteral("Port:"), lineEdit_Port,
               QStringLiteral("Specify the port on which the remote database software is listening for connections"));
    AddFormRow(layout, "label_DatabaseName", QStringLiteral("Database Name:"), lineEdit_DatabaseName,
               QStringLiteral("Specify the name of the database to connect to"));

    auto* group = Named(new QGroupBox(QStringLiteral("Authentication:"), this), "groupBox_Authentication");
    auto* groupLayout = new QVBoxLayout(group);
    // The two radio buttons share the group box as parent, which makes them exclusive: checking
    // one unchecks the other, and both toggled slots then run.
    radioButton_UseDomainCredentials =
        Named(new QRadioButton(QStringLiteral("Use domain credentials"), group), "radioButton_UseDomainCredentials",
              QStringLiteral("Use domain credentials to authenticate to the remote database"));
    radioButton_UseDatabaseCredentials =
        Named(new QRadioButton(QStringLiteral("Use database credentials"), group),
              "radioButton_UseDatabaseCredentials",
              QStringLiteral("Use database credentials to authenticate to the remote database"));
    groupLayout->addWidget(radioButton_UseDomainCredentials);
    groupLayout->addWidget(radioButton_UseDatabaseCredentials);
    lineEdit_Username = NewEdit(group, "lineEdit_Username");
    lineEdit_Password = NewEdit(group, "lineEdit_Password");
    lineEdit_Password->setEchoMode(QLineEdit::Password);
    AddFormRow(groupLayout, "label_Username", QStringLiteral("User Name:"), lineEdit_Username,
               QStringLiteral("For database credentials, specify the user name"));
    AddFormRow(groupLayout, "label_Password", QStringLiteral("Password:"), lineEdit_Password,
               QStringLiteral("For database credentials, specify the password"));
    checkBox_PreservePassword =
        Named(new QCheckBox(QStringLiteral("Preserve password"), group), "checkBox_PreservePassword",
              QStringLiteral("Store the password in Vorlets so you do not have to give it each time a connection "
                             "is made"));
    groupLayout->addWidget(checkBox_PreservePassword);
    layout->addWidget(group);

    auto* buttons = new QHBoxLayout;
    TestConnectionButton =
        Named(new QPushButton(QStringLiteral("Test Connection..."), this), "TestConnectionButton",
              QStringLiteral("Test the connection to the remote database using the specified information"));
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    auto* cancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    ok->setDefault(true);
    buttons->addWidget(TestConnectionButton);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // accept() and reject() both end in the virtual done(), so checking and storing live there and
    // not in a slot of the OK button.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(TestConnectionButton, &QPushButton::clicked, this, &DBConnectorDlg::OnTestConnection);
    // Connects the on_<object name>_<signal> slots by name, so it must follow the creation of the
    // widgets. Renaming a radio button's object without its slot would leave the slot unconnected.
    QMetaObject::connectSlotsByName(this);
}

void DBConnectorDlg::LoadConnector() {
    ConnectorFields fields;
    fields.odbcDriver = kDefaultOdbcDriver;
    if (connector != 0) {
        // An edit starts without the default, so a record that cannot be read leaves the driver
        // name blank. The default returns below only for a record that was read and holds no name.
        fields.odbcDriver.clear();
        std::unique_ptr<Vorlet::ConnectorVorlet> object = OpenConnector(pod, connector);
        ConnectorRecordBytes record{};
        // Opening the form only reads, so the lookup that creates no key is used;
        // ConnectorPasswordKey could write to the settings even if the user then cancels.
        if (object && object->GetSettings(record.data(), ExistingConnectorPasswordKey())) {
            fields = FieldsOfRecord(record);
            // Only whether one is saved: its text stays out of the form and of this object.
            keepPassword = !fields.password.isEmpty();
            // The test for a saved password must come before this wipe. The record holds a second
            // copy of the text, so it is wiped as well.
            WipeText(&fields.password);
            WipeRecordPassword(&record);
            if (fields.odbcDriver.isEmpty()) fields.odbcDriver = kDefaultOdbcDriver;
        }
    }
    useDomainCredentials = fields.useDomainCredentials;
    // Neither button is checked yet, so setChecked fires toggled, and the slot enables or disables
    // the user name, password and "Preserve password" widgets to match.
    if (useDomainCredentials) radioButton_UseDomainCredentials->setChecked(true);
    else radioButton_UseDatabaseCredentials->setChecked(true);
    lineEdit_ConnectorName->setText(fields.connectorName);
    lineEdit_odbcDriverName->setText(fields.odbcDriver);
    lineEdit_HostName->setText(fields.hostName);
    lineEdit_Port->setText(fields.port == 0 ? QString() : QString::number(fields.port));
    lineEdit_DatabaseName->setText(fields.databaseName);
    lineEdit_Username->setText(fields.userName);
    if (keepPassword) lineEdit_Password->setPlaceholderText(QStringLiteral("(saved; type to replace)"));
    // Ticked when a password is saved, so accepting an edit without touching the box keeps that
    // password.
    checkBox_PreservePassword->setChecked(keepPassword);
    FillDrivers(fields.driverName);
}

void DBConnectorDlg::FillDrivers(const QString& driver) {
    const QStringList drivers = QSqlDatabase::drivers();
    comboBox_Drivers->addItems(drivers);
    int index = drivers.indexOf(driver);
    // A stored driver type that this Qt installation lacks falls back to "QODBC": with the drivers
    // "QSQLITE" and "QODBC", a stored "QPSQL" selects index 1. If "QODBC" is missing too, the
    // combo box stays on its first entry, or empty when there are no drivers.
    if (index < 0) index = drivers.indexOf(QStringLiteral("QODBC"));
    if (index >= 0) comboBox_Drivers->setCurrentIndex(index);
}

void DBConnectorDlg::on_radioButton_UseDomainCredentials_toggled(bool checked) {
    // The button being unchecked also gets the signal; the slot of the one being checked does the
    // work. The disabled fields keep their text, so switching back shows it again.
    if (!checked) return;
    lineEdit_Username->setEnabled(false);
    lineEdit_Password->setEnabled(false);
    checkBox_PreservePassword->setEnabled(false);
    useDomainCredentials = true;
}

void DBConnectorDlg::on_radioButton_UseDatabaseCredentials_toggled(bool checked) {
    if (!checked) return;
    lineEdit_Username->setEnabled(true);
    lineEdit_Password->setEnabled(true);
    checkBox_PreservePassword->setEnabled(true);
    // This member, not the radio button, is what FieldsOfForm stores, so both slots must keep it
    // in step with the form.
    useDomainCredentials = false;
}

// Run this before FieldsOfForm and StoreNew, which read params and not the widgets.
// params.password is left as it was; the connection test sets and wipes it itself.
void DBConnectorDlg::CopyFieldsToParams() {
    params.connectorName = lineEdit_ConnectorName->text();
    params.driverName = comboBox_Drivers->currentText();
    params.odbcDriver = lineEdit_odbcDriverName->text();
    params.hostName = lineEdit_HostName->text();
    params.port = lineEdit_Port->text();
    params.databaseName = lineEdit_DatabaseName->text();
    params.userName = lineEdit_Username->text();
}

QString DBConnectorDlg::SavedPassword() {
    // Without a password found at loading, the pod is not opened again. A connector that can no
    // longer be opened or read also gives an empty text.
    if (!keepPassword) return QString();
    std::unique_ptr<Vorlet::ConnectorVorlet> object = OpenConnector(pod, connector);
    ConnectorRecordBytes record{};
    if (!object || !object->GetSettings(record.data(), ExistingConnectorPasswordKey())) return QString();
    ConnectorFields fields = FieldsOfRecord(record);
    // FieldsOfRecord made its own strings, so wiping the record leaves the password that is
    // returned intact.
    WipeRecordPassword(&record);
    return fields.password;
}

QString DBConnectorDlg::PasswordToUse() {
    const QString typed = lineEdit_Password->text();
    // An empty box means "use the saved one", so emptying it does not remove a saved password;
    // unticking "Preserve password" and accepting does.
    return typed.isEmpty() ? SavedPassword() : typed;
}

void DBConnectorDlg::OnTestConnection() {
    CopyFieldsToParams();
    params.password = PasswordToUse();
    RemoteDbConnection connection(pod, &params);
    connection.TestConnection();
    // connection was given a pointer to params, so the password is wiped only after the test has
    // returned.
    WipeText(&params.password);
}

bool DBConnectorDlg::CheckRequiredFields() {
    struct Required {
        QLineEdit* field;
        const char* title;
        const char* text;
    };
    // Checked in the form's order, stopping at the first empty field, so the user sees one box at
    // a time. The ODBC driver name, port and user name may stay empty.
    const Required required[] = {
        {lineEdit_ConnectorName, "Connector Name-- value missing", "Must specify a Connector Name."},
        {lineEdit_HostName, "Host Name-- value missing", "Must specify a Host Name."},
        {lineEdit_DatabaseName, "Database Name-- value missing", "Must specify a Database Name."},
    };
    for (const Required& r : required) {
        if (!r.field->text().isEmpty()) continue;
        Ui::ShowMessageBox(this, QLatin1String(r.title), QLatin1String(r.text), QMessageBox::Critical);
        r.field->setFocus();
        return false;
    }
    return true;
}

// A text cut to fit would connect elsewhere (another host, another database): refuse it.
bool DBConnectorDlg::CheckFieldLengths() {
    struct Limited {
        QLineEdit* field;
        const char* name;
    };
    const Limited limited[] = {
        {lineEdit_ConnectorName, "Connector Name"}, {lineEdit_odbcDriverName, "ODBC Driver Name"},
        {lineEdit_HostName, "Host Name"},           {lineEdit_DatabaseName, "Database Name"},
        {lineEdit_Username, "User Name"},           {lineEdit_Password, "Password"},
    };
    for (const Limited& l : limited) {
        // The limit counts UTF-8 bytes, not characters: ten "é" count as 20. Only a typed password
        // is measured here; a saved one came out of a field of the same size.
        if (l.field->text().toUtf8().size() <= kConnectorTextBytes) continue;
        const QString name = QLatin1String(l.name);
        Ui::ShowMessageBox(this, name + QStringLiteral("-- value too long"),
                           QStringLiteral("%1 takes at most %2 bytes of UTF-8.").arg(name).arg(kConnectorTextBytes),
                           QMessageBox::Critical);
        l.field->setFocus();
        return false;
    }
    return true;
}

// Leaves the password empty for done() to add when it is to be kept. An empty port text keeps the
// field's 0, which stands for no port.
ConnectorFields DBConnectorDlg::FieldsOfForm() {
    ConnectorFields f;
    f.useDomainCredentials = useDomainCredentials;
    f.connectorName = params.connectorName;
    f.driverName = params.driverName;
    f.odbcDriver = params.odbcDriver;
    f.hostName = params.hostName;
    f.databaseName = params.databaseName;
    f.userName = params.userName;
    if (!params.port.isEmpty()) f.port = params.port.toInt();
    return f;
}

// Each return that skips QDialog::done leaves the dialog open with its text, so the user can
// correct it or try again. Any result other than Accepted closes at once and stores nothing.
void DBConnectorDlg::done(int result) {
    if (result != QDialog::Accepted) {
        QDialog::done(result);
        return;
    }
    CopyFieldsToParams();
    // Both checks come before anything is written to the pod. When the first one refuses, the
    // second is skipped, so only one box appears.
    if (!CheckRequiredFields() || !CheckFieldLengths()) return;
    const bool preserve = checkBox_PreservePassword->isChecked();
    ConnectorFields fields = FieldsOfForm();
    // Without "Preserve password" the field stays empty, and the record is stored with no
    // password, even if one was saved before.
    if (preserve) fields.password = PasswordToUse();
    // Noted now because the text is wiped before the warning further down needs to know.
    const bool hasPassword = !fields.password.isEmpty();
    ConnectorRecordBytes record = RecordOfFields(fields);
    // The record has its own copy of the password by now, so the fields can be wiped before
    // storing.
    WipeText(&fields.password);
    const Vorlet::ConnectorPasswordPolicy policy = ConnectorPasswordPolicyFor(preserve);
    const bool stored = connector != 0 ? StoreEdited(record, policy) : StoreNew(record, policy);
    // Wiped after storing, whether that succeeded or not; any earlier and an empty password would
    // be stored.
    WipeRecordPassword(&record);
    if (!stored) {
        Ui::ShowMessageBox(this, kTitle,
                           connector != 0 ? QStringLiteral("The connector could not be updated.")
                                          : QStringLiteral("The connector could not be created; nothing was stored."),
                           QMessageBox::Critical);
        return;
    }
    // Without the settings' key no password is saved: the user must know before relying on it.
    if (preserve && hasPassword && policy.key.empty()) {
        Ui::ShowMessageBox(this, kTitle,
                           QStringLiteral("The connector was saved without its password: the settings cannot "
                                          "store the key that protects a saved password."),
                           QMessageBox::Warning);
    }
    QDialog::done(result);
}

bool DBConnectorDlg::StoreEdited(const ConnectorRecordBytes& record, const Vorlet::ConnectorPasswordPolicy& policy) {
    // The connector is opened anew, since the dialog keeps only its ID. If it is gone by now, the
    // null handle makes this return false, and done() reports the failure.
    std::unique_ptr<Vorlet::ConnectorVorlet> object = OpenConnector(pod, connector);
    return object && object->SetSettings(record.data(), policy);
}

// Builds from the inside out: first the connector with its record, then the view set that refers
// to it, and last the entry in the database. A failure on the way therefore never leaves the
// database listing a half-made connector.
bool DBConnectorDlg::StoreNew(const ConnectorRecordBytes& record, const Vorlet::ConnectorPasswordPolicy& policy) {
    if (!pod) return false;
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Connector;
    spec.subtype = ConnectorSubtypes::DatabaseConnector;
    spec.name = params.connectorName.toStdString();
    std::unique_ptr<Vorlet::Vorlet> made = pod->CreateVorlet(spec);
    auto* object = dynamic_cast<Vorlet::ConnectorVorlet*>(made.get());
    if (!object || !object->SetSettings(record.data(), policy)) {
        // Covers three cases: nothing was created, the object has another class, or its settings
        // were refused. made still owns whatever exists.
        RemoveMade(pod, std::move(made));
        return false;
    }
    const VorletID connectorId = object->Id();

    // The same spec is used again, so the view set gets the connector's name and class; only type
    // and subtype change.
    spec.type = VorletTypes::Set;
    spec.subtype = SetSubtypes::RemoteDBQuery;
    std::unique_ptr<Vorlet::Vorlet> madeSet = pod->CreateVorlet(spec);
    auto* viewSet = dynamic_cast<Vorlet::RemoteDBQueryVorlet*>(madeSet.get());
    // The chain stops at the first failure, so the set joins the database only once it holds the
    // connector.
    const bool complete = viewSet && viewSet->SetConnector(connectorId) && pod->AddSetMember(database, viewSet->Id());
    if (!complete) {
        // The set goes first because it may already refer to the connector.
        RemoveMade(pod, std::move(madeSet));
        RemoveMade(pod, std::move(made));
        return false;
    }
    return true;
}
