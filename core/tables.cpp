/*
 * Describes the shop's tables as data and builds the cached cursors from these descriptions. One
 * static list of specs gives the table, key, columns, defaults and update rules behind each table
 * class; the TableAdapter constructor turns a spec into the select text, field lists and schema,
 * but reads no rows. OpenData then creates the start-up adapters, registers each in the shared
 * AppState under its property name and fills it, so the connection must be open first. Stock per
 * goods is worked out in two ways: by an SQL function registered on a SQLite connection, and by a
 * join on other servers.
 */
#include "tables.h"

#include "appstate.h"
#include "dialect.h"
#include "schema.h"

#include "sqlite_util.h"

#include <QSqlDatabase>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace tables {

namespace {

using K = cursor::Kind;

// The goods' stock over every warehouse, 0 where there is no stock row. A SQLite server
// sums goodsstock once per read (till_goods_stock, below) and each goods takes its sum; a
// server joins the stock summed once per goods (a hash join), in about the time of the
// plain read.
constexpr const char *kStockExpr = "till_goods_stock(TabGoods.goodsId, 'goodsstock')";
// The join finds nothing for goods without a stock row, and SUM gives null when all their
// quantities are null; both read as 0.
constexpr const char *kStockJoined = "COALESCE(st.stockqty, 0)";
// The stock is summed before it is joined, so the join adds at most one row per goods. Joining
// goodsstock directly would list goods held in three warehouses three times. LEFT keeps the goods
// that have no stock at all.
constexpr const char *kStockJoin =
    " LEFT JOIN (SELECT goodsid, SUM(stockqty) AS stockqty FROM goodsstock GROUP BY goodsid) st ON st.goodsid = TabGoods.goodsId";

// The sums of one read, by goods id; goods come in id order, so each finds its sum next to
// the one before.
struct StockSums {
    // Sorted by goods id with each id once after goodsStock has prepared it; the binary search
    // there relies on this.
    std::vector<std::pair<qint64, double>> sums;
    // Where the next lookup starts: the entry after the last match, or the place where an id that
    // was not found would stand.
    size_t at = 0;
};

// The SQL function till_goods_stock(goods id, stock table). The first call of a statement reads
// and sums the whole stock table; later calls only look up their id in the kept sums. Goods
// without stock give 0, never null, which matches the COALESCE of the joined form.
void goodsStock(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Kept for the statement's run on its constant second argument, the stock table.
    auto *st = static_cast<StockSums *>(sqlite3_get_auxdata(ctx, 1));
    // Nothing is kept yet, so this is the first call of the run, or SQLite has dropped the earlier
    // sums; both cases build them anew.
    if (!st) {
        auto made = std::make_unique<StockSums>();
        // The stock is read over the same connection that runs the outer select, so it sees that
        // connection's own uncommitted changes too.
        sqlite3 *db = sqlite3_context_db_handle(ctx);
        // A table name cannot be bound as a parameter, so it is quoted into the text. Rows with a
        // null id or quantity are left out, as they would add nothing to a sum.
        const QByteArray sql = QStringLiteral("SELECT goodsid, stockqty FROM %1 WHERE goodsid IS NOT NULL AND stockqty IS NOT NULL")
                                   .arg(cursor::sqlite::quote(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(argv[1])))))
                                   .toUtf8();
        sqlite3_stmt *read = nullptr;
        int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &read, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(read)) == SQLITE_ROW)
                made->sums.emplace_back(sqlite3_column_int64(read, 0), sqlite3_column_double(read, 1));
        }
        // One test covers both failures: a prepare that failed leaves its error in rc, and a loop
        // that broke off leaves something other than SQLITE_DONE. A partial sum is never used; the
        // outer select fails instead. The message is taken before the finalize, and finalizing a
        // null statement does nothing.
        if (rc != SQLITE_DONE) {
            sqlite3_result_error(ctx, sqlite3_errmsg(db), -1);
            sqlite3_finalize(read);
            return;
        }
        sqlite3_finalize(read);
        // In goods order, one entry a goods (its rows added in the stock table's order).
        const auto byGoods = [](const auto &a, const auto &b) { return a.first < b.first; };
        // Rows that already arrive in goods order skip the sort. The stable sort keeps the rows of
        // one goods in reading order, so their floating-point sum does not depend on the sort.
        if (!std::is_sorted(made->sums.begin(), made->sums.end(), byGoods))
            std::stable_sort(made->sums.begin(), made->sums.end(), byGoods);
        // Merges neighbours with the same id in place; out counts the finished entries and never
        // passes i. For example (1, 2), (1, 3), (4, 5) becomes (1, 5), (4, 5) with out = 2, and
        // the resize drops the rest.
        size_t out = 0;
        for (size_t i = 0; i < made->sums.size(); ++i) {
            if (out > 0 && made->sums[out - 1].first == made->sums[i].first)
                made->sums[out - 1].second += made->sums[i].second;
            else
                made->sums[out++] = made->sums[i];
        }
        made->sums.resize(out);
        made->sums.shrink_to_fit();
        // The plain pointer is taken before release() empties the owner; from the next line on
        // SQLite owns the sums and deletes them through the given function.
        st = made.get();
        sqlite3_set_auxdata(ctx, 1, made.release(), [](void *p) { delete static_cast<StockSums *>(p); });
        // SQLite may discard the data at once when it runs out of memory, and has then already
        // deleted it. Reading it back shows whether st still points to a live object; here st is
        // only compared, not followed.
        if (sqlite3_get_auxdata(ctx, 1) != st) {
            sqlite3_result_error_nomem(ctx);
            return;
        }
    }
    // A null goods id would otherwise be read as the number 0 and could match a stock row with
    // that id.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_double(ctx, 0);
        return;
    }
    const qint64 id = sqlite3_value_int64(argv[0]);
    auto &v = st->sums;
    // The search is needed only when the id is not the expected next one. With sums for ids 1 and
    // 4, goods 1 matches at 0 and moves on to 1; goods 2 searches, lands on the entry of 4 and
    // gives 0; goods 4 then matches without a search.
    if (st->at >= v.size() || v[st->at].first != id) {
        const auto it = std::lower_bound(v.begin(), v.end(), id, [](const auto &e, qint64 x) { return e.first < x; });
        st->at = size_t(it - v.begin());
    }
    // A match steps past its entry, so asking for the same id again goes through the search and
    // still finds it. After a miss the position stays on the next larger id, or at the end.
    if (st->at < v.size() && v[st->at].first == id)
        sqlite3_result_double(ctx, v[st->at++].second);
    else
        sqlite3_result_double(ctx, 0);
}

// The list is built on first use and never changed afterwards, so the pointers that specOf and
// allSpecs hand out stay valid for the rest of the run.
const std::vector<TableSpec> &specs()
{
    static const std::vector<TableSpec> all = [] {
        std::vector<TableSpec> s;
        // An entry gives the class name that specOf looks for, the server table and the key; each
        // column gives its server name, then an optional cursor name, a default for added rows,
        // and the computed mark with its kind.
        s.push_back({"tabsortstoragechange", "TabSortStorageChange", "changeId",
                     {{"changeName", nullptr, QStringLiteral("变动类型")}, {"changeMethod", nullptr, QStringLiteral("出库")}, {"changeId"}}});
        s.push_back({"tabgrade", "TabGrade", "gradeId",
                     {{"gradeName", nullptr, QStringLiteral("新星")}, {"gradeStart"}, {"gradeEnd"}, {"gradeBargin"}, {"gradeId"}}});
        {
            TableSpec t{"tabsortgoods", "TabSortGoods", "goodsId",
                        {{"goodsName", "类别名称", QStringLiteral("新类别")}, {"goodsUnits", "参考单位", QStringLiteral("件")},
                         {"goodsStorageUp", "参考上限", 100}, {"goodsStorageDown", "参考下限", 10}, {"goodsMemo", "备注"},
                         {"goodsId"}, {"goodsMeFather"}}};
            // The exception lists name columns as the cursor does: an aliased column must be given
            // by its alias, since pick compares that name.
            t.insertRefresh = Pick::AllBut;
            t.insertRefreshExcept = {QStringLiteral("goodsMeFather")};
            s.push_back(t);
        }
        s.push_back({"tabcharge", "TabCharge", "ChargeId",
                     {{"ChargeId"}, {"UserId"}, {"CustomerId"}, {"ChargeDate"}, {"ChargeCodeNumber"}, {"ChargeMoney"}, {"ChargeMemo"}}});
        s.push_back({"tabsortmoneychange", "TabSortMoneyChange", "changeId", {{"changeName"}, {"changeMethod"}, {"changeId"}}});
        {
            TableSpec t{"tabuser", "TabUser", "userId", {{"userName"}, {"userMemo"}, {"userId"}, {"userPassword"}}};
            // Without imposing, the constructor passes no defaults on, but it still gives each
            // column its kind.
            t.imposed = false;
            s.push_back(t);
        }
        {
            TableSpec t{"tabemployee", "TabEmployee", "EmployeeKey", {{"EmployeeKey"}, {"EmployeeName"}}};
            t.insertRefresh = Pick::None;
            t.imposed = false;
            s.push_back(t);
        }
        {
            TableSpec t{"tabsellpay", "TabSellPay", "PayId", {{"PayId"}, {"PayMethod"}, {"PayMoney"}, {"PayCodeNumber"}, {"PayDate"}}};
            // No rows are loaded: the select gets a condition that is never true, so the cursor
            // starts empty but with its columns.
            t.rows = Rows::None;
            // PayId stays out of the updatable fields and is the one field in the insert refresh
            // list.
            t.updatable = Pick::AllButKey;
            t.insertRefresh = Pick::KeyOnly;
            t.imposed = false;
            s.push_back(t);
        }
        {
            TableSpec t{"goodsstock", "goodsstock", "id", {{"cwhcode"}, {"goodsid"}, {"stockqty"}, {"id"}}};
            t.updatable = Pick::AllButKey;
            s.push_back(t);
        }
        {
            TableSpec t{"tabbuyreturn", "TabBuyReturn", "returnId",
                        {{"returnId"}, {"returnBuy"}, {"returnCodeNumber"}, {"returnDate"}, {"returnMemo"}, {"returnMoneyCount"},
                         {"returnMoneyPay"}, {"returnMoneyShort"}, {"returnStorage"}, {"returnUser"}, {"cwhcode"}}};
            t.rows = Rows::None;
            s.push_back(t);
        }
        {
            // One row per customer with its point totals; read-only. The sums are money.
            TableSpec t{"tabmarks", "TabMarks", "",
                        {{"marks", nullptr, {}, true, K::Money}, {"marks2", nullptr, {}, true, K::Money}, {"CustomerId", nullptr, {}, true, K::Integer}}};
            // The spec has no key, and its columns are marked computed because the sums have no
            // server column whose type could be looked up; their kinds are therefore stated here.
            t.selectText = "select sum(MarksCount) as marks,sum(markscount2) as marks2,CustomerId from tabMarks group by CustomerId order by CustomerId";
            t.updatable = Pick::None;
            t.insertRefresh = Pick::None;
            s.push_back(t);
        }
        {
            // The single rows of the same server table that tabmarks reads as totals per customer.
            TableSpec t{"tmarks", "TabMarks", "MarksId",
                        {{"MarksId"}, {"ListId"}, {"CustomerId"}, {"MarksCount"}, {"MarksCount2"}, {"MarksDate"}, {"MarksMemo"}, {"UserId"}}};
            t.insertRefresh = Pick::KeyOnly;
            t.imposed = false;
            // The constructor leaves cursorName unset for this class, so whoever creates the
            // adapter chooses the name.
            t.ownCursorName = false;
            s.push_back(t);
        }
        {
            TableSpec t{"tabstoragechange", "TabStorageChange", "changeId",
                        {{"changeId"}, {"changeSort"}, {"changeCodeNumber"}, {"changeDate"}, {"changeTarget"}, {"changeMemo"},
                         {"changeUser"}, {"cwhcode"}}};
            t.rows = Rows::None;
            t.updatable = Pick::AllButKey;
            t.insertRefresh = Pick::AllBut;
            t.insertRefreshExcept = {QStringLiteral("changeUser")};
            s.push_back(t);
        }
        {
            TableSpec t{"tabmoneychange", "TabMoneyChange", "changeId",
                        {{"changeId"}, {"changeSort"}, {"changeDate"}, {"changeMoney"}, {"changeMemo"}, {"cwhcode"}}};
            t.rows = Rows::None;
            s.push_back(t);
        }
        {
            // The built-in methods cash and member card first, then the table's by key; the
            // built-in rows are constants, so they are there also when TabSetting is empty.
            TableSpec t{"tabpaymethod", "TabPayMethod", "PayId", {{"PayMethod"}, {"PayId"}}};
            // The ord column carries the order: 0 for cash, 1 for the member card, 2 for the
            // table's rows. Sorting by PayId alone would put the card (-2) before cash (-1).
            t.selectText = "select PayMethod, PayId from (select '现金' as PayMethod, -1 as PayId, 0 as ord "
                           "union all select '会员卡', -2, 1 union all select PayMethod, PayId, 2 from TabPayMethod) p "
                           "order by ord, PayId";
            s.push_back(t);
        }
        {
            TableSpec t{"tablist", "TabList", "listId",
                        {{"listId"}, {"listCodeNumber"}, {"ListDate"}, {"listGoods"}, {"listCount"}, {"listUnitPrice"}, {"listMoney"},
                         {"ListRebate"}, {"ListRebatePrice"}, {"ListProfit"}, {"cwhcode"}, {"totalQty"}, {"BatchCode"},
                         {"ProductDate"}, {"Rate"}, {"RateMoney"}, {"RemainQty"}, {"ListURprice"}, {"ListUnits"}}};
            t.rows = Rows::None;
            t.updatable = Pick::AllButKey;
            s.push_back(t);
        }
        s.push_back({"tabstorage", "TabStorage", "storageId",
                     {{"storageName"}, {"storageAddress"}, {"storagePostCode"}, {"storageTel"}, {"storageFax"}, {"storageTouchName"},
                      {"storageTouchMobile"}, {"storageBank"}, {"storageAccounts"}, {"storageTax"}, {"storageUrl"}, {"storageEmail"},
                      {"storageMoneyOut"}, {"storageMemo"}, {"storageId"}, {"storagecode"}, {"storagetype"}, {"siteid"}, {"birthday"},
                      {"position"}, {"custom1"}, {"custom2"}, {"custom3"}, {"storagepinyin"}}});
        s.push_back({"tabsortcustomer", "TabSortCustomer", "customerId",
                     {{"customerName", nullptr, QStringLiteral("新类别")}, {"customerMemo"}, {"customerId"}}});
        {
            TableSpec t{"tabbuy", "TabBuy", "buyId",
                        {{"buyId"}, {"buyCodeNumber"}, {"buyDate"}, {"buyMoneyCount"}, {"buyMoneyPay"}, {"buyMoneyShort"}, {"buyStorage"},
                         {"buyUser"}, {"buyMemo"}, {"cwhcode"}, {"buyzk"}, {"bookCodeNumber"}, {"bookmoney"}}};
            t.rows = Rows::None;
            t.imposed = false;
            s.push_back(t);
        }
        {
            // sellId is selected twice, the second time as sellOldId. Both names are kept out of
            // the updatable fields, while the insert refresh takes only sellId, because the key is
            // compared with the cursor name.
            TableSpec t{"tabsell", "TabSell", "sellId",
                        {{"sellId"}, {"sellDate"}, {"sellCustomer"}, {"sellMoneyCount"}, {"sellMoneyPay"}, {"sellMoneyShort"}, {"sellMemo"},
                         {"sellUser"}, {"sellCodeNumber"}, {"sellMethod"}, {"sellProfit"}, {"SellEmployeeKey"},
                         {"sellId", "sellOldId"}, {"sellorder"}, {"bookcodenumber"}, {"bookMoney"}}};
            t.updatable = Pick::AllBut;
            t.updatableExcept = {QStringLiteral("sellId"), QStringLiteral("sellOldId")};
            t.insertRefresh = Pick::KeyOnly;
            t.imposed = false;
            s.push_back(t);
        }
        {
            // The stock column holds an SQL expression instead of a server column. On SQLite the
            // select uses it as it stands; for other servers the constructor puts the joined form
            // in its place.
            TableSpec t{"tabgoods", "TabGoods", "goodsId",
                        {{"goodsCalcPrice", "加权价"}, {"goodsCode", "条码"}, {"goodsFirstPrice", "期初进价"},
                         {"goodsIsBargin", "允许打折", true}, {"goodsIsMark", "允许积分", true}, {"goodsMemo", "备注"},
                         {"goodsName", "商品名称"}, {"goodsPinYin", "拼音首字"}, {"goodsPrice1", "参考售价1"},
                         {"goodsPrice2", "参考售价2"}, {"goodsPrice3", "参考售价3"}, {"goodsPrice4", "参考售价4"},
                         {kStockExpr, "当前库存", {}, true, K::Real}, {"goodsReferPrice", "参考进价"},
                         {"goodsStorageDown", "库存下限"}, {"goodsStorageUp", "库存上限"}, {"goodsUnits", "单位"},
                         {"goodsPoint", "积分"}, {"goodsSort"}, {"goodsId"}, {"isActive"}, {"barcode"}, {"ass_units"},
                         {"conv_promt"}, {"calcost"}, {"goodsmodel"}, {"goodsspec"}, {"keepdate"}, {"property1"},
                         {"property2"}, {"property3"}, {"property4"}, {"goodssite"}}};
            t.updatable = Pick::AllBut;
            t.updatableExcept = {QStringLiteral("当前库存")};
            s.push_back(t);
        }
        // New customers start with zero balances and points, and with 1 as customerBargin; columns
        // without a default here get an empty one.
        s.push_back({"tabcustomer", "TabCustomer", "customerId",
                     {{"customerAddress"}, {"customerBalance", nullptr, 0}, {"customerBargin", nullptr, 1}, {"customerBirth"},
                      {"customerCode"}, {"customerCountMoney", nullptr, 0}, {"customerMarks", nullptr, 0},
                      {"customerMarks2", nullptr, 0}, {"customerMoneyIn", nullptr, 0}, {"customerName"}, {"customerPinYin"},
                      {"customerSex", nullptr, QStringLiteral("男")}, {"customerSort"}, {"customerTel"}, {"CustomerPrice"},
                      {"Customerfee"}, {"isactive"}, {"customerId"}, {"customertype"}, {"cont_person"}, {"site"},
                      {"customertax"}, {"relat_user"}, {"telephone"}}});
        return s;
    }();
    return all;
}

// The name a column has in the cursor: its alias when it has one, otherwise the server's name.
// Field lists and exceptions work with this name.
QString cursorColumn(const ColumnSpec &c) { return QString::fromUtf8(c.alias ? c.alias : c.server); }

// The cursor names that a rule selects, in column order and compared without regard to case. For
// tabsellpay, AllButKey gives PayMethod, PayMoney, PayCodeNumber and PayDate, and KeyOnly gives
// PayId.
QStringList pick(const TableSpec &t, Pick p, const QStringList &except)
{
    QStringList r;
    const QString key = QString::fromUtf8(t.key);
    for (const ColumnSpec &c : t.columns) {
        const QString n = cursorColumn(c);
        // A computed column has no place on the server to write to, so no rule can select it, not
        // even All.
        if (c.computed)
            continue;
        switch (p) {
        case Pick::All: r << n; break;
        case Pick::AllButKey: if (n.compare(key, Qt::CaseInsensitive) != 0) r << n; break;
        case Pick::KeyOnly: if (n.compare(key, Qt::CaseInsensitive) == 0) r << n; break;
        case Pick::AllBut: if (!except.contains(n, Qt::CaseInsensitive)) r << n; break;
        case Pick::None: break;
        }
    }
    return r;
}

// A computed column brings its own kind; the others are looked up by server table and server
// column, not by alias, since the schema does not know the aliases.
cursor::Kind kindOf(const TableSpec &t, const ColumnSpec &c)
{
    if (c.computed)
        return c.kind;
    return cursor::Engine::instance().serverKind(QString::fromUtf8(t.serverTable), QString::fromUtf8(c.server));
}

} // namespace

// Finds a spec by class name without regard to case; null when there is none.
const TableSpec *specOf(const QString &className)
{
    for (const TableSpec &t : specs())
        if (className.compare(QLatin1String(t.className), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Pointers into the static list in its own order; the caller must not delete them.
std::vector<const TableSpec *> allSpecs()
{
    std::vector<const TableSpec *> r;
    for (const TableSpec &t : specs())
        r.push_back(&t);
    return r;
}

// Turns the spec into the adapter's properties. The connection must be known by now, because the
// select text depends on the kind of server.
TableAdapter::TableAdapter(const TableSpec &t) : spec_(t)
{
    const QString table = QString::fromUtf8(t.serverTable);
    const QString key = QString::fromUtf8(t.key);
    if (t.ownCursorName)
        cursorName = QString::fromUtf8(t.className);
    tables = table;
    keyFieldList = key;
    const platform::Dialect &dialect = platform::dialectOf(server());
    // The goods select calls this function by name, so it must exist on the connection before the
    // select runs. Registering it again for a later adapter simply replaces it with the same
    // function.
    if (sqlite3 *h = cursor::sqlite::handleOf(server()))
        sqlite3_create_function_v2(h, "till_goods_stock", 2, SQLITE_UTF8, nullptr, goodsStock, nullptr, nullptr, nullptr);
    // A ready-made select is taken whole: the row limit, the stock join and the order by key below
    // are not applied to it, so it has to bring its own order.
    if (t.selectText) {
        selectText = QString::fromUtf8(t.selectText);
    } else {
        // Among the specs without a ready-made select, only the goods have a computed column, so
        // the join is added for them alone.
        const bool joinStock = !dialect.is(platform::Engine::Sqlite)
                               && std::any_of(t.columns.begin(), t.columns.end(), [](const ColumnSpec &c) { return c.computed; });
        // With the join, goodsid exists on both sides and the bare name would be ambiguous, so
        // every server column and the sort key get the table in front.
        const QString qualify = joinStock ? table + QLatin1Char('.') : QString();
        QStringList cols;
        for (const ColumnSpec &c : t.columns) {
            // On a joined read goodsCode becomes TabGoods.goodsCode with the alias 条码, and the
            // stock becomes COALESCE(st.stockqty, 0) with the alias 当前库存.
            QString e = c.computed ? QString::fromUtf8(joinStock ? kStockJoined : c.server) : qualify + QString::fromUtf8(c.server);
            if (c.alias)
                e += QStringLiteral(" as ") + dialect.quoteAlias(QString::fromUtf8(c.alias));
            cols << e;
        }
        selectText = QStringLiteral("select %1 from %2").arg(cols.join(QStringLiteral(", ")), table);
        if (joinStock)
            selectText += QString::fromUtf8(kStockJoin);
        // The clauses must be added in the order join, where, order by. For tabcharge the text
        // ends in "from TabCharge order by ChargeId"; for tabsellpay it ends in "from TabSellPay
        // where 1=2 order by PayId".
        selectText += t.rows == Rows::None ? QStringLiteral(" where 1=2") : QString();
        if (!key.isEmpty())
            selectText += QStringLiteral(" order by ") + qualify + key;
    }
    const QStringList upd = pick(t, t.updatable, t.updatableExcept);
    updatableFieldList = upd.join(QLatin1Char(','));
    // Pairs each updatable cursor name with its server column, such as 条码 with TabGoods.goodsCode,
    // so that a change under an alias finds its way back. Fields that may not be updated get no
    // pair.
    QStringList names;
    for (const ColumnSpec &c : t.columns)
        if (!c.computed && upd.contains(cursorColumn(c)))
            names << cursorColumn(c) + QStringLiteral("  ") + table + QLatin1Char('.') + QString::fromUtf8(c.server);
    updateNameList = names.join(QLatin1Char(','));
    insertRefreshFieldList = pick(t, t.insertRefresh, t.insertRefreshExcept).join(QLatin1Char(','));
    // Imposed: the declared types and the defaults of added rows. Elsewhere the kinds
    // still follow the shop's schema (money stays exact), without defaults.
    imposeSchema = t.imposed;
    // One entry per column in select order, computed ones included.
    for (const ColumnSpec &c : t.columns)
        cursorSchema << cursor::Column{cursorColumn(c), kindOf(t, c), t.imposed ? c.defaultValue : QVariant()};
    if (!t.imposed && t.selectText)
        imposeSchema = true;   // aggregates have no server type of their own
}

} // namespace tables

// Gives a table class its constructor. The class name itself is the key into the specs and the
// result is used without a null test, so every name in TILL_TABLE_CLASSES needs an entry in the
// list above.
#define TILL_DEFINE_TABLE_CLASS(name) \
    name::name() : tables::TableAdapter(*tables::specOf(QStringLiteral(#name))) {}
TILL_TABLE_CLASSES(TILL_DEFINE_TABLE_CLASS)
#undef TILL_DEFINE_TABLE_CLASS

namespace {

// Makes a myCa adapter from plain texts instead of a spec, bound to the connection handle in the
// shared state. It is returned unfilled, so that the caller can still declare indexes before the
// rows arrive.
std::shared_ptr<myCa> cachedMyCa(const char *alias, const char *ccmd, const char *table, const char *key,
                                 const char *updatable, const char *refresh)
{
    auto a = std::make_shared<myCa>();
    a->ncon = core::app().ODBCConn;
    a->cursorName = QString::fromUtf8(alias);
    a->tables = QString::fromUtf8(table);
    a->keyFieldList = QString::fromUtf8(key);
    a->updatableFieldList = QString::fromUtf8(updatable);
    a->insertRefreshFieldList = QString::fromUtf8(refresh);
    a->ccmd = QString::fromUtf8(ccmd);
    a->cwhere = QStringLiteral(" where 1=1");
    // The properties above are set before this call, and the order by goes onto the end of
    // selectText only after it.
    a->ca_set();
    // The same first row on every server.
    a->selectText += QStringLiteral(" order by ") + a->keyFieldList;
    return a;
}

} // namespace

// The property names in the order OpenData adds them. OpenData does not read this list, so a table
// added, removed or moved there has to be changed here as well.
QStringList openDataOrder()
{
    return {QStringLiteral("tabPermit"), QStringLiteral("goodsstock"), QStringLiteral("TabPayMethod"), QStringLiteral("tabSellPay"),
            QStringLiteral("TabSortGoods"), QStringLiteral("TabGoods"), QStringLiteral("TabStorageChange"), QStringLiteral("TabList"),
            QStringLiteral("TabSortStorageChange"), QStringLiteral("tabSortCustomer"), QStringLiteral("TabCustomer"),
            QStringLiteral("TabCharge"), QStringLiteral("TabSortMoneyChange"), QStringLiteral("tabStorage"), QStringLiteral("TabBuy"),
            QStringLiteral("TabBuyReturn"), QStringLiteral("tabMoneyChange"), QStringLiteral("tabUser"), QStringLiteral("TabMarks")};
}

// Creates, registers and fills the start-up adapters. One failed fill does not stop the others,
// but the result is then false, and the start-up shows its message and ends the program.
bool OpenData()
{
    core::AppState &s = core::app();
    bool failed = false;
    auto add = [&](const QString &property, std::shared_ptr<ca> a) {
        // The adapter is registered before it is filled, so the state holds it even when the fill
        // fails.
        s.setAdapter(property, a);
        if (!a->fill())
            failed = true;
    };
    add(QStringLiteral("tabPermit"), cachedMyCa("tabPermit", "Select id,ModelKey,ModelName,ModelType,FastKey,ModelCmd from tabPermit",
                                                "tabPermit", "Id", "Id,ModelKey,ModelName,ModelType,FastKey,ModelCmd", "Id"));
    {
        // The indexes are declared before the fills: the rows go into them as they arrive.
        auto stock = cachedMyCa("goodsstock", "select * from goodsstock", "goodsstock", "Id", "Id,cwhcode,goodsid,stockqty", "Id");
        // One index over both columns serves a lookup of one goods in one warehouse.
        stock->addIndex(QStringLiteral("goodsid,cwhcode"));
        // Read again by every window that shows stock: from PostgreSQL only when it changed.
        stock->sourceTables = {QStringLiteral("goodsstock")};
        add(QStringLiteral("goodsstock"), stock);
    }
    // RefreshCache later asks for TabPayMethod, TabSortGoods and TabGoods by these property names;
    // a name that finds no adapter makes the refresh report a failure.
    add(QStringLiteral("TabPayMethod"), std::make_shared<tabpaymethod>());
    add(QStringLiteral("tabSellPay"), std::make_shared<tabsellpay>());
    add(QStringLiteral("TabSortGoods"), std::make_shared<tabsortgoods>());
    {
        auto goods = std::make_shared<tabgoods>();
        // A scan looks goods up by code or barcode, ignoring case as the server did.
        goods->addIndex(QStringLiteral("条码"), true);
        goods->addIndex(QStringLiteral("barcode"), true);
        goods->addIndex(QStringLiteral("goodsId"));
        // Both tables are named because the cursor also carries the stock: a change in goodsstock
        // alone makes its rows out of date.
        goods->sourceTables = {QStringLiteral("TabGoods"), QStringLiteral("goodsstock")};
        add(QStringLiteral("TabGoods"), goods);
    }
    add(QStringLiteral("TabStorageChange"), std::make_shared<tabstoragechange>());
    add(QStringLiteral("TabList"), std::make_shared<tablist>());
    add(QStringLiteral("TabSortStorageChange"), std::make_shared<tabsortstoragechange>());
    add(QStringLiteral("tabSortCustomer"), std::make_shared<tabsortcustomer>());
    {
        auto customers = std::make_shared<tabcustomer>();
        // Customers are indexed by key and by code, the code without regard to case; as with the
        // stock, this is done before the fill.
        customers->addIndex(QStringLiteral("customerId"));
        customers->addIndex(QStringLiteral("customerCode"), true);
        add(QStringLiteral("TabCustomer"), customers);
    }
    add(QStringLiteral("TabCharge"), std::make_shared<tabcharge>());
    add(QStringLiteral("TabSortMoneyChange"), std::make_shared<tabsortmoneychange>());
    add(QStringLiteral("tabStorage"), std::make_shared<tabstorage>());
    add(QStringLiteral("TabBuy"), std::make_shared<tabbuy>());
    add(QStringLiteral("TabBuyReturn"), std::make_shared<tabbuyreturn>());
    add(QStringLiteral("tabMoneyChange"), std::make_shared<tabmoneychange>());
    add(QStringLiteral("tabUser"), std::make_shared<tabuser>());
    // This property holds the totals per customer; the single rows of tmarks are not loaded at
    // start-up.
    add(QStringLiteral("TabMarks"), std::make_shared<tabmarks>());
    return !failed;
}
