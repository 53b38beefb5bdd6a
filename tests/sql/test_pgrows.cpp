// Rows straight from libpq on the private PostgreSQL server: the COPY path and the
// path with bound values give the server's texts exactly, and leave the connection
// ready for the next statement whatever happened.
#include "database.h"

#include "pgrows.h"

#include <QSqlQuery>

#include <libpq-fe.h>

#include <gtest/gtest.h>

namespace {

namespace pg = platform::pg;

// What a read handed over: each value as text, "NULL" for NULL.
struct Read {
    // One string for each row, with its values joined by a space.
    QStringList rows;
    bool ok = false;
    QSqlError error;
};

// Runs one read and copies what the callback sees into strings, so that a test can compare whole
// rows. An empty params list lets readRows() use COPY where the statement allows it.
Read readAll(PGconn *conn, const QByteArray &sql, const std::vector<pg::Parameter> &params, int columns, int batch = 1)
{
    Read r;
    r.ok = pg::readRows(conn, sql, params, columns, batch,
                        [&](const pg::Value *rows, int count) {
                            for (int k = 0; k < count; ++k) {
                                QStringList row;
                                for (int i = 0; i < columns; ++i) {
                                    // The batch is one flat array, row after row. With 4 columns,
                                    // row 1 and column 2 are found at 1 * 4 + 2 = 6.
                                    const pg::Value &v = rows[k * columns + i];
                                    // The brackets keep an empty text, "[]", apart from NULL and
                                    // make leading or trailing blanks visible.
                                    row << (v.isNull() ? QStringLiteral("NULL")
                                                       : QStringLiteral("[%1]").arg(QString::fromUtf8(v.data, v.size)));
                                    // A value must be followed by a zero byte that its size does
                                    // not count.
                                    EXPECT_TRUE(v.isNull() || v.data[v.size] == '\0');
                                }
                                r.rows << row.join(QLatin1Char(' '));
                            }
                            // Returning true asks for more rows; false would stop the read.
                            return true;
                        },
                        &r.error);
    return r;
}

class PgRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        database = std::make_unique<testing_support::Database>(platform::Engine::Postgres);
        // This is the same session that database uses, so a BEGIN or a failure on one side is seen
        // on the other. It is usable only while database is alive.
        conn = pg::handleOf(database->db());
        ASSERT_NE(conn, nullptr);
        database->exec("CREATE TABLE t (id integer PRIMARY KEY, txt varchar(100), amount numeric(19,4), at timestamp(3))");
        const QString insert = "INSERT INTO t VALUES (?, ?, ?, ?)";
        int id = 0;
        // The ids follow the order of texts() from 1. Tests rely on positions, such as id 5 for
        // "a\tb", so new texts belong at the end.
        for (const QVariant &text : texts())
            database->exec(insert, {++id, text, "-12.3400", "2026-12-26 00:00:00.5"});
    }

    // Texts that COPY's escapes, its NULL mark and its separators could change.
    static QVariantList texts()
    {
        return {QVariant(), QString(""), QString("\\N"), QString("\\\\N"), QString("a\tb"), QString("\t"), QString("行一\n行二\r\n"),
                QString("\\"), QString("\\t\\n"), QString::fromUtf8("\x01\x08\x0b\x0c\x7f"), QString("引号\"'与 {} , NULL"),
                QString::fromUtf8("\xf0\xa0\x80\x80 汉字")};
    }

    std::unique_ptr<testing_support::Database> database;
    PGconn *conn = nullptr;
};

TEST_F(PgRows, CopyAndBoundReadsGiveTheServersTextsExactly)
{
    QStringList expected;
    int id = 0;
    // The expected rows are built from the same list and not read from the server. The amount
    // keeps the four decimals of its column, while the time is printed as .5 without trailing
    // zeros.
    for (const QVariant &text : texts())
        expected << QStringLiteral("[%1] %2 [-12.3400] [2026-12-26 00:00:00.5]")
                        .arg(++id)
                        .arg(text.isNull() ? QStringLiteral("NULL") : QStringLiteral("[%1]").arg(text.toString()));
    const QByteArray all = "SELECT id, txt, amount, at FROM t ORDER BY id";
    // By COPY, one row at a time and in batches that do not divide the rows.
    for (int batch : {1, 5, 100}) {
        // The 12 rows arrive in batches of 5 as 5, 5 and 2, and a batch size of 100 is never
        // filled, so the last, partly filled batch must be delivered as well.
        const Read copy = readAll(conn, all, {}, 4, batch);
        ASSERT_TRUE(copy.ok) << copy.error.text().toStdString();
        EXPECT_EQ(copy.rows.join("\n").toStdString(), expected.join("\n").toStdString()) << "batch " << batch;
    }
    // Row by row with a bound value; NULL and texts as parameters too.
    const Read bound = readAll(conn, "SELECT id, txt, amount, at FROM t WHERE id >= $1 ORDER BY id", {pg::parameter(3)}, 4, 4);
    ASSERT_TRUE(bound.ok) << bound.error.text().toStdString();
    // The bound value 3 skips ids 1 and 2, hence mid(2).
    EXPECT_EQ(bound.rows.join("\n").toStdString(), expected.mid(2).join("\n").toStdString());
    const Read texts = readAll(conn, "SELECT $1::text, $2::text, $3::text", {pg::parameter(QVariant()), pg::parameter(QString("a\tb\\N")),
                                                                           pg::parameter(QString())},
                               3);
    ASSERT_TRUE(texts.ok) << texts.error.text().toStdString();
    // A null QString is sent as NULL, just like an empty QVariant, and a backslash followed by N
    // inside a parameter stays plain text.
    EXPECT_EQ(texts.rows, QStringList{"NULL [a\tb\\N] NULL"});
    // What COPY does not take is read row by row, with the same texts.
    const Read two = readAll(conn, "SELECT id, txt FROM t WHERE id = 5; ", {}, 2);
    ASSERT_TRUE(two.ok) << two.error.text().toStdString();
    EXPECT_EQ(two.rows, QStringList{"[5] [a\tb]"});
    // Idle means that no COPY, unread result or transaction is left behind on the session.
    EXPECT_EQ(PQtransactionStatus(conn), PQTRANS_IDLE);
}

TEST_F(PgRows, AStopOrAFailureLeavesTheConnectionReadyAndItsTransactionAsTheServerLeftIt)
{
    // The reader stops at the second row: the rest is dropped.
    int seen = 0;
    QSqlError e;
    // The callback accepts row 1 and refuses row 2. The read then returns false although the
    // server reported no error, so false alone does not mean a failed statement.
    EXPECT_FALSE(pg::readRows(conn, "SELECT id FROM t ORDER BY id", {}, 1, [&](const pg::Value *) { return ++seen < 2; }, &e));
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(database->scalar("SELECT count(*) FROM t").toInt(), int(texts().size()));

    // The server fails after some rows: its error, then the next statement works.
    for (const QByteArray &sql : {QByteArray("SELECT 10 / (id - 3) FROM t ORDER BY id"), QByteArray("SELECT 10 / (id - $1) FROM t ORDER BY id")}) {
        // The statement with $1 takes the path with bound values, the other one COPY. In both, ids
        // 1 and 2 divide by -2 and -1 before id 3 divides by zero, so the error comes after good
        // rows.
        const bool bound = sql.contains('$');
        const Read r = readAll(conn, sql, bound ? std::vector<pg::Parameter>{pg::parameter(3)} : std::vector<pg::Parameter>{}, 1);
        EXPECT_FALSE(r.ok) << sql.constData();
        EXPECT_EQ(r.error.nativeErrorCode(), "22012") << r.error.text().toStdString();   // division by zero
        EXPECT_TRUE(r.error.text().contains("division by zero")) << r.error.text().toStdString();
        EXPECT_EQ(database->scalar("SELECT count(*) FROM t").toInt(), int(texts().size()));
    }

    // Inside a transaction a read runs in it and leaves it open.
    database->exec("BEGIN");
    database->exec("DELETE FROM t WHERE id > 2");
    const Read inTx = readAll(conn, "SELECT id FROM t ORDER BY id", {}, 1);
    ASSERT_TRUE(inTx.ok) << inTx.error.text().toStdString();
    // Only two rows are seen because the read shares the transaction with the uncommitted DELETE.
    // A read that opened or ended a transaction of its own would break the status check or the
    // ROLLBACK below.
    EXPECT_EQ(inTx.rows, (QStringList{"[1]", "[2]"}));
    EXPECT_EQ(PQtransactionStatus(conn), PQTRANS_INTRANS);
    database->exec("ROLLBACK");
    EXPECT_EQ(database->scalar("SELECT count(*) FROM t").toInt(), int(texts().size()));
}

TEST(PgTexts, AreReadExactlyOrNotAtAll)
{
    auto v = [](const char *s) { return pg::Value{s, int(qstrlen(s))}; };
    // Unlike Money::parse, this never rounds: extra zeros pass, but "1.00005" is refused. The
    // limits are those of int64_t in units, so the lowest amount ends in 5808 while the highest
    // ends in 5807.
    struct Units { const char *text; std::optional<int64_t> units; } money[] = {
        {"0", 0}, {"12", 120000}, {"-12.34", -123400}, {"0.0001", 1}, {"-0.0001", -1}, {"3.50000000", 35000},
        {"922337203685477.5807", INT64_MAX}, {"-922337203685477.5808", INT64_MIN}, {"922337203685477.5808", std::nullopt},
        {"999999999999999.9999", std::nullopt}, {"1.00005", std::nullopt}, {"NaN", std::nullopt}, {"1e5", std::nullopt},
        {"", std::nullopt}, {"-", std::nullopt}, {".", std::nullopt}, {"1.", 10000}, {".5", 5000}, {" 1", std::nullopt},
    };
    for (const auto &c : money)
        EXPECT_EQ(pg::moneyUnits(v(c.text)), c.units) << c.text;
    // A NULL gives no number, not zero.
    EXPECT_EQ(pg::moneyUnits(pg::Value{}), std::nullopt);

    struct Integer { const char *text; std::optional<int64_t> value; } integers[] = {
        {"0", 0}, {"-7", -7}, {"2147483647", 2147483647}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt}, {"1.0", std::nullopt}, {"t", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
    };
    for (const auto &c : integers)
        EXPECT_EQ(pg::integerValue(v(c.text)), c.value) << c.text;

    // Accepted texts are brought to exactly three decimals, and a bare date gets midnight. An
    // empty result means refused: "123000" loses only zeros, but "1234" would lose a digit.
    struct Stamp { const char *text; const char *stored; } stamps[] = {
        {"2026-12-26 09:30:15.123", "2026-12-26 09:30:15.123"}, {"2026-12-26 09:30:15.1", "2026-12-26 09:30:15.100"},
        {"2026-12-26 00:00:00", "2026-12-26 00:00:00.000"}, {"2026-12-26", "2026-12-26 00:00:00.000"},
        {"2026-12-26 09:30:15.123000", "2026-12-26 09:30:15.123"}, {"2026-12-26 09:30:15.1234", ""},
        {"2026-12-26 09:30:15+08", ""}, {"0044-03-15 12:00:00 BC", ""}, {"infinity", ""}, {"10000-01-01 00:00:00", ""},
        {"2026-12-26 09:30:15.", ""}, {"2026-12-26T09:30:15", ""},
    };
    for (const auto &c : stamps)
        EXPECT_EQ(pg::dateTimeText(v(c.text)), QByteArray(c.stored)) << c.text;
}

} // namespace
