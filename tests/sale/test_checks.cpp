// The checks of the payment window's confirmation, on both drivers, through the whole
// confirmation: every refusal with its exact message, title and icon, nothing written and
// the bill as it was; the questions of a sale on credit and of the credit control in turn;
// the mends (a return needs no stock and no card balance; no birthday for a customer stored
// without one; the change from the cash row only); the receipt flag of one confirmation.

#include "savefixture.h"

#include "checks.h"
#include "cursor.h"
#include "settlement.h"

#include <functional>

namespace {

using namespace sale_test;
using platform::Answer;
using platform::Icon;

// The switch has no default, so a compiler that warns about unhandled enumerators points at an
// icon added later.
QString iconName(Icon i)
{
    switch (i) {
    case Icon::Stop: return QStringLiteral("stop");
    case Icon::Question: return QStringLiteral("question");
    case Icon::Exclamation: return QStringLiteral("exclamation");
    case Icon::Information: return QStringLiteral("information");
    case Icon::None: break;
    }
    return QStringLiteral("none");
}

// Every box shown, as "title|icon|text".
QStringList boxes(const testing_support::RecordingDialogs &rec)
{
    // Unlike shownBoxes() this keeps the icon, because a refusal and a question differ in it.
    QStringList out;
    for (const auto &b : rec.boxes)
        out << b.title + QLatin1Char('|') + iconName(b.icon) + QLatin1Char('|') + b.text;
    return out;
}

// Builds an expected entry in the format of boxes(); the two must change together.
QString box(const char *title, const char *icon, const QString &text)
{
    return QString::fromUtf8(title) + QLatin1Char('|') + QString::fromLatin1(icon) + QLatin1Char('|') + text;
}

// The amount is part of the text, so a case expecting this question must leave exactly 20 unpaid,
// such as 10 × 10 with 80 paid. Texts are compared whole, including the \r\n here and the lone \r
// in the two below.
const QString kCreditQuestion20 = QStringLiteral("此笔是欠款,欠款为-20.00吗？\r\n\r\n点击是，完成保存。\r\n\r\n点击取消，返回修改。");
const QString kOverdue = QStringLiteral("客户：张三,存在欠款单据已经超出欠款期限，请冲减欠款！\r是否继续?");
const QString kOverLimit = QStringLiteral("客户：张三,欠款已超过信誉额度（包含本次的将要欠款额），请冲减欠款！\r是否继续?");

// Gives every case the same stock of goods and customers, each made to trip or pass certain
// checks. Goods a is kept by plain stock, batch and fewBatches by batch; member has a card balance
// but no limit or term; debtor breaks both its term and its limit as soon as it buys on credit.
class ChecksTest : public SaveTest {
public:
    void SetUp() override
    {
        SaveTest::SetUp();
        a = addGoods("A");
        // Ten pieces cover the usual line of 10 exactly, and two lines of 6 and 5 exceed them.
        addStock(a, 10);
        batch = addGoods("B", 2);
        addBatch(batch, "CR2612010001", "P1", 10, 8);   // 10 in, 2 sold
        fewBatches = addGoods("C", 2);
        addBatch(fewBatches, "CR2612010002", "P2", 4, 4);
        member = addCustomer("M1", "30");
        // Stored twice on purpose: a code that matches two customers has to be refused like one
        // that matches none.
        addCustomer("DUP");
        addCustomer("DUP");
        // Owes 40 since 40 days on a term of 30 and a limit of 50.
        debtor = addCustomer("D1", "0", {}, "50", 30);
        addDebt(debtor, "LS2611200001", 40, "40");
    }

    // A fresh bill of `lines` (goods, quantity, price) paid by `pays` (PayId, amount).
    void newBill(std::initializer_list<std::tuple<qint64, const char *, const char *>> lines,
                 std::initializer_list<std::pair<int, const char *>> pays, const char *customer = "",
                 const QString &type = sale::SaleTypeSale)
    {
        // Empties lines and pay rows and resets the bill's header, so nothing carries over from
        // the previous case. Customer and sale type are therefore set after it.
        bill->createtable(0);
        // addLine() does not look the cost method up, so the two batch goods are given method 2
        // here and others 0.
        for (const auto &[goods, qty, price] : lines)
            addLine(goods, qty, price, "0", goods == batch || goods == fewBatches ? 2 : 0);
        // The id decides the name: -2 is the member card, -1 the cash, and other ids are shown as
        // a cheque.
        for (const auto &[id, amount] : pays)
            addPay(id, amount, id == -2 ? QStringLiteral("会员卡") : id == -1 ? QStringLiteral("现金") : QStringLiteral("支票"));
        bill->custcode = QString::fromLatin1(customer);
        bill->saleType = type;
        // A fresh state drops the credit tick and the received amount of the case before; cash is
        // then selected again.
        state = {};
        state.payMethodName = QStringLiteral("现金");
        state.payId = -1;
    }

    qint64 a = 0, batch = 0, fewBatches = 0, member = 0, debtor = 0;
};

struct Refusal {
    const char *name;
    // A function rather than a finished bill, because all cases share the fixture's single bill
    // and it must be built when its turn comes.
    std::function<void(ChecksTest &)> bill;
    // Needs one answer per question expected, as the test fails if some are left over.
    QList<Answer> answers;     // of the questions, in turn
    QStringList shown;         // every box, "title|icon|text"
};

// The cases can share one database because a refusal must leave it untouched; a case that wrote
// something would fail at once and also spoil the comparison for those after it.
TEST_P(ChecksTest, EveryRefusalShowsItsMessageWritesNothingAndKeepsTheBill)
{
    // Each bill is right but for the point it tests. The batch return of 3 fails since 10 in and 8
    // remaining mean only 2 were sold. Card 5 and cheque 8 on a bill of 10 leave 3 in change with
    // no cash row to take it from; cash 1 and cheque 12 leave the same 3 with only 1 in cash. Card
    // 50 on a balance of 30 names the missing 20 in its message.
    const Refusal cases[] = {
        {"a bill without lines", [](ChecksTest &t) { t.newBill({}, {}); }, {},
         {box("提示", "stop", sale::kZeroBill)}},
        {"something owed without a customer, before any other check",
         [](ChecksTest &t) {
             // A salesperson unknown and a batch goods without batches would refuse later.
             t.newBill({{t.fewBatches, "9", "10"}}, {{-1, "70"}});
             // 90 less 70 leaves 20 owed without a customer. The 9 pieces exceed the 4 in batches
             // and no salesperson 99 was added, so this case fixes the order of the checks: the
             // customer comes first.
             t.bill->employee = 99;
         },
         {}, {box("错误", "stop", sale::kCreditNeedsCustomer)}},
        {"something owed without a customer, credit ticked",
         [](ChecksTest &t) {
             t.newBill({{t.a, "10", "10"}}, {{-1, "80"}});
             // Ticking credit does not help without a customer, and no question is asked before
             // the refusal.
             t.state.credit = true;
         },
         {}, {box("错误", "stop", sale::kCreditNeedsCustomer)}},
        {"paid less than the total without credit",
         [](ChecksTest &t) { t.newBill({{t.a, "10", "10"}}, {{-1, "80"}}, "M1"); }, {},
         {box("错误", "stop", sale::kPaidBelowTotal)}},
        {"a batch sale of 5 with 4 remaining",
         [](ChecksTest &t) { t.newBill({{t.fewBatches, "5", "10"}}, {{-1, "50"}}); }, {},
         {box("错误", "stop", sale::kBatchNoStock)}},
        {"two batch lines of one goods, 3 and 2 with 4 remaining",
         [](ChecksTest &t) { t.newBill({{t.fewBatches, "3", "10"}, {t.fewBatches, "2", "10"}}, {{-1, "50"}}); }, {},
         {box("错误", "stop", sale::kBatchNoStock)}},
        {"a batch return of 3 with 8 of 10 remaining",
         [](ChecksTest &t) { t.newBill({{t.batch, "3", "10"}}, {{-1, "30"}}, "", sale::SaleTypeReturn); }, {},
         {box("提示", "stop", sale::kNoSaleRecord)}},
        {"an unknown customer", [](ChecksTest &t) { t.newBill({{t.a, "1", "10"}}, {{-1, "10"}}, "NONE"); }, {},
         {box("错误", "stop", sale::kNoSuchCustomer)}},
        {"a customer code of two", [](ChecksTest &t) { t.newBill({{t.a, "1", "10"}}, {{-1, "10"}}, "DUP"); }, {},
         {box("错误", "stop", sale::kNoSuchCustomer)}},
        {"credit answered No",
         [](ChecksTest &t) {
             // 100 less 80 is owed by a known customer, so the same bill that is refused without
             // the tick gets the question instead.
             t.newBill({{t.a, "10", "10"}}, {{-1, "80"}}, "M1");
             t.state.credit = true;
         },
         {Answer::No}, {box("提示", "question", kCreditQuestion20)}},
        {"credit past the term answered No",
         [](ChecksTest &t) {
             // The debt is 40 days old on a term of 30, so a second question follows the first. No
             // to it stops the sale before the limit is asked about.
             t.newBill({{t.a, "10", "10"}}, {{-1, "80"}}, "D1");
             t.state.credit = true;
         },
         {Answer::Yes, Answer::No}, {box("提示", "question", kCreditQuestion20), box("系统提示", "question", kOverdue)}},
        {"credit over the limit answered No",
         [](ChecksTest &t) {
             // The limit is asked about last: the 40 already owed and the 20 of this bill make 60
             // against 50.
             t.newBill({{t.a, "10", "10"}}, {{-1, "80"}}, "D1");
             t.state.credit = true;
         },
         {Answer::Yes, Answer::Yes, Answer::No},
         {box("提示", "question", kCreditQuestion20), box("系统提示", "question", kOverdue),
          box("系统提示", "question", kOverLimit)}},
        {"a member card without a customer",
         [](ChecksTest &t) { t.newBill({{t.a, "1", "10"}}, {{-2, "10"}}); }, {},
         {box("错误", "stop", sale::kCardNeedsCustomer)}},
        {"member card 120 on a bill of 100",
         [](ChecksTest &t) { t.newBill({{t.a, "10", "10"}}, {{-2, "120"}}, "M1"); }, {},
         {box("错误", "stop", sale::kCardOverTotal)}},
        {"member card 50 with a balance of 30",
         [](ChecksTest &t) { t.newBill({{t.a, "5", "10"}}, {{-2, "50"}}, "M1"); }, {},
         {box("错误", "stop", QStringLiteral("会员卡余额不足，仅剩 30.00 元，请另支付 20.00 元。\r\n\r\n请重设付款方式！"))}},
        {"change due on a card and a cheque",
         [](ChecksTest &t) { t.newBill({{t.a, "1", "10"}}, {{-2, "5"}, {3, "8"}}, "M1"); }, {},
         {box("错误", "stop", sale::kChangeOverCash)}},
        {"change above the cash paid",
         [](ChecksTest &t) { t.newBill({{t.a, "1", "10"}}, {{-1, "1"}, {3, "12"}}); }, {},
         {box("错误", "stop", sale::kChangeOverCash)}},
        {"an unknown salesperson",
         [](ChecksTest &t) {
             t.newBill({{t.a, "1", "10"}}, {{-1, "10"}});
             // The bill is fully paid and in stock, so only the salesperson can cause the refusal.
             t.bill->employee = 99;
         },
         {}, {box("错误", "stop", sale::kNoSalesperson)}},
    };
    const testing_support::Snapshot before = shop().database().snapshot();
    for (const Refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // The bill is built before the boxes are cleared and before billText() is taken, so both
        // cover the confirmation alone.
        c.bill(*this);
        rec().boxes.clear();
        // Answers are used up from the front, one for each question.
        rec().answers.assign(c.answers.begin(), c.answers.end());
        const QStringList kept = billText();
        EXPECT_FALSE(confirm());
        // An empty result alone does not tell why; the outcome shows that a check refused the
        // bill.
        EXPECT_EQ(save->outcome(), sale::SaleSave::Outcome::Refused);
        EXPECT_EQ(boxes(rec()), c.shown);
        EXPECT_TRUE(rec().answers.empty()) << "questions left unasked";
        EXPECT_EQ(billText(), kept);
        // Not even a number is drawn.
        EXPECT_TRUE(testing_support::sameContents(before, shop().database().snapshot()));
    }
}

TEST_P(ChecksTest, NegativeStockForbiddenRefusesASaleOverTheStockButNotAReturn)
{
    shop().setting(QStringLiteral("是否允许负库存销售"), QStringLiteral("否"));
    // Taken after the setting is written, because that row is part of the database too.
    const testing_support::Snapshot before = shop().database().snapshot();
    // Two lines of one goods count together: 6 + 5 of 10.
    newBill({{a, "6", "1"}, {a, "5", "1"}}, {{-1, "11"}});
    const QStringList kept = billText();
    EXPECT_FALSE(confirm());
    EXPECT_EQ(boxes(rec()), QStringList{box("错误", "stop", sale::kNoNegativeStock)});
    EXPECT_EQ(billText(), kept);
    EXPECT_TRUE(testing_support::sameContents(before, shop().database().snapshot()));

    // A goods never stocked in the warehouse, taken back: stock grows from nothing.
    const qint64 fresh = addGoods("F");
    // The goods has no goodsstock row at all. The return has to create one and leave 2 in it, even
    // with negative stock forbidden.
    newBill({{fresh, "2", "1"}}, {{-1, "2"}}, "", sale::SaleTypeReturn);
    // Drops the refusal of the first bill, so a failure message lists the boxes of the return
    // only.
    rec().boxes.clear();
    ASSERT_TRUE(confirm()) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT stockqty FROM goodsstock WHERE goodsid = ?"), {fresh}).toDouble(), 2);
}

TEST_P(ChecksTest, BatchGoodsPassWithinTheirRemaindersAndReturnsWithinWhatWasSold)
{
    // The 2 returned are exactly what was sold from this batch, and the remainder goes from 8 back
    // to the full 10.
    newBill({{batch, "2", "10"}}, {{-1, "20"}}, "", sale::SaleTypeReturn);
    ASSERT_TRUE(confirm()) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT RemainQty FROM TabList WHERE listCodeNumber = 'CR2612010001'")).toDouble(), 10);
    // Selling all 4 that remain is allowed and leaves 0; one more piece is a refusal in the table
    // above.
    newBill({{fewBatches, "4", "10"}}, {{-1, "40"}});
    ASSERT_TRUE(confirm()) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT RemainQty FROM TabList WHERE listCodeNumber = 'CR2612010002'")).toDouble(), 0);
    // Never cleared in this test, so it shows that neither confirmation put up a box.
    EXPECT_TRUE(rec().boxes.empty());
}

TEST_P(ChecksTest, ACreditSaleAsksBothQuestionsInTurnAndYesToBothLetsItThrough)
{
    newBill({{a, "10", "10"}}, {{-1, "80"}}, "D1");
    state.credit = true;
    // The first Yes answers the credit question, the other two the overdue and the limit question.
    rec().answers = {Answer::Yes, Answer::Yes, Answer::Yes};
    const auto saved = confirm();
    ASSERT_TRUE(saved) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(boxes(rec()), (QStringList{box("提示", "question", kCreditQuestion20), box("系统提示", "question", kOverdue),
                                         box("系统提示", "question", kOverLimit)}));
    EXPECT_EQ(saved->owed, m("20"));
    EXPECT_EQ(saved->customerId, debtor);
    // The document must store the same 20 that the result reports.
    EXPECT_EQ(money(QStringLiteral("SELECT sellMoneyShort FROM TabSell WHERE sellCodeNumber = ?"), {saved->number}), m("20"));
}

// A return on credit asks the question but runs no credit control; what it owes is what the
// document says.
TEST_P(ChecksTest, AReturnOnCreditAsksOnlyTheQuestionAndOwesWhatTheDocumentSays)
{
    newBill({{a, "10", "10"}}, {{-1, "80"}}, "D1", sale::SaleTypeReturn);
    state.credit = true;
    // Only one answer is prepared although the customer is past term and limit, since a return
    // skips both of those questions.
    rec().answers = {Answer::Yes};
    const auto saved = confirm();
    ASSERT_TRUE(saved) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(boxes(rec()), QStringList{box("提示", "question", kCreditQuestion20)});
    // The sign follows the document: a return of 100 with 80 paid back owes -20, while the
    // question reads the same as for a sale.
    EXPECT_EQ(saved->owed, m("-20"));
    EXPECT_EQ(money(QStringLiteral("SELECT sellMoneyShort FROM TabSell WHERE sellCodeNumber = ?"), {saved->number}), m("-20"));
}

TEST_P(ChecksTest, TheCreditControlAsksNothingWithoutALimitOrATermAndNothingWithinThem)
{
    // No limit and no term (null), though owing since long.
    const qint64 open = addCustomer("N1");
    addDebt(open, "LS2601010001", 300, "5000");
    // Within a term of 60 and a limit of 1000.
    const qint64 good = addCustomer("G1", "0", {}, "1000", 60);
    // Owing 100 for 10 days is inside the term of 60, and 100 + 20 stays below 1000.
    addDebt(good, "LS2612010009", 10, "100");
    for (const char *customer : {"N1", "G1"}) {
        SCOPED_TRACE(customer);
        // One piece at 100 with 80 paid leaves the 20 that the expected question names.
        newBill({{a, "1", "100"}}, {{-1, "80"}}, customer);
        state.credit = true;
        rec().boxes.clear();
        rec().answers = {Answer::Yes};
        ASSERT_TRUE(confirm()) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(boxes(rec()), QStringList{box("提示", "question", kCreditQuestion20)});
    }
    // A document its settlements paid off owes nothing: neither overdue nor counted.
    exec(QStringLiteral("INSERT INTO TabSell (sellCodeNumber, sellCustomer, sellMoneyShort, sellorder) VALUES (?, ?, ?, ?)"),
         {QStringLiteral("SK2612010001"), debtor, dialect().bindMoney(m("-40")), QStringLiteral("LS2611200001")});
    // The settlement row refers to the old document through sellorder, and its -40 cancels the 40
    // owed there. Only the 20 passed in is left, below the limit of 50, so the debtor who was
    // asked twice before is now not asked.
    EXPECT_FALSE(sale::chk_owe(db(), m("20"), debtor, today));
    // The one box is the credit question of the last customer in the loop, so chk_owe() itself
    // showed none.
    EXPECT_EQ(rec().boxes.size(), 1u);
}

TEST_P(ChecksTest, AReturnToTheMemberCardNeedsNoBalanceAndRefundsIt)
{
    // With the balance at 0, a sale paid by card would be refused; the return must pass and bring
    // it to 50.
    exec(QStringLiteral("UPDATE TabCustomer SET customerBalance = ? WHERE customerId = ?"), {dialect().bindMoney(Money()), member});
    newBill({{a, "5", "10"}}, {{-2, "50"}}, "M1", sale::SaleTypeReturn);
    ASSERT_TRUE(confirm()) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(money(QStringLiteral("SELECT customerBalance FROM TabCustomer WHERE customerId = ?"), {member}), m("50"));
    // A card payment within the balance passes on a sale.
    newBill({{a, "3", "10"}}, {{-2, "30"}}, "M1");
    ASSERT_TRUE(confirm()) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(money(QStringLiteral("SELECT customerBalance FROM TabCustomer WHERE customerId = ?"), {member}), m("20"));
}

TEST_P(ChecksTest, TheReceiptFlagBelongsToOneConfirmation)
{
    // F5 refused, then "+" after correcting: the receipt is printed.
    newBill({{a, "1", "10"}}, {{-1, "8"}}, "M1");
    EXPECT_FALSE(confirm(0));
    state.received = m("10");   // typed again: it replaces the cash row
    auto saved = confirm(1);
    ASSERT_TRUE(saved) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    // The first attempt asked for no receipt; its 0 must not stick to the second, which asks for
    // one.
    EXPECT_TRUE(saved->printReceipt);
    // F5 that goes through prints none.
    newBill({{a, "1", "10"}}, {{-1, "10"}});
    saved = confirm(0);
    ASSERT_TRUE(saved);
    EXPECT_FALSE(saved->printReceipt);
}

TEST_P(ChecksTest, AmountsCompareExactly)
{
    // Three lines of 0.10 paid with 0.30, and a card of 0.30 on a balance of 0.30.
    exec(QStringLiteral("UPDATE TabCustomer SET customerBalance = ? WHERE customerId = ?"), {dialect().bindMoney(m("0.30")), member});
    // These two goods have no stock; selling them is fine here because this test does not forbid
    // negative stock.
    const qint64 b = addGoods("E"), c = addGoods("G");
    // In binary floating point 0.1 + 0.1 + 0.1 comes out slightly above 0.3, so the payment would
    // seem too small. Money has to find both sides equal and take the balance to exactly zero.
    newBill({{a, "1", "0.10"}, {b, "1", "0.10"}, {c, "1", "0.10"}}, {{-2, "0.30"}}, "M1");
    ASSERT_TRUE(confirm()) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(money(QStringLiteral("SELECT customerBalance FROM TabCustomer WHERE customerId = ?"), {member}), Money());
}

TEST_P(ChecksTest, TheChangeComesOffTheCashRowWhenCashCoversIt)
{
    // 6 by cheque and 10 in cash on a bill of 10 give 6 in change, so 4 are stored for the cash
    // and the cheque keeps its 6.
    newBill({{a, "1", "10"}}, {{3, "6"}, {-1, "10"}});
    state.payId = 3;   // the cheque selected: the change still comes from the cash
    state.payMethodName = QStringLiteral("支票");
    const auto saved = confirm();
    ASSERT_TRUE(saved) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(saved->change, m("6"));
    // No document number is needed in the query, as this sale is the only one the test has saved.
    EXPECT_EQ(money(QStringLiteral("SELECT PayMoney FROM TabSellPay WHERE PayMethod = -1")), m("4"));
    EXPECT_EQ(money(QStringLiteral("SELECT PayMoney FROM TabSellPay WHERE PayMethod = 3")), m("6"));
}

// A customer entered without a birthday is stored with 1900-01-01: no birthday on 1 January,
// neither for the checks nor for the points the write gives.
TEST_P(ChecksTest, ACustomerStoredWithoutABirthdayHasNoneOnTheFirstOfJanuary)
{
    // confirm() passes this date on, so the test does not depend on the day it runs. The debts and
    // batches of SetUp() were already dated by the real day.
    today = QDate(2027, 1, 1);
    addCustomer("B1900", "0", QDate(1900, 1, 1));
    addCustomer("B1990", "0", QDate(1990, 1, 1));
    // For each full 100 spent this rule gives 10 points, and 5 more on a birthday; the holiday
    // extra is 0.
    exec(QStringLiteral("INSERT INTO integral (integraltype, customerSort, goodsId, goodsmoney, goodspoint, goodsbirthpoint, "
                        "goodsHolpoint) VALUES ('金额', -1, -1, ?, ?, ?, ?)"),
         {dialect().bindMoney(m("100")), dialect().bindMoney(m("10")), dialect().bindMoney(m("5")),
          dialect().bindMoney(Money())});
    struct Case {
        const char *code;
        bool birthday;
        const char *points;
    };
    // 250 holds two full hundreds: 2 × 10 = 20 points without a birthday, 2 × (10 + 5) = 30 with
    // one.
    for (const Case c : {Case{"B1900", false, "20"}, Case{"B1990", true, "30"}}) {
        SCOPED_TRACE(c.code);
        newBill({{a, "1", "250"}}, {{-1, "250"}}, c.code);
        // The check is called directly to see its birthday flag; the points after confirm() show
        // what the write made of the same customer.
        const auto checked = sale::readCustomer(*bill, db(), today);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->birthday, c.birthday);
        const auto saved = confirm();
        ASSERT_TRUE(saved) << boxes(rec()).join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(saved->points, m(c.points));
        // The document number carries the date set above as 270101, not the clock's.
        EXPECT_TRUE(saved->number.startsWith(QStringLiteral("LS270101")));
    }
    EXPECT_FALSE(sale::isBirthday(QDate(1900, 1, 1), QDate(2027, 1, 1)));
    // An invalid date, for a customer with none stored, is no birthday either.
    EXPECT_FALSE(sale::isBirthday(QDate(), QDate(2027, 1, 1)));
    // Month and day are compared and the year is ignored, also on 29 February of two leap years.
    EXPECT_TRUE(sale::isBirthday(QDate(2000, 2, 29), QDate(2028, 2, 29)));
}

// Runs each test above once per engine that drivers() returns; SetUp() reads it through
// GetParam().
INSTANTIATE_TEST_SUITE_P(Drivers, ChecksTest, ::testing::ValuesIn(testing_support::drivers()), testing_support::driverRow);

} // namespace
