// The older sale window over a small shop on both drivers: its opening tests, its bill's
// promotion list, the received box's Enter, and its save: the checks in its own order with
// their messages (nothing written on a refusal) and what a save writes.

#include "salefixture.h"
#include "windowfixture.h"

#include "bill.h"
#include "cursor.h"
#include "entry.h"
#include "faults.h"
#include "perpos.h"
#include "pos.h"
#include "procedures.h"
#include "gridmodel.h"
#include "xpgrid.h"
#include "promotion.h"
#include "sprmain.h"
#include "startup.h"
#include "windows.h"
#include "windowtable.h"

#include <QCheckBox>
#include <QLabel>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <functional>

namespace {

using platform::Answer;
using sale_test::m;
using sale_test::SaleShop;

// One till of the shop: a cola with stock 10 in the till's warehouse and an open bill.
struct OlderTill {
    explicit OlderTill(platform::Engine engine) : shop(std::make_unique<SaleShop>(engine))
    {
        cola = shop->addGoods({"6901", "", "可乐", "5.00", "4.00", 1, "3.00"});
        shop->addStock(cola, "01", 10);
    }
    ~OlderTill()
    {
        sale::dropBillPromoList(sale::olderPromoListName(bill.handle()));
        shop.reset();
    }
    testing_support::Database &database() { return shop->database(); }
    QVariant scalar(const QString &sql, const QVariantList &v = {}) { return database().scalar(sql, v); }
    QString money(const QVariant &v) { return database().dialect().readMoney(v).toPlainString(); }

    // A member "M1" with a card balance, the bill's customer.
    void member(const char *balance)
    {
        database().exec("INSERT INTO TabCustomer (customerCode, customerName, customerBalance) VALUES ('M1', ?, ?)",
                        {QStringLiteral("张三 "), database().dialect().bindMoney(m(balance))});
        bill.custcode = QStringLiteral("M1");
    }
    // One cola line of that amount.
    void line(const char *amount)
    {
        cursor::Cursor *l = bill.lines();
        const qint64 r = l->append();
        l->setValue(r, sale::line::GoodsId, cola);
        l->setValue(r, sale::line::Name, QStringLiteral("可乐"));
        l->setValue(r, sale::line::Quantity, QVariant::fromValue(m("1")));
        for (const QString &c : {sale::line::RefPrice, sale::line::Price, sale::line::Amount})
            l->setValue(r, c, QVariant::fromValue(m(amount)));
        l->setValue(r, sale::line::Cost, QVariant::fromValue(m("3")));
        l->setValue(r, sale::line::EarnsPoints, true);
    }
    void pay(qint64 id, const char *amount)
    {
        cursor::Cursor *p = bill.pays();
        const qint64 r = p->append();
        p->setValue(r, sale::pay::Method, id == -2 ? QStringLiteral("会员卡") : QStringLiteral("现金"));
        p->setValue(r, sale::pay::PayId, id);
        p->setValue(r, sale::pay::Amount, QVariant::fromValue(m(amount)));
    }
    QStringList payRows()
    {
        QStringList out;
        for (qint64 r : bill.pays()->rowIds())
            out << QString::number(bill.pays()->value(r, sale::pay::PayId).toLongLong()) + "|"
                       + bill.pays()->value(r, sale::pay::Amount).value<Money>().toPlainString();
        return out;
    }

    std::unique_ptr<SaleShop> shop;
    qint64 cola = 0;
    sale::Bill bill{9191, 3, 2};
};

class OlderShop : public ::testing::TestWithParam<platform::Engine> {
protected:
    void SetUp() override { till = std::make_unique<OlderTill>(GetParam()); }
    void TearDown() override { till.reset(); }
    std::unique_ptr<OlderTill> till;
};

// ---- opening ---------------------------------------------------------------------------

TEST_P(OlderShop, TheWarehouseMustBeSetAndExist)
{
    const struct {
        const char *warehouse;
        bool opens;
        const char *box;
    } cases[] = {
        {"  ", false, "错误|POS的默认仓库不能为空!"},
        {"", false, "错误|POS的默认仓库不能为空!"},
        {"09", false, "错误|POS的默认仓库不存在!"},
        {" 01 ", true, nullptr},
    };
    for (const auto &c : cases) {
        till->shop->rec.boxes.clear();
        EXPECT_EQ(sale::olderOpeningTests(till->shop->db(), QString::fromLatin1(c.warehouse)), c.opens) << c.warehouse;
        EXPECT_EQ(sale_test::shownBoxes(till->shop->rec), c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList()) << c.warehouse;
        if (c.box)
            EXPECT_EQ(till->shop->rec.last().icon, platform::Icon::Stop);
    }
}

// ---- the bill's promotion list --------------------------------------------------------

// Loaded when the bill begins: active promotions of the till's warehouse running now, the
// end excluded, and model 3 whatever its dates. Entry prices by it and marks no line.
TEST_P(OlderShop, TheBillsPromotionListIsLoadedOnceAndPricesWithoutMarkingTheLine)
{
    const qint64 juice = till->shop->addGoods({"9001", "", "果汁", "10.00"});
    const qint64 tea = till->shop->addGoods({"9002", "", "茶", "8.00"});
    const qint64 milk = till->shop->addGoods({"9003", "", "奶", "6.00"});
    const qint64 ended = till->shop->addGoods({"9004", "", "水", "3.00"});
    till->shop->addPromotion("P1", 1, -1, 1);
    till->shop->addPromoLine("P1", juice, "7.50");
    till->shop->addPromotion("P2", 2, -1, 1, 1, "02");   // another warehouse's: not at this till
    till->shop->addPromoLine("P2", tea, "1.00");
    till->shop->addPromotion("P3", 3, std::nullopt, std::nullopt);
    till->shop->addPromoLine("P3", milk, "5.00");
    // Over.
    till->shop->addPromotion("P4", 2, -5, -1);
    till->shop->addPromoLine("P4", ended, "1.00");
    till->shop->load();

    const QString list = sale::olderPromoListName(till->bill.handle());
    EXPECT_EQ(list, "Pro9191");
    ASSERT_EQ(sale::loadBillPromoList(till->shop->db(), list, " 01 "), std::optional<bool>(true));
    till->bill.createtable(0);
    sale::ItemEntry entry(till->bill);
    entry.warehouse = "01";
    entry.billPromoList = list;
    till->shop->app.isPromt = 7;
    // Started after the bill began: the next bill's.
    till->shop->addPromotion("P5", 2, -1, 1);
    till->shop->addPromoLine("P5", till->cola, "0.50");
    for (const char *code : {"9001", "9002", "9003", "9004", "6901"})
        EXPECT_EQ(entry.addgoods(QString::fromLatin1(code)), sale::EntryOutcome::Added) << code;
    QStringList lines;
    for (qint64 r : till->bill.lines()->rowIds())
        lines << till->bill.lines()->value(r, sale::line::Price).value<Money>().toPlainString() + "|"
                     + (till->bill.lines()->value(r, sale::line::Promotion).toBool() ? "promotion" : "-");
    EXPECT_EQ(lines, (QStringList{"7.5|-", "8|-", "5|-", "3|-", "5|-"}));
    EXPECT_EQ(till->shop->app.isPromt, 7);

    ASSERT_EQ(sale::loadBillPromoList(till->shop->db(), list, "01"), std::optional<bool>(true));
    EXPECT_EQ(sale::checkpromo(m("1"), till->cola, "售价1", list), sale::PromoPrice::price(m("0.5")));
    // The program's own list is not touched.
    EXPECT_EQ(cursor::Engine::instance().cursor(QString::fromLatin1(sale::kPromoListName)), nullptr);
}

// A period that ends at the moment the bill begins is over for the bill (the program's own
// list still takes it). The server's time stands still only inside a transaction on
// PostgreSQL, where the end can be set to exactly that moment.
TEST_P(OlderShop, APromotionEndingAsTheBillBeginsIsNotInItsList)
{
    if (GetParam() != platform::Engine::Postgres)
        GTEST_SKIP() << "the server's time moves between statements";
    const qint64 juice = till->shop->addGoods({"9001", "", "果汁", "10.00"});
    till->shop->addPromotion("P1", 2, -1, 1);
    till->shop->addPromoLine("P1", juice, "7.50");
    till->shop->load();
    QSqlDatabase db = till->shop->db();
    ASSERT_TRUE(db.transaction());
    QSqlQuery end(db);
    ASSERT_TRUE(end.exec("UPDATE TabSalePromotion SET PromoEndDate = localtimestamp(3)"));
    const QString list = sale::olderPromoListName(till->bill.handle());
    EXPECT_EQ(sale::loadBillPromoList(db, list, "01"), std::optional<bool>(false));
    EXPECT_EQ(sale::rebuildPromoList(db, "01"), std::optional<bool>(true));
    db.rollback();
    sale::dropPromoList();
}

// The bill's list holds the limit per bill: the scan over it adds nothing.
TEST_P(OlderShop, APromotionLimitOfTheBillsListEndsTheScan)
{
    const qint64 juice = till->shop->addGoods({"9001", "", "果汁", "10.00"});
    till->shop->addPromotion("P1", 1, -1, 1);
    till->shop->addPromoLine("P1", juice, "7.50", nullptr, "2");
    till->shop->load();
    const QString list = sale::olderPromoListName(till->bill.handle());
    ASSERT_EQ(sale::loadBillPromoList(till->shop->db(), list, "01"), std::optional<bool>(true));
    till->bill.createtable(0);
    sale::ItemEntry entry(till->bill);
    entry.warehouse = "01";
    entry.billPromoList = list;
    EXPECT_EQ(entry.addgoods(QStringLiteral("9001")), sale::EntryOutcome::Added);
    EXPECT_EQ(entry.addgoods(QStringLiteral("9001")), sale::EntryOutcome::Added);
    EXPECT_EQ(entry.addgoods(QStringLiteral("9001")), sale::EntryOutcome::OverLimit);
    EXPECT_EQ(sale_test::shownBoxes(till->shop->rec), QStringList{"系统提示|此商品限量2,此单超出限量！"});
    EXPECT_EQ(till->bill.total(), m("15"));
}

TEST_P(OlderShop, AFailedPromotionListIsReported)
{
    till->shop->load();
    till->database().exec("DROP TABLE TabSalePromoList");
    EXPECT_EQ(sale::loadBillPromoList(till->shop->db(), sale::olderPromoListName(till->bill.handle()), "01"), std::nullopt);
    EXPECT_EQ(till->shop->rec.boxes.size(), 2u);   // DataErr's two boxes
}

// ---- the received box's Enter -----------------------------------------------------------

TEST_P(OlderShop, EnterInTheReceivedBoxMakesThePayRowsAndShowsTheRest)
{
    till->bill.createtable(0);
    till->line("100");
    const struct {
        qint64 method;
        const char *received;
        const char *box;          // what the received box shows then; nullptr: nothing added
        const char *change;
        QStringList rows;
        const char *message = nullptr;
    } steps[] = {
        {-1, "60", "40", "0", {"-1|60"}},
        {-1, "30", "70", "0", {"-1|30"}},   // the method's row is replaced
        {-2, "70", "0", "0", {"-1|30", "-2|70"}},
        {-1, "1", nullptr, nullptr, {"-1|30", "-2|70"}, "错误|金额不正确!"},   // the change would show 1
        {-1, "0", nullptr, nullptr, {"-1|30", "-2|70"}},
    };
    for (const auto &s : steps) {
        till->shop->rec.boxes.clear();
        const auto shown = sale::olderEnterReceived(till->bill, {m(s.received), false, "现金", s.method});
        if (s.box) {
            ASSERT_TRUE(shown) << s.received;
            EXPECT_EQ(shown->received, m(s.box)) << s.received;
            EXPECT_EQ(shown->change, m(s.change)) << s.received;
        } else {
            EXPECT_FALSE(shown) << s.received;
        }
        EXPECT_EQ(till->payRows(), s.rows) << s.received;
        EXPECT_EQ(sale_test::shownBoxes(till->shop->rec), s.message ? QStringList{QString::fromUtf8(s.message)} : QStringList());
    }
}

// ---- the save ---------------------------------------------------------------------------

using Outcome = sale::OlderSave::Outcome;

struct SaveCase {
    const char *name;
    std::function<void(OlderTill &)> prepare;
    sale::OlderPayment payment;
    std::vector<Answer> answers = {};
    std::vector<std::optional<QString>> inputs = {};
    Outcome outcome = Outcome::Refused;
    QStringList boxes = {};
    const char *header = nullptr;   // "paid|owed" of the document written; nullptr: none
};

void PrintTo(const SaveCase &c, std::ostream *os) { *os << c.name; }

const QString kCreditQuestion = QStringLiteral(
    "提示|此笔是欠款,欠款为-30.00吗？\r\n\r\n点击是，完成保存。\r\n\r\n点击否，修改实际付款金额。\r\n\r\n点击取消，返回修改。");

std::vector<SaveCase> saveCases()
{
    const auto bill80 = [](OlderTill &t) { t.line("80"); };
    const auto member80 = [](OlderTill &t) { t.line("80"); t.member("0"); };
    const sale::OlderPayment cash{m("80"), false, "现金", -1};
    const sale::OlderPayment short50{m("50"), false, "现金", -1};
    const sale::OlderPayment credit50{m("50"), true, "现金", -1};
    const sale::OlderPayment rowsOnly{m("0"), false, "现金", -1};
    const sale::OlderPayment card{m("80"), false, "会员卡", -2};
    return {
        {"AnEmptyBillIsRefused", [](OlderTill &) {}, cash, {}, {}, Outcome::Refused, {"提示|不能保存金额为零的无效单据"}},
        {"CreditWithoutACustomerIsRefusedWhateverKeySaves", bill80, credit50, {}, {}, Outcome::Refused,
         {"错误|需要存在客户才能使用欠款选项！"}},
        {"CreditYesOwesTheRest", member80, credit50, {Answer::Yes}, {}, Outcome::Saved, {kCreditQuestion}, "50|30"},
        {"CreditCancelWritesNothing", member80, credit50, {Answer::Cancel}, {}, Outcome::Refused, {kCreditQuestion}},
        {"CreditNoTakesTheTypedAmount", member80, credit50, {Answer::No}, {QStringLiteral("60")}, Outcome::Saved,
         {kCreditQuestion}, "60|20"},
        {"CreditNoWithZeroEndsTheSave", member80, credit50, {Answer::No}, {QStringLiteral("0.00")}, Outcome::Refused,
         {kCreditQuestion}},
        {"CreditNoCancelledEndsTheSave", member80, credit50, {Answer::No}, {std::nullopt}, Outcome::Refused, {kCreditQuestion}},
        {"CreditWithoutAShortfallIsPaidInFull", member80, {m("100"), true, "现金", -1}, {}, {}, Outcome::Saved,
         {"提示|您点了欠款单，但此单不存在欠款金额！"}, "80|0"},
        {"AShortfallWithoutCreditIsRefused", member80, short50, {}, {}, Outcome::Refused, {"错误|不能有欠款！"}},
        {"PayRowsOfNeitherTheTotalNorZeroAreRefused", [](OlderTill &t) { t.line("80"); t.pay(-1, "30"); }, short50, {}, {},
         Outcome::Refused, {"错误|请重新设置付款金额!"}},
        {"PayRowsOfTheTotalAreWritten", [](OlderTill &t) { t.line("80"); t.pay(-1, "80"); }, rowsOnly, {}, {}, Outcome::Saved,
         {}, "80|0"},
        {"TheCardSelectedBelowTheTotalIsRefused", [](OlderTill &t) { t.line("80"); t.member("10"); }, card, {}, {},
         Outcome::Refused, {"错误|会员卡余额不足，仅剩 10.00元！\r\n\r\n点击确定增加现金付款方式！"}},
        {"TheCardSelectedPaysTheWholeBill", [](OlderTill &t) { t.line("80"); t.member("100"); }, card, {}, {}, Outcome::Saved,
         {}, "80|0"},
        {"AReturnToTheCardIsNotBoundByTheBalance",
         [](OlderTill &t) {
             t.line("80");
             t.member("0");
             t.bill.saleType = sale::SaleTypeReturn;
         },
         card, {}, {}, Outcome::Saved, {}, "-80|0"},
        {"TheCardWithoutACustomerIsForMembersOnly", bill80, card, {}, {}, Outcome::Refused, {"错误|此付款方式只对会员有效！"}},
        {"ACardRowWithoutACustomerIsRefused", [](OlderTill &t) { t.line("80"); t.pay(-2, "80"); }, rowsOnly, {}, {},
         Outcome::Refused, {"错误|付款方式中包含会员卡消费，请输入会员编号！"}},
        {"ACardRowOverTheBalanceIsRefused",
         [](OlderTill &t) {
             t.line("80");
             t.member("30");
             t.pay(-2, "80");
         },
         rowsOnly, {}, {}, Outcome::Refused, {"错误|会员卡余额不足，仅剩 30.00 元，请另支付 50.00 元。\r\n\r\n请重设付款方式！"}},
        {"AnUnknownCustomerIsRefused", [](OlderTill &t) { t.line("80"); t.bill.custcode = "NOPE"; }, cash, {}, {},
         Outcome::Refused, {"错误|客户编号重复或不存在!"}},
        {"AnUnknownSalespersonIsRefused", [](OlderTill &t) { t.line("80"); t.bill.employee = 99; }, cash, {}, {},
         Outcome::Refused, {"错误|导购员编号没有找到！"}},
        {"StockShortWithNegativeStockForbiddenRollsBack",
         [](OlderTill &t) {
             t.line("80");
             t.bill.lines()->setValue(t.bill.lines()->rowIds().front(), sale::line::Quantity, QVariant::fromValue(m("11")));
             t.shop->app.fkcxs = "否";
         },
         cash, {}, {}, Outcome::Failed, {"错误|库存不足，不能销售！"}},
    };
}

class OlderSaveTable : public ::testing::TestWithParam<std::tuple<platform::Engine, SaveCase>> {};

TEST_P(OlderSaveTable, Case)
{
    const auto &[engine, c] = GetParam();
    OlderTill t(engine);
    t.shop->load();
    t.bill.createtable(0);
    c.prepare(t);
    for (Answer a : c.answers)
        t.shop->rec.answers.push_back(a);
    for (const auto &i : c.inputs)
        t.shop->rec.inputs.push_back(i);
    const auto documents = [&] { return t.scalar(QStringLiteral("SELECT COUNT(*) FROM TabSell")).toInt(); };
    const int before = documents();
    sale::OlderSave save(t.bill, t.shop->db(), c.payment);
    EXPECT_EQ(save.run(), c.outcome);
    EXPECT_EQ(sale_test::shownBoxes(t.shop->rec), c.boxes);
    EXPECT_EQ(save.focusMethodBox(), QString::fromLatin1(c.name) == "TheCardWithoutACustomerIsForMembersOnly");
    if (!c.header) {
        EXPECT_EQ(documents(), before);
        EXPECT_TRUE(save.number().isEmpty());
        return;
    }
    ASSERT_EQ(documents(), before + 1);
    EXPECT_EQ(save.number().left(2), t.bill.saleType == sale::SaleTypeReturn ? "XT" : "XS");
    EXPECT_EQ(t.scalar("SELECT sellCodeNumber FROM TabSell").toString(), save.number());
    EXPECT_EQ(t.money(t.scalar("SELECT sellMoneyPay FROM TabSell")) + "|" + t.money(t.scalar("SELECT sellMoneyShort FROM TabSell")),
              QString::fromLatin1(c.header));
}

std::string saveCaseName(const ::testing::TestParamInfo<std::tuple<platform::Engine, SaveCase>> &info)
{
    return std::string(std::get<1>(info.param).name) +
           (std::get<0>(info.param) == platform::Engine::Sqlite ? "_SQLite" : "_PostgreSQL");
}

// The receipt variables: the bill's customer code and name before the customer group, the
// received box as paid, and nothing of a member on the next anonymous receipt.
TEST_P(OlderShop, TheReceiptCarriesTheCustomerCodeAndTheReceivedAmountAndForgetsTheMember)
{
    till->member("0");
    till->shop->load();
    auto &v = till->shop->app.reportVariables;
    v[QStringLiteral("整单折扣")] = QStringLiteral("kept");
    auto settle = [&](bool withMember, const char *received) {
        till->bill.createtable(0);
        till->bill.custcode = withMember ? QStringLiteral("M1") : QString();
        till->line("80");
        sale::OlderSave save(till->bill, till->shop->db(), {m(received), false, "现金", -1});
        ASSERT_EQ(save.run(), sale::OlderSave::Outcome::Saved);
        sale::finishOlderSave(till->bill, save, "无", "01", "Admin", 0);
    };
    settle(true, "100");
    EXPECT_EQ(v.value("会员编号"), "M1");
    EXPECT_EQ(v.value("客户编号"), "M1");
    EXPECT_EQ(v.value("客户名称").trimmed(), "张三");   // the customer group overwrites it as stored
    EXPECT_EQ(v.value("实付"), "100.00");
    EXPECT_EQ(v.value("找零"), "20.00");
    EXPECT_EQ(v.value("整单折扣"), "kept");

    settle(false, "80");
    for (const char *name : {"会员编号", "客户编号", "客户名称", "客户地址", "客户电话", "地址", "电话"})
        EXPECT_EQ(v.value(QString::fromUtf8(name)), "") << name;
    EXPECT_EQ(v.value("实付"), "80.00");
    EXPECT_TRUE(till->shop->rec.boxes.empty());
}

// The database refuses the Nth row written, for every N until the save goes through: the
// number's draw (the first) is reported as a data error, every later one with the failure
// box and the server's text in Err.txt; each time nothing of the sale stays and the bill
// is as it was. The points, the card and the customer's rows are all among them.
TEST_P(OlderShop, ASaveRefusedAtAnyWriteLeavesNothingAndTheBillAsItWas)
{
    till->member("100");
    till->database().exec("INSERT INTO integral (customerSort, goodsId, integraltype, goodsmoney, goodspoint, Hairmoney, hairpoint) "
                          "VALUES (-1, -1, ?, ?, ?, ?, ?)",
                          {QStringLiteral("金额"), till->database().dialect().bindMoney(m("10")),
                           till->database().dialect().bindMoney(m("1")), till->database().dialect().bindMoney(m("10")),
                           till->database().dialect().bindMoney(m("1"))});
    till->shop->load();
    QDir::setCurrent(till->shop->app.lmainpath);   // where Err.txt goes
    till->bill.createtable(0);
    till->bill.custcode = QStringLiteral("M1");
    till->line("80");
    till->pay(-2, "30");
    till->pay(-1, "50");
    const QStringList tables{"tabsell", "tablist", "tabmarks", "tabsellpay", "goodsstock", "tabcustomer"};
    const testing_support::Snapshot before = till->database().snapshot(tables);
    const testing_support::RefuseNthWrite refuse(till->shop->db());
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 40) << "the save never went through";
        till->shop->rec.boxes.clear();
        refuse.arm(n);
        sale::OlderSave save(till->bill, till->shop->db(), {m("0"), false, "现金", -1});
        const sale::OlderSave::Outcome outcome = save.run();
        if (outcome == sale::OlderSave::Outcome::Saved) {
            EXPECT_GT(n, 6);
            break;
        }
        EXPECT_TRUE(testing_support::sameContents(before, till->database().snapshot(tables))) << n;
        EXPECT_EQ(till->payRows(), (QStringList{"-2|30", "-1|50"})) << n;
        EXPECT_EQ(till->bill.total(), m("80")) << n;
        ASSERT_FALSE(till->shop->rec.boxes.empty()) << n;
        if (n == 1)
            continue;   // the counter: DataErr's boxes
        EXPECT_EQ(sale_test::shownBoxes(till->shop->rec), QStringList{"错误|" + sale::kSaveFailed}) << n;
        QFile log(QStringLiteral("Err.txt"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString logged = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(logged.contains(testing_support::kInjectedFault)) << n;
        EXPECT_TRUE(logged.contains(QStringLiteral("销售单据 XS"))) << n;
    }
    refuse.arm(0);
    EXPECT_EQ(till->money(till->scalar("SELECT customerBalance FROM TabCustomer")), "70");
    EXPECT_EQ(till->scalar("SELECT customerMarks2 FROM TabCustomer").toInt(), 8);
    EXPECT_EQ(till->scalar("SELECT COUNT(*) FROM TabSellPay").toInt(), 2);
}

// A till whose server session ends in the middle of the save (a trigger on the payment rows
// ends it): nothing stays, and the next save of the same bill uses the same number, so a
// write that had committed before its answer was lost is found and not written again.
class OlderLostSession : public OlderShop {};

TEST_P(OlderLostSession, TheNextSaveOfTheBillFindsAWriteWhoseAnswerWasLost)
{
    till->database().exec("CREATE FUNCTION end_my_session() RETURNS trigger AS $$ BEGIN "
                          "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$ LANGUAGE plpgsql");
    till->database().exec("CREATE TRIGGER t_end_session BEFORE INSERT ON tabsellpay FOR EACH ROW EXECUTE FUNCTION end_my_session()");
    till->shop->load();
    till->bill.createtable(0);
    till->line("80");
    sale::LostWrite lost;
    const sale::OlderPayment cash{m("80"), false, "现金", -1};
    {
        sale::OlderSave save(till->bill, till->shop->app.db(), cash, nullptr, &lost);
        EXPECT_EQ(save.run(), sale::OlderSave::Outcome::Failed);
    }
    EXPECT_EQ(sale_test::shownBoxes(till->shop->rec), QStringList{"错误|" + sale::kSaveFailed});
    ASSERT_TRUE(till->shop->app.db().isOpen());
    EXPECT_EQ(till->scalar("SELECT COUNT(*) FROM TabSell").toInt(), 0);
    till->database().exec("DROP TRIGGER t_end_session ON tabsellpay");
    const QString number = "XS" + QDate::currentDate().toString("yyMMdd") + "00001";
    EXPECT_EQ(lost.number, number);
    // As if the commit had reached the server and only its answer was lost: the bill's rows
    // are there under its number.
    {
        sale::Settlement committed(till->bill, sale::olderSettlementSettings(cash), till->shop->app.db(), cash.payMethodName);
        const platform::Status w = committed.write(number);
        ASSERT_TRUE(w) << w.error().text().toStdString();
    }
    sale::OlderSave again(till->bill, till->shop->app.db(), cash, nullptr, &lost);
    EXPECT_EQ(again.run(), sale::OlderSave::Outcome::Saved);
    EXPECT_EQ(again.number(), number);
    EXPECT_TRUE(again.settlement()->foundWritten());
    EXPECT_EQ(till->scalar("SELECT COUNT(*) FROM TabSell").toInt(), 1);
    EXPECT_EQ(till->scalar("SELECT COUNT(*) FROM TabSellPay").toInt(), 1);
    EXPECT_DOUBLE_EQ(till->scalar("SELECT stockqty FROM goodsstock").toDouble(), 9);
}

// Only a server has a session to lose.
INSTANTIATE_TEST_SUITE_P(Server, OlderLostSession, ::testing::Values(platform::Engine::Postgres), testing_support::driverRow);

// ---- the window ---------------------------------------------------------------------------

using sale::perpos2;
using sale_test::press;
using sale_test::SaleWindows;

void scan(perpos2 *p, const QString &code)
{
    QLineEdit *box = p->pos()->barcode();
    box->setFocus();
    QTest::keyClicks(box, code);
    QTest::keyClick(box, Qt::Key_Return);
}

QPushButton *button(perpos2 *p, const char *name) { return p->pos()->findChild<QPushButton *>(QString::fromLatin1(name)); }

TEST(OlderWindow, TheWarehouseTestsRefuseItAndTheMenuStaysAsItWas)
{
    SaleWindows w;
    w.shop.load();
    till::sprmain menu;
    ASSERT_TRUE(menu.openModeless());
    QWidget *menuButtons = menu.findChild<QWidget *>("buttons");
    ASSERT_NE(menuButtons, nullptr);
    menu.setControlsVisible(false);
    for (const auto &[warehouse, box] : {std::pair{"  ", "错误|POS的默认仓库不能为空!"}, std::pair{"77", "错误|POS的默认仓库不存在!"}}) {
        w.shop.rec.boxes.clear();
        w.shop.app.posmrck = QString::fromLatin1(warehouse);
        EXPECT_EQ(sale::openOlderSaleWindow(), nullptr);
        EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{QString::fromUtf8(box)});
        EXPECT_EQ(w.shop.rec.last().icon, platform::Icon::Stop);
        EXPECT_EQ(w.shop.app.OpenCount, 0);
        EXPECT_TRUE(menuButtons->isHidden());
    }
    // Closing its last window does not bring the menu's controls back either.
    w.shop.app.posmrck = "01";
    perpos2 *p = sale::openOlderSaleWindow();
    ASSERT_NE(p, nullptr);
    p->close();
    EXPECT_TRUE(menuButtons->isHidden());
}

// Its rights test asks for the function "POS", not the sale screen's.
TEST(OlderWindow, TheRightsTestAsksForPos)
{
    SaleWindows w;
    w.shop.database().exec("INSERT INTO TabPermit (ModelName) VALUES ('POS')");
    w.shop.database().exec("INSERT INTO TabPermit (ModelName) VALUES ('前台POS销售')");
    w.shop.database().exec("INSERT INTO TabUser (userName) VALUES ('ANNA')");
    const qint64 anna = w.shop.database().scalar("SELECT userId FROM TabUser").toLongLong();
    const qint64 sale = w.shop.database().scalar("SELECT id FROM TabPermit WHERE ModelName = '前台POS销售'").toLongLong();
    w.shop.database().exec("INSERT INTO tabTouchPermit (PermitId, UserId) VALUES (?, ?)", {sale, anna});
    w.shop.load();
    w.shop.app.uid = int(anna);
    EXPECT_EQ(sale::openOlderSaleWindow(), nullptr);
    EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"错误|对不起,你无权使用此功能!"});
    EXPECT_EQ(w.shop.app.OpenCount, 0);
    // The sale screen's own right lets the sale screen open.
    w.shop.rec.boxes.clear();
    EXPECT_NE(perpos2::open(), nullptr);
    EXPECT_TRUE(w.shop.rec.boxes.empty());
}

TEST(OlderWindow, OpensFramedAsPosWithItsButtonsAndNoNewWindowKey)
{
    SaleWindows w;
    w.shop.load();
    // The window table opens it.
    ASSERT_TRUE(platform::openWindow(QStringLiteral("perpos")));
    perpos2 *p = w.shown();
    ASSERT_NE(p, nullptr);
    sale::ScanWindow *pos = p->pos();
    EXPECT_EQ(pos->windowTitle(), "POS");
    EXPECT_TRUE(pos->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(pos->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(pos->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(pos->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(button(p, "report")->text(), "日报表 F7");
    EXPECT_EQ(button(p, "hardware")->text(), "设置硬件");
    EXPECT_EQ(button(p, "newWindow")->text(), "新窗口 F3");
    EXPECT_EQ(w.shop.app.OpenCount, 1);

    // F3 and its button do nothing.
    press(pos->barcode(), Qt::Key_F3);
    button(p, "newWindow")->click();
    EXPECT_EQ(w.shop.app.OpenCount, 1);
    EXPECT_TRUE(w.shop.rec.boxes.empty());

    // The help lacks the "P" line; "p" still switches.
    press(pos->barcode(), Qt::Key_F1);
    ASSERT_EQ(w.shop.rec.boxes.size(), 1u);
    const QString help = w.shop.rec.last().text;
    EXPECT_FALSE(help.contains(QStringLiteral("切换销售界面")));
    EXPECT_TRUE(help.contains(QStringLiteral("修改折扣\n\n+")));
    EXPECT_EQ(help, sale::ScanWindow::helpText(false));
    EXPECT_NE(sale::ScanWindow::helpText(true), help);

    // Its bill has its own promotion list.
    EXPECT_NE(cursor::Engine::instance().cursor("Pro" + QString::number(p->handle())), nullptr);
    EXPECT_EQ(p->entry().billPromoList, "Pro" + QString::number(p->handle()));
}

TEST(OlderWindow, TheCloseBoxClosesAsF12Does)
{
    SaleWindows w;
    w.shop.addGoods({"6901", "", "可乐", "5.00"});
    w.shop.load();
    perpos2 *first = sale::openOlderSaleWindow();
    ASSERT_NE(first, nullptr);
    const qintptr handle = first->handle();
    scan(first, "6901");
    ASSERT_EQ(first->bill().lineCount(), 1);
    // A bill with lines is asked about first: No keeps it.
    w.shop.rec.answers.push_back(platform::Answer::No);
    first->pos()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"提示|本窗口还有未结帐的商品，确定要关闭吗？"});
    EXPECT_EQ(w.shop.app.OpenCount, 1);
    EXPECT_TRUE(first->pos()->isVisible());

    w.shop.rec.answers.push_back(platform::Answer::Yes);
    first->pos()->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.shop.app.OpenCount, 0);
    EXPECT_EQ(w.shop.app.openarr[0], 0);
    EXPECT_TRUE(perpos2::openSets().isEmpty());
    EXPECT_EQ(cursor::Engine::instance().cursor("Pro" + QString::number(handle)), nullptr);
}

// Two older windows: "p" switches between them, each its own bill and promotion list;
// closing one brings the other forward.
TEST(OlderWindow, PSwitchesBetweenItsWindowsAndClosingOneShowsTheOther)
{
    SaleWindows w;
    w.shop.load();
    perpos2 *first = sale::openOlderSaleWindow();
    perpos2 *second = sale::openOlderSaleWindow();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w.shown(), second);
    EXPECT_NE(first->entry().billPromoList, second->entry().billPromoList);
    press(second->pos()->barcode(), Qt::Key_P, "p");
    EXPECT_EQ(w.shown(), first);
    press(first->pos()->barcode(), Qt::Key_F12);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w.shown(), second);
    EXPECT_EQ(w.shop.app.OpenCount, 1);
}

// A picture of the older window with a bill, at 1024x768, for looking at it.
TEST(OlderWindow, Picture)
{
    SaleWindows w;
    w.shop.setting("收银台", "Pellmore超市 一号收银台");
    w.shop.addGoods({"6901234567892", "", "可口可乐 500ml", "3.50"});
    w.shop.addGoods({"6907992100012", "", "伊利纯牛奶 250ml*16", "45.80"});
    w.shop.load();
    perpos2 *p = sale::openOlderSaleWindow();
    ASSERT_NE(p, nullptr);
    for (const char *code : {"6901234567892", "6907992100012", "6901234567892"})
        p->addgoods(QString::fromLatin1(code));
    p->pos()->showNormal();
    p->pos()->resize(1024, 768);
    QTest::qWaitForWindowExposed(p->pos());
    EXPECT_EQ(p->pos()->totalBox()->text(), "52.80");
    EXPECT_TRUE(QFile::exists(testing_support::screenshot(p->pos(), QStringLiteral("sale-perpos-1024x768.png"))));
}

// A goods not found flashes black, white, black, white even in the black-and-white scheme.
TEST(OlderWindow, TheFlashEndsWhiteWhateverTheScheme)
{
    SaleWindows w;
    w.shop.setting("黑白屏幕", "是");
    w.shop.load();
    perpos2 *p = sale::openOlderSaleWindow();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->pos()->blackAndWhite());
    scan(p, "NOSUCH");
    EXPECT_EQ(p->pos()->barcode()->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(p->pos()->barcode()->text(), "NOSUCH");
}

// The bill's promotions are fixed when it begins; the next bill takes the new ones.
TEST(OlderWindow, APromotionStartedDuringABillPricesTheNextBill)
{
    SaleWindows w;
    const qint64 cola = w.shop.addGoods({"6901", "", "可乐", "5.00"});
    w.shop.addPromotion("P9", 2, -1, 1, 1, "02");   // another warehouse's
    w.shop.addPromoLine("P9", cola, "1.00");
    w.shop.load();
    perpos2 *p = sale::openOlderSaleWindow();
    ASSERT_NE(p, nullptr);
    w.shop.addPromotion("P1", 2, -1, 1);
    w.shop.addPromoLine("P1", cola, "4.00");
    scan(p, "6901");
    EXPECT_EQ(p->bill().total(), m("5"));
    p->bill().createtable(0);
    p->createtable();
    scan(p, "6901");
    EXPECT_EQ(p->bill().total(), m("4"));
    EXPECT_EQ(p->pos()->totalBox()->text(), "4.00");
}

// ---- the payment window by keys ------------------------------------------------------------

// Shows the payment window with F4 and runs `driver` in it; Esc after when it stayed shown.
void inPayment(perpos2 *p, const std::function<void(sale::sk *)> &driver)
{
    bool ran = false;
    testing_support::whenModal([&](QWidget *modal) {
        ran = true;
        auto *w = qobject_cast<sale::sk *>(modal);
        ASSERT_NE(w, nullptr);
        driver(w);
        if (w->isVisible())
            QTest::keyClick(w, Qt::Key_Escape);
    });
    press(p->pos()->barcode(), Qt::Key_F4);
    EXPECT_TRUE(ran);
}

void typeReceived(sale::sk *w, const char *amount)
{
    w->receivedBox()->setFocus();
    w->receivedBox()->selectAll();
    QTest::keyClicks(w->receivedBox(), QString::fromLatin1(amount));
}

class OlderPaymentWindow : public ::testing::TestWithParam<platform::Engine> {
protected:
    OlderPaymentWindow() : w(GetParam()) { w.shop.setting("是否允许欠款销售", "是"); }
    // Cola at 5 (level 2: 4), a member M1 at level 2 with a rate of 0.9, the points rules.
    perpos2 *open()
    {
        cola = w.shop.addGoods({"6901", "", "可乐", "5.00", "4.00", 1, "3.00"});
        w.shop.addStock(cola, "01", 50);
        const platform::Dialect &d = w.shop.database().dialect();
        w.shop.database().exec("INSERT INTO TabCustomer (customerCode, customerName, customerBalance, CustomerPrice, "
                               "customerBargin, isactive, customerSort) VALUES ('M1', ?, ?, ?, ?, 1, 4)",
                               {QStringLiteral("张三"), d.bindMoney(m("100")), QStringLiteral("售价2"), d.bindMoney(m("0.9"))});
        member = w.shop.database().scalar("SELECT customerId FROM TabCustomer").toLongLong();
        w.shop.database().exec("INSERT INTO TabPayMethod (PayMethod) VALUES ('购物券')");
        w.shop.database().exec("INSERT INTO integral (customerSort, goodsId, integraltype, goodsmoney, goodspoint, Hairmoney, "
                               "hairpoint) VALUES (-1, -1, ?, ?, ?, ?, ?)",
                               {QStringLiteral("金额"), d.bindMoney(m("100")), d.bindMoney(m("1")), d.bindMoney(m("10")),
                                d.bindMoney(m("1"))});
        w.shop.load();
        perpos2 *p = sale::openOlderSaleWindow();
        EXPECT_NE(p, nullptr);
        return p;
    }
    void scanTimes(perpos2 *p, int n)
    {
        for (int i = 0; i < n; ++i)
            scan(p, "6901");
    }
    QVariant scalar(const QString &sql) { return w.shop.database().scalar(sql); }
    QString money(const QString &sql) { return w.shop.database().dialect().readMoney(scalar(sql)).toPlainString(); }
    QStringList payRows()
    {
        QStringList out;
        QSqlQuery q(w.shop.db());
        platform::Dialect::prepareQuery(q);
        EXPECT_TRUE(q.exec("SELECT PayMethod, PayMoney FROM TabSellPay ORDER BY PayId"));
        while (q.next())
            out << q.value(0).toString() + "|" + w.shop.database().dialect().readMoney(q.value(1)).toPlainString();
        return out;
    }

    SaleWindows w;
    qint64 cola = 0, member = 0;
};

// 12 received for 10 and F5: saved at once, no receipt; one cash row of the total.
TEST_P(OlderPaymentWindow, ACashSaleByF5WritesOneRowOfTheSelectedMethod)
{
    perpos2 *p = open();
    scanTimes(p, 2);
    inPayment(p, [&](sale::sk *s) {
        EXPECT_EQ(s->windowTitle(), "收款");
        typeReceived(s, "12");
        EXPECT_EQ(s->changeBox()->value(), m("2"));
        QTest::keyClick(s, Qt::Key_F5);
        EXPECT_FALSE(s->isVisible());
    });
    EXPECT_TRUE(w.shop.rec.boxes.empty()) << sale_test::shownBoxes(w.shop.rec).join("\n").toStdString();
    const QString day = QDate::currentDate().toString("yyMMdd");
    EXPECT_EQ(scalar("SELECT sellCodeNumber FROM TabSell").toString(), "XS" + day + "00001");
    EXPECT_EQ(money("SELECT sellMoneyPay FROM TabSell"), "10");
    EXPECT_EQ(money("SELECT sellProfit FROM TabSell"), "4");
    EXPECT_EQ(payRows(), QStringList{"-1|10"});
    EXPECT_EQ(p->bill().lineCount(), 0);
    EXPECT_EQ(p->pos()->totalBox()->text(), "0.00");
    // The cached stock took the sale.
    EXPECT_DOUBLE_EQ(scalar("SELECT stockqty FROM goodsstock").toDouble(), 48);
}

// Enter makes the pay rows; rows short of the total are refused until they make it.
TEST_P(OlderPaymentWindow, PayRowsMustMakeTheTotalAndAreWrittenAsTheyAre)
{
    perpos2 *p = open();
    scanTimes(p, 2);
    inPayment(p, [&](sale::sk *s) {
        typeReceived(s, "6");
        QTest::keyClick(s->receivedBox(), Qt::Key_Return);
        EXPECT_EQ(s->receivedBox()->value(), m("4"));
        EXPECT_EQ(s->changeBox()->value(), Money());
        // 5 more would give change: refused.
        typeReceived(s, "5");
        QTest::keyClick(s->receivedBox(), Qt::Key_Return);
        EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"错误|金额不正确!"});
        w.shop.rec.boxes.clear();
        // Only the cash row: neither the total nor nothing.
        s->receivedBox()->setValue(m("4"));
        s->noPrintBox()->setChecked(true);
        QTest::keyClick(s, Qt::Key_Plus, Qt::NoModifier);
        EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"错误|请重新设置付款金额!"});
        w.shop.rec.boxes.clear();
        // The voucher pays the rest.
        QTest::keyClick(s, Qt::Key_PageDown);
        QTest::keyClick(s, Qt::Key_PageDown);
        EXPECT_EQ(s->payMethodList()->currentText(), "购物券");
        typeReceived(s, "4");
        QTest::keyClick(s->receivedBox(), Qt::Key_Return);
        EXPECT_EQ(s->receivedBox()->value(), Money());
        QTest::keyClick(s, Qt::Key_F4);
        EXPECT_FALSE(s->isVisible());
    });
    EXPECT_TRUE(w.shop.rec.boxes.empty()) << sale_test::shownBoxes(w.shop.rec).join("\n").toStdString();
    const QString voucher = scalar("SELECT PayId FROM TabPayMethod").toString();
    EXPECT_EQ(payRows(), (QStringList{"-1|6", voucher + "|4"}));
}

// Credit needs a customer on every path, F5 included; with one, the question and the debt.
TEST_P(OlderPaymentWindow, CreditAsksTheQuestionAndNeedsACustomerEvenByF5)
{
    perpos2 *p = open();
    scanTimes(p, 2);
    inPayment(p, [&](sale::sk *s) {
        QTest::keyClick(s, Qt::Key_Slash, Qt::NoModifier);
        ASSERT_TRUE(s->creditBox()->isChecked());
        typeReceived(s, "6");
        QTest::keyClick(s, Qt::Key_F5);
        EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"错误|需要存在客户才能使用欠款选项！"});
        QTest::keyClick(s, Qt::Key_F4);
        EXPECT_EQ(w.shop.rec.boxes.size(), 2u);
        EXPECT_TRUE(s->isVisible());
    });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSell").toInt(), 0);

    w.shop.rec.boxes.clear();
    p->bill().custcode = "M1";
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sale::sk *s) {
        s->creditBox()->setChecked(true);
        s->noPrintBox()->setChecked(true);
        typeReceived(s, "6");
        QTest::keyClick(s, Qt::Key_Plus, Qt::NoModifier);
        EXPECT_FALSE(s->isVisible());
    });
    EXPECT_EQ(sale_test::shownBoxes(w.shop.rec),
              QStringList{"提示|此笔是欠款,欠款为-4.00吗？\r\n\r\n点击是，完成保存。\r\n\r\n点击否，修改实际付款金额。"
                          "\r\n\r\n点击取消，返回修改。"});
    EXPECT_EQ(w.shop.rec.last().buttons, platform::Buttons::YesNoCancel);
    EXPECT_EQ(money("SELECT sellMoneyPay FROM TabSell") + "|" + money("SELECT sellMoneyShort FROM TabSell"), "6|4");
    EXPECT_EQ(payRows(), QStringList{"-1|6"});
}

// A member's sale of 35: the second points account takes 3 (10 a step), the first none.
TEST_P(OlderPaymentWindow, TheSecondPointsAccountEndToEnd)
{
    perpos2 *p = open();
    scanTimes(p, 7);
    p->bill().custcode = "M1";
    inPayment(p, [&](sale::sk *s) { QTest::keyClick(s, Qt::Key_F5); });
    EXPECT_EQ(money("SELECT MarksCount FROM TabMarks") + "|" + money("SELECT MarksCount2 FROM TabMarks"), "0|3");
    EXPECT_EQ(scalar("SELECT customerMarks2 FROM TabCustomer").toInt(), 3);
    EXPECT_EQ(scalar("SELECT customerMarks FROM TabCustomer").toInt(), 0);
}

// The picker is opened without its add button; re-pricing takes the customer's level and rate, and
// clearing goes back to the till's own level without a question.
TEST_P(OlderPaymentWindow, TheCustomerPickerRepricingAndClearing)
{
    w.shop.setting("默认参考售价", "售价2");
    perpos2 *p = open();
    QStringList asked;
    platform::registerWindow("xzkh", [&](const QVariantList &args) {
        QStringList parts{"xzkh"};
        for (const QVariant &a : args)
            parts << a.toString();
        asked << parts.join('|');
        return QVariant(member);
    });
    scanTimes(p, 2);
    EXPECT_EQ(p->bill().total(), m("8"));   // the till's level 2
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sale::sk *s) {
        s->findChild<QPushButton *>("custButton")->click();
        EXPECT_EQ(asked, QStringList{"xzkh"});
        EXPECT_EQ(p->bill().total(), m("7.2"));   // 4 x 0.9 x 2
        EXPECT_EQ(p->bill().custcode, "M1");
        w.shop.rec.boxes.clear();
        s->findChild<QPushButton *>("clearCust")->click();
        EXPECT_TRUE(w.shop.rec.boxes.empty());
        EXPECT_EQ(p->bill().custcode, "");
        EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
        EXPECT_EQ(p->bill().total(), m("8"));   // level 2 again, not level 1
        EXPECT_EQ(p->pos()->totalBox()->text(), "8.00");
    });
}

// The stock went below the bill's quantity on the server meanwhile: F5 reaches the write,
// which rolls back; the notice names the goods without waiting, then the box.
TEST_P(OlderPaymentWindow, AStockRefusalInsideTheWriteNamesTheGoodsAndKeepsTheBill)
{
    w.shop.setting("是否允许负库存销售", "否");
    perpos2 *p = open();
    scanTimes(p, 2);
    w.shop.database().exec("UPDATE goodsstock SET stockqty = 1");
    QStringList notices;
    core::StartupUi ui;
    ui.showWait = [&notices](const QString &t) { notices << t; };
    core::setStartupUi(ui);
    inPayment(p, [&](sale::sk *s) {
        QTest::keyClick(s, Qt::Key_F5);
        EXPECT_TRUE(s->isVisible());
    });
    core::setStartupUi({});
    EXPECT_EQ(notices, QStringList{"商品可乐库存不足!无法继续!"});
    EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"错误|库存不足，不能销售！"});
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSell").toInt(), 0);
    EXPECT_DOUBLE_EQ(scalar("SELECT stockqty FROM goodsstock").toDouble(), 1);
    EXPECT_EQ(p->bill().lineCount(), 1);
    EXPECT_EQ(p->bill().total(), m("10"));
}

// The customer's level re-prices only goods it has a price for; the rest keep theirs and
// take the rate like every goods that allows discounts.
TEST_P(OlderPaymentWindow, AGoodsWithoutAPriceAtTheCustomersLevelKeepsItsPrice)
{
    w.shop.addGoods({"6902", "", "矿泉水", "2.00", "0"});
    perpos2 *p = open();
    platform::registerWindow("xzkh", [&](const QVariantList &) { return QVariant(member); });
    scan(p, "6901");
    scan(p, "6902");
    scan(p, "6902");
    w.shop.rec.answers = {platform::Answer::Yes};
    inPayment(p, [&](sale::sk *s) {
        s->findChild<QPushButton *>("custButton")->click();
        QStringList prices;
        for (qint64 r : p->bill().lines()->rowIds())
            prices << p->bill().lines()->value(r, sale::line::RefPrice).value<Money>().toPlainString() + "|"
                          + p->bill().lines()->value(r, sale::line::Amount).value<Money>().toPlainString();
        EXPECT_EQ(prices, (QStringList{"4|3.6", "2|3.6"}));
        EXPECT_EQ(p->pos()->totalBox()->text(), "7.20");
    });
}

// A weight the quantity decimals cannot hold is refused here as in the sale screen, with
// the code left in the box and the bill as it was.
TEST_P(OlderPaymentWindow, AScaleWeightTheQuantityDecimalsCannotHoldIsRefused)
{
    w.shop.setting("数量小数位数", "0");
    w.shop.addGoods({"12345", "", "苹果", "8.00"});
    perpos2 *p = open();
    till::LabelScale scale;
    scale.enabled = true;
    scale.Set(1, 1, "2", 2, 6, 1, 7, 11, 3, 7, 11, 3);
    core::setCodeAndHeight([scale](QString &code, Money &value, int &mode) { return scale.GetCodeAndHeight(code, value, mode); });
    scan(p, "21234500500");
    core::setCodeAndHeight({});
    EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"错误|" + sale::kQuantityDecimals});
    EXPECT_EQ(p->bill().lineCount(), 0);
    EXPECT_EQ(p->pos()->totalBox()->text(), "0.00");
    EXPECT_EQ(p->pos()->barcode()->text(), "21234500500");
}

// The bill's own list holds every line to its limits in the line editor too, though no
// line is marked as a promotion line here.
TEST_P(OlderPaymentWindow, TheLineEditorHoldsALineToTheLimitOfTheBillsList)
{
    const qint64 juice = w.shop.addGoods({"9001", "", "果汁", "6.00"});
    w.shop.addPromotion("P1", 1, -1, 1);
    w.shop.addPromoLine("P1", juice, "4.00", nullptr, "2");
    perpos2 *p = open();
    scan(p, "9001");
    ASSERT_EQ(p->bill().total(), m("4"));
    const qint64 row = p->bill().lines()->rowIds().front();
    ASSERT_FALSE(p->bill().lines()->value(row, sale::line::Promotion).toBool());
    testing_support::whenModal([&](QWidget *modal) {
        auto *q = modal->findChild<QLineEdit *>("quantity");
        for (const char *quantity : {"10", "2"}) {
            q->setFocus();
            q->selectAll();
            QTest::keyClicks(q, QString::fromLatin1(quantity));
            QTest::keyClick(q, Qt::Key_Return);
        }
    });
    press(p->pos()->barcode(), Qt::Key_Slash, "/");
    EXPECT_EQ(sale_test::shownBoxes(w.shop.rec), QStringList{"系统提示|此商品限量2,此单超出限量！"});
    EXPECT_EQ(p->bill().lines()->value(row, sale::line::Quantity).value<Money>(), m("2"));
    EXPECT_EQ(p->bill().total(), m("8"));
    EXPECT_EQ(p->pos()->totalBox()->text(), "8.00");
}

// The bill's promotion list cannot be read when the next bill begins: reported, and the
// next bill begins whole all the same, so what the windows show is what is saved.
TEST_P(OlderPaymentWindow, AFailedPromotionListStillBeginsTheNextBillWhole)
{
    perpos2 *p = open();
    platform::registerWindow("xzkh", [&](const QVariantList &) { return QVariant(member); });
    scanTimes(p, 2);
    w.shop.rec.answers = {platform::Answer::No};
    inPayment(p, [&](sale::sk *s) {
        s->findChild<QPushButton *>("custButton")->click();
        EXPECT_EQ(s->customerLabel()->text(), "[M1]张三");
        w.shop.database().exec("DROP TABLE TabSalePromoList");
        QTest::keyClick(s, Qt::Key_F5);
        EXPECT_FALSE(s->isVisible());
    });
    const QStringList boxes = sale_test::shownBoxes(w.shop.rec);
    ASSERT_EQ(boxes.size(), 3) << boxes.join('\n').toStdString();   // the question, then DataErr's two
    EXPECT_EQ(scalar("SELECT sellCustomer FROM TabSell").toLongLong(), member);

    sale::sk *s = p->payment();
    EXPECT_EQ(p->bill().lineCount(), 0);
    EXPECT_EQ(p->pos()->totalBox()->text(), "0.00");
    EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
    EXPECT_EQ(s->saleTypeList()->currentText(), "销售");
    scan(p, "6901");
    EXPECT_EQ(p->pos()->grid()->gridModel()->rowCount(), 1);
    EXPECT_EQ(p->pos()->totalBox()->text(), "5.00");
    inPayment(p, [&](sale::sk *s) {
        EXPECT_EQ(s->customerLabel()->text(), "未选择客户");
        EXPECT_EQ(s->receivedBox()->text().trimmed(), "5.00");
        QTest::keyClick(s, Qt::Key_F5);
    });
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSell").toInt(), 2);
    EXPECT_EQ(scalar("SELECT sellCustomer FROM TabSell ORDER BY sellId DESC").toLongLong(), -1);
    EXPECT_EQ(money("SELECT sellMoneyCount FROM TabSell ORDER BY sellId DESC"), "5");
}

INSTANTIATE_FOR_DRIVERS(OlderPaymentWindow);

INSTANTIATE_TEST_SUITE_P(Cases, OlderSaveTable,
                         ::testing::Combine(::testing::ValuesIn(testing_support::drivers()), ::testing::ValuesIn(saveCases())),
                         saveCaseName);

INSTANTIATE_FOR_DRIVERS(OlderShop);

} // namespace
