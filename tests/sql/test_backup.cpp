/*
 * Tests writing, checking and restoring backups with SQLite and PostgreSQL by comparing a
 * database's contents as text before and after. contentsOf turns the tables into text that does
 * not depend on the server, and cachedRows does the same for what the start-up cache reads. The
 * Backup fixture fills a small shop that its tests back up, change and restore, while
 * PostgresBackup starts from a PostgreSQL source and restores into the driver under test. Tests of
 * refused or failed operations check that the data, or the older backup file, is still what it
 * was.
 */
#include "database.h"
#include "faults.h"

#include "appstate.h"
#include "backup.h"
#include "connection.h"
#include "cursor.h"
#include "schema.h"
#include "tables.h"
#include "transaction.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>

#include <algorithm>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::ColumnType;

// Every row of every table of schema version `v`, as exact text, in a fixed order: the
// same text for the same rows on either driver.
QString contentsOf(QSqlDatabase db, platform::SchemaVersion v = core::CurrentSchemaVersion)
{
    // The dialect comes from the connection and not from the test's parameter, so one test can
    // read a PostgreSQL source and a SQLite target with the same function.
    const platform::Dialect &d = platform::dialectOf(db);
    const bool pg = d.is(platform::Engine::Postgres);
    QStringList out;
    for (const platform::Table *t : core::schema().tablesAt(v)) {
        // Naming the columns from the schema fixes their order and leaves out those that version v
        // does not have.
        const auto cols = t->columnsAt(v);
        QStringList names;
        for (const auto *c : cols) {
            // Date-times as the server's own text: no time zone comes between.
            if (pg && c->type == ColumnType::DateTime)
                names << QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS.MS')").arg(c->name);
            else if (pg && c->type == ColumnType::Date)
                names << QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(c->name);
            else
                names << c->name;
        }
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT %1 FROM %2").arg(names.join(", "), t->name))) << q.lastError().text().toStdString();
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < int(cols.size()); ++i) {
                // This v is the cell and hides the schema version v until the end of the loop
                // body.
                const QVariant v = q.value(i);
                // NULL becomes a bare dash. A text that is itself a dash is quoted below, so the
                // two cannot be mistaken for each other.
                if (v.isNull()) {
                    row << "-";
                    continue;
                }
                switch (cols[size_t(i)]->type) {
                // The drivers store amounts differently: 3.5 is the integer 35000 in a SQLite file
                // and a numeric in PostgreSQL. Reading through the dialect brings both to one
                // Money and so to one text.
                case ColumnType::Money: case ColumnType::Decimal: row << d.readMoney(v).toPlainString(); break;
                case ColumnType::DateTime: case ColumnType::Date: row << v.toString(); break;
                // 17 significant digits are enough to tell any two doubles apart, so a change in
                // the last bit shows as well.
                case ColumnType::Double: row << QString::number(v.toDouble(), 'g', 17); break;
                // Quoted, so that an empty text differs from NULL and every character shows.
                case ColumnType::Text: row << "'" + v.toString() + "'"; break;
                default: row << v.toString(); break;
                }
            }
            rows << row.join("|");
        }
        // The query has no ORDER BY, and servers may sort text by different rules, so the order is
        // made here. Equal rows stay in the list, so a lost or doubled row is seen.
        rows.sort();
        out << t->name + ":" + rows.join(";");
    }
    return out.join("\n");
}

// A shop with the current schema and a few rows picked for what a backup could spoil: a gap in the
// keys, the smallest negative amount, a very large one, milliseconds, and text full of quotes and
// backslashes.
class Backup : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        QSqlError e;
        ASSERT_TRUE(core::createSchema(db, &e)) << e.text().toStdString();
        fill();
    }

    void fill()
    {
        const platform::Dialect &d = dialect();
        // Takes only literals that parse, since the result is dereferenced at once. bindMoney then
        // gives the value the form the driver under test stores.
        auto m = [&](const char *v) { return d.bindMoney(*Money::parse(v)); };
        exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '总店仓库')");
        exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('POS默认仓库', '01')");
        exec("INSERT INTO TabGoods (goodsCode, goodsName, goodsPrice1, goodsCalcPrice, goodsIsBargin) VALUES (?, ?, ?, ?, 0)",
             {"6901234567892", "可口可乐 330ml", m("3.5"), m("2.1234")});
        exec("INSERT INTO TabGoods (goodsCode, goodsName, goodsPrice1) VALUES (?, ?, ?)", {"6920000000017", "康师傅红烧牛肉面", m("4.8")});
        // Goods 2 goes and the next two inserts become 3 and 4, leaving 1, 3 and 4. A restore that
        // numbered the rows afresh would give 1, 2 and 3 and fail the comparison.
        exec("DELETE FROM TabGoods WHERE goodsCode = '6920000000017'");   // a gap in the keys
        exec("INSERT INTO TabGoods (goodsCode, goodsName, goodsPrice1) VALUES (?, ?, ?)", {"6930000000014", "散装大米", m("-0.0001")});
        // Text that quoting could break.
        exec("INSERT INTO TabGoods (goodsCode, goodsName, goodsMemo) VALUES (?, ?, ?)",
             {"NULL", "引号\"与\\反斜杠", "a \"b\" \\c, {d} NULL ' ? $1"});
        exec("INSERT INTO goodsstock (goodsid, cwhcode, stockqty) VALUES (1, '01', 12.5)");
        exec("INSERT INTO TabCustomer (customerCode, customerName, customerBirth, customerBargin) VALUES ('0001', '张三', ?, ?)",
             {d.bindDate(QDate(1988, 8, 8)), m("0.95")});
        // In ten-thousandths this amount is 9223372036854775, an odd number above 2^53
        // (9007199254740992). A double cannot hold that count, so a detour through floating point
        // would show.
        exec("INSERT INTO TabSell (sellCodeNumber, sellDate, sellMoneyCount) VALUES ('LS26122600001', ?, ?)",
             {d.bindDateTime(QDateTime(QDate(2026, 12, 26), QTime(9, 30, 15, 123))), m("922337203685.4775")});
        exec("INSERT INTO TabMarks (CustomerId, MarksCount, MarksMemo) VALUES (1, ?, '新增客户初始积分')", {m("100")});
        exec("INSERT INTO TabShift (userid, mid, status, inimoney) VALUES (0, 'TILL1', '上班', ?)", {m("200")});
    }

    // Every row of every table of schema version `v`, as exact text, in a fixed order.
    QString contents(platform::SchemaVersion v = core::CurrentSchemaVersion) { return contentsOf(db, v); }

    QString backupFile() const { return path("backup.dbk"); }
    // A failing ASSERT in here leaves only this helper; the calling test goes on, with the failure
    // recorded.
    void writeBackup(const QString &file)
    {
        QString e;
        ASSERT_TRUE(platform::writeBackup(db, core::schema(), file, &e)) << e.toStdString();
    }
};

TEST_P(Backup, ARestoreGivesBackEveryRowExactly)
{
    // The text taken here is the yardstick: after a delete, an update and an insert, the restore
    // has to bring back exactly this.
    const QString before = contents();
    writeBackup(backupFile());
    // The file keeps amounts as ten-thousandths, whatever the server.
    {
        // The block ends the query and the handle before removeDatabase, which expects nobody to
        // be using the connection any more.
        QSqlDatabase f = QSqlDatabase::addDatabase("QSQLITE", "backup-file");
        f.setDatabaseName(backupFile());
        ASSERT_TRUE(f.open());
        QSqlQuery q(f);
        ASSERT_TRUE(q.exec("SELECT goodsPrice1, goodsCalcPrice FROM TabGoods WHERE goodsCode = '6901234567892'") && q.next());
        // 3.5 times 10000 is 35000, and 2.1234 times 10000 is 21234, so all four decimals are kept
        // as a whole number.
        EXPECT_EQ(q.value(0).toLongLong(), 35000);
        EXPECT_EQ(q.value(1).toLongLong(), 21234);
        ASSERT_TRUE(q.exec("SELECT sellDate FROM TabSell") && q.next());
        EXPECT_EQ(q.value(0).toString(), "2026-12-26 09:30:15.123");
    }
    QSqlDatabase::removeDatabase("backup-file");

    exec("DELETE FROM TabGoods");
    exec("UPDATE TabSetting SET SettingValue = '02' WHERE SettingId = 'POS默认仓库'");
    exec("INSERT INTO TabSell (sellCodeNumber) VALUES ('LS26122600002')");
    // Without a real difference here, the equality after the restore would prove nothing.
    ASSERT_NE(contents(), before);

    QString e;
    ASSERT_TRUE(platform::restoreBackup(db, core::schema(), backupFile(), &e)) << e.toStdString();
    EXPECT_EQ(contents(), before);
    // New keys continue past the restored ones.
    const auto key = dialect().insertReturningKey(db, "INSERT INTO TabGoods (goodsCode) VALUES (?)", {"X"}, "goodsId");
    ASSERT_TRUE(key);
    // Rows put back with their own keys do not move a PostgreSQL sequence by themselves. The
    // highest restored key is 4, so the next has to be 5 or more, or it would collide.
    EXPECT_GT(*key, 4);
    // Ordinary inserts have to work after a restore, here with the number of the sale that the
    // restore threw away.
    EXPECT_TRUE(platform::execSql(db, "INSERT INTO TabSell (sellCodeNumber) VALUES ('LS26122600002')"));
}

// The database refuses the Nth row of the refill (PostgreSQL) or fails the Nth write into
// its file (SQLite, whose restore copies pages, so no trigger of the target survives it),
// for every N until the restore goes through: each failure leaves every row as it was.
TEST_P(Backup, ARestoreFailingAtAnyPointLeavesTheDatabaseAsBefore)
{
    // The contents the last, successful restore has to give. The three changes below move the
    // database away from them, so a restore that reports success but does nothing is caught at the
    // end.
    const QString filled = contents();
    writeBackup(backupFile());
    exec("DELETE FROM TabGoods WHERE goodsCode = 'NULL'");
    exec("UPDATE TabSetting SET SettingValue = '02' WHERE SettingId = 'POS默认仓库'");
    exec("INSERT INTO TabSell (sellCodeNumber) VALUES ('LS26122600002')");

    testing_support::FaultRun run;
    // Just one of the two is filled, depending on the engine. They are declared out here because
    // the lambdas in run use them until the test ends.
    std::optional<testing_support::RefuseNthWrite> refuse;
    std::optional<testing_support::FailNthFileWrite> failing;
    // On PostgreSQL the faults are armed in the database itself, so the fixture's own connection
    // can do the restore.
    QSqlDatabase target = db;
    if (engine() == platform::Engine::Postgres) {
        refuse.emplace(db);
        run.arm = [&](int n) { refuse->arm(n); };
        run.count = [&] { return refuse->written(); };
    } else {
        // Set up before openSecond, because target has to open its files with the failing layer
        // already in place; db was opened earlier, without it.
        failing.emplace(database().location());
        target = openSecond();   // its files go through the failing layer
        run.arm = [&](int n) { failing->arm(n); };
        run.count = [&] { return failing->written(); };
    }
    QString lastError;
    run.step = [&] {
        // Cleared on each attempt, so that the text left at the end belongs to the last one. That
        // one goes through, which is why lastError is expected to be empty below.
        lastError.clear();
        return platform::restoreBackup(target, core::schema(), backupFile(), &lastError);
    };
    // The state is read through the fixture's database object, not through target, whose file
    // access is the one being made to fail.
    run.state = [&] { return database().snapshot(); };
    const testing_support::FaultReport report = testing_support::failEachPointUntilThrough(run);
    RecordProperty("failures", report.failures);
    RecordProperty("operations", report.operations);
    // The streamed part is evaluated only when the expectation fails, so first() is not reached on
    // an empty list.
    EXPECT_TRUE(report.tolerated.isEmpty()) << "a fault went unnoticed at " << report.tolerated.first();
    // Guards against a run in which hardly any fault was triggered and which would pass without
    // testing much. At least 9 failures are needed on PostgreSQL and 3 on SQLite.
    EXPECT_GT(report.failures, engine() == platform::Engine::Postgres ? 8 : 2);
    EXPECT_TRUE(lastError.isEmpty()) << lastError.toStdString();
    EXPECT_EQ(contents(), filled);
}

TEST_P(Backup, FilesThatAreNotSoundBackupsAreRefusedAndTheDataStays)
{
    writeBackup(backupFile());
    exec("INSERT INTO TabSell (sellCodeNumber) VALUES ('LS26122600009')");   // differs from the backup
    const QString before = contents();

    QFile whole(backupFile());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The bytes of a good backup, from which the truncated case is cut.
    const QByteArray bytes = whole.readAll();
    // Writes the file and returns its full path, so that the table of cases below can create its
    // files in place.
    auto writeFile = [&](const QString &name, const QByteArray &data) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path(name);
    };
    // A SQLite file of another program, and one with our tables but not made as a backup.
    auto sqliteFile = [&](const QString &name, bool ourTables) {
        {
            // The handle lives in an inner block, so that it is gone when closeConnection runs
            // after it.
            QSqlDatabase f = testing_support::openConnection(platform::Engine::Sqlite, path(name), "foreign-" + name);
            if (ourTables) {
                // These tables are the same as a backup's, so what is missing is the mark a backup
                // carries. Having the right tables must not be enough.
                for (const QString &sql : platform::dialectFor(platform::Engine::Sqlite).createSchema(core::schema(), core::CurrentSchemaVersion))
                    EXPECT_TRUE(platform::execSql(f, sql));
            } else {
                EXPECT_TRUE(platform::execSql(f, "CREATE TABLE foo (x)"));
            }
        }
        testing_support::closeConnection("foreign-" + name);
        return path(name);
    };
    // Cutting the file in half keeps its start, where SQLite stores the header with the
    // application id. It is therefore still known as a backup and reported as damaged, while the
    // text file and the empty file are reported as not being one.
    struct Case { const char *what; QString file; const char *message; } cases[] = {
        {"truncated", writeFile("truncated.dbk", bytes.left(bytes.size() / 2)), "已损坏"},
        {"text file", writeFile("notes.dbk", "这不是备份\n"), "不是本系统的备份文件"},
        {"empty file", writeFile("empty.dbk", {}), "不是本系统的备份文件"},
        {"other program's database", sqliteFile("other.dbk", false), "不是本系统的备份文件"},
        {"our tables, no marker", sqliteFile("plain.dbk", true), "不是本系统的备份文件"},
        {"missing file", path("none.dbk"), "找不到备份文件"},
    };
    for (const auto &c : cases) {
        QString e;
        EXPECT_FALSE(platform::checkBackup(c.file, core::schema(), &e)) << c.what;
        EXPECT_TRUE(e.contains(QString::fromUtf8(c.message))) << c.what << ": " << e.toStdString();
        // Emptied so that the message checked next comes from restoreBackup and is not left over
        // from checkBackup.
        e.clear();
        EXPECT_FALSE(platform::restoreBackup(db, core::schema(), c.file, &e)) << c.what;
        EXPECT_FALSE(e.isEmpty()) << c.what;
        // Checked after each case, so that a change is blamed on the file that caused it.
        EXPECT_EQ(contents(), before) << c.what;
    }
}

// A shop's backup taken before the log table came (version 2.52) is whole for its version:
// it is accepted and restored; the same file claiming the current version is refused.
TEST_P(Backup, ABackupOfAnEarlierVersionIsRestoredWithoutTheLaterTables)
{
    // Version 2.52 as a number. Passing it to contents leaves TabLog out of the text, which is
    // needed because the restored SQLite file no longer has that table.
    constexpr platform::SchemaVersion earlier = 252;
    // The test relies on this: if TabLog already belonged to version 2.52, a file without it would
    // rightly be refused.
    ASSERT_FALSE(core::schema().table("TabLog")->existsAt(earlier));
    // The version is an ordinary row of TabSetting and travels into the backup with the data,
    // where the check finds it.
    exec("UPDATE TabSetting SET SettingValue = '2.52' WHERE SettingId = 'updatever'");
    const QString before = contents(earlier);
    writeBackup(backupFile());
    {
        // The database still has TabLog although it claims 2.52, and so has the backup. Dropping
        // the table gives the file the shape of a real 2.52 backup.
        QSqlDatabase f = testing_support::openConnection(platform::Engine::Sqlite, backupFile(), "earlier-file");
        EXPECT_TRUE(platform::execSql(f, "DROP TABLE TabLog"));
    }
    testing_support::closeConnection("earlier-file");

    exec("DELETE FROM TabGoods");
    // A row that the backup knows nothing about. It must not survive the restore, even though the
    // file has no TabLog to replace it with.
    exec("INSERT INTO TabLog (LogCode, LogType, UserId) VALUES ('X', 'Y', 0)");
    QString e;
    ASSERT_TRUE(platform::checkBackup(backupFile(), core::schema(), &e)) << e.toStdString();
    ASSERT_TRUE(platform::restoreBackup(db, core::schema(), backupFile(), &e)) << e.toStdString();
    EXPECT_EQ(contents(earlier), before);
    if (GetParam() == platform::Engine::Sqlite)
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'TabLog'").toInt(), 0);   // the file as it was
    else
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabLog").toInt(), 0);   // replaced like every table

    {
        // Only the claimed version changes here, from 2.52 to the current one. The tables stay the
        // same, so the refusal below comes from the claim alone.
        QSqlDatabase f = testing_support::openConnection(platform::Engine::Sqlite, backupFile(), "earlier-file");
        EXPECT_TRUE(platform::execSql(f, "UPDATE TabSetting SET SettingValue = ? WHERE SettingId = 'updatever'",
                                      {platform::schemaVersionText(core::CurrentSchemaVersion)}));
    }
    testing_support::closeConnection("earlier-file");
    EXPECT_FALSE(platform::checkBackup(backupFile(), core::schema(), &e));
    EXPECT_TRUE(e.contains(QStringLiteral("缺少表 TabLog"))) << e.toStdString();
}

// Makes a folder read-only for the test's user, root included (an immutable folder).
class ReadOnlyFolder {
public:
    // Permission bits do not stop root, so for root the folder gets the immutable attribute
    // instead. Neither call's result is looked at; works() finds out whether it had an effect.
    explicit ReadOnlyFolder(const QString &path) : path_(path)
    {
        if (geteuid() == 0)
            QProcess::execute("chattr", {"+i", path_});
        else
            ::chmod(QFile::encodeName(path_).constData(), 0555);
    }
    ~ReadOnlyFolder()
    {
        // The attribute has to go before the chmod, since an immutable folder refuses a change of
        // mode. Left in place, it would also keep the temporary folder from being deleted.
        if (geteuid() == 0)
            QProcess::execute("chattr", {"-i", path_});
        ::chmod(QFile::encodeName(path_).constData(), 0755);
    }
    bool works() const
    {
        // Tries the very thing that has to fail, creating a file, because some file systems ignore
        // both means. A probe that did get created is removed again.
        QFile probe(path_ + "/probe");
        const bool wrote = probe.open(QIODevice::WriteOnly);
        if (wrote)
            probe.remove();
        return !wrote;
    }

private:
    QString path_;
};

TEST_P(Backup, AFailedBackupLeavesTheOldFileAsItWas)
{
    QDir(path("")).mkdir("sysbak");
    const QString target = path("sysbak/20261226.dbk");
    writeBackup(target);
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    // Closed here because the same QFile is opened again later to compare the bytes.
    f.close();
    // Makes the data differ from the old backup, so that overwriting the file would change its
    // bytes.
    exec("INSERT INTO TabSell (sellCodeNumber) VALUES ('LS26122600003')");
    {
        // The destructor makes the folder writable again at the end of this block, and also when
        // the test is skipped. The last backup of the test depends on that.
        ReadOnlyFolder ro(path("sysbak"));
        if (!ro.works())
            GTEST_SKIP() << "this file system cannot make a folder read-only";
        QString e;
        EXPECT_FALSE(platform::writeBackup(db, core::schema(), target, &e));
        EXPECT_TRUE(e.contains("无法在文件夹")) << e.toStdString();
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // Hidden files are listed too, so that a temporary file left behind by the failed backup is
    // noticed.
    EXPECT_EQ(QDir(path("sysbak")).entryList(QDir::Files | QDir::Hidden), QStringList{"20261226.dbk"});
    // A backup that works replaces it.
    writeBackup(target);
    QString e;
    EXPECT_TRUE(platform::checkBackup(target, core::schema(), &e)) << e.toStdString();
}

TEST_P(Backup, ABackupIsRefusedInsideATransaction)
{
    // Stays open during both calls and is not committed; it ends with the test body, before the
    // fixture closes the connection.
    platform::Transaction t(db);
    QString e;
    EXPECT_FALSE(platform::writeBackup(db, core::schema(), backupFile(), &e));
    EXPECT_FALSE(QFile::exists(backupFile()));
    EXPECT_FALSE(platform::restoreBackup(db, core::schema(), backupFile(), &e));
}

INSTANTIATE_FOR_DRIVERS(Backup);

// The rows of the start-up cache's three big tables as OpenData reads them from `db`,
// each value with its type, in key order.
QStringList cachedRows(QSqlDatabase db)
{
    // OpenData takes no arguments and works on the installed application state. A state of its own
    // is therefore installed for the call, tied to db by name and by adopted connection, and the
    // former one is put back at the end.
    core::AppState state;
    core::AppState *before = core::setApp(&state);
    state.connectionName = db.connectionName();
    state.ODBCConn = core::adoptConnection(db.connectionName());
    EXPECT_TRUE(OpenData());
    QStringList out;
    for (const char *property : {"TabGoods", "TabCustomer", "goodsstock"}) {
        // OpenData has filled these adapters by now; the rows are read from their cursors, not
        // from the server again.
        cursor::Cursor *c = state.adapter(QString::fromLatin1(property))->cursor();
        for (bool more = c->first(); more; more = c->next()) {
            QStringList row;
            for (int i = 0; i < c->columns().size(); ++i) {
                // A value of ten characters is a bare date: 1986-05-04 becomes 1986-05-04
                // 00:00:00.000, the text a PostgreSQL timestamp at midnight gives.
                QVariant v = c->value(c->current(), i);
                // A SQLite server keeps a date as the date alone; the cursor shows what it keeps.
                if (c->kind(i) == cursor::Kind::DateTime && v.toString().size() == 10)
                    v = v.toString() + QStringLiteral(" 00:00:00.000");
                // With the type in front, a number and a text of the same characters differ, and a
                // text reading NULL appears as QString NULL, apart from a real one.
                row << (!v.isValid() || v.isNull() ? QStringLiteral("NULL")
                        : v.metaType() == QMetaType::fromType<Money>() ? QStringLiteral("money ") + v.value<Money>().toPlainString()
                        : QString::fromLatin1(v.typeName()) + QLatin1Char(' ') + v.toString());
            }
            out << QString::fromLatin1(property) + QLatin1Char(':') + row.join(QStringLiteral(" | "));
        }
    }
    // The adapters are cleared while their state is still the installed one, and before the caller
    // can close the connection they were read from.
    state.clearAdapters();
    core::setApp(before);
    return out;
}

// A PostgreSQL shop's backup restored on each driver (the row's): values that quoting,
// escaping or a conversion on the way could change come back exactly, and the start-up
// cache reads them alike from both. The till's time zone has no part in it, not even
// where a clock change skipped an hour (Shanghai, 4 May 1986, 02:00 to 03:00).
class PostgresBackup : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        // A null result means that TZ was not set, which is different from set but empty; TearDown
        // uses this to put back the right one of the two.
        zone_ = qgetenv("TZ");
        qputenv("TZ", "Asia/Shanghai");
        // Makes the C library read the changed TZ. It comes before the connections are opened, so
        // that all of the test's work runs in this zone.
        tzset();
        DatabaseTest::SetUp();
        // The source is PostgreSQL on both rows; only db, the target of the restore, changes with
        // the parameter.
        source = std::make_unique<testing_support::Database>(platform::Engine::Postgres, QStringLiteral("src"));
        src = source->db();
        QSqlError e;
        ASSERT_TRUE(core::createSchema(src, &e)) << e.text().toStdString();
        ASSERT_TRUE(core::createSchema(db, &e)) << e.text().toStdString();
    }
    void TearDown() override
    {
        // The copied handle goes first, because resetting source ends the connection behind it.
        src = QSqlDatabase();
        source.reset();
        DatabaseTest::TearDown();
        if (zone_.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", zone_);
        tzset();
    }

    std::unique_ptr<testing_support::Database> source;
    QSqlDatabase src;   // its connection

private:
    QByteArray zone_;
};

TEST_P(PostgresBackup, AwkwardValuesComeBackExactlyAndTheCacheReadsThemAlike)
{
    const platform::Dialect &pg = source->dialect();
    // Binds for PostgreSQL, not for the row's driver, as these values are inserted into the
    // source.
    auto m = [&](const char *v) { return pg.bindMoney(*Money::parse(QString::fromLatin1(v))); };
    const QVariant null;
    const QString quotes = QStringLiteral("引号\"'与\\反斜杠, {a} NULL ? $1");
    // Holds real tabs and line ends beside a backslash followed by a letter. PostgreSQL's COPY
    // text format writes NULL as \N and a tab as \t, so a slip in escaping would turn one into the
    // other.
    const QString escapes = QStringLiteral("制表\t符\n换行\r\n回车 \\N \\t \\\\");
    // Control characters and one character of four UTF-8 bytes, which a QString holds as two
    // units. The zero byte is left out because PostgreSQL text cannot contain it.
    const QString controls = QString::fromUtf8("\x01\x08\x0b\x0c\x7f \xf0\xa0\x80\x80。，、");
    const QString goods = QStringLiteral("INSERT INTO TabGoods (goodsCode, BarCode, goodsName, goodsPinYin, goodsMemo, goodsspec, property1, "
                                         "property2, goodsPrice1, goodsPrice2, goodsPrice3, goodsReferPrice, conv_promt, goodsStorageDown, "
                                         "goodsStorageUp, goodsIsBargin, keepdate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The row mixes NULL, empty text and the two characters \N, three things that a careless copy
    // would merge, with amounts of both signs and doubles of very different size.
    source->exec(goods, {"6901234567892", null, "可口可乐\t330ml\n听装", "", quotes, escapes, controls, "\\N", m("922337203685.4775"),
                         m("-0.0001"), m("-922337203685.4775"), m("0"), 0.1, -1.5e-7, 1e300, 0, null});
    source->exec(goods, {"", "", null, null, null, null, null, null, m("12.3456"), m("0.5"), m("7"), m("2.1"), null, null, null, 1, 30});
    source->exec("INSERT INTO goodsstock (goodsid, cwhcode, stockqty) VALUES (1, '01', 12.25), (1, '', -0.5), (2, NULL, 0)");
    const QString customer = QStringLiteral("INSERT INTO TabCustomer (customerCode, customerName, customerAddress, customerBirth, "
                                            "customerCardDate, customerBargin, customerBalance) VALUES (?, ?, ?, ?, ?, ?, ?)");
    source->exec(customer, {"0001", "张三\t李四", "", pg.bindDate(QDate(2000, 1, 1)), "2026-12-26 00:00:00.000", m("0.95"), m("-999999.9999")});
    // The time 02:30 did not exist in Shanghai that day, so a local QDateTime could not carry it.
    // The date-times here are therefore given as text.
    source->exec(customer, {"0002", "王\\五", null, "1986-05-04", "1986-05-04 02:30:00.123", m("1"), m("0")});
    const QString sell = QStringLiteral("INSERT INTO TabSell (sellCodeNumber, sellDate, sellMoneyCount, sellMemo) VALUES (?, ?, ?, ?)");
    source->exec(sell, {"LS26122600001", "2026-12-26 23:59:59.999", m("922337203685.4775"), escapes});
    source->exec(sell, {"LS26122700001", "2026-12-27 00:00:00.000", m("-0.0001"), ""});
    source->exec(sell, {"LS86050400001", "1986-05-04 02:30:00.001", m("-12.5"), null});
    // Both pictures of the source are taken before the backup: the stored rows and what the cache
    // makes of them. The restored database has to match the two.
    const QString before = contentsOf(src);
    const QStringList cachedBefore = cachedRows(src);

    const QString file = path("awkward.dbk");
    QString e;
    QSqlError se;
    ASSERT_TRUE(platform::writeBackup(src, core::schema(), file, &e)) << e.toStdString();
    {
        // The file holds the values as stored, in its own forms.
        QSqlDatabase f = testing_support::openConnection(platform::Engine::Sqlite, file, "awkward-file");
        QSqlQuery q(f);
        ASSERT_TRUE(q.exec("SELECT customerCardDate, customerBirth FROM TabCustomer ORDER BY customerId"));
        QStringList dates;
        while (q.next())
            dates << q.value(0).toString() + " / " + q.value(1).toString();
        EXPECT_EQ(dates, (QStringList{"2026-12-26 00:00:00.000 / 2000-01-01", "1986-05-04 02:30:00.123 / 1986-05-04"}));
        ASSERT_TRUE(q.exec("SELECT goodsPrice1, goodsPrice3, goodsspec, property2, BarCode IS NULL, goodsPinYin FROM TabGoods WHERE goodsId = 1")
                    && q.next());
        EXPECT_EQ(q.value(0).toLongLong(), 9223372036854775LL);
        EXPECT_EQ(q.value(1).toLongLong(), -9223372036854775LL);
        EXPECT_EQ(q.value(2).toString(), escapes);
        EXPECT_EQ(q.value(3).toString(), "\\N");
        // BarCode was NULL and goodsPinYin an empty text. The file has to keep them apart, since
        // the cache shows them differently.
        EXPECT_EQ(q.value(4).toInt(), 1);
        EXPECT_FALSE(q.value(5).isNull());
        EXPECT_EQ(q.value(5).toString(), "");
    }
    testing_support::closeConnection("awkward-file");
    // The file's format is that of every backup: the schema's objects, in their order, as a
    // SQLite database of the shop has them, and the backup's marks.
    auto objects = [](const QString &file, const QString &name) {
        // Collects one line per schema object, in the order of creation and with its full SQL. The
        // two marks come last, and the replacement of the last two entries below counts on that.
        QStringList out;
        {
            QSqlDatabase f = testing_support::openConnection(platform::Engine::Sqlite, file, name);
            QSqlQuery q(f);
            EXPECT_TRUE(q.exec("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
            while (q.next())
                out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString()}.join(" ");
            EXPECT_TRUE(q.exec("PRAGMA application_id") && q.next());
            out << "application_id " + q.value(0).toString();
            EXPECT_TRUE(q.exec("PRAGMA user_version") && q.next());
            out << "user_version " + q.value(0).toString();
        }
        testing_support::closeConnection(name);
        return out;
    };
    {
        const QString plain = path("plain.db");
        QSqlDatabase f = testing_support::openConnection(platform::Engine::Sqlite, plain, "plain-schema");
        ASSERT_TRUE(core::createSchema(f, &se)) << se.text().toStdString();
        testing_support::closeConnection("plain-schema");
        QStringList expected = objects(plain, "plain-objects");
        // A plain database lacks a backup's marks, so just these two lines are exchanged for the
        // expected constants. The remaining lines have to agree to the letter.
        expected.replace(expected.size() - 2, QStringLiteral("application_id %1").arg(platform::BackupApplicationId));
        expected.replace(expected.size() - 1, QStringLiteral("user_version %1").arg(platform::BackupFormatVersion));
        EXPECT_EQ(objects(file, "file-objects").join("\n").toStdString(), expected.join("\n").toStdString());
    }

    ASSERT_TRUE(platform::restoreBackup(db, core::schema(), file, &e)) << e.toStdString();
    EXPECT_EQ(contentsOf(db), before);
    EXPECT_EQ(cachedRows(db).join("\n").toStdString(), cachedBefore.join("\n").toStdString());

    // What the cache holds, as the server has it.
    ASSERT_EQ(cachedBefore.size(), 7);
    // The seven rows are two goods, two customers and three stock entries, so 0 and 1 are goods
    // and 3 is the second customer. An empty text is the type name and a space with nothing after
    // it, which gives the two spaces before the bar.
    EXPECT_TRUE(cachedBefore[0].contains("QString " + quotes + " | QString 可口可乐\t330ml\n听装 | QString  |")) << cachedBefore[0].toStdString();
    EXPECT_TRUE(cachedBefore[0].contains("money 922337203685.4775 | money -0.0001 | money -922337203685.4775")) << cachedBefore[0].toStdString();
    EXPECT_TRUE(cachedBefore[0].contains("QString " + escapes + " | NULL | QString " + controls + " | QString \\N | NULL")) << cachedBefore[0].toStdString();
    EXPECT_TRUE(cachedBefore[1].contains("NULL | NULL | NULL")) << cachedBefore[1].toStdString();
    EXPECT_TRUE(cachedBefore[3].contains("QString 1986-05-04 00:00:00.000")) << cachedBefore[3].toStdString();
}

// An amount the file cannot hold as whole ten-thousandths (numeric(19,4) goes past them)
// refuses the backup with the table and column named, and the old file stays: writing
// anything else in its place would lose the shop's value.
TEST(PostgresBackupFile, AnAmountTheFileCannotHoldRefusesTheBackup)
{
    // Always PostgreSQL and outside the fixtures, since the amount used below fits only its
    // numeric column.
    testing_support::Database source(platform::Engine::Postgres);
    QSqlDatabase db = source.db();
    QSqlError se;
    ASSERT_TRUE(core::createSchema(db, &se)) << se.text().toStdString();
    const QString file = QDir(source.folder()).filePath("big.dbk");
    QString e;
    // This first backup has to succeed, because it is the old file that the refused one must leave
    // alone.
    ASSERT_TRUE(platform::writeBackup(db, core::schema(), file, &e)) << e.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray old = f.readAll();
    f.close();
    // Times 10000 this is 9999999999999999999, more than the largest signed 64-bit integer,
    // 9223372036854775807. numeric(19,4) still holds it, with 15 digits before the point and 4
    // after.
    source.exec("INSERT INTO TabGoods (goodsCode, goodsPrice1) VALUES ('X', 999999999999999.9999)");
    EXPECT_FALSE(platform::writeBackup(db, core::schema(), file, &e));
    EXPECT_TRUE(e.contains("TabGoods") && e.contains("goodsPrice1") && e.contains("999999999999999.9999")) << e.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    EXPECT_EQ(QDir(source.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.dbk"});
    // The connection is ready for the next statement.
    EXPECT_EQ(source.scalar("SELECT count(*) FROM TabGoods").toInt(), 1);
}

INSTANTIATE_FOR_DRIVERS(PostgresBackup);

TEST(BackupFile, CreatesANewDatabaseButNeverOverAnExistingOne)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.db");
    {
        // The source database is needed only until its backup is written; the block and
        // closeConnection let go of it before the new database is made.
        QSqlDatabase db = testing_support::openConnection(platform::Engine::Sqlite, source, "source");
        QSqlError se;
        ASSERT_TRUE(core::createSchema(db, &se));
        QString e;
        ASSERT_TRUE(platform::writeBackup(db, core::schema(), dir.filePath("KRNPOSCS.DBK"), &e)) << e.toStdString();
    }
    testing_support::closeConnection("source");
    QString e;
    // The folder data does not exist yet, so creating the database has to create the folder as
    // well.
    const QString target = dir.filePath("data/KRNPOSCS.db");
    ASSERT_TRUE(platform::createDatabaseFromBackup(dir.filePath("KRNPOSCS.DBK"), core::schema(), target, &e)) << e.toStdString();
    {
        QSqlDatabase db = testing_support::openConnection(platform::Engine::Sqlite, target, "target");
        QSqlQuery q(db);
        // createSchema stored this version in the source as a row of data. Finding it here shows
        // that the rows came along and not just the tables.
        EXPECT_TRUE(q.exec("SELECT SettingValue FROM TabSetting WHERE SettingId = 'updatever'") && q.next());
        EXPECT_EQ(q.value(0).toString(), "2.56");
    }
    testing_support::closeConnection("target");
    // The same call as before with the same good backup; the difference is that the target now
    // exists.
    EXPECT_FALSE(platform::createDatabaseFromBackup(dir.filePath("KRNPOSCS.DBK"), core::schema(), target, &e));
    EXPECT_TRUE(e.contains("已经存在"));
    // Nothing but the database may be in the folder, hidden files included, after one creation
    // that worked and one that was refused.
    EXPECT_EQ(QDir(dir.filePath("data")).entryList(QDir::Files | QDir::Hidden), QStringList{"KRNPOSCS.db"});
}

} // namespace
