/*
 * Prepares, once per engine parameter, a shop, one open bill and the SaleSave that settles it. A
 * test puts goods, customers, debts and batches into the database, lines and pay rows into the
 * bill's cursors, and then calls confirm(). written() reads back the database side and billText()
 * the bill side, so either can be compared before and after.
 */
#include "savefixture.h"

#include "cursor.h"
#include "settings.h"

#include <QDir>

namespace sale_test {

void SaveTest::SetUp()
{
    shop_ = std::make_unique<SaleShop>(GetParam());
    previousDir_ = QDir::currentPath();
    QDir::setCurrent(shop_->app.lmainpath);   // the till's start folder, where Err.txt goes
    // The settings' missing keys are written once, as at start-up, not by the first sale.
    ASSERT_TRUE(core::RefreshSettings(shop_->app, db()));
    // 3 and 2 are the decimals of quantities and prices, the same as AmountDec and PriceDec in the
    // shop's state.
    bill = std::make_unique<sale::Bill>(4242, 3, 2);
    bill->createtable(0);
    save = std::make_unique<sale::SaleSave>(*bill, shop_->app);
    state.payMethodName = QStringLiteral("现金");
    state.payId = -1;
}

// Takes down in the reverse order of SetUp(): the save object goes before the bill it was made
// from, and both before the shop. The working folder is moved back before shop_ is reset, because
// that deletes the temporary folder, and Windows does not remove a folder that is some process's
// current one.
void SaveTest::TearDown()
{
    save.reset();
    bill.reset();
    QDir::setCurrent(previousDir_);
    shop_.reset();
}

qint64 SaveTest::addGoods(const char *code, int calcost)
{
    // Only the code is given, so the other fields keep the defaults of Goods: price 0, active, no
    // barcode. The insert has no calcost, hence the update after it.
    const qint64 id = shop_->addGoods({code});
    exec(QStringLiteral("UPDATE TabGoods SET calcost = ? WHERE goodsId = ?"), {calcost, id});
    return id;
}

// Every customer gets the same name, which the expected messages of the credit control contain.
// Codes are not checked for duplicates here, so a test can store one code twice.
qint64 SaveTest::addCustomer(const char *code, const char *balance, const QDate &birth, std::optional<const char *> limit,
                             std::optional<int> term)
{
    const QVariant noMoney(QMetaType::fromType<qlonglong>());
    exec(QStringLiteral("INSERT INTO TabCustomer (customerCode, customerName, customerBalance, customerBirth, creditMoney, "
                        "owedate, customerSort) VALUES (?, ?, ?, ?, ?, ?, 1)"),
         {QString::fromLatin1(code), QStringLiteral("张三"), dialect().bindMoney(m(balance)), dialect().bindDate(birth),
          limit ? dialect().bindMoney(m(*limit)) : noMoney, term ? QVariant(*term) : QVariant(QMetaType::fromType<int>())});
    return scalar(QStringLiteral("SELECT MAX(customerId) FROM TabCustomer")).toLongLong();
}

// The amount is written both as the document's total and as what is still short, so nothing of it
// counts as paid. The date is counted back from the member today, not from the clock: a test that
// moves today must do so before adding debts.
void SaveTest::addDebt(qint64 customer, const char *number, int days, const char *owed)
{
    exec(QStringLiteral("INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyCount, sellMoneyShort, sellDate, selltype) "
                        "VALUES (?, ?, ?, ?, ?, 1)"),
         {QString::fromLatin1(number), customer, dialect().bindMoney(m(owed)), dialect().bindMoney(m(owed)),
          dialect().bindDateTime(QDateTime(today.addDays(-days), QTime(10, 0)))});
}

// What was sold from a batch is count less remain: 10 and 8 mean 2 sold. The row always belongs to
// warehouse 01, the shop's default one.
void SaveTest::addBatch(qint64 goods, const char *number, const char *code, double count, double remain, int daysAgo)
{
    exec(QStringLiteral("INSERT INTO TabList (listCodeNumber, listGoods, listCount, RemainQty, BatchCode, cwhcode, ListDate, "
                        "ListRebatePrice) VALUES (?, ?, ?, ?, ?, '01', ?, ?)"),
         {QString::fromLatin1(number), goods, dialect().bindMoney(Money::fromDouble(count)), remain,
          QString::fromLatin1(code), dialect().bindDateTime(QDateTime(today.addDays(-daysAgo), QTime(9, 0))),
          dialect().bindMoney(m("2"))});
}

void SaveTest::addOperator(int id, const char *name)
{
    exec(QStringLiteral("INSERT INTO TabUser (userId, userName) VALUES (?, ?)"), {id, QString::fromUtf8(name)});
}

// Fills a line directly in the cursor, without reading TabGoods. The calcost passed here must
// therefore match the one given to addGoods(), or line and goods disagree on the cost method.
void SaveTest::addLine(qint64 goods, const char *qty, const char *price, const char *cost, int calcost)
{
    cursor::Cursor *l = bill->lines();
    const qint64 r = l->append();
    l->setValue(r, sale::line::GoodsId, goods);
    l->setValue(r, sale::line::Unit, QStringLiteral("个"));
    l->setValue(r, sale::line::RefPrice, QVariant::fromValue(m(price)));
    l->setValue(r, sale::line::Price, QVariant::fromValue(m(price)));
    l->setValue(r, sale::line::Discount, QVariant::fromValue(m("1")));
    l->setValue(r, sale::line::Quantity, QVariant::fromValue(m(qty)));
    // The amount is worked out from quantity and price, so "10" at "10" stores 100; the discount
    // of 1 leaves it alone.
    l->setValue(r, sale::line::Amount, QVariant::fromValue(bill->storedPrice(m(qty) * m(price))));
    l->setValue(r, sale::line::Cost, QVariant::fromValue(m(cost)));
    l->setValue(r, sale::line::CostMethod, calcost);
    l->setValue(r, sale::line::EarnsPoints, true);
}

void SaveTest::addPay(int payId, const char *amount, const QString &name)
{
    cursor::Cursor *p = bill->pays();
    const qint64 r = p->append();
    p->setValue(r, sale::pay::Method, name);
    p->setValue(r, sale::pay::PayId, payId);
    p->setValue(r, sale::pay::Amount, QVariant::fromValue(m(amount)));
}

std::optional<sale::SavedSale> SaveTest::confirm(int receipt)
{
    // Handed over at each confirmation, so a test may change today at any point before it.
    save->setToday(today);
    return save->confirm(state, receipt);
}

testing_support::Snapshot SaveTest::written() const
{
    return shop_->database().snapshot({QStringLiteral("tabsell"), QStringLiteral("tablist"), QStringLiteral("tablist_batchcode"),
                                       QStringLiteral("tabmarks"), QStringLiteral("tabsellpay"), QStringLiteral("goodsstock"),
                                       QStringLiteral("tabcustomer")});
}

QStringList SaveTest::billText() const
{
    QStringList out;
    const cursor::Cursor *l = bill->lines();
    // Only goods, quantity and amount of a line are listed; a change to its price, discount or
    // cost alone would not show in the text.
    for (qint64 r : l->rowIds())
        out << QStringLiteral("%1 x%2 %3").arg(l->value(r, sale::line::GoodsId).toString(),
                                              l->value(r, sale::line::Quantity).value<Money>().toPlainString(),
                                              l->value(r, sale::line::Amount).value<Money>().toPlainString());
    const cursor::Cursor *p = bill->pays();
    for (qint64 r : p->rowIds())
        out << QStringLiteral("pay %1 %2").arg(p->value(r, sale::pay::PayId).toString(),
                                               p->value(r, sale::pay::Amount).value<Money>().toPlainString());
    // The header fields are included because createtable() resets them along with the rows.
    out << QStringLiteral("customer ") + bill->custcode << QStringLiteral("employee %1").arg(bill->employee)
        << QStringLiteral("type ") + bill->saleType;
    return out;
}

} // namespace sale_test
