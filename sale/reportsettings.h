#pragma once
// The receipt variables of the operator, the salesperson, the customer and the supplier,
// set into the till's report variables right before a layout is printed. Each group is set
// only when its argument names one; a group not named, or a customer or supplier not found,
// keeps the values of an earlier call.

#include <QString>
#include <QStringList>
#include <QVariant>

namespace sale {

// The eight customer variables and the nine supplier variables, in their order.
const QStringList &customerVariables();
const QStringList &supplierVariables();

// Arguments that are absent or not numbers take the defaults: customer 0, operator -1,
// salesperson -1, supplier 0; each default sets nothing. An operator or salesperson id of
// 0 or more sets 操作员 / 导购员 ("系统管理员" for 0, else the operator's trimmed name, empty
// when there is none); a customer or supplier id above 0 that is found sets its group.
// The cached operators, customers and suppliers are read again first, so rows added since
// start-up are found; a failed re-read keeps the cached rows and shows nothing.
void ReportSettings(const QVariant &customerId = {}, const QVariant &operatorId = {},
                    const QVariant &salespersonId = {}, const QVariant &supplierId = {});

} // namespace sale
