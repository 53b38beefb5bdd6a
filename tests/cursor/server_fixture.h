#pragma once
// A server database for engine tests: a SQLite file or a database of its own on the
// private PostgreSQL server, with a second connection standing for another till.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace cursor_test {

enum class Engine { Sqlite, Postgres };
inline const char *engineName(Engine e) { return e == Engine::Sqlite ? "SQLite" : "PostgreSQL"; }

class ServerDb {
public:
    explicit ServerDb(Engine e);
    ~ServerDb();
    Engine engine() const { return engine_; }
    QString connection() const { return conn_; }
    QString other() const { return other_; }    // another till's connection
    QSqlDatabase db() const { return QSqlDatabase::database(conn_, false); }
    QSqlDatabase otherDb() const { return QSqlDatabase::database(other_, false); }
    // Runs statements on the first connection; throws with the server's text on failure.
    void exec(const QStringList &sql) const;
    void exec(const QString &sql) const { exec(QStringList{sql}); }
    // Per engine: an identity key column, a money column, a date-time column.
    QString identity() const;
    QString money() const;
    QString datetime() const;
    // A trigger on `table` that inserts a row into `logTable` (which has an identity key).
    void addInsertTrigger(const QString &table, const QString &logTable) const;
    QString error;

private:
    QSqlDatabase open(const QString &name) const;
    Engine engine_;
    QString conn_, other_;
    QString pgName_;
    std::unique_ptr<QTemporaryDir> dir_;
};

} // namespace cursor_test
