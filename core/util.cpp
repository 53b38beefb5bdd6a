/*
 * Wraps INI-style settings and extra ODBC connections in small classes, with helpers for connect
 * texts and clock conversion. The settings classes point the jpw functions at a section and file
 * and then read or write by key alone, so iniSet has to come first each time. The two connection
 * classes open a privately named Qt connection in their constructor, note success in activatehdl,
 * and run statements through runInto, which fills an adapter the object owns. sql keeps a
 * transaction open while connected; odbcconn leaves transactions to its caller.
 */
#include "util.h"

#include "adapter.h"
#include "connection.h"
#include "gb18030.h"
#include "jpw.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace {

bool isText(const QVariant &v) { return v.typeId() == QMetaType::QString; }

// Qt keys its connections by name and addDatabase replaces an existing one of the same name, so a
// fresh UUID keeps objects from taking over each other's connection.
QString newConnectionName() { return QStringLiteral("util-") + QUuid::createUuid().toString(QUuid::Id128); }

// Opens an ODBC connection of its own; 1 when connected, else 0.
int connectOdbc(const QString &name, const QString &text, int timeoutSeconds)
{
    if (text.trimmed().isEmpty())
        return 0;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(text);
    db.setConnectOptions(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(timeoutSeconds));
    return db.open() ? 1 : 0;
}

void disconnect(const QString &name)
{
    if (!QSqlDatabase::contains(name))
        return;
    // The handle is a temporary, gone by the end of this statement, because removeDatabase wants
    // no live copies. The false keeps a closed connection from being reopened just to close it.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

// Text is checked before the connection, so a non-text cSql gives -1 even when unconnected. On
// both early returns the previous result stays; otherwise a new adapter replaces it, even if its
// fill then fails.
int runInto(std::unique_ptr<ca> &result, const QString &conn, const QVariant &cSql, const QString &cCursor, bool connected)
{
    if (!isText(cSql))
        return -1;
    if (!connected)
        return -2;
    result = std::make_unique<ca>();
    result->connectionName = conn;
    if (!cCursor.isEmpty())
        result->cursorName = cCursor;
    result->selectText = cSql.toString();
    return result->fill() ? 1 : -1;
}

bool serverClockToUtc(const QString &conn)
{
    QSqlQuery q(QSqlDatabase::database(conn, false));
    if (!q.exec(QStringLiteral("select getdate() as DT")) || !q.next())
        return false;
    // The time is computed, but a till never sets the computer's clock.
    util::chinaToUtc(q.value(0).toDateTime());
    return false;
}

} // namespace

// ---------------------------------------------------------------- reg

reg::reg()
{
    jpw::iniSet(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\tillstation"), QDir::current().filePath(QStringLiteral("registry.ini")));
    opened_ = jpw::iniWrite(QStringLiteral("ProgramPath"), QDir::currentPath());
}

bool reg::readkey(const QVariant &cKey, const QVariant &nStyle) const
{
    Q_UNUSED(cKey);
    switch (nStyle.typeId()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Double: case QMetaType::UInt: case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- ini

QString ini::read(const QVariant &Key, const QVariant &DefaultValue, const QVariant &Section) const
{
    if (!isText(Key) || !isText(file))
        return {};
    jpw::iniSet(isText(Section) ? Section.toString() : section, file.toString());
    // The profile call's buffer held 5,120 bytes with the terminating zero.
    const QString value = platform::gbLeft(jpw::iniRead(Key.toString()), 5119);
    // Blankness is judged on a trimmed copy: a value of spaces yields the default, but " a " comes
    // back with its spaces.
    if (value.trimmed().isEmpty())
        return isText(DefaultValue) ? DefaultValue.toString() : QString();
    return value;
}

bool ini::write(const QVariant &lcKey, const QVariant &lcString, const QVariant &lcSection) const
{
    if (!isText(file) || !isText(lcKey) || !isText(lcString))
        return false;
    jpw::iniSet(isText(lcSection) ? lcSection.toString() : section, file.toString());
    return jpw::iniWrite(lcKey.toString(), lcString.toString());
}

// ---------------------------------------------------------------- sql

sql::sql(const QString &connectText) : conn_(newConnectionName())
{
    activatehdl = connectOdbc(conn_, connectText, 5);
    if (activatehdl > 0)
        QSqlDatabase::database(conn_, false).transaction();
}

sql::~sql()
{
    // Order matters: release the adapter, undo whatever endexec has not committed, then remove the
    // connection.
    result_.reset();
    if (activatehdl > 0)
        QSqlDatabase::database(conn_, false).rollback();
    disconnect(conn_);
}

int sql::exec(const QVariant &cSql, const QString &cCursor)
{
    const int r = runInto(result_, conn_, cSql, cCursor, activatehdl > 0);
    if (r == -1 && result_)
        err_ = result_->lastError();
    return r;
}

void sql::endexec()
{
    if (activatehdl > 0) {
        QSqlDatabase db = QSqlDatabase::database(conn_, false);
        // Commits and at once begins the next transaction, so later exec calls can still be undone
        // by rollback.
        db.commit();
        db.transaction();
    }
}

void sql::rollback()
{
    if (activatehdl > 0) {
        QSqlDatabase db = QSqlDatabase::database(conn_, false);
        db.rollback();
        db.transaction();
    }
}

bool sql::updatetime() { return activatehdl > 0 && serverClockToUtc(conn_); }

// ---------------------------------------------------------------- odbcconn

odbcconn::odbcconn(const QVariant &cConn) : conn_(newConnectionName())
{
    const QString text = isText(cConn) ? cConn.toString() : QString();
    // Both flags come from searching the connect text: "Driver=SQL Server;Server=(local)" sets
    // sqlserver and sqllocal. updatetime relies on them to query a clock only on a remote SQL
    // Server.
    sqlserver = text.toUpper().contains(QLatin1String("SQL"));
    sqllocal = text.contains(QLatin1String("127.0.0.1")) || text.toLower().contains(QLatin1String("local"));
    connstring = text;
    activatehdl = connectOdbc(conn_, text, 3);
}

odbcconn::~odbcconn()
{
    result_.reset();
    disconnect(conn_);
}

void odbcconn::begintrans()
{
    if (activatehdl > 0)
        QSqlDatabase::database(conn_, false).transaction();
}

void odbcconn::committrans()
{
    if (activatehdl > 0)
        QSqlDatabase::database(conn_, false).commit();
}

void odbcconn::rollbacktrans()
{
    if (activatehdl > 0)
        QSqlDatabase::database(conn_, false).rollback();
}

int odbcconn::execute(const QVariant &cSql, const QString &cCursor)
{
    return runInto(result_, conn_, cSql, cCursor, activatehdl > 0);
}

bool odbcconn::backupdata(const QVariant &cBackFile)
{
    if (!isText(cBackFile) || QFileInfo::exists(cBackFile.toString()) || activatehdl <= 0)
        return false;
    // A remote server is never backed up; a local one would need SQL-DMO or Jet.
    return false;
}

bool odbcconn::restoredata(const QVariant &cRestoreFile)
{
    if (!isText(cRestoreFile) || !QFileInfo::exists(cRestoreFile.toString()) || activatehdl <= 0)
        return false;
    return false;
}

bool odbcconn::checksqlserver(const QString &cServer, const QString &cUid, const QString &cPwd, const QString &cDatabase)
{
    const QString name = newConnectionName();
    // Uses a connection of its own, leaving conn_ alone. disconnect runs after a failure too,
    // since a failed open leaves the name registered.
    const bool ok = connectOdbc(name, util::checkConnectText(cServer, cUid, cPwd, cDatabase), 5) > 0;
    disconnect(name);
    return ok;
}

bool odbcconn::updatetime()
{
    if (activatehdl <= 0 || !sqlserver || sqllocal)
        return false;
    return serverClockToUtc(conn_);
}

namespace util {

QDateTime chinaToUtc(const QDateTime &t)
{
    const QTime tm = t.time();
    QDate d = t.date();
    int h = tm.hour();
    // 07:30:15 on 1 March 2023 becomes 23:30:15 on 28 February (7 + 16); 08:00:00 becomes 00:00:00
    // the same day. Milliseconds are dropped, and the input's own time zone is not consulted.
    if (h >= 8) {
        h -= 8;
    } else {
        d = d.addDays(-1);
        h += 16;
    }
    return QDateTime(d, QTime(h, tm.minute(), tm.second(), 0), Qt::UTC);
}

std::optional<QString> databaseOfConnectText(const QString &text)
{
    for (const QString &item : text.split(QLatin1Char(';'))) {
        const QString up = item.trimmed().toUpper();
        if (up.startsWith(QLatin1String("DATABASE")) || up.startsWith(QLatin1String("DBQ"))) {
            // Reads from the untouched item, so the value keeps its case: "database=Shop" gives
            // "Shop". A name without an equals sign gives an empty string, distinct from nullopt
            // for no match.
            const int eq = item.indexOf(QLatin1Char('='));
            return eq < 0 ? QString() : item.mid(eq + 1);
        }
    }
    return std::nullopt;
}

QString checkConnectText(const QString &server, const QString &uid, const QString &pwd, const QString &database)
{
    using core::connectValue;
    // The four-value arg substitutes in one pass, so a %1 inside a password is not taken for a
    // placeholder.
    return QStringLiteral("DRIVER=SQL SERVER;SERVER=%1;DATABASE=%2;UID=%3;PWD=%4")
        .arg(connectValue(server), connectValue(database), connectValue(uid), connectValue(pwd));
}

} // namespace util
