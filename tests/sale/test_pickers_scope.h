#pragma once
// The pickers' and the line editor's shop: the till's shop of the test support with two
// warehouses, and goods, stock and categories made as a test needs them.

#include "money.h"
#include "tillshop.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>


namespace pickers_test {

using platform::Engine;

struct Goods {
    QString code;
    QString name;
    QString pinyin;
    QString barcode;
    qint64 sort = 0;
    Money price = Money::fromInt(1);
    int active = 1;
    bool bargain = true;
    QString unit = QStringLiteral("个");
};

// The till's shop with warehouses 01 (the till's) and 02, and goods, stock and categories
// added as a test needs them.
class Shop : public testing_support::TillShop {
public:
    explicit Shop(Engine e);

    QVariant money(Money m) const { return base.dialect().bindMoney(m); }
    qint64 addGoods(const Goods &g);
    void addStock(qint64 goodsId, const QString &warehouse, double qty);
    qint64 addCategory(const QString &name, qint64 parent = 0);
};

} // namespace pickers_test

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(", ").toStdString() << '}'; }
QT_END_NAMESPACE
