/*
 * Gives each database test a fresh database on SQLite or PostgreSQL, helpers that run SQL and turn
 * an error into a test failure, and snapshots that compare whole databases. DatabaseTest::SetUp()
 * builds a Database, which makes a temporary SQLite file or a PostgreSQL database and opens it
 * through openConnection(), as the later connections are. Connections live in Qt's registry by
 * name, so Database remembers the names it handed out and closes them before the database goes.
 * Handles kept elsewhere must be dropped first, as TearDown() does.
 */
#include "database.h"

#include "backup.h"
#include "busywait.h"
#include "schema.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>

#include <functional>
#include <set>

namespace testing_support {

namespace {

// Random, so that databases open side by side do not take over each other's entry in Qt's
// registry.
QString newConnectionName() { return QStringLiteral("testdb-") + QUuid::createUuid().toString(QUuid::Id128); }

} // namespace

// Problems are recorded as test failures rather than thrown. After one, the handle returned may be
// invalid or closed, so a caller that depends on it checks isOpen().
QSqlDatabase openConnection(Engine engine, const QString &location, const QString &name)
{
    QSqlDatabase db;
    if (engine == Engine::Postgres) {
        const auto s = pgServer();
        if (!s) {
            ADD_FAILURE() << "the private PostgreSQL server is not running";
            return db;
        }
        db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(s->host);
        db.setPort(s->port);
        db.setUserName(s->user);
        db.setPassword(s->password);
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    }
    db.setDatabaseName(location);
    const platform::Dialect &d = platform::dialectFor(engine);
    // Called before open(), while connect options can still take effect; configureConnection()
    // follows once there is an open session.
    d.prepareConnection(db, 10);
    if (!db.open()) {
        ADD_FAILURE() << "cannot open " << location.toStdString() << ": " << db.lastError().text().toStdString();
        return db;
    }
    QSqlError e;
    if (!d.configureConnection(db, &e))
        ADD_FAILURE() << e.text().toStdString();
    return db;
}

void closeConnection(const QString &name)
{
    // The false keeps Qt from opening the connection just to close it. The temporary handle is
    // gone at the end of this statement, which removeDatabase() needs; callers must have dropped
    // theirs too.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

namespace {

QString valueText(const QVariant &v)
{
    // NULL is tested first, since toString() would make it an empty string and a change between
    // the two would go unseen.
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("x'") + QString::fromLatin1(v.toByteArray().toHex()) + u'\'';
    return v.toString();
}

} // namespace

const char *driverName(Engine e) { return e == Engine::Postgres ? "PostgreSQL" : "SQLite"; }

// GoogleTest puts this into the test's name, so it must hold only letters, digits or underscores
// and differ for each driver.
std::string driverRow(const ::testing::TestParamInfo<Engine> &info) { return driverName(info.param); }

bool exec(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    // Without values the text runs directly, as PostgreSQL cannot prepare statements such as
    // CREATE TABLE. With values, the && sees to it that they are bound only after prepare()
    // succeeded.
    const bool ok = values.isEmpty() ? q.exec(sql) : (q.prepare(sql) && [&] {
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec();
    }());
    if (!ok)
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    return ok;
}

// A failed statement or an empty result records a failure and gives an invalid value, which
// toInt() turns into 0; a NULL in the row comes back without any failure.
QVariant scalar(QSqlDatabase db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    if (!q.prepare(sql)) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
        return {};
    }
    if (!q.next()) {
        ADD_FAILURE() << sql.toStdString() << ": no row";
        return {};
    }
    return q.value(0);
}

QString shippedBackup()
{
    const QString file = QDir(qEnvironmentVariable("TILL_STAGE_DIR")).filePath(QString::fromLatin1(core::kShippedBackup));
    if (!QFileInfo(file).isFile())
        ADD_FAILURE() << "the build's shipped database is missing: " << file.toStdString();
    return file;
}

Snapshot snapshotOf(QSqlDatabase db, const QStringList &tables)
{
    Snapshot s;
    const QStringList names = tables.isEmpty() ? db.tables(QSql::Tables) : tables;
    for (const QString &name : names) {
        // Lower case, so that a table matches whatever case the driver reports its name in.
        Snapshot::Table &t = s.tables[name.toLower()];
        const QSqlRecord columns = db.record(name);
        for (int i = 0; i < columns.count(); ++i)
            t.columns << columns.fieldName(i);
        const QSqlIndex pk = db.primaryIndex(name);
        QStringList key;
        for (int i = 0; i < pk.count(); ++i)
            key << pk.fieldName(i);
        const bool keyed = !key.isEmpty();
        if (!keyed)
            key = t.columns;
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        q.setForwardOnly(true);
        const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(name, key.join(QStringLiteral(", ")));
        if (!q.exec(sql)) {
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
            continue;
        }
        std::map<QString, int> seen;   // rows without a key that are alike
        while (q.next()) {
            Snapshot::Row row;
            QStringList keyValues;
            for (int i = 0; i < t.columns.size(); ++i)
                row.values << valueText(q.value(i));
            for (const QString &k : key)
                keyValues << valueText(q.value(k));
            row.key = keyValues.join(QStringLiteral(", "));
            // The first of several alike rows keeps its plain key, n being 0; the next become "a
            // #2" and "a #3". Without the number they would fall together in sameContents(), and a
            // lost copy would go unseen.
            if (!keyed)
                if (const int n = seen[row.key]++; n > 0)
                    row.key += QStringLiteral(" #%1").arg(n + 1);
            t.rows.push_back(std::move(row));
        }
    }
    return s;
}

::testing::AssertionResult sameContents(const Snapshot &expected, const Snapshot &actual)
{
    QStringList diff;
    std::set<QString> names;
    for (const auto &[n, t] : expected.tables)
        names.insert(n);
    for (const auto &[n, t] : actual.tables)
        names.insert(n);
    for (const QString &n : names) {
        const auto e = expected.tables.find(n), a = actual.tables.find(n);
        if (e == expected.tables.end()) {
            diff << QStringLiteral("table %1: added").arg(n);
            continue;
        }
        if (a == actual.tables.end()) {
            diff << QStringLiteral("table %1: gone").arg(n);
            continue;
        }
        // Values are compared by position, so with other columns the rows cannot be matched up;
        // the columns alone are reported.
        if (e->second.columns != a->second.columns) {
            diff << QStringLiteral("table %1: columns (%2) became (%3)")
                        .arg(n, e->second.columns.join(QStringLiteral(", ")), a->second.columns.join(QStringLiteral(", ")));
            continue;
        }
        // The maps point into the two snapshots and copy no rows. Keys must be unique within a
        // table, or a later row would hide an earlier one.
        std::map<QString, const Snapshot::Row *> before, after;
        for (const auto &r : e->second.rows)
            before[r.key] = &r;
        for (const auto &r : a->second.rows)
            after[r.key] = &r;
        const QStringList &cols = e->second.columns;
        for (const auto &[key, row] : before) {
            const auto it = after.find(key);
            if (it == after.end()) {
                diff << QStringLiteral("table %1, row (%2): gone").arg(n, key);
                continue;
            }
            QStringList changed;
            for (int i = 0; i < cols.size(); ++i)
                if (row->values[i] != it->second->values[i])
                    changed << QStringLiteral("%1 %2 -> %3").arg(cols[i], row->values[i], it->second->values[i]);
            if (!changed.isEmpty())
                diff << QStringLiteral("table %1, row (%2): %3").arg(n, key, changed.join(QStringLiteral("; ")));
        }
        for (const auto &[key, row] : after)
            if (!before.count(key))
                diff << QStringLiteral("table %1, row (%2): added (%3)").arg(n, key, row->values.join(QStringLiteral(", ")));
    }
    if (diff.isEmpty())
        return ::testing::AssertionSuccess();
    // With 23 differences the message lists 20 and ends with "... and 3 more".
    constexpr int shown = 20;
    const int more = int(diff.size()) - shown;
    if (more > 0)
        diff = diff.mid(0, shown) << QStringLiteral("... and %1 more").arg(more);
    return ::testing::AssertionFailure() << "the database differs from its snapshot:\n"
                                         << diff.join(u'\n').toStdString();
}

Database::Database(Engine engine, const QString &prefix) : engine_(engine), name_(newConnectionName())
{
    if (!dir_.isValid())
        ADD_FAILURE() << "no temporary folder";
    if (engine == Engine::Postgres) {
        if (const auto s = pgServer())
            server_ = *s;
        try {
            location_ = createPgDatabase(prefix);
        } catch (const std::exception &e) {
            // Returning here leaves location_ empty, which tells the destructor that there is no
            // database to drop.
            ADD_FAILURE() << "cannot create the test's database: " << e.what();
            return;
        }
    } else {
        location_ = dir_.filePath(QStringLiteral("test.db"));
    }
    openConnection(engine_, location_, name_);
}

Database::~Database()
{
    // These connections must go before the drop, as PostgreSQL refuses to drop a database that
    // still has sessions.
    for (const QString &n : others_)
        closeConnection(n);
    closeConnection(name_);
    if (engine_ == Engine::Postgres && !location_.isEmpty())
        dropPgDatabase(location_);
}

bool Database::isOpen() const { return db().isOpen(); }

QSqlDatabase Database::connect(const QString &name)
{
    const QString n = name.isEmpty() ? newConnectionName() : name;
    others_ << n;
    return openConnection(engine_, location_, n);
}

void Database::disconnect(const QString &name)
{
    // Closes only names that connect() handed out. Taking the name off the list also keeps the
    // destructor from closing it again.
    if (others_.removeAll(name) > 0)
        closeConnection(name);
}

QString Database::spec() const
{
    return (engine_ == Engine::Postgres ? QStringLiteral("pg:") : QStringLiteral("sqlite:")) + location_;
}

QSqlDatabase openSpec(const QString &spec, const QString &name)
{
    // The counterpart of Database::spec(): the prefix picks the engine and its length is cut off,
    // 3 for "pg:" and 7 for "sqlite:".
    if (spec.startsWith(QStringLiteral("pg:")))
        return openConnection(Engine::Postgres, spec.mid(3), name);
    return openConnection(Engine::Sqlite, spec.mid(7), name);
}

bool Database::exec(const QString &sql, const QVariantList &values) const { return testing_support::exec(db(), sql, values); }

bool exec(QSqlDatabase db, const QStringList &sql)
{
    for (const QString &s : sql)
        if (!exec(db, s))
            return false;
    return true;
}

bool Database::exec(const QStringList &sql) const { return testing_support::exec(db(), sql); }

QVariant Database::scalar(const QString &sql, const QVariantList &values) const
{
    return testing_support::scalar(db(), sql, values);
}

void Database::createSchema() const
{
    QSqlDatabase d = db();
    QSqlError e;
    if (!core::createSchema(d, &e))
        ADD_FAILURE() << "the schema: " << platform::errorText(e).toStdString();
}

void Database::loadShipped() const
{
    createSchema();
    QSqlDatabase d = db();
    QString e;
    if (!platform::restoreBackup(d, core::schema(), shippedBackup(), &e))
        ADD_FAILURE() << "the shipped database: " << e.toStdString();
}

QString identityType(Engine e)
{
    // Both forms number the rows by themselves, yet accept an id given in an insert; on PostgreSQL
    // that takes BY DEFAULT rather than ALWAYS.
    return e == Engine::Postgres ? QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                                 : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString moneyType(Engine e) { return e == Engine::Postgres ? QStringLiteral("numeric(19,4)") : QStringLiteral("INTEGER"); }

QString dateTimeType(Engine e) { return e == Engine::Postgres ? QStringLiteral("timestamp(3)") : QStringLiteral("TEXT"); }

void DatabaseTest::SetUp()
{
    database_ = std::make_unique<Database>(engine());
    ASSERT_TRUE(database_->isOpen());
    db = database_->db();
}

void DatabaseTest::TearDown()
{
    // Both handles must let go before reset(), which destroys the Database and with it removes
    // their connections from Qt's registry.
    watcher_ = QSqlDatabase();
    db = QSqlDatabase();
    database_.reset();
}

// Call it after starting the other till. On PostgreSQL the wait ends when the server shows a
// session waiting for a lock, on SQLite when more busy waits have begun than the caller counted
// before starting that till. Without the count there is nothing to watch on SQLite, and the call
// returns at once.
void DatabaseTest::waitUntilAnotherWaitsForALock(std::optional<int> busyWaitsBefore)
{
    QDeadlineTimer deadline(20000);
    std::function<bool()> waiting;
    if (engine() == Engine::Postgres) {
        // A connection outside the test's transaction, since PostgreSQL goes on showing one
        // transaction the same pg_stat_activity until it ends. It is kept for later calls.
        if (!watcher_.isOpen())
            watcher_ = openSecond();
        waiting = [this] {
            QSqlQuery q(watcher_);
            return q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() "
                                         "AND wait_event_type = 'Lock'"))
                   && q.next() && q.value(0).toInt() > 0;
        };
    } else if (busyWaitsBefore) {
        waiting = [before = *busyWaitsBefore] { return platform::busyWaitsBegun() > before; };
    } else {
        return;
    }
    while (!waiting()) {
        ASSERT_FALSE(deadline.hasExpired()) << "the other till never waited for the lock";
        QThread::msleep(10);
    }
}

} // namespace testing_support
