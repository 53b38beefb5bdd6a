/*
 * Checks that the currency sign in the shop's settings reaches a printed money field.
 * RefreshSettings reads the sign and also passes it to the report module, which is why
 * printedAmount can render without being given the AppState. A changed setting therefore shows in
 * print only after the next refresh.
 */
#include "appstate.h"
#include "dbfixture.h"
#include "engine.h"
#include "mask.h"
#include "money.h"
#include "recordsource.h"
#include "settings.h"

using namespace coretest;

namespace {

class CurrencySign : public ::testing::TestWithParam<Engine> {
protected:
    TestDb t{GetParam()};
    // The sign belongs to the whole process and outlives the fixture, so it is set back to ￥ for
    // later tests.
    ~CurrencySign() override { report::setCurrencySign(QStringLiteral("￥")); }
};

// One money field of a layout, masked "@$".
QString printedAmount(const char *amount, const QString &mask)
{
    report::Layout l;
    l.page.width = 30000;
    l.page.height = 10000;
    report::LayoutObject detail;
    detail.kind = report::ObjectKind::Band;
    detail.code = int(report::BandCode::Detail);
    detail.height = 2000;
    report::LayoutObject field;
    field.kind = report::ObjectKind::Field;
    field.expression = QStringLiteral("金额");
    // The field reaches from 200 to 1900 and so fits in the band's height of 2000.
    field.top = 200;
    field.left = 1000;
    field.width = 20000;
    field.height = 1700;
    field.mask = mask;
    l.objects = {detail, field};
    report::TableSource src({QStringLiteral("金额")}, {{QVariant::fromValue(*Money::parse(QString::fromLatin1(amount)))}});
    return report::render(l, src).text(0);
}

} // namespace

INSTANTIATE_FOR_DRIVERS(CurrencySign);

TEST_P(CurrencySign, TheShopsSignIsPrintedBeforeAMoneyField)
{
    // The default setting.
    core::AppState s;
    ASSERT_TRUE(core::RefreshSettings(s, t.db));
    EXPECT_EQ(printedAmount("12.5", QStringLiteral("@$ 999.99")), QStringLiteral("￥12.50"));

    // The shop's own sign, read by the next refresh.
    ASSERT_TRUE(core::WriteValue(t.db, QStringLiteral("货币符号"), QStringLiteral(" US$ ")));
    ASSERT_TRUE(core::RefreshSettings(s, t.db));
    // The blanks stored around the sign are trimmed off.
    EXPECT_EQ(s.HBFH, QStringLiteral("US$"));
    EXPECT_EQ(printedAmount("1234.5", QStringLiteral("@$ 999,999.99")), QStringLiteral("US$1,234.50"));
    // The minus goes before the sign, not between sign and digits.
    EXPECT_EQ(printedAmount("-3", QStringLiteral("@$ 999.99")), QStringLiteral("-US$3.00"));
    // Without "@$" no sign.
    EXPECT_EQ(printedAmount("12.5", QStringLiteral("999.99")), QStringLiteral("12.50"));
}
