// The table adapters and OpenData over the shop's schema on both servers.
#include "data_fixture.h"
#include "schema.h"
#include "tables.h"

#include "money.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

using namespace data_test;

namespace {

// Gives each test a database of its own with the shop's schema, once per server. The adapters stay
// empty until a test calls OpenData, so a test can prepare the tables first.
class Cache : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        folder = std::make_unique<StartFolder>();
        cfg = connectRun(GetParam(), *folder);
        // Without a connection the handle taken next would be of no use, so SetUp ends here.
        ASSERT_GT(folder->state.ODBCConn, 0);
        db = folder->state.db();
        QSqlError e;
        ASSERT_TRUE(core::createSchema(db, &e)) << e.text().toStdString();
    }
    // The order matters: the adapters, the fixture's handle and the folder's state go first, and
    // the database is dropped last, when nothing here uses it any longer.
    void TearDown() override
    {
        folder->state.clearAdapters();
        db = QSqlDatabase();
        folder.reset();
        dropDatabase(GetParam(), cfg);
    }
    // Gives null when no adapter is kept under the name, so a test checks the pointer or relies on
    // a successful OpenData. The cursor belongs to its adapter and must not be used after
    // clearAdapters.
    cursor::Cursor *cached(const char *property)
    {
        ca *a = folder->state.adapter(QString::fromLatin1(property));
        return a ? a->cursor() : nullptr;
    }

    // A pointer, so that TearDown can end the folder's life before it drops the database.
    std::unique_ptr<StartFolder> folder;
    core::NetConfig cfg;
    QSqlDatabase db;
};

TEST_P(Cache, OpenDataFillsEveryAdapterInItsOrder)
{
    // On SQLite money is stored as an integer of ten-thousandths, so 3.5 is written as 35000 and
    // 12 as 120000; PostgreSQL takes the decimal itself.
    exec(db, {QStringLiteral("DELETE FROM TabSetting"),
              QStringLiteral("INSERT INTO TabPayMethod (PayMethod) VALUES ('支票'), ('银行卡')"),
              QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName, goodsPrice1) VALUES ('AB12', '可乐', %1), ('X9', '面包', %2)")
                  .arg(GetParam() == Engine::Sqlite ? "35000" : "3.5", GetParam() == Engine::Sqlite ? "120000" : "12"),
              QStringLiteral("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES ('01', 1, 7), ('02', 1, 3)")});
    ASSERT_TRUE(OpenData());
    // The names come from the same list that gives the order, so an entry added there must also
    // change the count below.
    const QStringList order = openDataOrder();
    ASSERT_EQ(order.size(), 19);
    for (const QString &p : order)
        EXPECT_NE(folder->state.adapter(p), nullptr) << p.toStdString();

    // Built-in pay methods first, also with an empty TabSetting, then the table's by key.
    cursor::Cursor *pay = cached("TabPayMethod");
    ASSERT_NE(pay, nullptr);
    QStringList methods;
    // Walks the rows in the cursor's own order, because the order is part of what is checked.
    for (bool more = pay->first(); more; more = pay->next())
        methods << QStringLiteral("%1 %2").arg(pay->value(QStringLiteral("PayId")).toInt()).arg(pay->value(QStringLiteral("PayMethod")).toString());
    EXPECT_EQ(methods, (QStringList{QStringLiteral("-1 现金"), QStringLiteral("-2 会员卡"), QStringLiteral("1 支票"), QStringLiteral("2 银行卡")}));

    // Looked up by cursor name in the engine, not through the adapter, and in capitals: the name
    // is found whatever its case.
    cursor::Cursor *goods = cursor::Engine::instance().cursor(QStringLiteral("TABGOODS"));
    ASSERT_NE(goods, nullptr);
    // locate makes the row it finds the current one, and the value calls without a row id then
    // read that row.
    ASSERT_TRUE(goods->locate(QStringLiteral("条码"), QStringLiteral("ab12")));   // ignoring case
    EXPECT_EQ(goods->value(QStringLiteral("商品名称")).toString(), QStringLiteral("可乐"));
    // Compared as Money, so the price must be exact on both servers, although SQLite holds 35000
    // for it.
    EXPECT_EQ(goods->value(QStringLiteral("参考售价1")).value<Money>(), *Money::parse(QStringLiteral("3.5")));
    // The stock is the sum over the warehouses: 7 in 01 and 3 in 02 make 10.
    EXPECT_DOUBLE_EQ(goods->value(QStringLiteral("当前库存")).toDouble(), 10.0);
    EXPECT_EQ(goods->value(QStringLiteral("允许打折")).toBool(), true);
    ASSERT_TRUE(goods->locate(QStringLiteral("条码"), QStringLiteral("X9")));
    // No stock row exists for this one; it must still appear among the goods, with a stock of 0.
    EXPECT_DOUBLE_EQ(goods->value(QStringLiteral("当前库存")).toDouble(), 0.0);
    EXPECT_EQ(cached("tabSellPay")->rowCount(), 0);   // an insert buffer
}

TEST_P(Cache, AFailedFillLeavesTheOthersFilledAndReturnsFalse)
{
    // The missing table makes one fill fail, while the user row shows that other adapters are
    // still filled.
    exec(db, {QStringLiteral("DROP TABLE TabCharge"), QStringLiteral("INSERT INTO TabUser (userName) VALUES ('张三')")});
    EXPECT_FALSE(OpenData());
    // The failed adapter stays registered and keeps its error, so a caller can find out which fill
    // went wrong after OpenData returned false.
    EXPECT_NE(folder->state.adapter(QStringLiteral("TabCharge")), nullptr);
    EXPECT_TRUE(folder->state.adapter(QStringLiteral("TabCharge"))->lastError().isValid());
    ASSERT_NE(cached("tabUser"), nullptr);
    EXPECT_EQ(cached("tabUser")->rowCount(), 1);
    EXPECT_NE(cached("TabMarks"), nullptr);   // the last one too
}

TEST_P(Cache, AddedRowsTakeTheDefaultsAndInsertsTheirServerKeys)
{
    ASSERT_TRUE(OpenData());
    cursor::Cursor *sorts = cached("TabSortGoods");
    // append returns the id of the new row, which already carries the defaults; nothing is sent to
    // the server before writeBack.
    const qint64 r = sorts->append();
    EXPECT_EQ(sorts->value(r, QStringLiteral("类别名称")).toString(), QStringLiteral("新类别"));
    EXPECT_EQ(sorts->value(r, QStringLiteral("参考单位")).toString(), QStringLiteral("件"));
    EXPECT_EQ(sorts->value(r, QStringLiteral("参考上限")).value<Money>(), Money::fromInt(100));
    EXPECT_EQ(sorts->value(r, QStringLiteral("参考下限")).value<Money>(), Money::fromInt(10));
    // Drops the appended row, which was needed just for looking at its defaults.
    sorts->revert();

    cursor::Cursor *cust = cached("TabCustomer");
    const qint64 c = cust->append();
    EXPECT_EQ(cust->value(c, QStringLiteral("customerBargin")).value<Money>(), Money::fromInt(1));
    EXPECT_EQ(cust->value(c, QStringLiteral("customerBalance")).value<Money>(), Money());
    EXPECT_EQ(cust->value(c, QStringLiteral("customerSex")).toString(), QStringLiteral("男"));
    cust->setValue(c, QStringLiteral("customerCode"), QStringLiteral("K001"));
    ca *custAdapter = folder->state.adapter(QStringLiteral("TabCustomer"));
    ASSERT_TRUE(custAdapter->writeBack()) << custAdapter->lastError().text().toStdString();
    // Read through the same row id as before the write: the server's key has been put into the
    // cached row without a refill.
    EXPECT_EQ(cust->value(c, QStringLiteral("customerId")).toInt(), 1);

    // A goods added at the till gets its key in the cached row at once.
    exec(db, {QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName) VALUES ('OLD', '旧')")});
    // OLD was inserted past the cache after OpenData, so the cursor does not know it, yet it took
    // key 1. The new row must therefore get 2, which a key guessed from the cached rows would
    // miss.
    cursor::Cursor *goods = cached("TabGoods");
    const qint64 g = goods->append();
    goods->setValue(g, QStringLiteral("条码"), QStringLiteral("NEW1"));
    goods->setValue(g, QStringLiteral("商品名称"), QStringLiteral("新品"));
    goods->setValue(g, QStringLiteral("参考售价1"), QVariant::fromValue(Money::fromInt(5)));
    ca *goodsAdapter = folder->state.adapter(QStringLiteral("TabGoods"));
    ASSERT_TRUE(goodsAdapter->writeBack()) << goodsAdapter->lastError().text().toStdString();
    EXPECT_EQ(goods->value(g, QStringLiteral("goodsId")).toInt(), 2);
    EXPECT_EQ(goods->value(g, QStringLiteral("isActive")).toInt(), 1);   // the server's default read back
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT goodsName FROM TabGoods WHERE goodsCode = 'NEW1'")).toString(), QStringLiteral("新品"));

    cursor::Cursor *stock = cached("goodsstock");
    const qint64 s = stock->append();
    // 2 is the key that NEW1 has just received. The stock row's own key is a separate column, id,
    // and starts at 1.
    stock->setValue(s, QStringLiteral("goodsid"), 2);
    stock->setValue(s, QStringLiteral("cwhcode"), QStringLiteral("01"));
    stock->setValue(s, QStringLiteral("stockqty"), 4);
    ca *stockAdapter = folder->state.adapter(QStringLiteral("goodsstock"));
    ASSERT_TRUE(stockAdapter->writeBack()) << stockAdapter->lastError().text().toStdString();
    EXPECT_EQ(stock->value(s, QStringLiteral("id")).toInt(), 1);
}

// Widths count GB18030 bytes: 51 Chinese characters do not fit the 100 of goodsName,
// though PostgreSQL's varchar(100) would take them.
TEST_P(Cache, ATextWiderThanItsColumnIsRefusedBeforeItIsSent)
{
    exec(db, {QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName) VALUES ('OLD', '旧')")});
    ASSERT_TRUE(OpenData());
    cursor::Cursor *goods = cached("TabGoods");
    ca *adapter = folder->state.adapter(QStringLiteral("TabGoods"));
    const qint64 g = goods->append();
    goods->setValue(g, QStringLiteral("条码"), QStringLiteral("NEW1"));
    goods->setValue(g, QStringLiteral("商品名称"), QString(51, QChar(u'中')));
    // 51 characters of two bytes make 102, over the 100. The refused row stays in the cursor, so
    // it can be corrected and written by the next writeBack.
    EXPECT_FALSE(adapter->writeBack());
    EXPECT_TRUE(adapter->lastError().text().contains(QStringLiteral("goodsName"))) << adapter->lastError().text().toStdString();
    // Exactly at the limit: 50 times 2 is 100.
    goods->setValue(g, QStringLiteral("商品名称"), QString(50, QChar(u'中')));
    ASSERT_TRUE(adapter->writeBack()) << adapter->lastError().text().toStdString();

    ASSERT_TRUE(goods->locate(QStringLiteral("条码"), QStringLiteral("OLD")));
    // The same check on a changed row: 99 letters and one two-byte character are 100 characters
    // but 101 bytes.
    goods->setValue(QStringLiteral("商品名称"), QString(99, QLatin1Char('x')) + QStringLiteral("旧"));
    EXPECT_FALSE(adapter->writeBack());
    // Gives up the refused change, which would otherwise still be waiting in the cursor.
    adapter->revert();
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT goodsName FROM TabGoods WHERE goodsCode = 'OLD'")).toString(), QStringLiteral("旧"));
    EXPECT_EQ(scalar(db, QStringLiteral("SELECT goodsName FROM TabGoods WHERE goodsCode = 'NEW1'")).toString(), QString(50, QChar(u'中')));
}

TEST_P(Cache, PointTotalsPerCustomerAreExact)
{
    // %1 appears twice: customer 1 gets 1.5 and 2.5, customer 2 gets 1.5. On SQLite these are the
    // integers 15000 and 25000.
    exec(db, {QStringLiteral("INSERT INTO TabMarks (CustomerId, MarksCount, MarksCount2) VALUES (1, %1, 0), (1, %2, 0), (2, %1, 0)")
                  .arg(GetParam() == Engine::Sqlite ? "15000" : "1.5", GetParam() == Engine::Sqlite ? "25000" : "2.5")});
    ASSERT_TRUE(OpenData());
    cursor::Cursor *m = cached("TabMarks");
    // Three movements but two customers: the cursor holds one row per customer.
    ASSERT_EQ(m->rowCount(), 2);
    ASSERT_TRUE(m->locate(QStringLiteral("CustomerId"), 1));
    EXPECT_EQ(m->value(QStringLiteral("marks")).value<Money>(), Money::fromInt(4));
    EXPECT_FALSE(m->locate(QStringLiteral("CustomerId"), 3));   // no movements, no row
}

// Runs the whole suite once for each engine that drivers() returns; the expected values must hold
// on all of them.
INSTANTIATE_TEST_SUITE_P(Servers, Cache, ::testing::ValuesIn(testing_support::drivers()),
                         testing_support::driverRow);

} // namespace
