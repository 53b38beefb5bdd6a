/*
 * Fills the till-wide report variables with names and contact details looked up by id in the
 * cached tables. ReportSettings turns its loosely typed arguments into ids, and each id in range
 * leads to a re-read of its cache and a lookup there. The operator and salesperson share one
 * lookup that gives a single name, while customer and supplier share one that copies a whole group
 * of columns. The groups depend on name lists and column lists that run in the same order.
 */
#include "reportsettings.h"

#include "adapter.h"
#include "appstate.h"
#include "cursor.h"

#include <optional>

namespace sale {

namespace {

// Only a value of a numeric type is a number; a text is not, whatever it holds.
std::optional<qint64> number(const QVariant &v)
{
    // The stored type decides, not the content: a QString "5" gives nullopt, as does an invalid
    // QVariant, and the caller then uses its default.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        // The cast drops the fraction, so 7.9 becomes id 7.
        return qint64(v.toDouble());
    default:
        return std::nullopt;
    }
}

// The cached adapter read again; the cursor as it then stands (the old rows when the
// re-read failed), nullptr when the till has no such cache.
cursor::Cursor *freshCache(const QString &table)
{
    ca *a = core::app().adapter(table);
    if (!a)
        return nullptr;
    a->refresh();
    return a->cursor();
}

QString operatorName(qint64 id)
{
    cursor::Cursor *users = freshCache(QStringLiteral("tabUser"));
    // Id 0 is answered without a row in the table, so it works even when the till has no operator
    // cache.
    if (id == 0)
        return QStringLiteral("系统管理员");
    if (!users)
        return {};
    const qint64 row = users->find(QStringLiteral("userId"), id);
    return row ? users->value(row, QStringLiteral("userName")).toString().trimmed() : QString();
}

void setGroup(const QString &table, const QString &key, qint64 id, const QStringList &variables,
              const QStringList &columns)
{
    cursor::Cursor *c = freshCache(table);
    // Row 0 covers both a missing cache and an unknown id. The return leaves the variables as they
    // were, so a caller that must not show an earlier customer blanks them first.
    const qint64 row = c ? c->find(key, id) : 0;
    if (!row)
        return;
    auto &v = core::app().reportVariables;
    // Names and columns are paired by position, so columns needs at least as many entries as
    // variables; the index is not checked here.
    for (qsizetype i = 0; i < variables.size(); ++i)
        v[variables[i]] = c->value(row, columns[i]).toString();
}

} // namespace

const QStringList &customerVariables()
{
    // The order is part of the contract with the column list in ReportSettings: 客户传真, sixth here,
    // takes the sixth column, customertax. Adding or moving a name needs the same change there.
    // The receipt code also walks this list to blank the group.
    static const QStringList names = {QStringLiteral("客户编号"), QStringLiteral("客户名称"),
                                      QStringLiteral("客户地址"), QStringLiteral("客户联系人"),
                                      QStringLiteral("客户电话"), QStringLiteral("客户传真"),
                                      QStringLiteral("客户联系人手机"), QStringLiteral("业务员名称")};
    return names;
}

const QStringList &supplierVariables()
{
    // Paired by position with the tabStorage columns in ReportSettings, so both lists change
    // together.
    static const QStringList names = {QStringLiteral("供应商编号"), QStringLiteral("供应商名称"),
                                      QStringLiteral("供应商电话"), QStringLiteral("供应商传真"),
                                      QStringLiteral("供应商地址"), QStringLiteral("供应商联系人"),
                                      QStringLiteral("供应商联系人手机"), QStringLiteral("供应商开户行"),
                                      QStringLiteral("供应商账户")};
    return names;
}

void ReportSettings(const QVariant &customerId, const QVariant &operatorId, const QVariant &salespersonId,
                    const QVariant &supplierId)
{
    auto &v = core::app().reportVariables;
    // 0 is a real operator id, so absence has to be -1 and the test is "0 or more"; customers and
    // suppliers start above 0 and use 0 for absence.
    const qint64 op = number(operatorId).value_or(-1);
    if (op >= 0) {
        v[QStringLiteral("操作员")] = QString();
        v[QStringLiteral("操作员")] = operatorName(op);
    }
    const qint64 salesperson = number(salespersonId).value_or(-1);
    if (salesperson >= 0) {
        v[QStringLiteral("导购员")] = QString();
        v[QStringLiteral("导购员")] = operatorName(salesperson);
    }
    const qint64 customer = number(customerId).value_or(0);
    if (customer > 0)
        setGroup(QStringLiteral("TabCustomer"), QStringLiteral("customerId"), customer, customerVariables(),
                 {QStringLiteral("customerCode"), QStringLiteral("customerName"), QStringLiteral("customerAddress"),
                  QStringLiteral("cont_person"), QStringLiteral("customerTel"), QStringLiteral("customertax"),
                  QStringLiteral("telephone"), QStringLiteral("relat_user")});
    const qint64 supplier = number(supplierId).value_or(0);
    if (supplier > 0)
        setGroup(QStringLiteral("tabStorage"), QStringLiteral("storageId"), supplier, supplierVariables(),
                 {QStringLiteral("storagecode"), QStringLiteral("storageName"), QStringLiteral("storageTel"),
                  QStringLiteral("storageFax"), QStringLiteral("storageAddress"), QStringLiteral("storageTouchName"),
                  QStringLiteral("storageTouchMobile"), QStringLiteral("storageBank"),
                  QStringLiteral("storageAccounts")});
}

} // namespace sale
