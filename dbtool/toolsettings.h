#pragma once
// What the tool reads once when its window loads: the connection of netConfig.ini and the
// installation settings of setup.ini that concern the database.

#include "connection.h"

#include <QString>

#include <optional>

namespace dbtool {

struct ToolSettings {
    QString startFolder;                       // lmainpath, without a trailing "/"
    QString dbName = QStringLiteral("KRNPOSCS");   // DBName
    // The login that owns the shop database on PostgreSQL.
    QString admLogin = QStringLiteral("adm");
    std::optional<core::NetConfig> net;        // nullopt: no netConfig.ini
    QString admPassword;                       // setup.ini AdmPassword, unscrambled
    QString pgAdminUser;                       // setup.ini PgAdminUser (empty: local socket)
    QString pgAdminPassword;
    int instancePort = 0;                      // setup.ini InstancePort (0: none)
    int timeoutSeconds = core::kConnectTimeout;

    // The netConfig.ini values trimmed, as the tool keeps them (all empty without the file).
    core::NetConfig netOrEmpty() const;
    platform::Engine engine() const;
    QString shippedBackup() const;             // <start>/<DBName>.DBK
    QString embeddedFile() const;              // <start>/data/<DBName>.db
};

ToolSettings readToolSettings(const QString &startFolder);

} // namespace dbtool
