/*
 * Checks an exact decimal amount, held as a whole number of 1/10000 units, from parsing through
 * arithmetic to formatting.
 */
#include "money.h"

#include <gtest/gtest.h>

TEST(Money, ParsesExactlyAndRoundsTheFifthDecimalHalfAwayFromZero)
{
    // Units are the amount times 10000, so "12.5" gives 125000. "0.00005" is half a unit and goes
    // away from zero to 1, while "0.00004" drops to 0.
    struct Case { const char *text; int64_t units; } cases[] = {
        {"12.5", 125000}, {"-0.0001", -1}, {" 3 ", 30000}, {"1,234.50", 12345000},
        {"0.00005", 1}, {"-0.00005", -1}, {"0.00004", 0}, {".5", 5000}, {"+7", 70000},
    };
    for (const auto &c : cases) {
        const auto m = Money::parse(QString::fromUtf8(c.text));
        ASSERT_TRUE(m) << c.text;
        EXPECT_EQ(m->units(), c.units) << c.text;
    }
    for (const char *bad : {"", "abc", "1.2.3", "-", "12a"})
        EXPECT_FALSE(Money::parse(QString::fromUtf8(bad))) << bad;
}

TEST(Money, FormatsAtTheDeclaredDecimals)
{
    EXPECT_EQ(Money::parse("12.5")->toString(2), "12.50");
    EXPECT_EQ(Money::parse("2.345")->toString(2), "2.35");
    EXPECT_EQ(Money::parse("-2.345")->toString(2), "-2.35");
    EXPECT_EQ(Money::parse("0.004")->toString(2), "0.00");
    // An amount that rounds to zero loses its minus sign.
    EXPECT_EQ(Money::parse("-0.004")->toString(2), "0.00");
    EXPECT_EQ(Money::parse("9.5")->toString(0), "10");
    EXPECT_EQ(Money::parse("12.5000")->toPlainString(), "12.5");
    EXPECT_EQ(Money::parse("-3")->toPlainString(), "-3");
}

TEST(Money, ProductsAreExact)
{
    // 0.1 * 3 in doubles is 0.30000000000000004; here it is 0.3.
    EXPECT_EQ(*Money::parse("0.1") * Money::fromInt(3), *Money::parse("0.3"));
    // In units, 29900 x 5230 / 10000 = 15637.7, which rounds to 15638.
    EXPECT_EQ((*Money::parse("2.99") * *Money::parse("0.523")).toString(4), "1.5638");
    EXPECT_EQ((Money::fromInt(10) / Money::fromInt(3)).toString(4), "3.3333");
    // Dividing by zero yields a zero amount, so a caller that must tell the two apart has to check
    // the divisor first.
    EXPECT_EQ((Money::fromInt(1) / Money::fromInt(0)), Money());
    EXPECT_EQ(Money::fromDouble(0.1).units(), 1000);
    EXPECT_LT(*Money::parse("-1"), Money());
}
