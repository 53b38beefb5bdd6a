// Item entry over a small shop, as a table of cases on both drivers: each case scans its
// codes in order and checks every outcome, the lines of the bill and the boxes shown.

#include "salefixture.h"

#include "adapter.h"
#include "bill.h"
#include "cursor.h"
#include "entry.h"
#include "pos.h"
#include "procedures.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using sale::EntryOutcome;
using sale_test::m;
using sale_test::SaleShop;

// One expected row of the bill. The amounts are text that m() turns into Money, and code is the
// goods' own code, not the text scanned: the label "2AB12301250" is expected back as "ab123".
struct Line {
    const char *code;
    const char *quantity;
    const char *price;
    const char *amount;
    bool promotion = false;
};

// A bare {"6901"} means an entry that succeeds. The outcome is also what the test counts to know
// how often the bill's amounts must have been refreshed.
struct Scan {
    const char *code;
    EntryOutcome outcome = EntryOutcome::Added;
};

// The shop every case starts from (ids in insertion order).
struct Shop {
    qint64 cola, apple, soap, brush, stopped, juice, free_, limited, nullPrice, rice, watch, sugar, car;
};

// Fills the server's tables only, so every test calls shop.load() after it. What a case changes
// later, in its prepare step, is on the server but was not there when the cache was filled.
Shop fillShop(SaleShop &s)
{
    Shop g{};
    g.cola = s.addGoods({"6901", "", "可乐", "5.00", "4.00", 1, "3.00"});
    // The code has letters so that the letter case matters, and five characters because the label
    // scales below take exactly positions 2 to 6 as the goods code.
    g.apple = s.addGoods({"ab123", "", "苹果", "8.00", "7.00", 1, "6.00", "公斤"});
    g.soap = s.addGoods({"7001", "7002", "香皂", "2.00"});
    // Its code 7002 is also the second code of the soap above, so scanning 7002 fits two goods and
    // needs the picker. Its own second code lets "XY9" find it without any doubt.
    g.brush = s.addGoods({"7002", "xy9", "牙刷", "3.00"});
    // The 2 where the cola has a 1 marks the goods as stopped. It must not be found by code or by
    // id.
    g.stopped = s.addGoods({"8001", "", "停用品", "9.00", "0", 2});
    g.juice = s.addGoods({"9001", "", "果汁", "10.00", "9.00"});
    // Five digits, so that the label 29002001200 splits into flag 2, code 90020 and value 01200.
    // With a price of 0 no quantity can be worked out from an amount.
    g.free_ = s.addGoods({"90020", "", "赠品", "0"});
    g.limited = s.addGoods({"9003", "", "限量", "5.00"});
    g.nullPrice = s.addGoods({"9004", "", "无促销价", "3.00"});
    // Only 3 in the warehouse the tests sell from, against 100 in the other one. If the wrong
    // warehouse were counted, the fourth scan would not be refused.
    s.addStock(g.cola, "01", 3);
    s.addStock(g.cola, "02", 100);
    // Far more than the promotion's limit of 3, so the fourth scan of the juice can only be
    // stopped by the limit and never by the stock.
    s.addStock(g.juice, "01", 50);
    // A dated promotion with a limit of 3 per bill, at two levels.
    s.addPromotion("P001", 1, -1, 1);
    s.addPromoLine("P001", g.juice, "7.50", "6.00", "3");
    // Ended, not started, stopped, another warehouse's: none of them counts.
    s.addPromotion("P002", 2, -5, -1);
    // Each of these four promotions has its own price below the cola's 5.00. A filter that lets
    // one through therefore shows which: 1.00 is the ended one, 1.50 the one not started, 1.20 the
    // stopped one and 1.30 the other warehouse's.
    s.addPromoLine("P002", g.cola, "1.00", "1.00");
    s.addPromotion("P003", 2, 1, 5);
    s.addPromoLine("P003", g.cola, "1.50", "1.50");
    // The days run from yesterday to tomorrow, so the dates alone would let it count. Only the
    // trailing 2 keeps it out.
    s.addPromotion("P004", 2, -1, 1, 2);
    s.addPromoLine("P004", g.cola, "1.20", "1.20");
    s.addPromotion("P005", 2, -1, 1, 1, "02");
    s.addPromoLine("P005", g.cola, "1.30", "1.30");
    // Two running promotions of one goods: the lower price wins, whatever their order.
    s.addPromotion("P006", 2, -1, 1);
    s.addPromoLine("P006", g.soap, "1.80");
    s.addPromotion("P007", 2, -2, 2);
    s.addPromoLine("P007", g.soap, "1.60");
    // Model 3 without dates and without a limit; a line without a price.
    s.addPromotion("P008", 3, std::nullopt, std::nullopt);
    s.addPromoLine("P008", g.limited, "4.00");
    // The goods is listed in a running promotion but has no price there, so it must sell at its
    // level price of 3.00 and the line must not be marked as a promotion.
    s.addPromoLine("P008", g.nullPrice, nullptr);
    // Sold by weight at a price no amount divides evenly; the most a bill may total.
    g.rice = s.addGoods({"30001", "", "散米", "3.00"});
    // Together with the sugar at 0.99 this makes exactly 9999999.99, the most a bill may total, so
    // one more sugar goes over it. The car is 0.01 above that limit and is refused even on an
    // empty bill.
    g.watch = s.addGoods({"9999", "", "手表", "9999999.00"});
    g.sugar = s.addGoods({"0099", "", "糖", "0.99"});
    g.car = s.addGoods({"9998", "", "汽车", "10000000.00"});
    return g;
}

// A case gives its members in this order and writes {} for one it skips to reach a later one.
struct EntryCase {
    const char *name;
    std::vector<Scan> scans;
    std::vector<Line> lines;
    // Each string is "title|text" of one box, in the order shown. The list is compared even when
    // it is empty, so a case that leaves it out also states that no box appears.
    QStringList messages = {};
    // Settings and server changes after the cache was filled.
    std::function<void(SaleShop &, const Shop &, sale::ItemEntry &)> prepare = {};
    // Left null, the bill's total is not checked.
    const char *total = nullptr;
};

// Label scales: flag "2", goods code at 2-6, the value at 7-11.
till::LabelScale scale(int opt, int decimals)
{
    till::LabelScale s;
    s.enabled = true;
    // Opt 1 makes the value a weight and opt 2 an amount. 2AB12301250 splits into 2, AB123 and
    // 01250, which is 1.250 at three decimals; 01200 at two decimals is an amount of 12.00.
    s.Set(1, 1, "2", 2, 6, opt, 7, 11, decimals, 7, 11, decimals);
    return s;
}

void useScale(const till::LabelScale &s)
{
    // The scale is captured by copy because callers pass a temporary that is gone before the first
    // scan. The reader is set through a free function and not through the shop, so the test has to
    // clear it itself.
    core::setCodeAndHeight([s](QString &code, Money &value, int &mode) { return s.GetCodeAndHeight(code, value, mode); });
}

// Stands in for a price change made in the line editor. Amount is a stored column, so it has to be
// written along with the price: 1 x 4.50 gives 4.50, and the next scan then adds the level price
// of 5.00 to make 9.50 while the price stays 4.50.
void editPrice(sale::Bill &bill, const char *price)
{
    cursor::Cursor *l = bill.lines();
    // Makes the first line the current row, which the setValue and value calls below without a row
    // id work on.
    l->first();
    l->setValue(sale::line::Price, QVariant::fromValue(m(price)));
    l->setValue(sale::line::Amount, QVariant::fromValue(m(price) * l->value(sale::line::Quantity).value<Money>()));
}

const std::vector<EntryCase> &cases()
{
    // Built on the first call and shared from then on. The prepare functions in it only run inside
    // the test, each on that test's own shop.
    static const std::vector<EntryCase> all = {
        {"SameGoodsTwiceIsOneLine", {{"6901"}, {"6901"}}, {{"6901", "2", "5.00", "10.00"}}, {}, {}, "10.00"},
        {"EndedNotStartedStoppedAndOtherWarehousePromotionsLeaveTheLevelPrice", {{"6901"}},
         {{"6901", "1", "5.00", "5.00"}}},
        {"ALineEditedThenScannedAgainKeepsItsPriceAndAddsTheLevelPrice", {{"6901"}, {"6901"}},
         {{"6901", "2", "4.50", "9.50"}}},
        {"WeightCodesAddUpOnOneLine", {{"2AB12301250"}, {"2AB12300750"}}, {{"ab123", "2", "8.00", "16.00"}}, {},
         [](SaleShop &, const Shop &, sale::ItemEntry &) { useScale(scale(1, 3)); }},
        {"AnAmountCodeGivesTheQuantity", {{"2AB12301200"}}, {{"ab123", "1.5", "8.00", "12.00"}}, {},
         [](SaleShop &, const Shop &, sale::ItemEntry &) { useScale(scale(2, 2)); }},
        {"AnAmountCodeForGoodsPricedZeroIsRefused", {{"29002001200", EntryOutcome::Refused}}, {}, {},
         [](SaleShop &, const Shop &, sale::ItemEntry &) { useScale(scale(2, 2)); }},
        {"AScaleValueOfZeroIsRefused", {{"2AB12300000", EntryOutcome::Refused}}, {}, {},
         [](SaleShop &, const Shop &, sale::ItemEntry &) { useScale(scale(1, 3)); }},
        // The label's weight or nothing: never a rounded one, charged and taken off the stock.
        {"AWeightTheQuantityDecimalsCannotHoldIsRefused",
         {{"2AB12300400", EntryOutcome::Unheld}, {"2AB12300500", EntryOutcome::Unheld}, {"2AB12301400", EntryOutcome::Unheld}},
         {}, QStringList(3, "错误|" + sale::kQuantityDecimals),
         [](SaleShop &s, const Shop &, sale::ItemEntry &) {
             useScale(scale(1, 3));
             // No decimals at all: 0.400, 0.500 and 1.400 lie below, on and above a half or a
             // whole, so no way of rounding can make them fit. Each scan shows its own box, hence
             // three equal messages.
             s.app.AmountDec = 0;
         }},
        {"AWeightOfFewerDecimalsThanTheQuantityHasIsTaken", {{"2AB12301400"}, {"2AB12300500"}},
         {{"ab123", "1.9", "8.00", "15.20"}}, {},
         [](SaleShop &s, const Shop &, sale::ItemEntry &) {
             useScale(scale(1, 3));
             // One decimal is enough here, since the zeros at the end of 1.400 and 0.500 do not
             // count. 1.4 + 0.5 = 1.9, and 1.9 x 8.00 = 15.20.
             s.app.AmountDec = 1;
         }},
        {"AnAmountWhoseQuantityTheDecimalsCannotHoldIsRefused", {{"2AB12301200", EntryOutcome::Unheld}}, {},
         {"错误|" + sale::kQuantityDecimals},
         [](SaleShop &s, const Shop &, sale::ItemEntry &) {
             useScale(scale(2, 2));
             // 12.00 at 8.00 needs 1.5, which a whole quantity cannot hold.
             s.app.AmountDec = 0;
         }},
        // 10.00 at 3.00: 3.333 kg, which makes the label's amount again.
        {"AnAmountAtAPriceThatDoesNotDivideItTakesTheQuantityThatMakesIt", {{"23000101000"}},
         {{"30001", "3.333", "3.00", "10.00"}}, {},
         [](SaleShop &, const Shop &, sale::ItemEntry &) { useScale(scale(2, 2)); }},
        {"AnAmountWhoseHeldQuantityMakesAnotherAmountIsRefused", {{"23000101000", EntryOutcome::Unheld}}, {},
         {"错误|" + sale::kQuantityDecimals},
         [](SaleShop &s, const Shop &, sale::ItemEntry &) {
             useScale(scale(2, 2));
             // With one decimal the nearest quantity is 3.3, and 3.3 x 3.00 = 9.90 is not the
             // label's 10.00. In the case before, 3.333 x 3.00 = 9.999 still rounds to 10.00.
             s.app.AmountDec = 1;
         }},
        // What the total and payment boxes show: 9999999.99 at two price decimals.
        {"TheBillTakesEntriesUpToTheMostItsBoxesShow", {{"9999"}, {"0099"}, {"0099", EntryOutcome::Unheld}},
         {{"9999", "1", "9999999.00", "9999999.00"}, {"0099", "1", "0.99", "0.99"}}, {"错误|" + sale::kBeyondRange}, {},
         "9999999.99"},
        {"AGoodsPricedBeyondWhatTheBillCanTotalIsRefused", {{"9998", EntryOutcome::Unheld}, {"6901"}},
         {{"6901", "1", "5.00", "5.00"}}, {"错误|" + sale::kBeyondRange}},
        {"AWeightThatWouldTakeTheBillBeyondItIsRefused", {{"9999"}, {"2AB12300005"}, {"2AB12300125", EntryOutcome::Unheld}},
         {{"9999", "1", "9999999.00", "9999999.00"}, {"ab123", "0.005", "8.00", "0.04"}}, {"错误|" + sale::kBeyondRange},
         [](SaleShop &, const Shop &, sale::ItemEntry &) { useScale(scale(1, 3)); }, "9999999.04"},
        {"ACodeOfOneGoodsAndBarcodeOfAnotherAsksThePicker", {{"7002"}}, {{"7002", "1", "3.00", "3.00"}}, {},
         [](SaleShop &, const Shop &g, sale::ItemEntry &e) {
             // The hook runs after prepare has returned, so it keeps a copy of the id. The brush
             // costs 3.00 and the soap 1.60 in its promotion, so the price on the line shows that
             // the picker's choice was used.
             e.hooks.pickGoods = [id = g.brush](const QString &warehouse, const QString &code) {
                 EXPECT_EQ(warehouse, "01");
                 EXPECT_EQ(code, "7002");
                 return id;
             };
         }},
        {"ThePickerClosedWithoutAChoiceAddsNothing", {{"7002", EntryOutcome::NotFound}}, {}, {},
         [](SaleShop &, const Shop &, sale::ItemEntry &e) {
             // An id of 0 stands for no choice. The entry ends as NotFound without a line and
             // without a box.
             e.hooks.pickGoods = [](const QString &, const QString &) { return qint64(0); };
         }},
        {"AStoppedGoodsOrAnUnknownCodeIsNotFound", {{"8001", EntryOutcome::NotFound}, {"0000", EntryOutcome::NotFound}}, {}},
        {"CodesMatchInAnyLetterCase", {{"AB123"}, {"Ab123"}, {"XY9"}},
         {{"ab123", "2", "8.00", "16.00"}, {"7002", "1", "3.00", "3.00"}}},
        {"WithoutNegativeStockTheFourthOfThreeIsRefused",
         {{"6901"}, {"6901"}, {"6901"}, {"6901", EntryOutcome::NoStock}}, {{"6901", "3", "5.00", "15.00"}},
         {"错误|不能负库存销售！"},
         [](SaleShop &s, const Shop &, sale::ItemEntry &) { s.app.fkcxs = "否"; }},
        {"WithoutNegativeStockGoodsWithoutAStockRowAreRefused", {{"7001", EntryOutcome::NoStock}}, {},
         {"错误|不能负库存销售！"},
         [](SaleShop &s, const Shop &, sale::ItemEntry &) { s.app.fkcxs = "否"; }},
        {"StockAddedOnTheServerSinceStartUpIsFound", {{"9003"}}, {{"9003", "1", "4.00", "4.00", true}}, {},
         [](SaleShop &s, const Shop &g, sale::ItemEntry &) {
             // Refusing negative stock is what makes this case tell something: with it allowed,
             // the scan would succeed whether the new stock row was found or not.
             s.app.fkcxs = "否";
             s.addStock(g.limited, "01", 1);
         }},
        {"StockChangedOnTheServerIsReadAgain", {{"6901", EntryOutcome::NoStock}}, {}, {"错误|不能负库存销售！"},
         [](SaleShop &s, const Shop &g, sale::ItemEntry &) {
             s.app.fkcxs = "否";
             // The cache was filled with 3 for this goods, so a check against the cache would
             // accept the scan. Only a fresh read sees the 0.
             s.database().exec("UPDATE goodsstock SET stockqty = 0 WHERE goodsid = ? AND cwhcode = '01'", {g.cola});
         }},
        {"APromotionLimitStopsTheFourthScan", {{"9001"}, {"9001"}, {"9001"}, {"9001", EntryOutcome::OverLimit}},
         {{"9001", "3", "7.50", "22.50", true}}, {"系统提示|此商品限量3,此单超出限量！"}},
        {"APromotionAtLevelTwoUsesItsSecondPrice", {{"9001"}}, {{"9001", "1", "6.00", "6.00", true}}, {},
         [](SaleShop &, const Shop &, sale::ItemEntry &e) { e.level = "售价2"; }},
        {"OverlappingPromotionsTakeTheLowerPrice", {{"7001"}}, {{"7001", "1", "1.60", "1.60", true}}},
        {"APromotionLineWithoutAPriceIsNoPromotion", {{"9004"}}, {{"9004", "1", "3.00", "3.00"}}},
        {"AModelThreePromotionWithoutALimitTakesAnyQuantity", {{"9003"}, {"9003"}, {"9003"}, {"9003"}, {"9003"}},
         {{"9003", "5", "4.00", "20.00", true}}},
    };
    return all;
}

// GoogleTest finds this by the namespace of its argument, so it has to stay in the same one as
// EntryCase. Without it a failure would print the struct as raw bytes.
void PrintTo(const EntryCase &c, std::ostream *os) { *os << c.name; }

class Entry : public ::testing::TestWithParam<std::tuple<platform::Engine, EntryCase>> {};

// The order matters: tables are filled, the cache is loaded, prepare changes settings or the
// server, and only then is the bill's table created and the first code scanned.
TEST_P(Entry, Case)
{
    const auto &[engine, c] = GetParam();
    SaleShop shop(engine);
    const Shop g = fillShop(shop);
    shop.load();
    sale::Bill bill(77, shop.app.AmountDec, shop.app.PriceDec);
    sale::ItemEntry entry(bill);
    entry.warehouse = "01";
    int refreshed = 0;
    entry.hooks.refreshmoney = [&] { ++refreshed; };
    // Drops any label reader another test may have left, which could take codes starting with 2
    // for labels. It is cleared again after the scans for the same reason.
    core::setCodeAndHeight({});
    if (c.prepare)
        c.prepare(shop, g, entry);
    // Created after prepare and given the decimals again, because a case may have changed
    // AmountDec since the bill object was made.
    bill.createtable(0, shop.app.AmountDec, shop.app.PriceDec);
    int added = 0;
    // The price edit between two scans is tied to the start of the case's name, so renaming that
    // case would drop the edit and its expected 9.50 would no longer come out.
    for (size_t i = 0; i < c.scans.size(); ++i) {
        // The line editor's change between the two scans of that case.
        if (i == 1 && QString::fromLatin1(c.name).startsWith("ALineEdited"))
            editPrice(bill, "4.50");
        EXPECT_EQ(entry.addgoods(QString::fromLatin1(c.scans[i].code)), c.scans[i].outcome) << "scan " << i + 1;
        added += c.scans[i].outcome == EntryOutcome::Added;
    }
    core::setCodeAndHeight({});
    // The amounts are refreshed exactly once for each entry taken and not at all for a refused
    // one.
    EXPECT_EQ(refreshed, added);

    cursor::Cursor *l = bill.lines();
    // Stops the test here on a mismatch, since the loop below indexes the rows by the expected
    // lines and would run past the end.
    ASSERT_EQ(l->rowCount(), qint64(c.lines.size()));
    const auto rows = l->rowIds();
    for (size_t i = 0; i < c.lines.size(); ++i) {
        const Line &e = c.lines[i];
        const qint64 r = rows[i];
        EXPECT_EQ(l->value(r, sale::line::Code).toString(), QString::fromLatin1(e.code)) << i;
        EXPECT_EQ(l->value(r, sale::line::Quantity).value<Money>(), m(e.quantity)) << i;
        EXPECT_EQ(l->value(r, sale::line::Price).value<Money>(), m(e.price)) << i;
        EXPECT_EQ(l->value(r, sale::line::Amount).value<Money>(), m(e.amount)) << i;
        EXPECT_EQ(l->value(r, sale::line::Promotion).toBool(), e.promotion) << i;
    }
    EXPECT_EQ(sale_test::shownBoxes(shop.rec), c.messages);
    // Given where the limit is at stake. 9999999.00 and 0.005 x 8.00 = 0.04 make 9999999.04; a
    // further 0.125 would add 1.00 and pass the limit, so it must leave the total as it was.
    if (c.total)
        EXPECT_EQ(bill.total(), m(c.total));
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<platform::Engine, EntryCase>> &info)
{
    // GoogleTest wants unique names of letters, digits and underscores. Case names must keep to
    // that, and the suffix tells the two drivers' runs of one case apart.
    return std::string(std::get<1>(info.param).name) +
           (std::get<0>(info.param) == platform::Engine::Sqlite ? "_SQLite" : "_PostgreSQL");
}

INSTANTIATE_TEST_SUITE_P(Cases, Entry,
                         ::testing::Combine(::testing::ValuesIn(testing_support::drivers()), ::testing::ValuesIn(cases())),
                         caseName);

// A new line takes everything the settlement needs from the goods.
TEST(EntryLine, ANewLineCarriesTheGoodsValues)
{
    SaleShop shop(platform::Engine::Sqlite);
    const Shop g = fillShop(shop);
    shop.load();
    sale::Bill bill(78, 3, 2);
    bill.createtable(0);
    sale::ItemEntry entry(bill);
    entry.warehouse = "01";
    // Passing the id instead of a code adds the goods directly, with no code to look up.
    ASSERT_EQ(entry.addgoods(g.cola), EntryOutcome::Added);
    cursor::Cursor *l = bill.lines();
    const qint64 r = l->rowIds().front();
    EXPECT_EQ(l->value(r, sale::line::Name).toString(), "可乐");
    EXPECT_EQ(l->value(r, sale::line::Unit).toString(), "个");
    EXPECT_EQ(l->value(r, sale::line::RefPrice).value<Money>(), m("5.00"));
    EXPECT_EQ(l->value(r, sale::line::Discount).value<Money>(), m("1"));
    EXPECT_EQ(l->value(r, sale::line::GoodsId).toLongLong(), g.cola);
    // 5.00 less the cost of 3.00, for the one piece on the line.
    EXPECT_EQ(l->value(r, sale::line::Profit).value<Money>(), m("2.00"));
    EXPECT_EQ(l->value(r, sale::line::Cost).value<Money>(), m("3.00"));
    EXPECT_EQ(l->value(r, sale::line::Points).value<Money>(), m("2"));
    EXPECT_EQ(l->value(r, sale::line::OriginalPrice).value<Money>(), m("5.00"));
    EXPECT_EQ(l->value(r, sale::line::Sort).toLongLong(), 1);
    EXPECT_EQ(l->value(r, sale::line::CostMethod).toLongLong(), 1);
    EXPECT_TRUE(l->value(r, sale::line::EarnsPoints).toBool());
    EXPECT_EQ(entry.lastUnitPrice(), m("5.00"));
    EXPECT_EQ(shop.app.isPromt, 1);
    // A stopped goods picked by id is refused too.
    EXPECT_EQ(entry.addgoods(g.stopped), EntryOutcome::NotFound);
}

} // namespace

namespace {

// A goods row re-read from the server (as the line editor and the pickers do) keeps its
// prices: a SQLite server holds money as ten-thousandths.
class EntryAfterRefresh : public ::testing::TestWithParam<platform::Engine> {};

TEST_P(EntryAfterRefresh, AGoodsRowReadAgainKeepsItsPrice)
{
    SaleShop shop(GetParam());
    const Shop g = fillShop(shop);
    shop.load();
    cursor::Cursor *goods = cursor::Engine::instance().cursor("tabgoods");
    // Moves the cursor to the cola, since refreshRow takes no row and works on the current one.
    ASSERT_TRUE(goods->locate("goodsId", g.cola));
    ASSERT_TRUE(shop.app.adapter("TabGoods")->refreshRow());
    // In ten-thousandths 5.00 is 50000, so a row stored back without converting it would show a
    // price ten thousand times too high.
    EXPECT_EQ(goods->value("参考售价1").value<Money>(), m("5.00"));
    EXPECT_EQ(goods->value("加权价").value<Money>(), m("3.00"));
    sale::Bill bill(79, 3, 2);
    bill.createtable(0);
    sale::ItemEntry entry(bill);
    entry.warehouse = "01";
    ASSERT_EQ(entry.addgoods(QStringLiteral("6901")), EntryOutcome::Added);
    EXPECT_EQ(bill.total(), m("5.00"));
}

INSTANTIATE_FOR_DRIVERS(EntryAfterRefresh);

} // namespace

namespace {

// A promotion list that cannot be read adds nothing and says why.
class EntryPromoFailure : public ::testing::TestWithParam<platform::Engine> {};

TEST_P(EntryPromoFailure, AFailedPromotionQueryAddsNothingAndIsReported)
{
    SaleShop shop(GetParam());
    const Shop g = fillShop(shop);
    shop.load();
    sale::Bill bill(80, 3, 2);
    bill.createtable(0);
    sale::ItemEntry entry(bill);
    entry.warehouse = "01";
    ASSERT_EQ(entry.addgoods(QStringLiteral("9001")), EntryOutcome::Added);
    // The first scan went well, so the failure comes from this alone. It also shows that the
    // promotion list is read from the server again at the next scan.
    shop.database().exec("DROP TABLE TabSalePromoList");
    EXPECT_EQ(entry.addgoods(QStringLiteral("9001")), EntryOutcome::Failed);
    EXPECT_FALSE(shop.rec.boxes.empty());
    EXPECT_EQ(bill.lineCount(), 1);
    EXPECT_EQ(bill.quantityOf(g.juice), m("1"));
    // Still one piece at the promotion price. An entry that went on without the list would have
    // added a second one, perhaps at the level price of 10.00.
    EXPECT_EQ(bill.total(), m("7.50"));
}

INSTANTIATE_FOR_DRIVERS(EntryPromoFailure);

} // namespace
