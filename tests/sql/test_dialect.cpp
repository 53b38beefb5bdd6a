/*
 * Runs the SQL that a dialect builds against live SQLite and PostgreSQL databases, and checks what
 * comes back rather than the SQL text. The tests on the shared table call createSample() first,
 * then insert through the dialect's bind functions and read through its matching read functions,
 * so a value makes the whole trip. Expected keys such as id = 1 rely on a fresh table whose
 * identity starts at 1. Later tests cover nested transactions, the SQLite write lock, and the byte
 * widths of GB18030 text, which need no database.
 */
#include "database.h"

#include "gb18030.h"
#include "transaction.h"

#include <QRegularExpression>
#include <QSqlQuery>

using platform::Column;
using platform::ColumnType;
using platform::DefaultValue;
using platform::Engine;
using platform::Table;

namespace {

Column col(const char *name, ColumnType type, int width = 0)
{
    Column c;
    c.name = QString::fromUtf8(name);
    c.type = type;
    c.width = width;
    return c;
}

Column identity(const char *name)
{
    Column c = col(name, ColumnType::Integer);
    c.identity = true;
    c.nullable = false;
    return c;
}

// A small table with one column of every kind.
Table sampleTable()
{
    // Used both to create the real table and, without a database, by the width check at the end,
    // which relies on "name" being 10 wide. The columns with defaults come last and no test
    // inserts into them, so what is read there was filled in by the database.
    Table t;
    t.name = QStringLiteral("Sample");
    t.columns = {identity("id"), col("amount", ColumnType::Money), col("name", ColumnType::Text, 10),
                 col("at", ColumnType::DateTime), col("born", ColumnType::Date), col("ratio", ColumnType::Double)};
    Column rate = col("rate", ColumnType::Decimal, 4);
    rate.scale = 2;
    rate.defaultValue = DefaultValue::number(QStringLiteral("1"));
    t.columns.push_back(rate);
    Column made = col("made", ColumnType::DateTime);
    made.defaultValue = DefaultValue::now();
    t.columns.push_back(made);
    Column flag = col("flag", ColumnType::Bit);
    flag.defaultValue = DefaultValue::number(QStringLiteral("1"));
    t.columns.push_back(flag);
    return t;
}

class Dialect : public testing_support::DatabaseTest {
protected:
    // createTable() gives a list of statements, run one by one in the order given. Anything that
    // refers to Sample, such as a trigger, has to come after this call.
    void createSample()
    {
        for (const QString &s : dialect().createTable(sampleTable(), 252))
            exec(s);
    }
};

TEST_P(Dialect, MoneyIsExactOnBindReadAndSum)
{
    createSample();
    const platform::Dialect &d = dialect();
    // Three times 0.1 shows drift, since doubles add up to 0.30000000000000004. 922337203685.4775
    // is 9223372036854775 units of 0.0001, an odd number above 2^53, so a double cannot hold that
    // count exactly.
    const char *amounts[] = {"0.1", "0.1", "0.1", "-0.0001", "922337203685.4775", "12.3456"};
    for (const char *a : amounts)
        exec(QStringLiteral("INSERT INTO Sample (amount) VALUES (?)"), {d.bindMoney(*Money::parse(a))});

    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT amount FROM Sample ORDER BY id")));
    for (const char *a : amounts) {
        ASSERT_TRUE(q.next());
        EXPECT_EQ(d.readMoney(q.value(0)), *Money::parse(a)) << a;
    }
    // The bounds 0 and 1 are exclusive and pick only the three rows of 0.1; -0.0001, 12.3456 and
    // the large amount fall outside. The bounds are bound as money too, so they compare in the
    // form in which the column is stored.
    EXPECT_EQ(d.readMoney(scalar(QStringLiteral("SELECT SUM(amount) FROM Sample WHERE amount < ? AND amount > ?"),
                                   {d.bindMoney(Money::fromInt(1)), d.bindMoney(Money())})),
              *Money::parse("0.3"));
    // An exact comparison with a bound amount finds exactly the three rows.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample WHERE amount = ?"), {d.bindMoney(*Money::parse("0.1"))}).toInt(), 3);
    // The declared default of an exact column is the amount, not its units.
    EXPECT_EQ(d.readMoney(scalar(QStringLiteral("SELECT rate FROM Sample WHERE id = 1"))), Money::fromInt(1));
    EXPECT_EQ(scalar(QStringLiteral("SELECT flag FROM Sample WHERE id = 1")).toInt(), 1);
}

TEST_P(Dialect, MoneyArithmeticInSqlRoundsHalfAwayFromZero)
{
    createSample();
    const platform::Dialect &d = dialect();
    exec(QStringLiteral("INSERT INTO Sample (amount, ratio) VALUES (?, 0.523)"), {d.bindMoney(*Money::parse("2.99"))});
    exec(QStringLiteral("INSERT INTO Sample (amount, ratio) VALUES (?, 0.523)"), {d.bindMoney(*Money::parse("-2.99"))});
    // The factors carry the aliases a and b because the queries join Sample with itself, which
    // lets one expression multiply amounts from two different rows.
    const QString product = d.moneyProduct(QStringLiteral("a.amount"), QStringLiteral("b.amount"));
    // 2.99 x 2.99 = 8.9401; -2.99 x 2.99 = -8.9401.
    EXPECT_EQ(d.readMoney(scalar(QStringLiteral("SELECT %1 FROM Sample a, Sample b WHERE a.id = 1 AND b.id = 1").arg(product))),
              *Money::parse("8.9401"));
    EXPECT_EQ(d.readMoney(scalar(QStringLiteral("SELECT %1 FROM Sample a, Sample b WHERE a.id = 2 AND b.id = 1").arg(product))),
              *Money::parse("-8.9401"));
    // money x plain number: 2.99 x 0.523 = 1.56377 -> 1.5638.
    EXPECT_EQ(d.readMoney(scalar(QStringLiteral("SELECT %1 FROM Sample WHERE id = 1").arg(d.moneyTimes("amount", "ratio")))),
              *Money::parse("1.5638"));
    // The negative row must mirror the positive one: -1.56377 goes to -1.5638, where cutting off
    // the digits would give -1.5637.
    EXPECT_EQ(d.readMoney(scalar(QStringLiteral("SELECT %1 FROM Sample WHERE id = 2").arg(d.moneyTimes("amount", "ratio")))),
              *Money::parse("-1.5638"));
    // The result is a plain number in whole currency, 2.99 and not 29900 units. It is a double
    // here, hence the tolerance.
    EXPECT_NEAR(scalar(QStringLiteral("SELECT %1 FROM Sample WHERE id = 1").arg(d.moneyAsNumber("amount"))).toDouble(), 2.99, 1e-9);
}

TEST_P(Dialect, DateTimesAreBoundAsOneTextFormAndDefaultToLocalTimeToTheMillisecond)
{
    createSample();
    const platform::Dialect &d = dialect();
    // The slack of one second on both sides allows for small differences between the clock and
    // rounding of the test and those of the database. A default in UTC would still fail wherever
    // local time is hours away from it.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
    // The milliseconds are 089 so that a lost leading zero would show up as a different time.
    const QDateTime at = QDateTime::fromString(QStringLiteral("2026-03-04 05:06:07.089"), QLatin1String(platform::Dialect::DateTimeFormat));
    exec(QStringLiteral("INSERT INTO Sample (at, born) VALUES (?, ?)"), {d.bindDateTime(at), d.bindDate(QDate(1990, 2, 3))});
    EXPECT_EQ(d.readDateTime(scalar(QStringLiteral("SELECT at FROM Sample"))), at);
    EXPECT_EQ(d.readDate(scalar(QStringLiteral("SELECT born FROM Sample"))), QDate(1990, 2, 3));
    // A bound text compares as a date-time on every engine.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample WHERE at >= ? AND at < ?"),
                     {d.bindDateTime(at), d.bindDateTime(at.addMSecs(1))}).toInt(), 1);
    // The insert did not name "made", so this value comes from the column's default and not from a
    // bound text.
    const QDateTime made = d.readDateTime(scalar(QStringLiteral("SELECT made FROM Sample")));
    EXPECT_GE(made, before);
    EXPECT_LE(made, QDateTime::currentDateTime().addMSecs(1000));
    // The raw text is checked only on SQLite. With every field at a fixed width, the order of the
    // texts is also the order of the times, so a default and a bound value must share this form to
    // compare correctly.
    if (engine() == Engine::Sqlite) {
        const QString raw = scalar(QStringLiteral("SELECT made FROM Sample")).toString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")).match(raw).hasMatch()) << raw.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT at FROM Sample")).toString(), QStringLiteral("2026-03-04 05:06:07.089"));
    }
    EXPECT_EQ(platform::Dialect::dateTimeText(at), QStringLiteral("2026-03-04 05:06:07.089"));
}

TEST_P(Dialect, DateArithmeticAndLimits)
{
    createSample();
    const platform::Dialect &d = dialect();
    const QDateTime at = QDateTime(QDate(2026, 2, 27), QTime(10, 0));
    for (int i = 0; i < 3; ++i)
        exec(QStringLiteral("INSERT INTO Sample (at, name) VALUES (?, ?)"), {d.bindDateTime(at), QStringLiteral("n%1").arg(i)});
    // The "?" is passed in as the SQL expression for the number of days, so the count is bound
    // when the statement runs. 2026 is no leap year: 27 February plus 3 days passes 28 February
    // and 1 March and ends on 2 March.
    EXPECT_EQ(d.readDate(scalar(QStringLiteral("SELECT %1 FROM Sample WHERE id = 1").arg(d.addDays("at", "?")), {3})),
              QDate(2026, 3, 2));
    EXPECT_EQ(d.readDate(scalar(QStringLiteral("SELECT %1 FROM Sample WHERE id = 1").arg(d.addDays("at", "?")), {-30})),
              QDate(2026, 1, 28));
    // Days are counted by calendar date and not by elapsed time. From 27 February 10:00 to 1 March
    // 00:01 only 38 hours and 1 minute pass, yet two midnights lie between, so the answer is 2.
    EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM Sample WHERE id = 1").arg(d.daysBetween("at", "?")),
                     {d.bindDateTime(QDateTime(QDate(2026, 3, 1), QTime(0, 1)))}).toInt(), 2);
    // The rows hold 10:00 as their time; they equal the bound date only once datePart() has
    // removed it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample WHERE %1 = ?").arg(d.datePart("at")),
                     {d.bindDate(QDate(2026, 2, 27))}).toInt(), 3);
    QSqlQuery q(db);
    // A row limit can stand after SELECT or at the end, so the statement offers both places. No
    // space is written next to either one: a non-empty top() must end with its own space and a
    // non-empty limit() must begin with one.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT %1name FROM Sample ORDER BY id DESC%2").arg(d.top(2), d.limit(2))));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    EXPECT_EQ(names, (QStringList{"n2", "n1"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample WHERE %1").arg(d.equalsIgnoringCase("name")), {"N1"}).toInt(), 1);
}

TEST_P(Dialect, TheKeyOfAnInsertIsItsOwnEvenWhenATriggerInsertsElsewhere)
{
    exec(QStringLiteral("CREATE TABLE Audit (aid %1, note VARCHAR(20))").arg(
        engine() == Engine::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    createSample();
    // Five earlier rows push Audit's keys ahead of Sample's. The trigger's row then gets aid 6
    // while the Sample row gets id 1, so a key taken from the wrong table cannot pass by chance.
    for (int i = 0; i < 5; ++i)
        exec(QStringLiteral("INSERT INTO Audit (note) VALUES ('old')"));
    if (engine() == Engine::Sqlite) {
        exec(QStringLiteral("CREATE TRIGGER sample_audit AFTER INSERT ON Sample BEGIN INSERT INTO Audit (note) VALUES ('new'); END"));
    } else {
        // PostgreSQL triggers call a function, which must exist before the trigger is created;
        // SQLite takes the body inside the trigger itself.
        exec(QStringLiteral("CREATE FUNCTION audit_sample() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                            "INSERT INTO Audit (note) VALUES ('new'); RETURN NEW; END $$"));
        exec(QStringLiteral("CREATE TRIGGER sample_audit AFTER INSERT ON Sample FOR EACH ROW EXECUTE FUNCTION audit_sample()"));
    }
    QSqlError e;
    const auto first = dialect().insertReturningKey(db, QStringLiteral("INSERT INTO Sample (name) VALUES (?)"), {"a"}, "id", &e);
    ASSERT_TRUE(first) << e.text().toStdString();
    EXPECT_EQ(*first, 1);
    // Another connection inserts meanwhile: each gets its own key.
    QSqlDatabase other = openSecond();
    // This insert falls between the two on db and takes key 2, so db's own keys are 1 and 3.
    // Looking up the name by the returned key then proves that 3 belongs to "c".
    const auto theirs = dialect().insertReturningKey(other, QStringLiteral("INSERT INTO Sample (name) VALUES (?)"), {"b"}, "id", &e);
    const auto second = dialect().insertReturningKey(db, QStringLiteral("INSERT INTO Sample (name) VALUES (?)"), {"c"}, "id", &e);
    ASSERT_TRUE(theirs && second);
    EXPECT_EQ(*theirs, 2);
    EXPECT_EQ(*second, 3);
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM Sample WHERE id = ?"), {*second}).toString(), "c");
    // A failing insert reports the server's error.
    EXPECT_FALSE(dialect().insertReturningKey(db, QStringLiteral("INSERT INTO NoSuchTable (x) VALUES (?)"), {1}, "id", &e));
    EXPECT_FALSE(e.databaseText().isEmpty());
}

TEST_P(Dialect, TransactionsCommitExplicitlyAndRollBackOtherwise)
{
    createSample();
    {
        platform::Transaction t(db);
        ASSERT_TRUE(t.isActive()) << t.error().text().toStdString();
        exec(QStringLiteral("INSERT INTO Sample (name) VALUES ('kept')"));
        EXPECT_TRUE(t.commit());
    }
    {
        platform::Transaction t(db);
        exec(QStringLiteral("INSERT INTO Sample (name) VALUES ('left')"));
    }   // no commit: rolled back
    try {
        // Leaving the block by the exception destroys t before the handler runs, so the rollback
        // needs no code in the catch.
        platform::Transaction t(db);
        exec(QStringLiteral("INSERT INTO Sample (name) VALUES ('thrown')"));
        throw std::runtime_error("failure in the middle");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(platform::Transaction::isOpen(db));
    // Only 'kept' remains; both 'left' and 'thrown' were rolled back.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt(), 1);
}

TEST_P(Dialect, NestedTransactionsJoinTheOuterOneAndAFailedHelperDoomsIt)
{
    createSample();
    // Must be called while an outer transaction is open on db. With succeed false, inner goes out
    // of scope without a commit, which is how a helper reports failure to the transaction it
    // joined.
    auto helper = [&](bool succeed) {
        platform::Transaction inner(db);
        EXPECT_FALSE(inner.isOutermost());
        exec(QStringLiteral("INSERT INTO Sample (name) VALUES ('inner')"));
        if (succeed)
            inner.commit();
    };
    {
        platform::Transaction outer(db);
        exec(QStringLiteral("INSERT INTO Sample (name) VALUES ('outer')"));
        helper(true);
        EXPECT_TRUE(outer.commit());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt(), 2);
    {
        platform::Transaction outer(db);
        exec(QStringLiteral("INSERT INTO Sample (name) VALUES ('outer')"));
        helper(false);
        // The inner failure cannot undo just its own row, so the outer commit is refused and says
        // why. Both rows of this block vanish, and the count stays at the 2 from the first block.
        EXPECT_FALSE(outer.commit());
        EXPECT_FALSE(outer.error().text().isEmpty());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt(), 2);
}

TEST_P(Dialect, AToleratedFailsWithoutFailingItsTransaction)
{
    createSample();
    platform::Transaction t(db);
    exec(QStringLiteral("INSERT INTO Sample (name) VALUES ('before')"));
    QSqlError e;
    // After a failed statement PostgreSQL refuses everything else in the transaction until a
    // rollback. The failure therefore has to be contained, or the next insert and the commit would
    // fail too.
    EXPECT_FALSE(platform::execTolerated(db, QStringLiteral("INSERT INTO NoSuchTable (x) VALUES (1)"), {}, &e));
    EXPECT_FALSE(e.databaseText().isEmpty());
    EXPECT_TRUE(platform::execTolerated(db, QStringLiteral("INSERT INTO Sample (name) VALUES (?)"), {"after"}, &e))
        << e.text().toStdString();
    ASSERT_TRUE(t.commit()) << t.error().text().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Sample")).toInt(), 2);
}

INSTANTIATE_FOR_DRIVERS(Dialect);

// PostgreSQL locks by row; SQLite locks the file, so its writers must begin IMMEDIATE.
class SqliteOnly : public Dialect {
protected:
    // A TEST_F carries no driver parameter, so the engine is fixed here.
    platform::Engine engine() const override { return Engine::Sqlite; }
};

TEST_F(SqliteOnly, WriteTransactionsTakeTheLockAtOnce)
{
    createSample();
    // Nothing is written through t after it begins, so the refusal below can only come from a lock
    // taken at the beginning and not at the first write.
    platform::Transaction t(db);
    ASSERT_TRUE(t.isActive());
    // A second writer cannot begin while the first holds the write lock (after the busy
    // timeout); a reader still reads.
    QSqlDatabase other = openSecond();
    // Connect options take effect when a connection opens, hence the close and reopen. The short
    // timeout keeps the expected refusal from holding up the test.
    other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
    other.close();
    ASSERT_TRUE(other.open());
    QSqlError e;
    EXPECT_FALSE(platform::dialectOf(other).begin(other, &e));
    QSqlQuery q(other);
    EXPECT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM Sample")));
}


TEST(Gb18030, WidthsCountBytesOfTheChineseCodePage)
{
    // ASCII counts one byte and common Chinese characters and full-width signs two: "可乐330ml" is 2
    // x 2 + 5 = 9. U+20000 takes the four-byte form.
    struct Case { const char *text; int bytes; } cases[] = {
        {"", 0}, {"abc 123", 7}, {"商品", 4}, {"可乐330ml", 9}, {"￥", 2}, {"\xF0\xA0\x80\x80", 4} /* U+20000 */,
        {"·", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::gbWidth(QString::fromUtf8(c.text)), c.bytes) << c.text;
    EXPECT_EQ(platform::fromGb18030(platform::toGb18030(QStringLiteral("中文 ABC"))), QStringLiteral("中文 ABC"));
    EXPECT_EQ(platform::toGb18030(QStringLiteral("中")), QByteArray("\xD6\xD0"));
    // The cut never splits a character. Five bytes hold 商品 (4) and "a"; three bytes hold only 商,
    // because 品 would end at byte 4.
    EXPECT_EQ(platform::gbLeft(QStringLiteral("商品abc"), 5), QStringLiteral("商品a"));
    EXPECT_EQ(platform::gbLeft(QStringLiteral("商品"), 3), QStringLiteral("商"));
}

TEST(Gb18030, AValueWiderThanItsColumnIsNamed)
{
    Table t = sampleTable();
    // A false result means that everything fits: five characters make 10 bytes, exactly the width.
    // Six make 12, which is reported below with the column, its width and the bytes needed.
    EXPECT_FALSE(platform::checkWidths(t, {{"NAME", QStringLiteral("五个汉字呀")}, {"amount", 5}}));
    const auto err = platform::checkWidths(t, {{"name", QStringLiteral("六个汉字呀呀")}});
    ASSERT_TRUE(err);
    EXPECT_EQ(err->column, "name");
    EXPECT_EQ(err->width, 10);
    EXPECT_EQ(err->bytes, 12);
}

} // namespace
