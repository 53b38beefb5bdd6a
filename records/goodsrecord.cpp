/*
 * Checks a goods record, writes it to TabGoods and reads it back, without touching the form that
 * edits it. Both addGoods and updateGoods go through saved, which checks the fields, opens a
 * transaction, takes the common lock, looks for duplicates and only then runs the caller's write.
 * Findings the user can correct travel as a Refusal with a message and a field to focus, while
 * database failures travel as a DbError. The insert, the update and the read share the column list
 * of columns(), so its order ties valuesOf and readGoods together.
 */
#include "goodsrecord.h"

#include "dialect.h"
#include "dialogs.h"
#include "gb18030.h"
#include "procedures.h"
#include "schema.h"
#include "settings.h"
#include "transaction.h"

#include <QSqlQuery>

#include <algorithm>

namespace records {

using platform::DbError;
using platform::Result;
using platform::Status;

namespace {

// The title a refusal gets unless stop is given another, as checkGoods does for the category.
const QString Error = QStringLiteral("错误");

// Only a leading "否" refuses. Blanks before it are skipped, and any other text, a blank one
// included, counts as allowing.
bool refuses(const QString &setting) { return setting.trimmed().startsWith(QStringLiteral("否")); }

Refusal stop(const QString &message, GoodsField focus, const QString &title = Error)
{
    return Refusal{message, title, focus};
}

// The limit itself still fits: with 100 bytes, 50 Chinese characters of two bytes pass and 51 (102
// bytes) are refused. The limit goes into the message, so the user learns how much to cut.
std::optional<Refusal> tooWide(const QString &text, int bytes, const QString &label, GoodsField focus)
{
    if (platform::gbWidth(text) <= bytes)
        return std::nullopt;
    return stop(QStringLiteral("%1太长，最多%2个字节（一个汉字占两个字节）！").arg(label).arg(bytes), focus);
}

// Whether another goods than `self` has `value` in `column`, both trimmed, ignoring letter
// case (a value stored by the back office may carry blanks); the folded index serves it.
Result<bool> taken(const QSqlDatabase &db, const QString &column, const QString &value, qint64 self)
{
    const platform::Dialect &d = platform::dialectOf(db);
    QSqlQuery q(db);
    // The column name becomes part of the SQL text and must therefore be a constant of this code,
    // never typed input; the value is bound. Its placeholder stands before that of goodsId, which
    // fixes the order of the two bindings below.
    if (!q.prepare(QStringLiteral("SELECT count(*) FROM TabGoods WHERE %1 AND goodsId <> ?")
                       .arg(d.equalsTrimmedIgnoringCase(column))))
        return DbError::of(q);
    q.addBindValue(value);
    q.addBindValue(self);
    // A count gives one row even when nothing matches, so a missing row is treated as a failure
    // and not as "not taken".
    if (!q.exec() || !q.next())
        return DbError::of(q);
    return q.value(0).toLongLong() > 0;
}

// The values written for the record, in the order of `columns` below.
const QStringList &columns()
{
    // The 29 names are matched by position alone. A column added, removed or moved here needs the
    // same change in valuesOf and in the reads of readGoods, or values land in their neighbours'
    // columns.
    static const QStringList c{
        QStringLiteral("goodsCode"), QStringLiteral("BarCode"), QStringLiteral("goodsName"),
        QStringLiteral("goodsPinYin"), QStringLiteral("goodsSort"), QStringLiteral("goodsUnits"),
        QStringLiteral("ass_units"), QStringLiteral("conv_promt"), QStringLiteral("goodsReferPrice"),
        QStringLiteral("goodsCalcPrice"), QStringLiteral("goodsPrice1"), QStringLiteral("goodsPrice2"),
        QStringLiteral("goodsPrice3"), QStringLiteral("goodsPrice4"), QStringLiteral("goodsStorageDown"),
        QStringLiteral("goodsStorageUp"), QStringLiteral("goodsIsBargin"), QStringLiteral("goodsIsMark"),
        QStringLiteral("goodsPoint"), QStringLiteral("goodsMemo"), QStringLiteral("isActive"),
        QStringLiteral("calcost"), QStringLiteral("goodsspec"), QStringLiteral("keepdate"),
        QStringLiteral("property1"), QStringLiteral("property2"), QStringLiteral("property3"),
        QStringLiteral("property4"), QStringLiteral("goodssite")};
    return c;
}

// The pinyin is worked out afresh from the trimmed name, and g.pinyin is not used, so the stored
// pinyin follows the name even if the caller left the old one in the record.
QVariantList valuesOf(const platform::Dialect &d, const GoodsRecord &g)
{
    const QString name = g.name.trimmed();
    QVariantList v{g.code.trimmed(), g.barcode.trimmed(), name, core::TOPY(name), g.sort, g.units.trimmed(),
                   g.assUnits.trimmed(), g.conversion, d.bindMoney(g.referPrice), d.bindMoney(g.calcPrice)};
    for (const Money &p : g.prices)
        v << d.bindMoney(p);
    // Both flags are stored as the opposite of `special`: a special-price goods gets false in
    // goodsIsBargin and in goodsIsMark. readGoods turns goodsIsMark round again.
    v << g.storageDown << g.storageUp << d.bindBit(!g.special) << d.bindBit(!g.special) << g.points << g.memo
      << g.isActive << g.calcost << g.spec << g.keepDate;
    for (const QString &p : g.properties)
        v << p;
    v << g.site;
    return v;
}

// Inside the save's transaction: one row every adding till writes, so the duplicate
// checks and the write of two tills never interleave (SQLite's write transaction already
// holds the whole file).
platform::Status serializeAdds(const QSqlDatabase &db)
{
    // The number drawn is thrown away; writing the counter's row is what makes a second save wait.
    // Updates pass here too, because saved serves both kinds of write.
    const Result<qint64> drawn = core::nextId(db, QStringLiteral("GoodsSave"));
    if (!drawn)
        return drawn.error();
    return {};
}

// The day's next "BD" number, drawn inside the save's transaction so that a rolled-back
// save gives it back.
Result<QString> openingStockNumber(const QSqlDatabase &db, const QDate &day)
{
    // The date is part of the counter's key, so each day counts from its own row. The seventh
    // number of a day is "BD", six date digits and "00007", 13 characters in all.
    const QString key = QStringLiteral("BD") + day.toString(QStringLiteral("yyMMdd"));
    const Result<qint64> n = core::nextId(db, key);
    if (!n)
        return n.error();
    // Five digits end at 99999. The next number would make the text one character longer, so the
    // save is refused and its transaction rolled back.
    if (n.value() > 99999)
        return DbError::message(QStringLiteral("今日BD单据编号已用完（最多99999个），无法生成新的单据编号！"));
    return key + QString::number(n.value()).rightJustified(5, QLatin1Char('0'));
}

// Binding by position replaces the values of the run before, which lets postOpeningStock prepare
// each statement once and use it for every warehouse. The list must hold one value for each
// placeholder, in the statement's order.
Status run(QSqlQuery &q, const QVariantList &values)
{
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        return DbError::of(q);
    return {};
}

// For each warehouse row: its "BD" document (header and one line at the weighted price)
// and the quantity added to the warehouse's stock of the new goods.
Status postOpeningStock(const QSqlDatabase &db, qint64 goodsId, const GoodsRecord &g, int userId, const QDate &day)
{
    // Must run inside the transaction of saved, because an error at a later warehouse leaves the
    // documents of the earlier ones to be undone by the rollback.
    const platform::Dialect &d = platform::dialectOf(db);
    QSqlQuery header(db), line(db), stock(db);
    if (!header.prepare(QStringLiteral("INSERT INTO TabStorageChange (changeCodeNumber, changeTarget, changeSort, "
                                       "changeMemo, changeUser, cwhcode) VALUES (?, ?, ?, ?, ?, ?)")))
        return DbError::of(header);
    if (!line.prepare(QStringLiteral("INSERT INTO TabList (listCodeNumber, listGoods, listUnitPrice, listCount, "
                                     "listMoney, cwhcode) VALUES (?, ?, ?, ?, ?, ?)")))
        return DbError::of(line);
    // A row already there for the same goods and warehouse has the quantity added to it. If
    // tmpinit names one warehouse twice, with 2 and 3, its stock ends at 5.
    if (!stock.prepare(d.upsertSql(QStringLiteral("goodsstock"), {QStringLiteral("goodsid"), QStringLiteral("cwhcode")},
                                   {QStringLiteral("stockqty")}, platform::Dialect::OnConflict::Add)))
        return DbError::of(stock);
    // Rows are not filtered by quantity. Once hasOpeningStock has found one quantity other than 0,
    // a row with 0 gets its document as well, and so uses up a number of the day.
    for (const OpeningStock &row : g.tmpinit) {
        const QString warehouse = row.cwhcode.trimmed();
        const Result<QString> number = openingStockNumber(db, day);
        if (!number)
            return number.error();
        if (Status s = run(header, {number.value(), QStringLiteral("系统"), -1,
                                    QStringLiteral("系统自动生成，来源于期初库存,删除此记录将使期初库存无效。"), userId,
                                    warehouse});
            !s)
            return s;
        // The line is tied to its header by the shared number. A quantity of 3 at a weighted price
        // of 2.50 is written as 3, 2.50 and 7.50.
        if (Status s = run(line, {number.value(), goodsId, d.bindMoney(g.calcPrice), d.bindMoney(row.qty),
                                  d.bindMoney(row.qty * g.calcPrice), warehouse});
            !s)
            return s;
        if (Status s = run(stock, {goodsId, warehouse, row.qty.toDouble()}); !s)
            return s;
    }
    return {};
}

// Gives one of three results: an outcome with the key, an outcome with a refusal and goodsId 0, or
// a DbError. `write` returns the key of the goods, and an error from it undoes the whole attempt.
// The category and the opening stock's price are not looked at here; callers settle those
// beforehand with checkGoods and checkOpeningStock.
template <class Write>
Result<SaveOutcome> saved(const QSqlDatabase &db, const GoodsRecord &g, const DuplicateRules &rules, Write write)
{
    // Needs no server, so a record with bad fields is turned away before a transaction is opened
    // or a lock taken.
    if (auto r = checkFields(g))
        return SaveOutcome{0, r};
    // A refusal found inside the transaction rolls it back like a failed write.
    std::optional<Refusal> refusal;
    Result<qint64> key = platform::inTransaction(db, [&]() -> Result<qint64> {
        // Must come before the duplicate check. Checked first and locked afterwards, two tills
        // could both find a barcode free and then write it one after the other.
        if (const platform::Status locked = serializeAdds(db); !locked)
            return locked.error();
        Result<std::optional<Refusal>> dup = checkDuplicates(db, g, rules);
        if (!dup)
            return dup.error();
        if (dup.value()) {
            // The refusal is kept outside the lambda because a DbError carries neither title nor
            // focus. The error returned next serves only to make the transaction roll back.
            refusal = dup.value();
            return DbError::message(refusal->message);
        }
        return write();
    });
    // Asked before `key`, which holds an error in this case too; the other way round the user
    // would get a database error instead of a refusal that leads to the box.
    if (refusal)
        return SaveOutcome{0, refusal};
    if (!key)
        return key.error();
    return SaveOutcome{key.value(), std::nullopt};
}

} // namespace

// True means repeats are allowed, hence the negation. Settings that do not begin with "否" allow
// repeated codes, whereas a DuplicateRules built without this method has `codes` false.
DuplicateRules DuplicateRules::of(const QString &cfspmc, const QString &cftm)
{
    return DuplicateRules{!refuses(cfspmc), !refuses(cftm)};
}

std::optional<Refusal> checkFields(const GoodsRecord &g)
{
    const QString units = g.units.trimmed();
    const QString assUnits = g.assUnits.trimmed();
    if (g.name.trimmed().isEmpty())
        return stop(QStringLiteral("请输入商品名称！"), GoodsField::Name);
    if (g.code.trimmed().isEmpty())
        return stop(QStringLiteral("请输入商品条码！"), GoodsField::Code);
    if (units.isEmpty())
        return stop(QStringLiteral("请输入商品小单位！"), GoodsField::Units);
    // The small unit is known to be filled by now, so a goods without a big unit cannot be caught
    // here. The comparison minds letter case.
    if (units == assUnits)
        return stop(QStringLiteral("大小单位不能一致！"), GoodsField::None);
    // A big unit and its conversion come together or not at all: "箱" with 12 passes, while "箱"
    // with 0, or 12 without a big unit, is refused.
    if ((!assUnits.isEmpty() && g.conversion <= 0) || (assUnits.isEmpty() && g.conversion > 0))
        return stop(QStringLiteral("请正确输入单位的换算关系！"), GoodsField::Conversion);
    // A price below zero is no price: a sale at it would pay the customer.
    const struct {
        Money value;
        const char *label;
        GoodsField focus;
    } prices[] = {
        {g.referPrice, "参考进价", GoodsField::ReferPrice}, {g.prices[0], "参考售价1", GoodsField::Price1},
        {g.prices[1], "参考售价2", GoodsField::Price2},      {g.prices[2], "参考售价3", GoodsField::Price3},
        {g.prices[3], "参考售价4", GoodsField::Price4},      {g.calcPrice, "加权价", GoodsField::CalcPrice},
    };
    // Zero passes. The table's order decides which price is named first: with the reference price
    // and price 2 both negative, the user hears of the reference price.
    for (const auto &p : prices)
        if (p.value.isNegative())
            return stop(QString::fromUtf8(p.label) + QStringLiteral("不能为负数！"), p.focus);
    // The boxes hold no more than the columns take, and nothing the server cannot take; a
    // value set otherwise is refused here.
    const struct {
        // A reference, not a copy, so each entry has to name a string that outlives the table: a
        // member of g or one of the two trimmed units above.
        const QString &text;
        int bytes;
        const char *label;
        GoodsField focus;
    } widths[] = {
        {g.name, width::Name, "商品名称", GoodsField::Name},
        {g.code, width::Code, "条码", GoodsField::Code},
        {g.barcode, width::Barcode, "辅助条码", GoodsField::Barcode},
        {units, width::Units, "小单位", GoodsField::Units},
        {assUnits, width::Units, "大单位", GoodsField::AssUnits},
        {g.spec, width::Spec, "规格型号", GoodsField::Spec},
        {g.properties[0], width::Property, "商品属性1", GoodsField::Property},
        {g.properties[1], width::Property, "商品属性2", GoodsField::Property},
        {g.properties[2], width::Property, "商品属性3", GoodsField::Property},
        {g.properties[3], width::Property, "商品属性4", GoodsField::Property},
        {g.site, width::Site, "商品产地", GoodsField::Site},
        {g.memo, width::Memo, "备注", GoodsField::Memo},
    };
    // Each box gets both tests before the next one is looked at, so a name that is too wide is
    // reported ahead of a control character in the barcode.
    for (const auto &w : widths) {
        if (core::hasControlCharacters(w.text))
            return stop(core::controlCharactersMessage(QString::fromUtf8(w.label)), w.focus);
        // Blanks at either end do not count towards the width.
        if (auto r = tooWide(w.text.trimmed(), w.bytes, QString::fromUtf8(w.label), w.focus))
            return r;
    }
    // The pinyin of a long name can be wider than its column.
    if (auto r = tooWide(core::TOPY(g.name.trimmed()), width::Pinyin, QStringLiteral("拼音首字"), GoodsField::Name))
        return r;
    return std::nullopt;
}

Result<std::optional<Refusal>> checkDuplicates(const QSqlDatabase &db, const GoodsRecord &g, const DuplicateRules &rules)
{
    struct Rule {
        bool checked;
        const char *column;
        QString value;
        const char *message;
        GoodsField focus;
    };
    const QString barcode = g.barcode.trimmed();
    // The rules say what is allowed, so a check runs where its rule is false. Each value is
    // compared with its own column alone. An empty auxiliary barcode is left out, since it would
    // match every other goods that has none.
    const Rule list[] = {
        {!rules.names, "goodsName", g.name.trimmed(), "系统设置不允许商品名称重复！", GoodsField::Name},
        {!rules.codes, "goodsCode", g.code.trimmed(), "此条码已经存在，系统设置不允许有重复的商品条码！", GoodsField::Code},
        {!rules.codes && !barcode.isEmpty(), "BarCode", barcode, "此辅助条码已经存在，系统设置不允许有重复的商品条码！",
         GoodsField::Barcode},
    };
    for (const Rule &r : list) {
        if (!r.checked)
            continue;
        const Result<bool> t = taken(db, QString::fromLatin1(r.column), r.value, g.goodsId);
        if (!t)
            return t.error();
        if (t.value())
            return std::optional<Refusal>(stop(QString::fromUtf8(r.message), r.focus));
    }
    return std::optional<Refusal>();
}

Result<std::optional<Refusal>> checkGoods(const QSqlDatabase &db, const GoodsRecord &g, const DuplicateRules &rules)
{
    if (auto r = checkFields(g))
        return r;
    Result<std::optional<Refusal>> dup = checkDuplicates(db, g, rules);
    // Passes on a failed lookup as well as a refusal; the category is looked at only when both are
    // absent.
    if (!dup || dup.value())
        return dup;
    // Last, so that a missing category is mentioned only when nothing else is wrong. A record
    // starts with -1, which ends up here until a category is chosen.
    if (g.sort < 1)
        return std::optional<Refusal>(stop(QStringLiteral("请选择类别！"), GoodsField::Sort, QStringLiteral("提示")));
    return std::optional<Refusal>();
}

// A negative quantity counts too. Rows of 0 and 0 give false, rows of 0 and 3 give true.
bool hasOpeningStock(const GoodsRecord &g)
{
    return std::any_of(g.tmpinit.begin(), g.tmpinit.end(), [](const OpeningStock &s) { return !s.qty.isZero(); });
}

std::optional<Refusal> checkOpeningStock(const GoodsRecord &g)
{
    // A weighted price of 0 is fine without opening stock, but with it the price must be above 0,
    // because the posted documents are valued at it.
    if (!hasOpeningStock(g) || g.calcPrice > Money())
        return std::nullopt;
    return stop(QStringLiteral("错误,由于你设置了期初库存,必需填写加权价!"), GoodsField::None);
}

bool confirmOpeningStock(QWidget *parent)
{
    platform::MessageBoxRequest r;
    r.text = QStringLiteral("你输入了初期库存，将会影响库存数量。如果确定，此商品将不能删除！");
    r.title = QStringLiteral("系统提示");
    r.icon = platform::Icon::Question;
    r.buttons = platform::Buttons::YesNo;
    // Puts the default on the second button, No, so a hasty Enter does not post the stock.
    r.defaultButton = 2;
    r.parent = parent;
    return platform::dialogs().message(r) == platform::Answer::Yes;
}

Result<SaveOutcome> addGoods(const QSqlDatabase &db, const GoodsRecord &g, const DuplicateRules &rules, int userId,
                             const QDate &day)
{
    // Works on a copy so that goodsId is surely 0. With an old id left in, the duplicate check
    // would pass over the goods of that id.
    GoodsRecord added = g;
    added.goodsId = 0;
    added.isActive = 1;
    return saved(db, added, rules, [&]() -> Result<qint64> {
        // A copied QSqlDatabase still means the same connection, so the insert stays inside the
        // transaction that saved opened.
        QSqlDatabase conn = db;
        const platform::Dialect &d = platform::dialectOf(db);
        QStringList all = columns();
        // These two are set on insert only, which makes 31 columns and 31 placeholders. They are
        // left out of columns() so that an update does not overwrite them.
        all << QStringLiteral("goodsFirstPrice") << QStringLiteral("goodsmodel");
        QVariantList values = valuesOf(d, added);
        values << d.bindMoney(Money()) << QString();
        const QString sql = QStringLiteral("INSERT INTO TabGoods (%1) VALUES (%2)")
                                .arg(all.join(u','), QStringList(all.size(), QStringLiteral("?")).join(u','));
        QSqlError error;
        const std::optional<qint64> key = d.insertReturningKey(conn, sql, values, QStringLiteral("goodsId"), &error);
        if (!key)
            return DbError::of(error, db);
        // The posting needs the key just drawn, so it can only follow the insert. Its failure
        // takes the new goods back as well.
        if (hasOpeningStock(added))
            if (Status s = postOpeningStock(db, *key, added, userId, day); !s)
                return s.error();
        return *key;
    });
}

Result<SaveOutcome> updateGoods(const QSqlDatabase &db, const GoodsRecord &g, const DuplicateRules &rules)
{
    // Every column of columns() is written, changed or not, so g has to be a complete record,
    // normally one from readGoods with the edits applied. Its tmpinit is ignored.
    return saved(db, g, rules, [&]() -> Result<qint64> {
        const platform::Dialect &d = platform::dialectOf(db);
        QStringList sets;
        for (const QString &c : columns())
            sets << c + QStringLiteral(" = ?");
        QSqlQuery q(db);
        if (!q.prepare(QStringLiteral("UPDATE TabGoods SET %1 WHERE goodsId = ?").arg(sets.join(u','))))
            return DbError::of(q);
        for (const QVariant &v : valuesOf(d, g))
            q.addBindValue(v);
        // Bound last because the WHERE placeholder follows those of the SET list.
        q.addBindValue(g.goodsId);
        if (!q.exec())
            return DbError::of(q);
        // The statement succeeds even when no row has this id. The count tells a vanished goods
        // from a saved one.
        if (q.numRowsAffected() != 1)
            return DbError::message(QStringLiteral("此商品已被删除！"));
        return g.goodsId;
    });
}

Result<std::optional<GoodsRecord>> readGoods(const QSqlDatabase &db, qint64 goodsId)
{
    const platform::Dialect &d = platform::dialectOf(db);
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    if (!q.prepare(QStringLiteral("SELECT %1 FROM TabGoods WHERE goodsId = ?").arg(columns().join(u','))))
        return DbError::of(q);
    q.addBindValue(goodsId);
    if (!q.exec())
        return DbError::of(q);
    // A missing row is an answer, not a failure: the Result is good and holds an empty optional.
    if (!q.next())
        return std::optional<GoodsRecord>();
    GoodsRecord g;
    g.goodsId = goodsId;
    int i = 0;
    // Each call moves on by one column, so the assignments below must keep the order of columns(),
    // and a column that is not wanted must still be stepped over.
    auto next = [&]() { return q.value(i++); };
    g.code = next().toString();
    g.barcode = next().toString();
    g.name = next().toString();
    g.pinyin = next().toString();
    g.sort = next().toLongLong();
    g.units = next().toString();
    g.assUnits = next().toString();
    g.conversion = next().toDouble();
    g.referPrice = d.readMoney(next());
    g.calcPrice = d.readMoney(next());
    for (Money &p : g.prices)
        p = d.readMoney(next());
    g.storageDown = next().toDouble();
    g.storageUp = next().toDouble();
    next();   // goodsIsBargin: the special mark follows goodsIsMark
    g.special = !next().toBool();
    g.points = next().toLongLong();
    g.memo = next().toString();
    g.isActive = next().toInt();
    g.calcost = next().toInt();
    g.spec = next().toString();
    g.keepDate = next().toLongLong();
    for (QString &p : g.properties)
        p = next().toString();
    g.site = next().toString();
    return std::optional<GoodsRecord>(g);
}

} // namespace records
