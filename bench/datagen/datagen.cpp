/*
 * Fills a database with random shop data, or with a small fixed sample shop. generate takes its
 * random values from one generator in a set order, so adding, removing or moving a draw changes
 * the rows that follow. It writes settings and categories, then goods, customers and sales, and
 * the sales take their prices from a list kept while the goods were written. These rows share one
 * transaction; the schema is created before it and the statistics are gathered after it.
 * addSampleShop works on an existing schema and shares the goods codes. Failures return false with
 * the reason in *error, which must not be null.
 */
#include "datagen.h"

#include "batchinsert.h"
#include "dialect.h"
#include "procedures.h"
#include "schema.h"
#include "transaction.h"

#include <QDate>
#include <QFile>
#include <QSqlQuery>

#include <random>

namespace benchdata {

namespace {

// A UTF-8 name and the pinyin initials that go with it. A goods name and its goodsPinYin are
// joined from the same two entries, so both columns spell the same words.
struct Word {
    const char *text;
    const char *pinyin;
};

const Word kBrands[] = {
    {"康师傅", "KSF"}, {"统一", "TY"}, {"娃哈哈", "WHH"}, {"农夫山泉", "NFSQ"}, {"伊利", "YL"}, {"蒙牛", "MN"},
    {"旺旺", "WW"}, {"双汇", "SH"}, {"金龙鱼", "JLY"}, {"海天", "HT"}, {"雀巢", "QC"}, {"百事", "BS"},
    {"青岛", "QD"}, {"雪花", "XH"}, {"洽洽", "QQ"}, {"三只松鼠", "SZSS"}, {"良品铺子", "LPPZ"}, {"老干妈", "LGM"},
    {"李锦记", "LJJ"}, {"光明", "GM"}, {"达利园", "DLY"}, {"白象", "BX"}, {"今麦郎", "JML"}, {"鲁花", "LH"},
};
const Word kProducts[] = {
    {"红烧牛肉面", "HSNRM"}, {"矿泉水", "KQS"}, {"纯牛奶", "CNN"}, {"酸奶", "SN"}, {"苏打饼干", "SDBG"},
    {"火腿肠", "HTC"}, {"花生油", "HSY"}, {"生抽酱油", "SCJY"}, {"速溶咖啡", "SRKF"}, {"可乐", "KL"},
    {"啤酒", "PJ"}, {"香瓜子", "XGZ"}, {"每日坚果", "MRJG"}, {"薯片", "SP"}, {"辣椒酱", "LJJ"}, {"蚝油", "HY"},
    {"老坛酸菜面", "LTSCM"}, {"橙汁", "CZ"}, {"冰红茶", "BHC"}, {"切片面包", "QPMB"}, {"大米", "DM"},
    {"挂面", "GM"}, {"鸡精", "JJ"}, {"陈醋", "CC"}, {"八宝粥", "BBZ"}, {"巧克力", "QKL"},
};
const char *const kSpecs[] = {"330ml", "500ml", "550ml", "1L", "1.5L", "5L", "100g", "250g", "500g", "1kg",
                              "2.5kg", "5kg", "6连包", "12瓶装", "24听", "袋装", "桶装", "礼盒装"};
const char *const kUnits[] = {"个", "瓶", "袋", "盒", "包", "桶", "听", "箱", "件", "千克"};
const char *const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周", "徐", "孙", "马", "朱", "胡", "郭"};
const char *const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳", "杰", "娟", "涛", "明",
                              "超", "秀英", "霞", "平", "刚", "桂英", "建华", "文", "华", "红", "玉兰", "志强"};

// The array size is deduced, so the word lists can grow without a count to update. A longer list
// still changes which entries a given seed picks.
template <class T, size_t N>
const T &pick(const T (&a)[N], std::mt19937 &rng)
{
    return a[std::uniform_int_distribution<size_t>(0, N - 1)(rng)];
}

// platform::BatchInsert with the error as text.
class Batch {
public:
    Batch(QSqlDatabase &db, const QString &table, const QStringList &columns) : b_(db, table, columns) {}
    bool add(const QVariantList &row, QString *error) { return b_.add(row) || fail(error); }
    bool flush(QString *error) { return b_.flush() || fail(error); }

private:
    // Returns false so that add and flush can end in "|| fail(error)"; *error is written only when
    // the batch call failed.
    bool fail(QString *error)
    {
        *error = platform::errorText(b_.error());
        return false;
    }
    platform::BatchInsert b_;
};

// Both bounds are included. One cent is 100 money units, so 50 and 29900 give prices from 0.50 to
// 299.00.
Money price(std::mt19937 &rng, int lowCents, int highCents)
{
    return Money::fromUnits(int64_t(std::uniform_int_distribution<int>(lowCents, highCents)(rng)) * 100);
}

} // namespace

// Digits at even indexes count once, those at odd indexes three times. For 690000007919 that is 14
// + 3 * 27 = 95, so the digit is 5. The input needs at least 12 digits; further ones are ignored.
int ean13CheckDigit(const QString &first12)
{
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += first12[i].digitValue() * (i % 2 == 0 ? 1 : 3);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten: 690518953576 sums to
    // 140 and gets 0.
    return (10 - sum % 10) % 10;
}

// 7919 shares no factor with 10, so the ten digits repeat only after 10,000,000,000 successive
// values of i, and neighbouring goods get codes far apart. i = 1 gives 0000007919 and the full
// code 6900000079195; i should not be negative, as a minus sign would end up among the digits.
QString goodsCode(int64_t i)
{
    const QString first12 = QStringLiteral("69") + QStringLiteral("%1").arg(i * 7919 % 10000000000LL + 0, 10, 10, QLatin1Char('0'));
    return first12 + QString::number(ean13CheckDigit(first12));
}

// size.goods must be at least 1, because the sales draw goods ids from the range 1 to size.goods.
bool generate(QSqlDatabase &db, Size size, QString *error, uint32_t seed)
{
    QSqlError se;
    // This runs ahead of the transaction below, so the tables are not part of what tx commits.
    if (!core::createSchema(db, &se)) {
        *error = platform::errorText(se);
        return false;
    }
    const platform::Dialect &d = platform::dialectOf(db);
    std::mt19937 rng(seed);
    platform::Transaction tx(db);
    if (!tx.isActive()) {
        *error = tx.error().text();
        return false;
    }
    // For statements run directly. Batch fills *error itself, so the batch failures below return
    // false without it.
    auto fail = [&](const QString &what) {
        *error = what;
        return false;
    };
    // Only the first pair spells out its type; the list takes its element type from that one.
    // Warehouse 01 named here is the one that the stock and sales rows below use.
    for (const auto &[key, value] : {std::pair{"POS默认仓库", "01"}, {"默认参考售价", "售价1"}, {"价格小数位数", "2"}}) {
        if (!platform::execSql(db, QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)"),
                               {QString::fromUtf8(key), QString::fromUtf8(value)}, &se))
            return fail(platform::errorText(se));
    }
    // 02 exists as a second warehouse but gets no stock rows here.
    if (!platform::execSql(db, QStringLiteral("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', ?), ('02', ?)"),
                           {QStringLiteral("门店仓库"), QStringLiteral("后仓")}, &se))
        return fail(platform::errorText(se));

    // Categories: a top level of product kinds, each with a few children.
    const int kinds = int(std::size(kProducts));
    {
        // Top level ids are k + 1 with father 0, and children are 1000 + k * 10 + c with father k
        // + 1. For k = 2 that is category 3 with children 1020, 1021 and 1022. The goods below
        // compute their goodsSort by the same formula, so the two must change together. Ids stay
        // distinct while there are fewer than 1000 kinds and at most ten children each.
        Batch sorts(db, QStringLiteral("TabSortGoods"), {"goodsId", "goodsName", "goodsUnits", "goodsMeFather"});
        for (int k = 0; k < kinds; ++k) {
            if (!sorts.add({k + 1, QString::fromUtf8(kProducts[k].text), QStringLiteral("个"), 0}, error))
                return false;
            for (int c = 0; c < 3; ++c)
                if (!sorts.add({1000 + k * 10 + c, QString::fromUtf8(kProducts[k].text) + QStringLiteral("%1类").arg(c + 1),
                                QStringLiteral("个"), k + 1}, error))
                    return false;
        }
        if (!sorts.flush(error))
            return false;
    }

    // Goods, in key order 1..n, with their stock in the shop's warehouse.
    std::vector<Money> prices(size_t(size.goods) + 1);
    {
        // Values are matched to columns by position alone, so a column added here needs its value
        // at the same place in the add call below.
        Batch goods(db, QStringLiteral("TabGoods"),
                    {"goodsId", "goodsCode", "BarCode", "goodsName", "goodsPinYin", "goodsSort", "goodsUnits",
                     "goodsReferPrice", "goodsCalcPrice", "goodsPrice1", "goodsPrice2", "goodsPrice3", "goodsPrice4",
                     "goodsStorageDown", "goodsStorageUp", "goodsIsBargin", "goodsIsMark", "goodsPoint", "isActive",
                     "calcost", "goodsspec"});
        Batch stock(db, QStringLiteral("goodsstock"), {"id", "cwhcode", "goodsid", "stockqty"});
        for (int i = 1; i <= size.goods; ++i) {
            const Word &brand = pick(kBrands, rng);
            // Drawn as an index rather than with pick, because the category id needs the number as
            // well as the name.
            const int kind = std::uniform_int_distribution<int>(0, kinds - 1)(rng);
            const Word &product = kProducts[kind];
            const QString spec = QString::fromUtf8(pick(kSpecs, rng));
            const Money p1 = price(rng, 50, 29900);
            prices[size_t(i)] = p1;
            // Cost is 72 percent of the level 1 price: 10.00 gives 7.20, with 9.50, 9.00 and 8.50
            // for levels 2 to 4. The parsed literals are valid numbers, so the results are
            // dereferenced unchecked.
            const Money cost = (p1 * *Money::parse("0.72")).rounded(2);
            // One draw sets both goodsIsBargin and goodsIsMark, so about one goods in twenty has 0
            // in both and the rest have 1 in both.
            const bool special = rng() % 20 == 0;
            // Values in braces are evaluated left to right, which fixes the order of the draws
            // inside this row. About one goods in eight also gets a BarCode, numbered from 3 *
            // goods + 1 to 4 * goods. That range lies above the goods' own 1 to n, so a BarCode
            // does not repeat a goodsCode of the set.
            if (!goods.add({i, goodsCode(i), rng() % 8 == 0 ? QVariant(goodsCode(int64_t(size.goods) * 3 + i)) : QVariant(),
                            QString::fromUtf8(brand.text) + QString::fromUtf8(product.text) + spec,
                            QString::fromUtf8(brand.pinyin) + QString::fromUtf8(product.pinyin), 1000 + kind * 10 + int(rng() % 3),
                            QString::fromUtf8(pick(kUnits, rng)), d.bindMoney(cost), d.bindMoney(cost), d.bindMoney(p1),
                            d.bindMoney((p1 * *Money::parse("0.95")).rounded(2)), d.bindMoney((p1 * *Money::parse("0.9")).rounded(2)),
                            d.bindMoney((p1 * *Money::parse("0.85")).rounded(2)), 5.0, 500.0, special ? 0 : 1, special ? 0 : 1,
                            int(rng() % 3), rng() % 50 == 0 ? 2 : 1, rng() % 10 == 0 ? 2 : 1, spec},
                           error))
                return false;
            // The stock row reuses the goods id as its own key. Quantities run from -5 to 500, so
            // about one goods in a hundred starts below zero.
            if (!stock.add({i, QStringLiteral("01"), i, double(std::uniform_int_distribution<int>(-5, 500)(rng))}, error))
                return false;
        }
        if (!goods.flush(error) || !stock.flush(error))
            return false;
    }

    // Customers.
    {
        // Codes are the id padded to eight digits, 00000001 for the first. Birthdays fall from
        // 1950 to 2004, balances from 0.00 to 1000.00, and about one customer in five has the 0.95
        // discount while the others have 1.
        Batch customers(db, QStringLiteral("TabCustomer"),
                        {"customerId", "customerCode", "customerName", "customerPinYin", "customerSex", "customerTel",
                         "customerBirth", "customerSort", "CustomerPrice", "customerBargin", "customerBalance",
                         "customerCountMoney", "isactive"});
        for (int c = 1; c <= size.customers(); ++c) {
            const QString name = QString::fromUtf8(pick(kSurnames, rng)) + QString::fromUtf8(pick(kGiven, rng));
            if (!customers.add({c, QStringLiteral("%1").arg(c, 8, 10, QLatin1Char('0')), name, QString(),
                                rng() % 2 ? QStringLiteral("男") : QStringLiteral("女"),
                                QStringLiteral("13%1").arg(std::uniform_int_distribution<int>(0, 999999999)(rng), 9, 10, QLatin1Char('0')),
                                d.bindDate(QDate(1950, 1, 1).addDays(std::uniform_int_distribution<int>(0, 20000)(rng))), 1,
                                QStringLiteral("售价%1").arg(1 + rng() % 4), d.bindMoney(rng() % 5 ? Money::fromInt(1) : *Money::parse("0.95")),
                                d.bindMoney(price(rng, 0, 100000)), d.bindMoney(Money()), 1},
                               error))
                return false;
        }
        if (!customers.flush(error))
            return false;
    }

    // A sales history over the last year: headers, lines, payments and points.
    {
        // The four batches are filled side by side, one sale at a time. The receipt number ties a
        // sale's lines, payment and points to its header, and stands in MarksMemo for the points.
        Batch sells(db, QStringLiteral("TabSell"),
                    {"sellId", "sellCodeNumber", "sellDate", "sellCustomer", "sellMoneyCount", "sellMoneyPay",
                     "sellMoneyShort", "sellMemo", "sellUser", "sellMethod", "selltype", "Paymethod", "cwhcode"});
        Batch lines(db, QStringLiteral("TabList"),
                    {"listCodeNumber", "ListDate", "listGoods", "listCount", "listUnitPrice", "listMoney", "ListRebate",
                     "ListRebatePrice", "ListProfit", "ListURprice", "cwhcode"});
        Batch pays(db, QStringLiteral("TabSellPay"), {"PayMethod", "PayMoney", "PayCodeNumber", "PayDate", "userid", "selltype"});
        Batch marks(db, QStringLiteral("TabMarks"), {"CustomerId", "MarksCount", "MarksDate", "MarksMemo", "UserId"});
        // A fixed start rather than today's date, so that a run on another day writes the same
        // dates and receipt numbers.
        const QDateTime start(QDate(2025, 12, 26), QTime(8, 0));
        int lastDay = -1, counter = 0;
        for (int s = 1; s <= size.sales(); ++s) {
            // Spreads the sales evenly over days 0 to 364. With 10,000 sales the first falls on
            // day 0 and the last on 9999 * 365 / 10000 = 364. The product is 64-bit because it
            // would overflow an int at around six million sales.
            const int day = int(int64_t(s - 1) * 365 / size.sales());
            // Days never go backwards, so each day is one unbroken run and restarting the counter
            // cannot repeat a receipt number. The initial lastDay of -1 makes the first sale start
            // at 1.
            counter = day == lastDay ? counter + 1 : 1;
            lastDay = day;
            // Sales start 97 seconds apart, the first of a day at 08:01:37. The remainder keeps
            // the time at or before 21:53:19, so the date stays the one in the receipt number.
            // From the 516th sale of a day the times wrap round to the morning again.
            const QDateTime at = start.addDays(day).addSecs(counter * 97 % 50000);
            // The first sale gets LS25122600001: prefix, two-digit year, month, day, and the day's
            // counter padded to five digits.
            const QString number = QStringLiteral("LS") + at.toString(QStringLiteral("yyMMdd"))
                                   + QStringLiteral("%1").arg(counter, 5, 10, QLatin1Char('0'));
            // About one sale in three belongs to a customer; the others carry -1, which the points
            // step below tests for.
            const int customer = rng() % 3 == 0 ? int(std::uniform_int_distribution<int>(1, size.customers())(rng)) : -1;
            Money total;
            const int n = 1 + int(rng() % 5);
            for (int l = 0; l < n; ++l) {
                const int g = std::uniform_int_distribution<int>(1, size.goods)(rng);
                const Money qty = Money::fromInt(1 + int(rng() % 3));
                const Money amount = prices[size_t(g)] * qty;
                total += amount;
                // The count is stored negative while the money stays positive. The profit share of
                // 0.28 is what the 0.72 cost leaves of the price. Stock quantities were drawn
                // earlier and do not take these sales into account.
                if (!lines.add({number, d.bindDateTime(at), g, d.bindMoney(-qty), d.bindMoney(prices[size_t(g)]), d.bindMoney(amount),
                                1.0, d.bindMoney(prices[size_t(g)]), d.bindMoney((amount * *Money::parse("0.28")).rounded(2)),
                                d.bindMoney(prices[size_t(g)]), QStringLiteral("01")},
                               error))
                    return false;
            }
            // The header follows its lines because the total is known only once they are summed.
            // It is paid in full: paid equals total, short is zero, and one payment row carries
            // the same amount.
            if (!sells.add({s, number, d.bindDateTime(at), customer, d.bindMoney(total), d.bindMoney(total), d.bindMoney(Money()),
                            QStringLiteral("前台销售"), 0, 1, 1, QStringLiteral("现金"), QStringLiteral("01")},
                           error)
                || !pays.add({-1, d.bindMoney(total), number, d.bindDateTime(at), 0, 0}, error))
                return false;
            if (customer > 0 && !marks.add({customer, d.bindMoney(total.rounded(0)), d.bindDateTime(at), number, 0}, error))
                return false;
        }
        if (!sells.flush(error) || !lines.flush(error) || !pays.flush(error) || !marks.flush(error))
            return false;
    }
    // Keys were given explicitly: counters go past them.
    for (const auto &[table, column] : {std::pair{"TabGoods", "goodsId"}, {"goodsstock", "id"}, {"TabCustomer", "customerId"}, {"TabSell", "sellId"}})
        for (const QString &sql : d.resetIdentity(QString::fromUtf8(table), QString::fromUtf8(column)))
            if (!platform::execSql(db, sql, {}, &se))
                return fail(platform::errorText(se));
    // The identity counters are reset before this, within the same transaction as the rows.
    // ANALYZE comes after it, so a false from that last step leaves the data committed.
    if (!tx.commit())
        return fail(tx.error().text());
    // The statistics a served database has (autovacuum gathers them after a bulk load).
    if (!platform::execSql(db, QStringLiteral("ANALYZE"), {}, &se))
        return fail(platform::errorText(se));
    return true;
}

bool generateSqliteFile(const QString &file, Size size, QString *error)
{
    // A rollback journal left beside the old file would be taken by SQLite as belonging to the new
    // one, so both are removed.
    for (const char *suffix : {"", "-journal"})
        QFile::remove(file + QLatin1String(suffix));
    // The file name is part of the connection name, so sets written to different files do not
    // replace each other's connection.
    const QString name = QStringLiteral("datagen-") + file;
    bool ok;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        platform::dialectOf(db).prepareConnection(db);
        if (!db.open()) {
            *error = platform::errorText(db.lastError());
            QSqlDatabase::removeDatabase(name);
            return false;
        }
        // When this fails the file is left on disk; the next call for the same path removes it
        // first.
        ok = generate(db, size, error);
        db.close();
    }
    // Qt wants no handle to a connection left when it is removed, hence the inner block that ends
    // db's life first.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

// The checks and id lookups come first, so a refused shop is only read. Existing categories are no
// obstacle; new ones are numbered after them.
bool addSampleShop(QSqlDatabase &db, QString *summary, QString *error)
{
    const platform::Dialect &d = platform::dialectOf(db);
    // Reads the first column of the first row. The queries below are aggregates, which give one
    // row even on an empty table, and COALESCE supplies 01 or 0 where MAX finds nothing.
    auto number = [&](const QString &sql, QVariant *out) {
        QSqlQuery q(db);
        if (!q.exec(sql) || !q.next()) {
            *error = platform::errorText(q.lastError());
            return false;
        }
        *out = q.value(0);
        return true;
    };
    QVariant goodsCount, warehouse, sortBase, customerSortBase;
    if (!number(QStringLiteral("SELECT COUNT(*) FROM TabGoods"), &goodsCount)
        || !number(QStringLiteral("SELECT COALESCE(MAX(SettingValue), '01') FROM TabSetting WHERE SettingId = 'POS默认仓库'"), &warehouse)
        || !number(QStringLiteral("SELECT COALESCE(MAX(goodsId), 0) FROM TabSortGoods"), &sortBase)
        || !number(QStringLiteral("SELECT COALESCE(MAX(customerId), 0) FROM TabSortCustomer"), &customerSortBase))
        return false;
    if (goodsCount.toInt() > 0) {
        *error = QStringLiteral("the database holds goods already; the sample shop goes only into a shop without goods");
        return false;
    }
    // Spaces around the stored code are dropped, so the stock rows get the bare warehouse code.
    const QString wh = warehouse.toString().trimmed();
    // From here on each early return leaves tx uncommitted, which is what keeps a half-made shop
    // out of the database.
    platform::Transaction tx(db);
    if (!tx.isActive()) {
        *error = tx.error().text();
        return false;
    }
    // Categories of everyday goods, five goods each: name, price level 1 in cents.
    struct Goods {
        const char *name;
        int cents;
    };
    // The unit serves the category and its five goods alike. A list shorter than five would still
    // compile, and the loop would insert the remaining entries with no name and a price of zero.
    struct Kind {
        const char *name;
        const char *unit;
        Goods goods[5];
    };
    const Kind kinds[] = {
        {"饮料", "瓶", {{"农夫山泉矿泉水550ml", 200}, {"可口可乐330ml", 300}, {"康师傅冰红茶500ml", 350},
                        {"统一鲜橙多450ml", 380}, {"娃哈哈纯净水596ml", 150}}},
        {"乳品", "盒", {{"伊利纯牛奶250ml", 350}, {"蒙牛酸奶200g", 450}, {"光明鲜牛奶950ml", 1380},
                        {"伊利安慕希205g", 600}, {"蒙牛特仑苏250ml", 550}}},
        {"方便食品", "袋", {{"康师傅红烧牛肉面", 450}, {"统一老坛酸菜面", 450}, {"白象大骨面", 400},
                            {"今麦郎一菜一面", 500}, {"达利园八宝粥360g", 550}}},
        {"休闲零食", "袋", {{"乐事薯片75g", 850}, {"洽洽香瓜子260g", 1290}, {"旺旺雪饼84g", 690},
                            {"三只松鼠每日坚果", 2990}, {"良品铺子猪肉脯", 1990}}},
        {"粮油", "袋", {{"金龙鱼大米5kg", 4990}, {"鲁花花生油1.8L", 5990}, {"福临门面粉2.5kg", 1990},
                        {"金龙鱼挂面1kg", 890}, {"太太乐鸡精200g", 1250}}},
        {"调味品", "瓶", {{"海天生抽酱油500ml", 890}, {"李锦记蚝油510g", 1290}, {"老干妈辣椒酱280g", 1050},
                          {"恒顺香醋500ml", 690}, {"海天料酒450ml", 590}}},
    };
    auto exec = [&](const QString &sql, const QVariantList &values) {
        QSqlError se;
        if (platform::execSql(db, sql, values, &se))
            return true;
        *error = platform::errorText(se);
        return false;
    };
    int goods = 0;
    for (size_t k = 0; k < std::size(kinds); ++k) {
        const Kind &kind = kinds[k];
        // Continues after the highest id in use: in an empty table the six categories get 1 to 6,
        // after a highest id of 12 they get 13 to 18.
        const int sort = sortBase.toInt() + int(k) + 1;
        if (!exec(QStringLiteral("INSERT INTO TabSortGoods (goodsId, goodsName, goodsUnits, goodsMeFather) VALUES (?, ?, ?, 0)"),
                  {sort, QString::fromUtf8(kind.name), QString::fromUtf8(kind.unit)}))
            return false;
        for (const Goods &g : kind.goods) {
            // Counted before use, so the first code is goodsCode(20270104), the number written out
            // in the summary below. Changing the offset means changing both places.
            ++goods;
            const QString name = QString::fromUtf8(g.name);
            // The first goods has 200 cents, which is 20000 units or 2.00. Its cost is 1.44 and
            // levels 2 to 4 are 1.90, 1.80 and 1.70.
            const Money p1 = Money::fromUnits(int64_t(g.cents) * 100);
            const Money cost = (p1 * *Money::parse("0.72")).rounded(2);
            // Levels 2 to 4 a little lower each, to the ten cents.
            const QVariantList values{goodsCode(20270103 + goods), name, core::TOPY(name), sort, QString::fromUtf8(kind.unit),
                                      d.bindMoney(cost), d.bindMoney(cost), d.bindMoney(p1),
                                      d.bindMoney((p1 * *Money::parse("0.95")).rounded(1)),
                                      d.bindMoney((p1 * *Money::parse("0.9")).rounded(1)),
                                      d.bindMoney((p1 * *Money::parse("0.85")).rounded(1))};
            // The database assigns goodsId, so the stock insert looks the goods up again by its
            // code. That needs the code to stay first in values and to be unique in TabGoods,
            // which holds because the table had no goods and the sample codes differ.
            if (!exec(QStringLiteral("INSERT INTO TabGoods (goodsCode, goodsName, goodsPinYin, goodsSort, goodsUnits, "
                                     "goodsReferPrice, goodsCalcPrice, goodsPrice1, goodsPrice2, goodsPrice3, goodsPrice4, "
                                     "goodsStorageDown, goodsStorageUp, goodsIsBargin, goodsIsMark, goodsPoint, isActive, calcost) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 5, 500, 1, 1, 1, 1, 1)"),
                      values)
                || !exec(QStringLiteral("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) "
                                        "SELECT ?, goodsId, 100 FROM TabGoods WHERE goodsCode = ?"),
                         {wh, values.front()}))
                return false;
        }
    }
    // The member's category is numbered like the goods categories, and customerSort below must
    // carry this same id.
    const int memberSort = customerSortBase.toInt() + 1;
    const QString member = QStringLiteral("M0001");
    if (!exec(QStringLiteral("INSERT INTO TabSortCustomer (customerId, customerName, customerMeFather) VALUES (?, ?, 0)"),
              {memberSort, QStringLiteral("会员")})
        || !exec(QStringLiteral("INSERT INTO TabCustomer (customerCode, customerName, customerPinYin, customerSex, customerTel, "
                                "customerBirth, customerSort, CustomerPrice, customerBargin, customerBalance, isactive) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                 {member, QStringLiteral("王芳"), QStringLiteral("WF"), QStringLiteral("女"), QStringLiteral("13800138000"),
                  d.bindDate(QDate(1990, 5, 20)), memberSort, QStringLiteral("售价2"), d.bindMoney(*Money::parse("0.95")),
                  d.bindMoney(Money::fromInt(500))}))
        return false;
    if (!tx.commit()) {
        *error = tx.error().text();
        return false;
    }
    *summary = QStringLiteral("%1 goods in %2 categories, stock 100 each in warehouse %3; member %4 (王芳, 售价2, "
                              "discount 0.95, card balance 500.00); first goods code %5")
                   .arg(goods)
                   .arg(std::size(kinds))
                   .arg(wh, member, goodsCode(20270104));
    return true;
}

// The handle is returned whether or not it opened, so callers check isOpen. *error is also set
// when the connection opened but could not be configured, and it then stays open.
QSqlDatabase openPostgres(const QString &spec, const QString &connectionName, QString *error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    // Parts are split at spaces and quotes mean nothing, so a value cannot hold a space. Only the
    // first equals sign separates: password=a=b gives a=b. Unknown keys are skipped.
    for (const QString &part : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString k = part.section(QLatin1Char('='), 0, 0), v = part.section(QLatin1Char('='), 1);
        if (k == QLatin1String("host")) db.setHostName(v);
        else if (k == QLatin1String("port")) db.setPort(v.toInt());
        else if (k == QLatin1String("user")) db.setUserName(v);
        else if (k == QLatin1String("password")) db.setPassword(v);
        else if (k == QLatin1String("dbname")) db.setDatabaseName(v);
    }
    // Preparation comes before open and configuration after it, since the latter works on a live
    // connection.
    platform::dialectOf(db).prepareConnection(db);
    QSqlError e;
    if (!db.open())
        *error = platform::errorText(db.lastError());
    else if (!platform::dialectOf(db).configureConnection(db, &e))
        *error = platform::errorText(e);
    return db;
}

} // namespace benchdata
