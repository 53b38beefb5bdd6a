// The sale transaction: a settlement of bills of 1, 20 and 200 lines (every tenth goods kept
// by batch) beside a bare transaction that writes the same rows with the same statements
// prepared once, over an empty sales history and over one of 1,000,000 sale lines. SQLite
// always; PostgreSQL when TILL_BENCH_PG names an empty database. Then, on PostgreSQL,
// eight tills (processes of this program, each with its own connection) settling bills of
// 20 goods drawn at random for TILL_BENCH_SECONDS (30 unless set), one bill in five paid
// partly by one shared member card; the rows are checked at the end: numbers unique, stock
// = initial - sold, batch remainders within [0, count] and taken exactly as the batch rows
// say, the card balance = initial - charged and never below 0.
//   TILL_BENCH_PG="host=127.0.0.1 port=5432 user=u password=p dbname=empty" bench_settlement

#include "bill.h"
#include "cursor.h"
#include "datagen.h"
#include "dialect.h"
#include "schema.h"
#include "settlement.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

namespace {

using platform::Engine;

// Goods are numbered 1 to 200, and the longest bill, of 200 lines, uses each once. A longer bill
// would name goods for which makeShop writes no stock row.
constexpr int kGoods = 200;
constexpr int kHistoryLines = 1000000;
constexpr int kLinesPerHistoryBill = 20;
constexpr int kTills = 8;
constexpr double kStock = 1e9;
// Large enough that one inbound line covers a whole run, so BM_BareTransaction can look up the
// oldest line of each goods once and keep taking from it.
constexpr int kBatchCount = 100000000;   // each inbound batch line
// Kept as text because it is used in two ways: parsed into Money by makeShop and pasted into the
// SQL of the balance check in anomalies.
const char *const kCard = "1000";        // the shared member card's balance

// Bills made by firstGoods hold no batch goods at 1 line, two (10 and 20) at 20 lines and twenty
// at 200 lines.
bool isBatchGoods(int goods) { return goods % 10 == 0; }

// For literals known to parse: the result is dereferenced without a test.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Ends the process, so callers need no return after it. std::exit runs the destructors of statics,
// such as the temporary directory in sqliteShop, but not those of locals.
[[noreturn]] void fail(const QString &what, const QString &why)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(what), qPrintable(why));
    std::exit(1);
}

void run(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    if (values.isEmpty()) {
        if (!q.exec(sql))
            fail(sql, q.lastError().text());
        return;
    }
    if (!q.prepare(sql))
        fail(sql, q.lastError().text());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(sql, q.lastError().text());
}

// The first column of the first row. A query that yields no row ends the program like a failed
// one, so callers pass aggregates, which yield a row even over an empty table.
QVariant value(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    if (!q.prepare(sql))
        fail(sql, q.lastError().text());
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec() || !q.next())
        fail(sql, q.lastError().text());
    return q.value(0);
}

// The stock of goods 1..200 in warehouse 01, two inbound batch lines of each batch goods, and
// the shared member card, on an empty database.
void makeShop(QSqlDatabase &db)
{
    QSqlError e;
    if (!core::createSchema(db, &e))
        fail(QStringLiteral("schema"), e.text());
    const platform::Dialect &d = platform::dialectOf(db);
    // One transaction around the whole fill; otherwise each INSERT would be committed on its own.
    db.transaction();
    for (int g = 1; g <= kGoods; ++g) {
        run(db, QStringLiteral("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES ('01', ?, ?)"), {g, kStock});
        if (!isBatchGoods(g))
            continue;
        // For goods 10 the two lines are CR2612000100 (batch P10-0, 1 November, cost 5) and
        // CR2612000101 (batch P10-1, 2 November, cost 6). The older one goes in first;
        // BM_BareTransaction relies on that when it takes the smallest listId as the oldest.
        // RemainQty starts equal to listCount, so the quantity taken, which anomalies computes as
        // count less remainder, starts at 0.
        for (int b = 0; b < 2; ++b)
            run(db, QStringLiteral("INSERT INTO TabList (listCodeNumber, ListDate, listGoods, listCount, ListRebatePrice, cwhcode, "
                                   "BatchCode, RemainQty) VALUES (?, ?, ?, ?, ?, '01', ?, ?)"),
                {QStringLiteral("CR2612%1%2").arg(g, 5, 10, QLatin1Char('0')).arg(b),
                 d.bindDateTime(QDateTime(QDate(2026, 11, 1 + b), QTime(9, 0))), g, d.bindMoney(Money::fromInt(kBatchCount)),
                 d.bindMoney(Money::fromInt(5 + b)), QStringLiteral("P%1-%2").arg(g).arg(b), double(kBatchCount)});
    }
    run(db, QStringLiteral("INSERT INTO TabCustomer (customerCode, customerName, customerBalance) VALUES ('M0', ?, ?)"),
        {QStringLiteral("会员"), d.bindMoney(m(kCard))});
    db.commit();
    // Run after the commit, so that PostgreSQL's planner has statistics of the rows just written.
    if (d.is(Engine::Postgres))
        run(db, QStringLiteral("ANALYZE"));
}

// 1,000,000 sale lines of 50,000 earlier sales, written in bulk.
void addHistory(QSqlDatabase &db)
{
    const platform::Dialect &d = platform::dialectOf(db);
    const bool pg = d.is(Engine::Postgres);
    const int bills = kHistoryLines / kLinesPerHistoryBill;
    // Either form yields one column i running from 1 to %1 inclusive, so the INSERTs below are the
    // same text for both engines. The recursive form stops because its last step starts from %1 -
    // 1.
    const QString series = pg ? QStringLiteral("SELECT i FROM generate_series(1, %1) AS n(i)")
                              : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                               "SELECT i FROM n");
    // Built by concatenation: printf's "%012d" must not meet QString::arg.
    auto padded = [&](const QString &n) {
        // The inner parentheses are needed: in PostgreSQL the cast binds tighter than the
        // arithmetic, so without them only the last operand would become text.
        return pg ? QStringLiteral("'H' || lpad((") + n + QStringLiteral(")::text, 12, '0')")
                  : QStringLiteral("'H' || printf('%012d', ") + n + QStringLiteral(")");
    };
    const QString number = padded(QStringLiteral("i"));
    const QString bill = padded(QStringLiteral("(i - 1) / ") + QString::number(kLinesPerHistoryBill) + QStringLiteral(" + 1"));
    db.transaction();
    // arg() with two strings replaces both markers in one pass and does not scan what it inserted.
    // Chained calls would find the "%01" of "%012d" in the inserted number and take it for a
    // marker.
    run(db, QStringLiteral("INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyPay, sellMemo, cwhcode, "
                           "selltype) SELECT %1, -1, ?, ?, '前台销售', '01', 1 FROM (%2) AS s")
                .arg(number, series.arg(bills)),
        {d.bindMoney(Money::fromInt(200)), d.bindMoney(Money::fromInt(200))});
    run(db, QStringLiteral("INSERT INTO TabList (listCodeNumber, listGoods, listCount, listMoney, ListRebatePrice, ListProfit, "
                           "cwhcode) SELECT %1, (i - 1) % %2 + 1, ?, ?, ?, ?, '01' FROM (%3) AS s")
                .arg(bill, QString::number(kGoods), series.arg(kHistoryLines)),
        {d.bindMoney(Money::fromInt(-1)), d.bindMoney(Money::fromInt(10)), d.bindMoney(Money::fromInt(10)),
         d.bindMoney(Money::fromInt(4))});
    run(db, QStringLiteral("INSERT INTO TabSellPay (PayMethod, PayMoney, PayCodeNumber, userid, selltype) "
                           "SELECT -1, ?, %1, 1, 0 FROM (%2) AS s")
                .arg(number, series.arg(bills)),
        {d.bindMoney(Money::fromInt(200))});
    db.commit();
    if (pg)
        run(db, QStringLiteral("ANALYZE"));
}

// A database with what has been done to it so far. The flag only goes from false to true, as
// nothing here deletes the history again.
struct Shop {
    QSqlDatabase db;
    bool history = false;
    int next = 0;   // the benchmark's own numbers: "B" + 12 digits
    // The counter belongs to the shop, so both benchmarks, and the repeated calls by which the
    // library settles on an iteration count, draw from one series and do not collide. The first
    // number is B000000000001; anomalies recognises these by "B0".
    QString number() { return QStringLiteral("B%1").arg(++next, 12, 10, QLatin1Char('0')); }
};

Shop *sqliteShop()
{
    // Declared before the shop, because the shop's initializer needs its path and statics are
    // destroyed in reverse order.
    static QTemporaryDir dir;
    static Shop shop = [] {
        Shop s;
        s.db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-settle-sqlite"));
        s.db.setDatabaseName(dir.filePath(QStringLiteral("shop.db")));
        platform::dialectOf(s.db).prepareConnection(s.db);
        QSqlError e;
        // The connection is prepared before it is opened and configured after; the second call
        // runs only when open() succeeded.
        if (!s.db.open() || !platform::dialectOf(s.db).configureConnection(s.db, &e))
            fail(QStringLiteral("SQLite"), s.db.lastError().text() + e.text());
        makeShop(s.db);
        return s;
    }();
    return &shop;
}

QString pgSpec() { return qEnvironmentVariable("TILL_BENCH_PG"); }

QSqlDatabase openPg(const QString &name)
{
    QString error;
    QSqlDatabase db = benchdata::openPostgres(pgSpec(), name, &error);
    if (!db.isOpen())
        fail(QStringLiteral("PostgreSQL"), error);
    return db;
}

// Null when no PostgreSQL database is named, which callers turn into a skipped benchmark. The
// database is opened, probed and filled on the first call only; the till processes connect through
// openPg and so never meet the probe.
Shop *pgShop()
{
    if (pgSpec().isEmpty())
        return nullptr;
    static Shop shop = [] {
        Shop s;
        s.db = openPg(QStringLiteral("bench-settle-pg"));
        QSqlQuery probe(s.db);
        // Here success is the bad case: the table exists, so the database is not empty. The probe
        // runs before makeShop begins its transaction, since a failed statement would make
        // PostgreSQL reject the rest of one.
        if (probe.exec(QStringLiteral("SELECT 1 FROM tabsell LIMIT 1")))
            fail(QStringLiteral("PostgreSQL"), QStringLiteral("TILL_BENCH_PG must name an empty database"));
        makeShop(s.db);
        return s;
    }();
    return &shop;
}

// A bill of `lines` goods (1.. or the given ones), 1 each at 10.00, paid in cash; every
// tenth goods is kept by batch.
void fillBill(sale::Bill &bill, const std::vector<int> &goods)
{
    bill.createtable(1, 0, 2);
    cursor::Cursor *l = bill.lines();
    for (int g : goods) {
        const qint64 r = l->append();
        l->setValue(r, sale::line::GoodsId, g);
        l->setValue(r, sale::line::Unit, QStringLiteral("个"));
        l->setValue(r, sale::line::RefPrice, QVariant::fromValue(m("10")));
        l->setValue(r, sale::line::Price, QVariant::fromValue(m("10")));
        l->setValue(r, sale::line::Quantity, QVariant::fromValue(m("1")));
        l->setValue(r, sale::line::Amount, QVariant::fromValue(m("10")));
        l->setValue(r, sale::line::Cost, QVariant::fromValue(m("6")));
        // Must agree with makeShop, which gives inbound batch lines to just these goods.
        l->setValue(r, sale::line::CostMethod, isBatchGoods(g) ? 2 : 0);
    }
    cursor::Cursor *p = bill.pays();
    const qint64 r = p->append();
    p->setValue(r, sale::pay::PayId, -1);
    // Equals the sum of the line amounts: 20 goods at 10 make 200. The till function splits this
    // row when a card pays a part.
    p->setValue(r, sale::pay::Amount, QVariant::fromValue(Money::fromInt(10 * int(goods.size()))));
}

std::vector<int> firstGoods(int n)
{
    std::vector<int> g(static_cast<size_t>(n));
    std::iota(g.begin(), g.end(), 1);
    return g;
}

sale::SettlementSettings settings()
{
    sale::SettlementSettings s;
    s.warehouse = QStringLiteral("01");
    s.fkcxs = QStringLiteral("否");   // the guarded stock update, the dearer path
    s.operatorId = 1;
    return s;
}

// Picks the database from the benchmark's arguments: 0 is the engine, 1 the number of lines, 2
// whether history is wanted. Called before the timed loop, so that creating the shop and writing
// the history are not measured. After null the benchmark has been marked as skipped and must
// return at once.
Shop *shopFor(benchmark::State &st)
{
    Shop *shop = st.range(0) == 0 ? sqliteShop() : pgShop();
    if (!shop) {
        st.SkipWithError("TILL_BENCH_PG is not set");
        return nullptr;
    }
    if (st.range(2) && !shop->history) {
        addHistory(shop->db);
        shop->history = true;
    }
    // History cannot be taken out again, so a row that wants none is refused rather than measured
    // over the wrong tables. Bills written by earlier benchmarks do stay, also in the rows
    // labelled empty.
    if (!st.range(2) && shop->history) {
        st.SkipWithError("the history is there already (run the empty-history rows first)");
        return nullptr;
    }
    return shop;
}

void label(benchmark::State &st)
{
    st.SetLabel(std::string(st.range(0) == 0 ? "SQLite" : "PostgreSQL") + (st.range(2) ? ", 1,000,000 lines before" : ", empty"));
}

void BM_Settlement(benchmark::State &st)
{
    Shop *shop = shopFor(st);
    if (!shop)
        return;
    // Filled once, outside the time. Each iteration writes this same bill under a new number, so
    // the time covers the Settlement object and its write, not the making of the bill.
    sale::Bill bill(7001, 0, 2);
    fillBill(bill, firstGoods(int(st.range(1))));
    for (auto _ : st) {
        sale::Settlement s(bill, settings(), shop->db);
        if (const platform::Status w = s.write(shop->number()); !w) {
            st.SkipWithError(w.error().text().toStdString().c_str());
            return;
        }
    }
    label(st);
    // The library divides the total by the elapsed time, which is wall time because of
    // UseRealTime: 100 iterations of 20 lines in 2 seconds give 1,000 lines/s.
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations() * st.range(1)), benchmark::Counter::kIsRate);
}

// The same rows as the settlement (header, guarded stock, lines, batch remainders and rows,
// the payment) in one transaction, each statement prepared once before the loop.
void BM_BareTransaction(benchmark::State &st)
{
    Shop *shop = shopFor(st);
    if (!shop)
        return;
    QSqlDatabase &db = shop->db;
    const platform::Dialect &d = platform::dialectOf(db);
    auto prepared = [&](const QString &sql) {
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        if (!q.prepare(sql))
            fail(sql, q.lastError().text());
        return q;
    };
    QSqlQuery header = prepared(QStringLiteral(
        "INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyPay, sellMoneyShort, sellMemo, "
        "sellUser, sellMethod, SellEmployeeKey, selltype, Paymethod, cwhcode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The change is bound twice, once to add and once to test. The small margin below zero lets
    // through a stock of exactly 0 that floating point holds as slightly less.
    QSqlQuery stock = prepared(QStringLiteral(
        "UPDATE goodsstock SET stockqty = stockqty + ? WHERE goodsid = ? AND cwhcode = ? AND stockqty + ? >= -0.000001"));
    QSqlQuery line = prepared(QStringLiteral(
        "INSERT INTO TabList (listCodeNumber, listGoods, listUnitPrice, ListUnits, listCount, listMoney, ListRebate, "
        "ListRebatePrice, ListProfit, cwhcode, ListURprice) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery remain = prepared(QStringLiteral("UPDATE TabList SET RemainQty = RemainQty + ? WHERE listId = ?"));
    QSqlQuery batch = prepared(QStringLiteral(
        "INSERT INTO tablist_batchcode (listcodenumber, goodsid, batchcode, productdate, goodsunits, UnitPrice, amount) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery payment = prepared(QStringLiteral(
        "INSERT INTO TabSellPay (PayMethod, PayMoney, PayCodeNumber, userid, sellEmployeeKey, selltype) VALUES (?, ?, ?, ?, ?, 0)"));
    const std::vector<int> goods = firstGoods(int(st.range(1)));
    // The oldest inbound line of each batch goods, which a sale of 1 takes from.
    std::vector<QVariant> oldest(kGoods + 1);
    for (int g : goods)
        if (isBatchGoods(g))
            oldest[size_t(g)] = value(db, QStringLiteral("SELECT MIN(listId) FROM TabList WHERE listGoods = ? AND BatchCode <> ''"), {g});
    // Despite its name, the second value is -1: sold quantities are stored negative, both in the
    // lines and in the batch rows.
    const QVariant ten = d.bindMoney(Money::fromInt(10)), one = d.bindMoney(Money::fromInt(-1));
    // Binds by position, so the values must stand in the order of the question marks. The
    // statement stays prepared and only its values change.
    auto exec = [&](QSqlQuery &q, const QVariantList &values) {
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values[i]);
        if (!q.exec())
            fail(q.lastQuery(), q.lastError().text());
    };
    for (auto _ : st) {
        const QString number = shop->number();
        db.transaction();
        const QVariant total = d.bindMoney(Money::fromInt(10 * int(goods.size())));
        exec(header, {number, -1, total, total, d.bindMoney(Money()), QStringLiteral("前台销售"), 1, d.bindBit(true),
                      QStringLiteral("-1"), 1, QString(), QStringLiteral("01")});
        // A bill of 20 lines takes 46 statements: the header, 20 stock updates, 20 lines, two each
        // for goods 10 and 20, and the payment. A bill of 200 takes 442.
        for (int g : goods)
            exec(stock, {-1.0, g, QStringLiteral("01"), -1.0});
        for (int g : goods) {
            exec(line, {number, g, ten, QStringLiteral("个"), one, ten, 1.0, ten, d.bindMoney(Money::fromInt(4)),
                        QStringLiteral("01"), ten});
            if (isBatchGoods(g)) {
                exec(remain, {-1.0, oldest[size_t(g)]});
                // The batch code and the cost of 5 are those makeShop gave the first inbound line,
                // the one whose remainder was just lowered.
                exec(batch, {number, g, QStringLiteral("P%1-0").arg(g), d.bindDate(QDate()), QStringLiteral("个"),
                             d.bindMoney(Money::fromInt(5)), one});
            }
        }
        exec(payment, {-1, total, number, 1, QStringLiteral("-1")});
        if (!db.commit())
            fail(QStringLiteral("commit"), db.lastError().text());
    }
    label(st);
    st.counters["lines/s"] = benchmark::Counter(double(st.iterations() * st.range(1)), benchmark::Counter::kIsRate);
}

// Registered pairwise, so each settlement row stands beside its bare transaction.
void registerPairs()
{
    // History must be the outermost loop: benchmarks run in the order of registration, and shopFor
    // skips a row without history once the history has been written.
    for (int history : {0, 1})
        for (int engine : {0, 1})
            for (int lines : {1, 20, 200}) {
                benchmark::RegisterBenchmark("BM_Settlement", BM_Settlement)
                    ->Args({engine, lines, history})
                    ->ArgNames({"pg", "lines", "history"})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
                benchmark::RegisterBenchmark("BM_BareTransaction", BM_BareTransaction)
                    ->Args({engine, lines, history})
                    ->ArgNames({"pg", "lines", "history"})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
            }
}

// --- eight tills ------------------------------------------------------------------------------

int seconds()
{
    // Unset, not a number, zero and negative all lead to 30. The parent and its tills both call
    // this, and the tills inherit the environment, so they agree on the length of the run.
    const int s = qEnvironmentVariableIntValue("TILL_BENCH_SECONDS");
    return s > 0 ? s : 30;
}

// One till: settles 20-line bills of goods drawn at random until the time is up; every
// fifth bill pays 1.00 by the shared member card. Prints "<settled> <card refusals> <other
// failures>".
int till(int index)
{
    QSqlDatabase db = openPg(QStringLiteral("till"));
    std::string go;
    // Sent only once the connection is open, so connecting takes nothing from the measured time.
    // The till then blocks until the parent's line arrives; std::endl flushes, without which the
    // parent could wait in vain.
    std::cout << "ready" << std::endl;
    std::getline(std::cin, go);
    // Seeds 1 to 8: each till draws its own sequence, the same one in every run.
    QRandomGenerator random(quint32(index + 1));
    sale::Bill bill(8000 + index, 0, 2);
    int settled = 0, cardRefused = 0, failed = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds());
    // The clock is read before each bill only, so the last bill may end a little after the
    // deadline.
    for (int n = 0; std::chrono::steady_clock::now() < end; ++n) {
        // Shuffling all the goods and keeping 20 gives distinct goods in random order, so no bill
        // names one twice.
        std::vector<int> goods = firstGoods(kGoods);
        std::shuffle(goods.begin(), goods.end(), random);
        goods.resize(20);
        fillBill(bill, goods);
        // True for the first bill too (n = 0, 5, 10 and so on). The cash row falls from 200 to 199
        // and the card adds 1, so the total still matches the lines. The card's 1,000 covers 1,000
        // such bills over all tills; refusals after that are expected and counted apart from
        // failures.
        if (n % 5 == 0) {
            bill.custcode = QStringLiteral("M0");
            cursor::Cursor *p = bill.pays();
            const qint64 cash = p->rowIds().front();
            p->setValue(cash, sale::pay::Amount, QVariant::fromValue(Money::fromInt(199)));
            const qint64 r = p->append();
            p->setValue(r, sale::pay::PayId, -2);
            p->setValue(r, sale::pay::Amount, QVariant::fromValue(m("1")));
        }
        sale::Settlement s(bill, settings(), db);
        const platform::Result<QString> number = s.settle();
        if (number)
            ++settled;
        else if (s.refusal() == sale::Refusal::CardBalance)
            ++cardRefused;
        else {
            ++failed;
            std::fprintf(stderr, "till %d: %s\n", index, qPrintable(number.error().text()));
        }
    }
    // The parent expects just these three fields after "ready", which is why errors go to stderr.
    std::cout << settled << ' ' << cardRefused << ' ' << failed << std::endl;
    return 0;
}

// Anomalies among the rows written, each counted once.
int anomalies(QSqlDatabase &db)
{
    int found = 0;
    // Each query returns a number of offending rows, 0 when the rule holds. The text goes to
    // stderr only for a rule that is broken.
    auto count = [&](const char *what, const QString &sql) {
        const int n = value(db, sql).toInt();
        if (n != 0)
            std::fprintf(stderr, "%s: %d\n", what, n);
        found += n;
    };
    const platform::Dialect &d = platform::dialectOf(db);
    count("numbers written twice",
          QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT sellCodeNumber) FROM TabSell"));
    // Sold counts are negative, so they are added: after 3 sold, 1000000000 + (-3) must be in
    // stock. COALESCE covers goods never sold. The format 'f' with no decimals writes the initial
    // stock out in full rather than as an exponent.
    count("stock rows not initial - sold",
          QStringLiteral("SELECT COUNT(*) FROM goodsstock s WHERE s.cwhcode = '01' AND ABS(s.stockqty - (%1 + COALESCE((SELECT "
                         "SUM(%2) FROM TabList l WHERE l.listGoods = s.goodsid AND substr(l.listCodeNumber, 1, 2) IN ('LS', "
                         "'B0')), 0))) > 0.0001")
              .arg(kStock, 0, 'f', 0)
              .arg(d.moneyAsNumber(QStringLiteral("l.listCount"))));
    count("batch remainders outside [0, count]",
          QStringLiteral("SELECT COUNT(*) FROM TabList WHERE BatchCode <> '' AND (RemainQty < 0 OR RemainQty > %1)")
              .arg(d.moneyAsNumber(QStringLiteral("listCount"))));
    // Taken is positive and the batch rows are negative, so they cancel: with 7 taken, 100000000 -
    // 99999993 = 7, and 7 + (-7) = 0.
    count("batch goods whose remainders and batch rows differ",
          QStringLiteral("SELECT COUNT(*) FROM (SELECT listGoods, SUM(%1 - RemainQty) AS taken FROM TabList WHERE BatchCode <> '' "
                         "GROUP BY listGoods) t WHERE ABS(t.taken + COALESCE((SELECT SUM(%2) FROM tablist_batchcode b WHERE "
                         "b.goodsid = t.listGoods), 0)) > 0.0001")
              .arg(d.moneyAsNumber(QStringLiteral("listCount")), d.moneyAsNumber(QStringLiteral("b.amount"))));
    // Every payment with method -2 counts as a charge on this card, as the tills use that method
    // for no other. After 37 charges the balance must be 1000 - 37 = 963.
    count("card balance not initial - charged, or below 0",
          QStringLiteral("SELECT COUNT(*) FROM TabCustomer c WHERE c.customerCode = 'M0' AND (%1 < 0 OR ABS(%1 - (%2 - "
                         "COALESCE((SELECT SUM(%3) FROM TabSellPay p WHERE p.PayMethod = -2), 0))) > 0.0001)")
              .arg(d.moneyAsNumber(QStringLiteral("c.customerBalance")), QString::fromLatin1(kCard),
                   d.moneyAsNumber(QStringLiteral("p.PayMoney"))));
    return found;
}

void BM_EightTills(benchmark::State &st)
{
    Shop *shop = pgShop();
    if (!shop) {
        st.SkipWithError("TILL_BENCH_PG is not set");
        return;
    }
    for (auto _ : st) {
        // The pairs run earlier may have left bills in this database, so only the growth is
        // compared.
        const int before = value(shop->db, QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt();
        std::vector<std::unique_ptr<QProcess>> tills;
        for (int i = 0; i < kTills; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--till"), QString::number(i)});
            if (!p->waitForStarted() || !p->waitForReadyRead(60000))
                fail(QStringLiteral("till"), p->errorString());
            // Takes "ready" out of the output. Left in, the text would still split into three
            // fields, but the first, "ready" joined to the settled count, would convert to 0.
            p->readLine();
            tills.push_back(std::move(p));
        }
        // Each gets its line now (a QProcess writes in its own waits only), so all start together.
        for (auto &p : tills)
            p->write("go\n");
        for (auto &p : tills)
            p->waitForBytesWritten(10000);
        int settled = 0, refused = 0, failed = 0;
        for (auto &p : tills) {
            // The limit is the selling time plus two minutes for the last bill and the exit: 150
            // seconds with the default.
            if (!p->waitForFinished((seconds() + 120) * 1000))
                fail(QStringLiteral("till"), QStringLiteral("did not finish"));
            const QStringList counts = QString::fromLatin1(p->readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
            // A till that ended early prints no counts and adds nothing here; bills it did commit
            // then appear as a difference between written and settled.
            if (counts.size() == 3) {
                settled += counts[0].toInt();
                refused += counts[1].toInt();
                failed += counts[2].toInt();
            }
        }
        const int written = value(shop->db, QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt() - before;
        const int found = anomalies(shop->db) + std::abs(written - settled) + failed;
        // Divided by the selling time, not by the benchmark's own time, which also includes
        // starting the processes and checking the rows.
        st.counters["settlements/s"] = double(settled) / seconds();
        st.counters["card_refused"] = refused;
        st.counters["failed"] = failed;
        st.counters["anomalies"] = found;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before any benchmark is registered or the arguments are parsed: a till is this
    // same program, and would otherwise run the benchmarks and start tills of its own.
    if (argc == 3 && std::string(argv[1]) == "--till")
        return till(std::atoi(argv[2]));
    registerPairs();
    // One iteration, as its length is set by seconds() and not by the library. Registered last, so
    // by default it runs after the pairs, on a database that already holds the history.
    benchmark::RegisterBenchmark("BM_EightTills", BM_EightTills)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
