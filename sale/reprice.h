#pragma once
// Re-pricing a bill for a customer and back: every line at a price level (promotion lines
// at the promotion's price of that level, when it has one), and the customer's discount
// rate on the lines that take it. Needs no window; the goods' rows are re-read from the
// server first, and a failed read changes no line.

#include "money.h"

#include <QString>
#include <QVariant>

namespace sale {

class Bill;

struct RepriceRules {
    // Promotion lines ask the promotion list for their price at the level.
    bool promotions = true;
    // The discount goes on every line, also on goods that allow none.
    bool discountEveryLine = false;
};

// Every line at `level` ("售价1" ... "售价4"): 参考价, 单价 (参考价 × 折扣), 金额 and 利润. A
// line whose goods has no price above 0 at the level keeps its prices.
// False when a goods row or the promotion list could not be read (reported through
// DataErr); no line changed.
bool repriceByLevel(Bill &bill, const QString &level, const RepriceRules &rules);
// The rate on the lines that take it: 折扣, 单价 = 参考价 × rate, 金额 = 参考价 × rate × 数量.
bool applyDiscount(Bill &bill, Money rate, const RepriceRules &rules);

} // namespace sale
