#include "promotion.h"

#include "adapter.h"
#include "appstate.h"
#include "cursor.h"
#include "dialect.h"
#include "dialogs.h"
#include "errors.h"

#include <QSqlQuery>

#include <map>
#include <memory>

namespace sale {

namespace {

using cursor::Kind;

void stop(const QString &text, const QString &title)
{
    platform::messageBox(text, title, platform::Icon::Stop, platform::Buttons::Ok);
}

// The adapters that own the lists by name: tmpPromoList lives as long as the program, a
// bill's list until its window drops it.
std::map<QString, std::unique_ptr<ca>> &promoAdapters()
{
    static std::map<QString, std::unique_ptr<ca>> a;
    return a;
}

cursor::Schema promoSchema()
{
    return {
        {QStringLiteral("PromoModel"), Kind::Integer, {}},
        {QStringLiteral("listGoodsId"), Kind::Integer, {}},
        {QStringLiteral("ListUnits"), Kind::Text, {}},
        {QStringLiteral("ListPromoPrice1"), Kind::Money, {}},
        {QStringLiteral("ListPromoPrice2"), Kind::Money, {}},
        {QStringLiteral("ListPromoPrice3"), Kind::Money, {}},
        {QStringLiteral("ListPromoPrice4"), Kind::Money, {}},
        {QStringLiteral("ListPromoCount"), Kind::Money, {}},
        {QStringLiteral("PromoCodeNumber"), Kind::Text, {}},
    };
}

// The digit of a level text ("售价3" -> 3); 1 for no level, 0 for one that names none.
int levelDigit(const QString &level)
{
    const QString t = level.trimmed();
    if (t.isEmpty())
        return 1;
    const QChar c = t.back();
    return c >= QLatin1Char('1') && c <= QLatin1Char('4') ? c.digitValue() : 0;
}

const QString kTillList = QString::fromLatin1(kPromoListName);

// The adapter of the list `name`, set for the promotion query of `warehouse` on `db`;
// `endIncluded`: a period still runs at its end.
ca &promoAdapter(const QSqlDatabase &db, const QString &name, const QString &warehouse, bool endIncluded)
{
    std::unique_ptr<ca> &a = promoAdapters()[name.toLower()];
    if (!a) {
        a = std::make_unique<ca>();
        a->cursorName = name;
        a->imposeSchema = true;
        a->cursorSchema = promoSchema();
        // What a PostgreSQL server is asked whether the till's list could have changed.
        if (name.compare(kTillList, Qt::CaseInsensitive) == 0)
            a->sourceTables = {QStringLiteral("TabSalePromotion"), QStringLiteral("TabSalePromoList")};
    }
    a->connectionName = db.connectionName();
    const QString now = platform::dialectOf(db).nowExpression();
    a->selectText = QStringLiteral(
                        "SELECT h.PromoModel, l.ListGoodsId, l.ListUnits, l.ListPromoPrice1, l.ListPromoPrice2, "
                        "l.ListPromoPrice3, l.ListPromoPrice4, l.ListPromoCount, h.PromoCodeNumber "
                        "FROM TabSalePromoList l JOIN TabSalePromotion h ON h.PromoCodeNumber = l.listCodeNumber "
                        "WHERE h.isActive = 1 AND h.cwhcode = ? "
                        "AND ((h.PromoBeginDate <= %1 AND h.PromoEndDate %2 %1) OR h.PromoModel = 3)")
                        .arg(now, endIncluded ? QStringLiteral(">=") : QStringLiteral(">"));
    a->parameters = {warehouse.trimmed()};
    return *a;
}

std::optional<bool> fillPromoList(ca &a)
{
    if (!a.fill()) {
        core::DataErr(a.lastError());
        return std::nullopt;
    }
    a.cursor()->addIndex(QStringLiteral("listGoodsId"));
    return a.cursor()->rowCount() > 0;
}

// The servers that tell cheaply whether the list's tables changed; from another the list
// is read at every entry.
bool keepsPromoList(const platform::Dialect &d) { return d.is(platform::Engine::Sqlite) || d.is(platform::Engine::Postgres); }

// A date-time as the server compares it, as a text in time order: PostgreSQL's in one
// fixed form to the millisecond (its clock is read to the millisecond in the query);
// SQLite compares the stored texts themselves, and its clock's text.
QString timeText(const platform::Dialect &d, const QString &expression)
{
    return d.is(platform::Engine::Postgres) ? QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS.MS')").arg(expression)
                                            : expression;
}

// tmpPromoList between entries: its rows stay those of the promotion query until a row
// of the promotion tables changes on the server or the server's clock reaches the next
// beginning or end of a period of the warehouse's active promotions.
struct KeptList {
    bool kept = false;
    QString connection;
    QString warehouse;
    bool hasRows = false;
    QByteArray readAt;      // the server's clock when it was asked before the read
    QByteArray nextBegin;   // the earliest beginning after that; empty: none
    QByteArray nextEnd;     // the earliest end not passed by then; empty: none

    bool holdsAt(const QByteArray &now) const
    {
        return kept && !now.isEmpty() && now >= readAt && (nextBegin.isEmpty() || now < nextBegin)
               && (nextEnd.isEmpty() || now <= nextEnd);
    }
};

KeptList &keptList()
{
    static KeptList k;
    return k;
}

// The server's clock in the form above, asked with whether the list's tables changed
// since the read (one round trip on PostgreSQL); empty when it did not answer.
bool tillListUnchanged(const QSqlDatabase &db, ca &a, QByteArray *now)
{
    const platform::Dialect &d = platform::dialectOf(db);
    QStringList answer;
    const bool unchanged = a.unchangedSinceRead(timeText(d, d.nowExpression()), {}, &answer);
    *now = answer.value(0).toUtf8();
    return unchanged;
}

// Reads tmpPromoList and keeps it for the next entries when the server's clock before the
// read (`before`) is known: then the earliest beginning after it and the earliest end not
// passed by it, among the periods of the warehouse's active promotions, are asked with
// whether anything changed since the read, so that they belong to the rows read. A period
// that begins or ends between `before` and the read only makes the list read once more.
std::optional<bool> readTillList(const QSqlDatabase &db, ca &a, const QString &warehouse, const QByteArray &before)
{
    KeptList &k = keptList();
    k = {};
    const auto rows = fillPromoList(a);
    if (!rows || before.isEmpty())
        return rows;
    const platform::Dialect &d = platform::dialectOf(db);
    const QString header = QStringLiteral("FROM TabSalePromotion h WHERE h.isActive = 1 AND h.cwhcode = ?");
    const QString probe =
        QStringLiteral("(SELECT %1 %3), (SELECT %2 %3)")
            .arg(timeText(d, QStringLiteral("MIN(CASE WHEN h.PromoBeginDate > ? THEN h.PromoBeginDate END)")),
                 timeText(d, QStringLiteral("MIN(CASE WHEN h.PromoEndDate >= ? THEN h.PromoEndDate END)")), header);
    const QString t = QString::fromUtf8(before), wh = warehouse.trimmed();
    QStringList answer;
    if (a.unchangedSinceRead(probe, {t, wh, t, wh}, &answer) && answer.size() == 2)
        k = {true, db.connectionName(), wh, *rows, before, answer[0].toUtf8(), answer[1].toUtf8()};
    return rows;
}

} // namespace

std::optional<bool> rebuildPromoList(const QSqlDatabase &db, const QString &warehouse)
{
    ca &a = promoAdapter(db, kTillList, warehouse, true);
    QByteArray now;
    if (keepsPromoList(platform::dialectOf(db)))
        tillListUnchanged(db, a, &now);
    return readTillList(db, a, warehouse, now);
}

std::optional<bool> currentPromoList(const QSqlDatabase &db, const QString &warehouse)
{
    ca &a = promoAdapter(db, kTillList, warehouse, true);
    if (!keepsPromoList(platform::dialectOf(db)))
        return readTillList(db, a, warehouse, {});
    QByteArray now;
    const bool unchanged = tillListUnchanged(db, a, &now);
    const KeptList &k = keptList();
    if (unchanged && k.connection == db.connectionName() && k.warehouse == warehouse.trimmed() && k.holdsAt(now))
        return k.hasRows;
    return readTillList(db, a, warehouse, now);
}

void dropPromoList()
{
    promoAdapters().erase(kTillList.toLower());
    keptList() = {};
}

std::optional<bool> loadBillPromoList(const QSqlDatabase &db, const QString &listName, const QString &warehouse)
{
    return fillPromoList(promoAdapter(db, listName, warehouse, false));
}

void dropBillPromoList(const QString &listName) { promoAdapters().erase(listName.toLower()); }

PromoPrice checkpromo(std::optional<Money> quantity, std::optional<qint64> goodsId, const QString &level)
{
    return checkpromo(quantity, goodsId, level, QString::fromLatin1(kPromoListName));
}

PromoPrice checkpromo(std::optional<Money> quantity, std::optional<qint64> goodsId, const QString &level,
                      const QString &listName)
{
    if (!goodsId) {
        stop(QStringLiteral("商品Id没有输入！"), QStringLiteral("系统提示"));
        return PromoPrice::refused();
    }
    const cursor::Cursor *list = cursor::Engine::instance().cursor(listName);
    const int digit = levelDigit(level);
    if (!list || digit == 0)
        return PromoPrice::none();
    // Only a real price at the level is a promotion; the cheapest wins, the same way on
    // every server because the list is sorted here.
    const QString price = QStringLiteral("ListPromoPrice%1").arg(digit);
    QSqlQuery q = cursor::Engine::instance().query(
        QStringLiteral("SELECT PromoModel, \"%1\", ListPromoCount FROM \"%2\" "
                       "WHERE listGoodsId = ? AND PromoModel IN (1, 2, 3) AND \"%1\" > 0 "
                       "ORDER BY \"%1\", PromoCodeNumber LIMIT 1")
            .arg(price, list->name()),
        {*goodsId});
    if (!q.next())
        return PromoPrice::none();
    const int model = q.value(0).toInt();
    const Money promo = Money::fromUnits(q.value(1).toLongLong());
    const bool limited = (model == 1 || model == 3) && !q.value(2).isNull();
    const Money limit = Money::fromUnits(q.value(2).toLongLong());
    if (limited && quantity && limit < *quantity) {
        stop(QStringLiteral("此商品限量") + limit.toString(0) + QStringLiteral(",此单超出限量！"), QStringLiteral("系统提示"));
        return PromoPrice::refused();
    }
    return PromoPrice::price(promo);
}

bool LogRecord(const QString &logCode)
{
    QSqlDatabase db = core::app().db();
    QSqlError e;
    const QString sql = QStringLiteral("INSERT INTO TabLog (LogCode, LogType, UserId, LogDate) VALUES (?, ?, ?, %1)")
                            .arg(platform::dialectOf(db).nowExpression());
    if (!platform::execSql(db, sql, {logCode, QStringLiteral("D"), core::app().uid}, &e)) {
        core::DataErr(e);
        return false;
    }
    return true;
}

bool checkpromtrepeat(int model, qint64 goodsId, const std::optional<QString> &warehouse,
                      std::optional<QDateTime> begin, std::optional<QDateTime> end,
                      const std::optional<QString> &promotionNumber)
{
    QSqlDatabase db = core::app().db();
    const platform::Dialect &d = platform::dialectOf(db);
    QString base = QStringLiteral("FROM TabSalePromotion h JOIN TabSalePromoList l ON h.PromoCodeNumber = l.listCodeNumber "
                                  "WHERE l.ListGoodsId = ? AND h.isActive = 1");
    QVariantList baseValues{goodsId};
    if (warehouse) {
        base += QStringLiteral(" AND h.cwhcode = ?");
        baseValues << *warehouse;
    }
    if (promotionNumber) {
        base += QStringLiteral(" AND h.PromoCodeNumber <> ?");
        baseValues << *promotionNumber;
    }
    // The first row found, or nullopt; a failed query is reported and refuses.
    bool failed = false;
    auto first = [&](const QString &column, const QString &condition, const QVariantList &values) -> std::optional<QString> {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT %1 %2 AND %3 ORDER BY h.PromoCodeNumber").arg(column, base, condition));
        for (const QVariant &v : baseValues + values)
            q.addBindValue(v);
        if (!q.exec()) {
            core::DataErr(q.lastError());
            failed = true;
            return std::nullopt;
        }
        if (!q.next())
            return std::nullopt;
        return q.value(0).toString().trimmed();
    };
    const auto limitedTwice = [](const QString &number) {
        stop(QStringLiteral("本促销单的商品与促销单") + number + QStringLiteral("中的限量商品有重复，不能保存！"), QStringLiteral("错误"));
        return false;
    };
    if (model == 1 || model == 2) {
        const QDateTime now = QDateTime::currentDateTime();
        const QString b = platform::Dialect::dateTimeText(begin && begin->isValid() ? *begin : now);
        const QString e = platform::Dialect::dateTimeText(end && end->isValid() ? *end : now);
        const auto overlap = first(QStringLiteral("h.PromoCodeNumber"),
                                   QStringLiteral("h.PromoModel IN (1, 2) AND ((? BETWEEN h.PromoBeginDate AND h.PromoEndDate) "
                                                  "OR (? BETWEEN h.PromoBeginDate AND h.PromoEndDate) "
                                                  "OR (h.PromoBeginDate BETWEEN ? AND ?) OR (h.PromoEndDate BETWEEN ? AND ?))"),
                                   {b, e, b, e, b, e});
        if (failed)
            return false;
        if (overlap) {
            stop(QStringLiteral("本促销单的促销时间与促销单") + *overlap + QStringLiteral("有重合，不能保存！"), QStringLiteral("错误"));
            return false;
        }
        const auto limited = first(QStringLiteral("l.listCodeNumber"), QStringLiteral("h.PromoModel = 3"), {});
        if (failed)
            return false;
        return limited ? limitedTwice(*limited) : true;
    }
    if (model == 3) {
        const auto running = first(QStringLiteral("l.listCodeNumber"),
                                   QStringLiteral("(h.PromoEndDate > %1 OR h.PromoEndDate IS NULL "
                                                  "OR (h.PromoEndDate >= ? AND h.PromoEndDate < ?))")
                                       .arg(d.nowExpression()),
                                   {QStringLiteral("1900-01-01 00:00:00.000"), QStringLiteral("1901-01-01 00:00:00.000")});
        if (failed)
            return false;
        return running ? limitedTwice(*running) : true;
    }
    return true;
}

} // namespace sale
