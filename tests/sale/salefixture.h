#pragma once
// A small shop for the sale tests: the schema on a fresh database of each driver, the
// till's shared state over it (connection, settings, cached tables filled as at start-up)
// and every message box recorded. Goods, stock and promotions are added before load().

#include "appstate.h"
#include "database.h"
#include "dialog_recorder.h"
#include "money.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace sale_test {

inline Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// Every box shown, as "title|text".
inline QStringList shownBoxes(const testing_support::RecordingDialogs &rec)
{
    QStringList out;
    for (const auto &b : rec.boxes)
        out << b.title + QLatin1Char('|') + b.text;
    return out;
}

struct Goods {
    const char *code;
    const char *barcode = "";
    const char *name = "商品";
    const char *price1 = "0";
    const char *price2 = "0";
    int active = 1;
    const char *cost = "0";
    const char *unit = "个";
};

class SaleShop {
public:
    explicit SaleShop(platform::Engine engine);
    ~SaleShop();

    testing_support::Database &database() { return *database_; }
    QSqlDatabase db() const { return database_->db(); }
    core::AppState app;
    testing_support::RecordingDialogs rec;

    // The new goods' id.
    qint64 addGoods(const Goods &g);
    void addStock(qint64 goodsId, const QString &warehouse, double quantity);
    // A promotion header; begin/end empty for none. Times relative to now, in days.
    void addPromotion(const QString &number, int model, std::optional<int> beginDays, std::optional<int> endDays,
                      int active = 1, const QString &warehouse = QStringLiteral("01"));
    // A promotion line; a null price or count stays NULL.
    void addPromoLine(const QString &number, qint64 goodsId, const char *price1, const char *price2 = nullptr,
                      const char *count = nullptr);
    // A shop setting in TabSetting, as windows read it again when they load.
    void setting(const QString &key, const QString &value);
    // Fills the cached tables as the start-up does.
    void load();

    static QString dayText(int days);

private:
    std::unique_ptr<testing_support::Database> database_;
    QTemporaryDir folder_;
    core::AppState *previous_ = nullptr;
};

} // namespace sale_test
