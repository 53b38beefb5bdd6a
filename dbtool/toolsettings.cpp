#include "toolsettings.h"

#include "scrambler.h"
#include "settings.h"

#include <QDir>

namespace dbtool {

core::NetConfig ToolSettings::netOrEmpty() const
{
    core::NetConfig c;
    if (net) {
        c = *net;
        c.server = c.server.trimmed();
        c.uid = c.uid.trimmed();
        c.pwd = c.pwd.trimmed();
        c.database = c.database.trimmed();
        c.driver = c.driver.trimmed();
    }
    return c;
}

platform::Engine ToolSettings::engine() const { return core::engineFor(netOrEmpty()); }

QString ToolSettings::shippedBackup() const { return QDir(startFolder).filePath(dbName + QStringLiteral(".DBK")); }

QString ToolSettings::embeddedFile() const { return core::embeddedDatabaseFile(startFolder, dbName); }

ToolSettings readToolSettings(const QString &startFolder)
{
    ToolSettings s;
    s.startFolder = QDir::cleanPath(startFolder);
    s.net = core::readNetConfig(s.startFolder);
    auto setting = [&](const char *key) { return core::installationSetting(s.startFolder, QString::fromLatin1(key)).trimmed(); };
    s.admPassword = unPassword(setting("AdmPassword")).trimmed();
    s.pgAdminUser = setting("PgAdminUser");
    s.pgAdminPassword = setting("PgAdminPassword");
    s.instancePort = setting("InstancePort").toInt();
    return s;
}

} // namespace dbtool
