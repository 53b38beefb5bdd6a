#pragma once
// A shop of one test's own for the pickers and the line editor: a database on SQLite or
// the private PostgreSQL server with the shop's schema, the till's shared state over it
// (the run's connection, the cached adapters once filled), the form library's environment
// of the till, a start folder with the pictures, and every message box recorded.

#include "appstate.h"
#include "database.h"
#include "dialog_recorder.h"
#include "money.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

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

class Shop {
public:
    explicit Shop(Engine e);
    ~Shop();
    Shop(const Shop &) = delete;
    Shop &operator=(const Shop &) = delete;

    QSqlDatabase db() const { return base.db(); }

    // Statements with values bound in order; a failure fails the test.
    void exec(const QString &sql, const QVariantList &values = {}) const { base.exec(sql, values); }
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const { return base.scalar(sql, values); }
    QVariant money(Money m) const { return base.dialect().bindMoney(m); }

    qint64 addGoods(const Goods &g);
    void addStock(qint64 goodsId, const QString &warehouse, double qty);
    qint64 addCategory(const QString &name, qint64 parent = 0);
    void setting(const QString &key, const QString &value);
    // Fills the start-up cache (OpenData).
    void openData();

    testing_support::Database base;
    core::AppState app;
    testing_support::RecordingDialogs rec;
    QTemporaryDir folder;

private:
    core::AppState *previous_ = nullptr;
    QString oldCwd_;
};

} // namespace pickers_test

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os) { *os << '{' << l.join(", ").toStdString() << '}'; }
QT_END_NAMESPACE
