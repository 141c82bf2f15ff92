/*
 * Keeps one random key in the user's settings and hands it out for saving and reading connector
 * passwords. Saving goes through ConnectorPasswordPolicyFor, which may create the key; reading
 * only looks it up.
 */
#include "ui/database_dialogs/connectors/ConnectorPasswordKey.h"

#include <QDateTime>
#include <QFile>
#include <QSettings>
#include <random>

#include "app/shell/AppPaths.h"

namespace {

const QString kApplication = QStringLiteral("ConnectorKey");
const QString kKeyName = QStringLiteral("Connectors/passwordKey");

QString DrawKey() {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()),
                       static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch() >> 32)};
    std::mt19937_64 draw(seed);
    QString key;
    // Each 64-bit draw is padded to 16 hex digits, so the key is 64 characters long whatever is
    // drawn: a draw of 255 gives "00000000000000ff".
    for (int i = 0; i < 4; ++i) key += QStringLiteral("%1").arg(static_cast<qulonglong>(draw()), 16, 16, QLatin1Char('0'));
    return key;
}

}  // namespace

std::string ExistingConnectorPasswordKey() {
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(kApplication);
    return settings->value(kKeyName).toString().toStdString();
}

std::string ConnectorPasswordKey() {
    std::unique_ptr<QSettings> settings = AppPaths::OpenSettings(kApplication);
    const QString stored = settings->value(kKeyName).toString();
    if (!stored.isEmpty()) return stored.toStdString();
    const QString key = DrawKey();
    settings->setValue(kKeyName, key);
    // setValue alone may leave the key in memory. sync() writes it now, so that status() shows
    // whether it was stored; a password saved with a key that was lost could not be read again.
    settings->sync();
    if (settings->status() != QSettings::NoError) return std::string();
    // The key opens every saved password: the file is its owner's alone.
    QFile::setPermissions(settings->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key.toStdString();
}

Vorlet::ConnectorPasswordPolicy ConnectorPasswordPolicyFor(bool preservePassword) {
    Vorlet::ConnectorPasswordPolicy policy;
    policy.save = preservePassword;
    // Without a wish to save, the key stays empty and none is created in the settings.
    if (preservePassword) policy.key = ConnectorPasswordKey();
    return policy;
}
