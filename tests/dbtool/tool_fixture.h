#pragma once
// A start folder of the database tool with its shipped backup, netConfig.ini and setup.ini,
// on the embedded SQLite database or on a database (and owning login) of its own on the
// private PostgreSQL server.

#include "database.h"
#include "dbops.h"
#include "dialog_recorder.h"
#include "pg_server.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace dbtool_test {

using platform::Engine;
using testing_support::driverName;

struct Lines final : dbtool::ProgressList {
    QStringList lines;
    void append(const QString &line) override { lines << line; }
    void clear() override { lines.clear(); }
};

// The administrator password set in the shop database by the tests that need one.
inline const QString kAdminPassword = QStringLiteral("老板 pw");
inline const QString kAdmPassword = QStringLiteral("adm's secret;1");

class ToolFolder {
public:
    // `subfolder` names the start folder inside a temporary one (an apostrophe in it...).
    explicit ToolFolder(Engine driver, const QString &subfolder = QStringLiteral("shop"));
    ~ToolFolder();

    Engine driver;
    QString start;
    dbtool::ToolSettings settings;   // as the window reads them, with the test's names
    testing_support::PgServer pg;

    QString file(const QString &name) const;
    // The tool's database: a new connection (PostgreSQL as the superuser).
    QSqlDatabase openTarget(const QString &connectionName) const;
    bool databaseExists() const;
    // Rows per table of the schema, of the tool's database or of a backup file.
    std::map<QString, qint64> targetCounts() const;
    static std::map<QString, qint64> fileCounts(const QString &backupFile);
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    void setAdminPassword(const QString &plain) const;

    // The operations with a scripted administrator password (nullopt: the dialog cancelled).
    dbtool::Operations operations(Lines &lines, std::optional<QString> adminPassword = std::nullopt);
    void create(Lines &lines, std::optional<QString> adminPassword = std::nullopt);
    int settingsOpened = 0;

private:
    QTemporaryDir dir_;
};

// A connection of the private server's superuser (name returned; the caller removes it).
QString pgSuperuserConnection(const QString &database);

} // namespace dbtool_test
