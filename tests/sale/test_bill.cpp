/*
 * Exercises sale::Bill on its own, with no database and no window: the two cursors it registers in
 * the shared cursor engine, the sums over its lines, and the limits on quantities and amounts. A
 * bill is made from a handle, the decimals of quantities and the decimals of prices. Tests that
 * touch lines or pay rows call createtable() first; the limits depend on the decimals alone and
 * are asked of a bill that was never opened.
 */
#include "bill.h"

#include "cursor.h"

#include <gtest/gtest.h>

namespace {

Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

TEST(Bill, CreatesBothCursorsUnderItsHandleWithTheirDefaults)
{
    sale::Bill bill(4711, 3, 2);
    bill.createtable(7);
    ASSERT_TRUE(bill.isOpen());
    EXPECT_EQ(bill.listName(), "List4711");
    EXPECT_EQ(bill.payName(), "Pay4711");
    // The lookups use another letter case than listName() and payName(), so they also show that
    // cursor names are found regardless of case.
    EXPECT_EQ(cursor::Engine::instance().cursor("list4711"), bill.lines());
    EXPECT_EQ(cursor::Engine::instance().cursor("PAY4711"), bill.pays());
    EXPECT_EQ(bill.employee, 7);
    EXPECT_TRUE(bill.custcode.isEmpty());
    EXPECT_EQ(bill.saleType, sale::SaleTypeSale);
    EXPECT_EQ(bill.total(), Money());

    cursor::Cursor *l = bill.lines();
    const qint64 r = l->append();
    // Row ids start above 0, which leaves 0 free to mean "no such line" in lineOf().
    ASSERT_NE(r, 0);
    // A new line starts at discount 1, the full price; a default of 0 would make it free.
    EXPECT_EQ(l->value(r, sale::line::Discount).value<Money>(), Money::fromInt(1));
    EXPECT_EQ(l->value(r, sale::line::Code).toString(), "");
    EXPECT_EQ(l->value(r, sale::line::EarnsPoints).toBool(), true);
    EXPECT_EQ(l->value(r, sale::line::Promotion).toBool(), false);
    // The order counts as well as the names, since the two lists are compared element by element.
    EXPECT_EQ(l->columnNames(), (QStringList{"条码", "商品名称", "单位", "参考价", "折扣", "数量", "单价", "金额", "CodeNumber",
                                             "GoodsId", "利润", "加权价", "积分", "原价", "goodssort", "calcost",
                                             "goodsIsMark", "促销积分"}));
    EXPECT_EQ(bill.pays()->columnNames(), (QStringList{"付款方式", "金额", "PayId"}));
}

TEST(Bill, TotalsSumsOfLinesLeaveOutRemovedOnesAndAFreshBillIsEmpty)
{
    sale::Bill bill(12, 0, 2);
    bill.createtable(0);
    cursor::Cursor *l = bill.lines();
    const qint64 a = l->append();
    l->setValue(a, sale::line::GoodsId, 5);
    l->setValue(a, sale::line::Quantity, QVariant::fromValue(m("2")));
    l->setValue(a, sale::line::Amount, QVariant::fromValue(m("10.01")));
    const qint64 b = l->append();
    l->setValue(b, sale::line::GoodsId, 6);
    l->setValue(b, sale::line::Quantity, QVariant::fromValue(m("1")));
    l->setValue(b, sale::line::Amount, QVariant::fromValue(m("0.02")));
    EXPECT_EQ(bill.total(), m("10.03"));
    EXPECT_EQ(bill.lineOf(6), b);
    EXPECT_EQ(bill.lineOf(9), 0);
    EXPECT_EQ(bill.quantityOf(5), m("2"));
    // Removing b takes its 0.02 out of the total, 10.03 to 10.01, and lineOf() no longer finds
    // goods 6.
    l->remove(b);
    EXPECT_EQ(bill.total(), m("10.01"));
    EXPECT_EQ(bill.lineOf(6), 0);

    bill.custcode = "C1";
    bill.employee = -1;
    // Opening an already open bill again must work as starting afresh: rows, customer and employee
    // of the previous one are gone, and -1 gives way to the 3 passed in.
    bill.createtable(3);
    EXPECT_EQ(bill.lineCount(), 0);
    EXPECT_EQ(bill.total(), Money());
    EXPECT_TRUE(bill.custcode.isEmpty());
    EXPECT_EQ(bill.employee, 3);
    bill.close();
    EXPECT_FALSE(bill.isOpen());
    // close() also takes the cursor out of the shared engine, and total() on a closed bill is
    // zero.
    EXPECT_EQ(cursor::Engine::instance().cursor("List12"), nullptr);
    EXPECT_EQ(bill.total(), Money());
}

struct FitCase {
    const char *quantity;
    int amountDec;
    bool fits;
};

class BillQuantity : public ::testing::TestWithParam<FitCase> {};

TEST_P(BillQuantity, ARefusedQuantityIsOneItsColumnCannotHold)
{
    const FitCase c = GetParam();
    sale::Bill bill(1, c.amountDec, 2);
    EXPECT_EQ(bill.quantityFits(m(c.quantity)), c.fits) << c.quantity << " at " << c.amountDec;
}

INSTANTIATE_TEST_SUITE_P(Cases, BillQuantity,
                         ::testing::Values(FitCase{"1", 0, true}, FitCase{"0.4", 0, false}, FitCase{"0.5", 0, true},
                                           FitCase{"0.0004", 3, false}, FitCase{"0.0005", 3, true},
                                           FitCase{"1.5", 1, true}, FitCase{"999999999.999", 3, true},
                                           FitCase{"1000000000", 3, false}, FitCase{"0", 2, false}));

// A quantity is kept as it is or not at all: the column's decimals would round it.
TEST(BillQuantity, OnlyAQuantityOfNoMoreDecimalsThanItsColumnIsHeld)
{
    // This rule is stricter than quantityFits(): 0.5 with no decimals fits there but is not held
    // here, because it would be stored as 1. Trailing zeros do not count as decimals, so 2.0000 is
    // held.
    const struct {
        const char *quantity;
        int amountDec;
        bool held;
    } cases[] = {{"1", 0, true}, {"0.5", 0, false}, {"1.4", 0, false}, {"1.4", 1, true}, {"1.25", 1, false},
                 {"0.125", 3, true}, {"0.0005", 3, false}, {"2.0000", 0, true}};
    for (const auto &c : cases) {
        sale::Bill bill(1, c.amountDec, 2);
        EXPECT_EQ(bill.holdsQuantity(m(c.quantity)), c.held) << c.quantity << " at " << c.amountDec;
    }
}

// The most a line or a bill may come to is what the payment window's boxes show, at every
// number of price decimals; a product beyond it never wraps round into a small amount.
TEST(BillAmount, TheLargestAmountIsWhatThePaymentBoxesShow)
{
    // Indexed by the number of price decimals. Each text is ten characters long with its point, so
    // every further decimal costs a digit in front.
    const char *largest[] = {"9999999999", "99999999.9", "9999999.99", "999999.999", "99999.9999"};
    for (int dec = 0; dec <= 4; ++dec) {
        sale::Bill bill(1, 3, dec);
        EXPECT_EQ(bill.largestAmount(), m(largest[dec])) << dec;
        EXPECT_TRUE(bill.amountFits(m(largest[dec]))) << dec;
        // One Money unit more is refused, which makes the bound inclusive.
        EXPECT_FALSE(bill.amountFits(m(largest[dec]) + Money::fromUnits(1))) << dec;
    }
    sale::Bill bill(1, 3, 2);
    // 3 × 3.335 is 10.005, and the half goes up to 10.01.
    EXPECT_EQ(bill.amountOf(m("3"), m("3.335")), m("10.01"));
    // 1999999.998 × 5 is 9999999.99, exactly the largest amount.
    EXPECT_EQ(bill.amountOf(m("1999999.998"), m("5")), m("9999999.99"));
    EXPECT_FALSE(bill.amountFits(bill.amountOf(m("1999999.999"), m("5"))));   // 9999999.995 shown as 10000000.00
    EXPECT_FALSE(bill.amountFits(bill.amountOf(m("99999999"), m("3.50"))));
    // 10^9 × 10^10 is far beyond what a Money holds.
    const Money huge = bill.amountOf(m("999999999.999"), m("9999999999.99"));
    EXPECT_FALSE(bill.amountFits(huge));
    EXPECT_GT(huge, bill.largestAmount());
    // Sums must not wrap either: adding the huge amount twice still has to end above the limit.
    EXPECT_FALSE(bill.amountFits(bill.total() + huge + huge));
}

} // namespace
