// The statements two tills run on one database at once: an upsert of a stock row, a
// guarded relative update of a stock quantity or a card balance, and row locks. Each on
// both drivers, with a second connection in a thread of its own where the two meet.

#include "database.h"

#include "schema.h"
#include "transaction.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>

#include <functional>
#include <thread>

using platform::Dialect;
using platform::Engine;
using OnConflict = platform::Dialect::OnConflict;

namespace {

// The column comes from the real schema because guardedAdd() picks its limit by the declared type:
// a Double may end a hair under zero, down to -0.000001, a Money column may not go under 0.
const platform::Column &column(const char *table, const char *name)
{
    const platform::Column *c = core::schemaTable(QString::fromUtf8(table))->column(QString::fromUtf8(name));
    EXPECT_NE(c, nullptr) << table << "." << name;
    return *c;
}

// A step of another till: its own connection, in its own thread, as two tills run at once.
class OtherTill {
public:
    // Qt lets a connection be used only in the thread that made it, so the thread opens, uses and
    // closes its own. The engine, target and step are copied into the thread; what the step itself
    // captures by reference or pointer must outlive the join. The step starts at once, while the
    // constructing thread goes on.
    OtherTill(Engine engine, const QString &target, std::function<QVariant(QSqlDatabase &)> step)
        : thread_([this, engine, target, step] {
              // One fixed name means one OtherTill at a time: Qt replaces a connection when
              // another is registered under the same name.
              const QString name = QStringLiteral("other-till");
              {
                  // The inner block ends the handle before closeConnection(), as Qt must not
                  // remove a connection that a QSqlDatabase still refers to.
                  QSqlDatabase db = testing_support::openConnection(engine, target, name);
                  result_ = step(db);
              }
              testing_support::closeConnection(name);
          })
    {
    }
    ~OtherTill()
    {
        // A test that leaves early through an ASSERT never calls result(). The join here covers
        // that, since destroying a std::thread that is still joinable ends the program. After
        // result() there is nothing left to join.
        if (thread_.joinable())
            thread_.join();
    }
    QVariant result()
    {
        // The join is also what makes result_ readable without a lock: the thread has finished
        // writing by then. Call this once, as a second join() throws.
        thread_.join();
        return result_;
    }

private:
    // Must stay declared before thread_: members are built in this order, and the thread may write
    // the result as soon as it starts.
    QVariant result_;
    std::thread thread_;
};

class SharedWrites : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        testing_support::DatabaseTest::SetUp();
        for (const char *t : {"goodsstock", "TabCustomer", "TabSetting"})
            for (const QString &s : dialect().createTable(*core::schemaTable(QString::fromUtf8(t)), core::CurrentSchemaVersion))
                exec(s);
    }

    QString target() { return database().location(); }

    // Values are bound in the order of the columns, keys first and then the quantity. With
    // OnConflict::Add the quantity is a change, not a new total, and nothing guards it: a negative
    // one lowers the stock. The dialect comes from the connection passed in, so the same helper
    // serves both tills.
    bool upsertStock(QSqlDatabase &on, int goods, const QString &warehouse, double qty)
    {
        QSqlError e;
        const bool ok = platform::execSql(on, platform::dialectOf(on).upsertSql(QStringLiteral("goodsstock"),
                                                   {QStringLiteral("goodsid"), QStringLiteral("cwhcode")},
                                                   {QStringLiteral("stockqty")}, OnConflict::Add),
                                          {goods, warehouse, qty}, &e);
        EXPECT_TRUE(ok) << e.text().toStdString();
        return ok;
    }
    double stock(int goods, const QString &warehouse)
    {
        return scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ? AND cwhcode = ?"), {goods, warehouse})
            .toDouble();
    }
    // Three outcomes: true when the stock was taken, false when the guard or a missing row left
    // nothing to update, and no value when the statement itself failed, which also fails the test.
    // The quantity is negated because guardedAdd() adds: taking 3 from 5 adds -3 and checks that 2
    // is not under the limit.
    std::optional<bool> takeStock(QSqlDatabase &on, int goods, const QString &warehouse, double qty)
    {
        QSqlError e;
        const auto taken = platform::dialectOf(on).guardedAdd(on, QStringLiteral("goodsstock"), column("goodsstock", "stockqty"),
                                                               {QStringLiteral("goodsid"), QStringLiteral("cwhcode")},
                                                               {goods, warehouse}, -qty, &e);
        EXPECT_TRUE(taken.has_value()) << e.text().toStdString();
        return taken;
    }
};

TEST_P(SharedWrites, TheUpsertInsertsTheStockRowThenAddsToItsQuantity)
{
    ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("A1"), 5));
    ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("A1"), -2));
    ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("B1"), 4));
    ASSERT_TRUE(upsertStock(db, 8, QStringLiteral("A1"), 1.5));
    EXPECT_DOUBLE_EQ(stock(7, QStringLiteral("A1")), 3);
    EXPECT_DOUBLE_EQ(stock(7, QStringLiteral("B1")), 4);
    EXPECT_DOUBLE_EQ(stock(8, QStringLiteral("A1")), 1.5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goodsstock")).toInt(), 3);
}

TEST_P(SharedWrites, AnUpsertKeepsOrReplacesTheRowThatIsThere)
{
    struct Case { OnConflict onConflict; const char *expected; };
    const Case cases[] = {{OnConflict::Keep, "first"}, {OnConflict::Replace, "second"}};
    for (const Case &c : cases) {
        exec(QStringLiteral("DELETE FROM TabSetting"));
        const QString sql = dialect().upsertSql(QStringLiteral("TabSetting"), {QStringLiteral("SettingId")},
                                                {QStringLiteral("SettingValue")}, c.onConflict);
        exec(sql, {QStringLiteral("k"), QStringLiteral("first")});
        exec(sql, {QStringLiteral("k"), QStringLiteral("second")});
        EXPECT_EQ(scalar(QStringLiteral("SELECT SettingValue FROM TabSetting WHERE SettingId = 'k'")).toString(),
                  QString::fromUtf8(c.expected)) << sql.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TabSetting")).toInt(), 1);
    }
}

TEST_P(SharedWrites, TwoTillsMakingTheSameFirstStockRowMakeOneRowWithBothQuantities)
{
    platform::Transaction first(db);
    ASSERT_TRUE(first.isActive());
    ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("A1"), 5));
    OtherTill second(engine(), target(), [this](QSqlDatabase &other) { return QVariant(upsertStock(other, 7, QStringLiteral("A1"), 3)); });
    // On PostgreSQL this makes sure the two really meet. On SQLite, called without a count, it
    // returns at once, and the total must come out as 5 + 3 = 8 whether the second till tries
    // before or after the commit.
    waitUntilAnotherWaitsForALock();
    // Commit before asking for the result: result() joins a thread that may be waiting for this
    // very transaction.
    ASSERT_TRUE(first.commit());
    EXPECT_TRUE(second.result().toBool());
    EXPECT_DOUBLE_EQ(stock(7, QStringLiteral("A1")), 8);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM goodsstock")).toInt(), 1);
}

TEST_P(SharedWrites, AGuardedUpdateRefusesWhatWouldGoBelowZero)
{
    struct Case { double before; double take; bool taken; double after; };
    // A negative take puts stock back, so 5 less -2 gives 7. The last case misses by 0.0001, far
    // more than the 0.000001 the guard forgives, and leaves 2.5 untouched.
    const Case cases[] = {
        {5, 3, true, 2},   {5, 6, false, 5},     {5, 5, true, 0},  {5, -2, true, 7},
        {0, 1, false, 0},  {0.3, 0.3, true, 0},  {2.5, 2.5001, false, 2.5},
    };
    for (const Case &c : cases) {
        exec(QStringLiteral("DELETE FROM goodsstock"));
        ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("A1"), c.before));
        // An optional without a value equals neither true nor false, so a failed statement cannot
        // pass for a refusal.
        EXPECT_EQ(takeStock(db, 7, QStringLiteral("A1"), c.take), c.taken) << c.before << " - " << c.take;
        EXPECT_NEAR(stock(7, QStringLiteral("A1")), c.after, 1e-9) << c.before << " - " << c.take;
    }
    // No row: nothing to take from.
    EXPECT_EQ(takeStock(db, 9, QStringLiteral("A1"), 1), false);
}

TEST_P(SharedWrites, AFloatingQuantityTakenInPartsReachesZero)
{
    // 0.3 - 0.1 - 0.2 is a little below zero in binary floating point.
    ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("A1"), 0.3));
    EXPECT_EQ(takeStock(db, 7, QStringLiteral("A1"), 0.1), true);
    // The rest is about -0.00000000000000003 here, which the guard's limit of -0.000001 lets
    // through; a limit of plain 0 would refuse the last piece. The 0.0001 asked for next is a real
    // shortage and falls under the limit.
    EXPECT_EQ(takeStock(db, 7, QStringLiteral("A1"), 0.2), true);
    EXPECT_EQ(takeStock(db, 7, QStringLiteral("A1"), 0.0001), false);
}

TEST_P(SharedWrites, AGuardedUpdateOfACardBalanceIsExact)
{
    const platform::Column &balance = column("TabCustomer", "customerBalance");
    exec(QStringLiteral("INSERT INTO TabCustomer (customerCode, customerBalance) VALUES ('C1', ?)"),
         {dialect().bindMoney(Money::parse(QStringLiteral("10.50")).value())});
    const int id = scalar(QStringLiteral("SELECT customerId FROM TabCustomer")).toInt();
    struct Case { const char *take; bool taken; const char *after; };
    // The cases run on one balance, each starting from where the one before left it: 10.50 stays,
    // then 10.49, then 0.00. Money has no tolerance, so even 0.0001 more than the balance is
    // refused.
    const Case cases[] = {{"10.51", false, "10.50"}, {"0.01", true, "10.49"}, {"10.49", true, "0.00"}, {"0.0001", false, "0.00"}};
    for (const Case &c : cases) {
        QSqlError e;
        const Money take = Money::parse(QString::fromUtf8(c.take)).value();
        const auto taken = dialect().guardedAdd(db, QStringLiteral("TabCustomer"), balance, {QStringLiteral("customerId")}, {id},
                                                dialect().bindMoney(-take), &e);
        ASSERT_TRUE(taken.has_value()) << e.text().toStdString();
        EXPECT_EQ(*taken, c.taken) << c.take;
        EXPECT_EQ(dialect().readMoney(scalar(QStringLiteral("SELECT customerBalance FROM TabCustomer"))),
                  Money::parse(QString::fromUtf8(c.after)).value()) << c.take;
    }
}

// Two tills take the last pieces: the second waits for the first and is refused when the
// first committed, and takes them when the first rolled back.
TEST_P(SharedWrites, TheSecondTillsGuardedUpdateSeesTheFirstTillsResult)
{
    for (const bool firstCommits : {true, false}) {
        exec(QStringLiteral("DELETE FROM goodsstock"));
        ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("A1"), 5));
        platform::Transaction first(db);
        ASSERT_TRUE(first.isActive());
        ASSERT_EQ(takeStock(db, 7, QStringLiteral("A1"), 3), true);
        OtherTill second(engine(), target(), [this](QSqlDatabase &other) {
            const auto taken = takeStock(other, 7, QStringLiteral("A1"), 3);
            return taken ? QVariant(*taken) : QVariant();
        });
        waitUntilAnotherWaitsForALock();
        if (firstCommits)
            ASSERT_TRUE(first.commit());
        else
            first.rollback();
        const QVariant secondTook = second.result();
        ASSERT_TRUE(secondTook.isValid());
        // After a commit the second till finds 2, and 2 - 3 = -1 is refused. After a rollback it
        // finds 5 again and takes 3. The stock ends at 2 both ways, so the outcome of the take is
        // what tells the two apart.
        EXPECT_EQ(secondTook.toBool(), !firstCommits);
        EXPECT_DOUBLE_EQ(stock(7, QStringLiteral("A1")), 2) << (firstCommits ? "first committed" : "first rolled back");
    }
}

// A locking read holds the rows until the transaction ends: PostgreSQL locks the row,
// SQLite's IMMEDIATE transaction the whole database.
TEST_P(SharedWrites, ALockingReadMakesAnotherTillsWriteWait)
{
    ASSERT_TRUE(upsertStock(db, 7, QStringLiteral("A1"), 5));
    EXPECT_EQ(dialect().hasRowLocks(), engine() != Engine::Sqlite);
    platform::Transaction first(db);
    ASSERT_TRUE(first.isActive());
    QSqlQuery locked(db);
    // The last argument becomes the ORDER BY: a fixed order keeps two transactions that lock the
    // same rows from each holding one the other wants.
    ASSERT_TRUE(locked.prepare(dialect().selectForUpdate(QStringLiteral("stockqty"), QStringLiteral("goodsstock"),
                                                         QStringLiteral("goodsid = ?"), QStringLiteral("cwhcode"))));
    locked.addBindValue(7);
    ASSERT_TRUE(locked.exec()) << locked.lastError().text().toStdString();
    ASSERT_TRUE(locked.next());
    // Ends the read but not the lock, which belongs to the transaction; the refusal below shows
    // that the lock outlives the query.
    locked.finish();

    // This second connection lives in the test's own thread, so its write must give up quickly:
    // the commit that would free it comes later in the same thread.
    QSqlDatabase other = openSecond();
    if (engine() == Engine::Sqlite) {
        other.close();
        // The driver reads its connect options when opening, hence close, set and open again.
        other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
        ASSERT_TRUE(other.open());
    } else {
        ASSERT_TRUE(platform::execSql(other, QStringLiteral("SET lock_timeout = 50")));
    }
    QSqlError refused;
    EXPECT_FALSE(platform::execSql(other, QStringLiteral("UPDATE goodsstock SET stockqty = 1 WHERE goodsid = 7"), {}, &refused));
    if (engine() == Engine::Sqlite)
        EXPECT_TRUE(dialect().isBusy(refused)) << refused.nativeErrorCode().toStdString();
    else
        EXPECT_EQ(refused.nativeErrorCode(), QStringLiteral("55P03"));   // lock_not_available

    // The same statement on the same connection passes once the transaction has ended, so the lock
    // was the sole cause of the refusal.
    ASSERT_TRUE(first.commit());
    QSqlError e;
    EXPECT_TRUE(platform::execSql(other, QStringLiteral("UPDATE goodsstock SET stockqty = 1 WHERE goodsid = 7"), {}, &e))
        << e.text().toStdString();
}

INSTANTIATE_FOR_DRIVERS(SharedWrites);

// The statements as each engine gets them, SQL Server's included (it is not run here).
TEST(SharedWriteStatements, EachEngineWritesItsOwnForm)
{
    platform::Column qty;
    qty.name = QStringLiteral("stockqty");
    qty.type = platform::ColumnType::Double;
    platform::Column balance;
    balance.name = QStringLiteral("customerBalance");
    balance.type = platform::ColumnType::Money;
    const QStringList keys{QStringLiteral("goodsid"), QStringLiteral("cwhcode")};
    struct Case { Engine engine; const char *upsert; const char *lock; const char *insertKey; };
    // The texts are compared character for character. HOLDLOCK in the MERGE keeps the key locked
    // from the look-up to the insert, so that two tills cannot both find the row missing and both
    // insert it.
    const Case cases[] = {
        {Engine::Sqlite,
         "INSERT INTO goodsstock (goodsid, cwhcode, stockqty) VALUES (?, ?, ?) ON CONFLICT (goodsid, cwhcode) "
         "DO UPDATE SET stockqty = goodsstock.stockqty + excluded.stockqty",
         "SELECT stockqty FROM goodsstock WHERE goodsid = ? ORDER BY cwhcode",
         "INSERT INTO t (a) VALUES (?) RETURNING id"},
        {Engine::Postgres,
         "INSERT INTO goodsstock (goodsid, cwhcode, stockqty) VALUES (?, ?, ?) ON CONFLICT (goodsid, cwhcode) "
         "DO UPDATE SET stockqty = goodsstock.stockqty + excluded.stockqty",
         "SELECT stockqty FROM goodsstock WHERE goodsid = ? ORDER BY cwhcode FOR UPDATE",
         "INSERT INTO t (a) VALUES (?) RETURNING id"},
        {Engine::SqlServer,
         "MERGE INTO goodsstock WITH (HOLDLOCK) AS t USING (SELECT ? AS goodsid, ? AS cwhcode, ? AS stockqty) AS s "
         "ON t.goodsid = s.goodsid AND t.cwhcode = s.cwhcode WHEN MATCHED THEN UPDATE SET stockqty = t.stockqty + s.stockqty "
         "WHEN NOT MATCHED THEN INSERT (goodsid, cwhcode, stockqty) VALUES (s.goodsid, s.cwhcode, s.stockqty);",
         "SELECT stockqty FROM goodsstock WITH (UPDLOCK, ROWLOCK) WHERE goodsid = ? ORDER BY cwhcode",
         "SET NOCOUNT ON; INSERT INTO t (a) VALUES (?); SELECT CAST(SCOPE_IDENTITY() AS bigint)"},
    };
    for (const Case &c : cases) {
        const Dialect &d = platform::dialectFor(c.engine);
        SCOPED_TRACE(d.name().toStdString());
        EXPECT_EQ(d.upsertSql(QStringLiteral("goodsstock"), keys, {QStringLiteral("stockqty")}, OnConflict::Add),
                  QString::fromUtf8(c.upsert));
        EXPECT_EQ(d.selectForUpdate(QStringLiteral("stockqty"), QStringLiteral("goodsstock"), QStringLiteral("goodsid = ?"),
                                    QStringLiteral("cwhcode")),
                  QString::fromUtf8(c.lock));
        EXPECT_EQ(d.insertReturningSql(QStringLiteral("INSERT INTO t (a) VALUES (?)"), QStringLiteral("id")),
                  QString::fromUtf8(c.insertKey));
        EXPECT_EQ(d.insertReturningSql(QStringLiteral("INSERT INTO t (a) VALUES (?)"), QString()),
                  QStringLiteral("INSERT INTO t (a) VALUES (?)"));
        // The guard is portable SQL.
        EXPECT_EQ(d.guardedAddSql(QStringLiteral("goodsstock"), qty, keys),
                  QStringLiteral("UPDATE goodsstock SET stockqty = stockqty + ? WHERE goodsid = ? AND cwhcode = ? "
                                 "AND stockqty + ? >= -0.000001"));
        // The change is bound twice, before the keys for the sum and after them for the check.
        // Because both sit in one statement, no other till can alter the row between check and
        // update.
        EXPECT_EQ(d.guardedAddSql(QStringLiteral("TabCustomer"), balance, {QStringLiteral("customerId")}),
                  QStringLiteral("UPDATE TabCustomer SET customerBalance = customerBalance + ? WHERE customerId = ? "
                                 "AND customerBalance + ? >= 0"));
    }
    // Keep writes no WHEN MATCHED branch, so a row that is there stays untouched.
    EXPECT_EQ(platform::dialectFor(Engine::SqlServer).upsertSql(QStringLiteral("TabSetting"), {QStringLiteral("SettingId")},
                                                                {QStringLiteral("SettingValue")}, OnConflict::Keep),
              QStringLiteral("MERGE INTO TabSetting WITH (HOLDLOCK) AS t USING (SELECT ? AS SettingId, ? AS SettingValue) AS s "
                             "ON t.SettingId = s.SettingId WHEN NOT MATCHED THEN INSERT (SettingId, SettingValue) "
                             "VALUES (s.SettingId, s.SettingValue);"));
}

TEST(SharedWriteStatements, DriverNamesOfTheSettingsNameTheirEngines)
{
    EXPECT_EQ(platform::engineNamed(QStringLiteral(" sqlite ")), Engine::Sqlite);
    EXPECT_EQ(platform::engineNamed(QStringLiteral("PSQL")), Engine::Postgres);
    EXPECT_EQ(platform::engineNamed(QStringLiteral("odbc")), Engine::SqlServer);
    EXPECT_EQ(platform::engineNamed(QStringLiteral("MYSQL")), std::nullopt);
    for (Engine e : {Engine::Sqlite, Engine::Postgres, Engine::SqlServer}) {
        QSqlDatabase db = QSqlDatabase::addDatabase(platform::dialectFor(e).qtDriver(), QStringLiteral("named"));
        EXPECT_EQ(platform::dialectOf(db).engine(), e);
        // Assigning an empty handle lets go of the connection, so that it can be removed and its
        // name used again in the next round.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("named"));
    }
}

} // namespace
