#pragma once
// General-purpose classes of the data library. Only `ini` is used by the programs; the
// others are kept so that the library is complete. What cannot work here says so:
// `zip` (no archive control), the SQL Server / Access backup and restore of `odbcconn`
// (SQL-DMO and Jet), and setting the computer's clock (updatetime computes the time but
// never sets it: a till does not change the system clock).

#include <QDateTime>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class ca;

// Registry class over the program's registry store (registry.ini of the start folder).
class reg {
public:
    // Writes ProgramPath (the start folder) under Software\<product> of HKEY_LOCAL_MACHINE.
    reg();
    QString rootkey = QStringLiteral("HKEY_LOCAL_MACHINE");
    QString hkey = QStringLiteral("software");
    bool opened() const { return opened_; }
    // False when nStyle is not a number; reads nothing either way.
    bool readkey(const QVariant &cKey, const QVariant &nStyle) const;

private:
    bool opened_ = false;
};

// INI files through the outside function library.
class ini {
public:
    QVariant file = QStringLiteral(".\\Config.ini");
    QString section = QStringLiteral("Local Set");

    // The key's value (at most 5,119 bytes of the code page); DefaultValue when blank
    // (empty when the default is not text); empty when Key or file is not text.
    QString read(const QVariant &Key, const QVariant &DefaultValue = {}, const QVariant &Section = {}) const;
    // True when written; false when the file, key or value is not text or the write failed.
    bool write(const QVariant &lcKey, const QVariant &lcString, const QVariant &lcSection = {}) const;
};

// A connection with manual transactions.
class sql {
public:
    // Connects with an ODBC connect text (the system never gives one; empty: none).
    explicit sql(const QString &connectText = {});
    ~sql();
    int activatehdl = 0;
    // -1: cSql is not text; -2: not connected; else 1 when it ran, -1 when it failed.
    int exec(const QVariant &cSql, const QString &cCursor = {});
    void endexec();
    void rollback();
    bool updatetime();
    QSqlError lastError() const { return err_; }

private:
    QString conn_;
    QSqlError err_;
    std::unique_ptr<ca> result_;
};

class odbcconn {
public:
    explicit odbcconn(const QVariant &cConn = {});
    ~odbcconn();
    int activatehdl = 0;
    bool sqlserver = false;
    QVariant connstring = false;
    bool sqllocal = false;

    void begintrans();
    void committrans();
    void rollbacktrans();
    int execute(const QVariant &cSql, const QString &cCursor = {});
    // SQL-DMO and Jet do not exist here: after checking the file and the handle, false.
    bool backupdata(const QVariant &cBackFile);
    bool restoredata(const QVariant &cRestoreFile);
    bool checksqlserver(const QString &cServer, const QString &cUid, const QString &cPwd, const QString &cDatabase);
    bool updatetime();

private:
    QString conn_;
    std::unique_ptr<ca> result_;
};

namespace util {

// China time (UTC+8) of the server to UTC, to the second.
QDateTime chinaToUtc(const QDateTime &serverTime);
// The database (DATABASE=) or Access file (DBQ=) named in a connect text; nullopt when none.
std::optional<QString> databaseOfConnectText(const QString &connectText);
// The ODBC connect text of checksqlserver.
QString checkConnectText(const QString &server, const QString &uid, const QString &pwd, const QString &database);

} // namespace util
