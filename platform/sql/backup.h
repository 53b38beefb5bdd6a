#pragma once
// The backup format of every driver: a SQLite database file holding every table of the
// schema (money and exact decimals as INTEGER ten-thousandths, date-times as text
// "yyyy-MM-dd HH:mm:ss.zzz"), marked in its header as a backup of this system.
//
// Each function returns false with a message holding the server's or the file's own
// error text; none shows anything.

#include "schemadef.h"

#include <QSqlDatabase>
#include <QString>

namespace platform {

// The SQLite header's application_id of a backup ("KRPS"), and the format's version
// (user_version).
constexpr int BackupApplicationId = 0x4B525053;
constexpr int BackupFormatVersion = 1;

// Writes a consistent snapshot of every table of `schema` from `source` to `target`:
// SQLite's backup interface for a SQLite source, one repeatable-read read-only
// transaction otherwise. The file is written under a temporary name beside `target`,
// checked, and renamed over `target` only when complete; on failure `target` is as before.
// `source` must not be inside a transaction.
bool writeBackup(QSqlDatabase &source, const Schema &schema, const QString &target, QString *error);

// Whether `file` is a backup of this system that can be restored: a sound SQLite file
// with the format's marker and every table and column of the schema at the version the
// backup records (its "updatever"; the current version when it records none).
bool checkBackup(const QString &file, const Schema &schema, QString *error);

// Replaces the contents of `target` with the backup, all or nothing, after checking it.
// SQLite: the backup interface writes into the live file (never a new file renamed over
// it). Other engines: every table is emptied and refilled in one transaction, and the
// identity counters are set past the restored keys. On failure `target` is as before.
bool restoreBackup(QSqlDatabase &target, const Schema &schema, const QString &file, QString *error);

// Creates the SQLite database `databaseFile` from the backup (the embedded database of a
// new installation). Refuses when `databaseFile` exists; a failure leaves no file.
bool createDatabaseFromBackup(const QString &backupFile, const Schema &schema, const QString &databaseFile,
                              QString *error);

} // namespace platform
