#pragma once
// Promotion prices, function rights and the two procedures nothing in the till calls
// (the log row and the promotion overlap test of the back office's promotion form).
//
// The promotion list `tmpPromoList` is one cursor for the whole program, kept between
// entries: item entry, the line editor and the payment window's re-pricing bring it up to
// date before they read it, which reads it from the server again only when it could have
// changed.

#include "money.h"
#include "permit.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace sale {

// What checkpromo answers: a promotion price, a refusal (its message has been shown), or
// no promotion for the goods. A price is always above 0.
class PromoPrice {
public:
    enum class Kind { Price, Refused, None };

    static PromoPrice price(Money p) { return PromoPrice(Kind::Price, p); }
    static PromoPrice refused() { return PromoPrice(Kind::Refused, {}); }
    static PromoPrice none() { return PromoPrice(Kind::None, {}); }

    Kind kind() const { return kind_; }
    bool isPrice() const { return kind_ == Kind::Price; }
    bool isRefused() const { return kind_ == Kind::Refused; }
    bool isNone() const { return kind_ == Kind::None; }
    // The promotion price; only meaningful for isPrice().
    Money value() const { return value_; }

    bool operator==(const PromoPrice &) const = default;

private:
    PromoPrice(Kind k, Money v) : kind_(k), value_(v) {}
    Kind kind_;
    Money value_;
};

inline constexpr const char *kPromoListName = "tmpPromoList";

// tmpPromoList as the promotion query gives it now: the lines of active promotions of the
// warehouse whose period covers the server's time now (both ends included), and those of
// model 3 whatever their dates; the query's only bound value is the warehouse. The rows
// of the last read stay while the server tells that no row of TabSalePromotion or
// TabSalePromoList changed (any connection's commit) and its clock has not reached the
// next beginning or end of a period; otherwise the list is read again. True with whether
// it holds rows; nullopt when the read failed (reported through DataErr; the next call
// reads again).
std::optional<bool> currentPromoList(const QSqlDatabase &db, const QString &warehouse);
// The same, read from the server whatever changed.
std::optional<bool> rebuildPromoList(const QSqlDatabase &db, const QString &warehouse);
// Drops the list (a test starts without one).
void dropPromoList();

// The older sale window's list of one bill, loaded once when the bill begins: named
// `listName`, the same lines of the till's warehouse, except that a period has ended at its
// end. True with whether it holds rows; nullopt when the query failed (reported through
// DataErr). Dropped with the window.
std::optional<bool> loadBillPromoList(const QSqlDatabase &db, const QString &listName, const QString &warehouse);
void dropBillPromoList(const QString &listName);

// The promotion price of a goods at a price level ("售价1" ... "售价4"; empty: level 1),
// with the per-bill limit of models 1 and 3 checked against `quantity` (none given: no
// limit; a NULL limit: none). Lines of other models, and prices that are NULL or not above
// 0 at the level, are no promotion. When a goods stands in several promotions the lowest
// price at the level wins, then the lower promotion number. Reads the list only.
// No goods id: "商品Id没有输入！" and a refusal.
PromoPrice checkpromo(std::optional<Money> quantity, std::optional<qint64> goodsId, const QString &level = QString());
// The same over the list `listName` (a bill's own list).
PromoPrice checkpromo(std::optional<Money> quantity, std::optional<qint64> goodsId, const QString &level,
                      const QString &listName);

// The function rights (chk_permit) live with the login, which asks them at a handover.
using till::chk_permit;
using till::isTillFunction;

// Inserts one TabLog row (the code, type "D", the logged-in operator, the server's time).
// A failed insert is reported through DataErr; false then.
bool LogRecord(const QString &logCode);

// True when a promotion of `model` for the goods would overlap no other active promotion
// (the warehouse and the promotion's own number narrow the search when given); false after
// its message ("错误") or a failed query (DataErr). A begin or end not given is now.
bool checkpromtrepeat(int model, qint64 goodsId, const std::optional<QString> &warehouse,
                      std::optional<QDateTime> begin, std::optional<QDateTime> end,
                      const std::optional<QString> &promotionNumber);

} // namespace sale
