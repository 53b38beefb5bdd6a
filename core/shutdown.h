#pragma once
// Shut-down: the automatic backup when the shop switched it on, then the end of the
// process. It runs when the main window is closed, the desktop session ends or the
// process receives SIGTERM, once the login has succeeded.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace core {

class AppState;

// Writes a backup of the connection's database to `file` (the backup format of every
// driver); false with the reason when it did not.
using BackupWriter = std::function<bool(QSqlDatabase &db, const QString &file, QString *error)>;
void setBackupWriter(BackupWriter writer);
// The writer in force: the backup format of platform/sql over the shop's schema.
bool writeBackup(QSqlDatabase &db, const QString &file, QString *error);

// The automatic backup's name: 14 digits and ".dbk".
bool isAutomaticBackupName(const QString &fileName);
// Backs up into `folder` as yyyymmddhhmmss.dbk through a temporary name; a name that
// exists already (another till closing in the same second) gives way to the next free
// second, never replaced. First the temporary files that a backup cut off half-way left
// are removed. Only after the new file is complete are the oldest automatic backups
// beyond `keep` removed (other files never). False when the backup failed (nothing
// removed then).
bool backupAndPrune(QSqlDatabase &db, const QString &folder, int keep, const QDateTime &when,
                    QString *error = nullptr);

// Closes the connection of the run.
void closeConnections(AppState &s);

// The shut-down handler (ends the process).
void MyShutDown(AppState &s);

// Installs MyShutDown for the main window's close, the session's end and SIGTERM.
void installShutdownHandler(AppState &s);
void removeShutdownHandler();
bool shutdownHandlerInstalled();
// What the main window calls when the user closes it.
void mainWindowClosing(AppState &s);

} // namespace core
