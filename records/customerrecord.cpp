/*
 * Turns a CustomerRecord into rows of TabCustomer and back, refusing bad input before it is
 * stored. One column list, built by editedColumns from ten fixed columns plus textColumns, drives
 * the insert, the update and the read, so editedValues and readCustomer depend on its exact order.
 * A save first runs checkFields, which needs no database, and then works inside inTransaction,
 * where a returned error undoes the writes. A refusal travels inside a successful Result, so
 * callers must look at it before treating the record as saved.
 */
#include "customerrecord.h"

#include "dialect.h"
#include "gb18030.h"
#include "procedures.h"
#include "schema.h"
#include "settings.h"
#include "transaction.h"

#include <QSqlQuery>

namespace records {

using platform::DbError;
using platform::Icon;
using platform::Result;
using platform::run;

namespace {

const QString Error = QStringLiteral("错误");
const QString Notice = QStringLiteral("提示");
const QDate NoBirthday(1900, 1, 1);

std::optional<CustomerRefusal> refusal(const QString &message, const QString &title, Icon icon, CustomerField focus,
                                       const QString &label = {})
{
    return CustomerRefusal{message, title, icon, focus, label};
}

// The text columns the form writes, each with its value and its box's width.
struct TextColumn {
    const char *column;
    const char *label;
    // Refers into the record given to textColumns, so an entry must not outlive that record.
    const QString &value;
    int bytes;
};

// The order is a contract: editedColumns, editedValues and the pointer array in readCustomer walk
// these entries by position. A new text column needs an entry here and its field at the same place
// in that array, or the values read after it land in the wrong fields.
std::vector<TextColumn> textColumns(const CustomerRecord &c)
{
    using namespace customerWidth;
    return {
        {"customerAddress", "联系地址", c.address, Address}, {"relat_user", "业 务 员", c.relatUser, Short},
        {"jur_person", "法人代表", c.jurPerson, Short},       {"custmemo", "备    注", c.memo, Short},
        {"site", "所属地区", c.site, Short},                  {"customerTel", "联系电话", c.tel, Tel},
        {"customerIdentity", "身份证号", c.identity, Short},  {"cont_person", "联 系 人", c.contPerson, Short},
        {"spare_tel", "备用电话", c.spareTel, Short},         {"customertax", "传真号码", c.tax, Short},
        {"telephone", "手机号码", c.mobile, Short},           {"customerEmail", "电子邮箱", c.email, Short},
        {"customerqq", "QQ号码", c.qq, Short},
    };
}

// The columns the form edits in both modes, and their values in that order.
QStringList editedColumns(const CustomerRecord &c)
{
    // These ten names pair by position with the first ten values in editedValues and the first ten
    // reads in readCustomer. customerCode is left out on purpose of the shared list: only
    // addCustomer writes it, so an edit cannot change it.
    QStringList cols{QStringLiteral("customerName"), QStringLiteral("customerPinYin"), QStringLiteral("customerSort"),
                     QStringLiteral("CustomerPrice"), QStringLiteral("customerBargin"), QStringLiteral("creditMoney"),
                     QStringLiteral("owedate"), QStringLiteral("isactive"), QStringLiteral("customerBirth"),
                     QStringLiteral("customerSex")};
    for (const TextColumn &t : textColumns(c))
        cols << QString::fromLatin1(t.column);
    return cols;
}

QVariantList editedValues(const platform::Dialect &d, const CustomerRecord &c)
{
    // The pinyin is derived from the trimmed name at each save, so it follows a renamed customer
    // and is not a field of the record.
    const QString name = c.name.trimmed();
    // The rate is rounded to two decimals here, after checkFields tested it unrounded. A rate
    // within 0.01 to 1.00 stays within it: 0.856 becomes 0.86.
    QVariantList v{name,
                   core::TOPY(name),
                   c.sort,
                   c.priceLevel,
                   d.bindMoney(c.bargin.rounded(2)),
                   d.bindMoney(c.creditMoney),
                   c.oweDays,
                   c.isActive,
                   d.bindDate(storedBirthday(c.birthday)),
                   c.sex};
    for (const TextColumn &t : textColumns(c))
        v << t.value;
    return v;
}

// Inside the save's transaction: one row every adding till writes, so the code check and
// the write of two tills never interleave (SQLite's write transaction already holds the
// whole file).
platform::Status serializeAdds(const QSqlDatabase &db)
{
    // The drawn number is not used; what counts is the write to the shared counter row. It must
    // come before checkCode, or two tills could both find a code free and both insert it.
    const Result<qint64> drawn = core::nextId(db, QStringLiteral("CustomerSave"));
    if (!drawn)
        return drawn.error();
    return {};
}

} // namespace

// 100 units are the 0.01 that barginMessage names; the message text is fixed, so a changed limit
// must be changed there too.
Money lowestBargin() { return Money::fromUnits(100); }
Money highestBargin() { return Money::fromInt(1); }
bool barginInRange(Money rate) { return rate >= lowestBargin() && rate <= highestBargin(); }
QString barginMessage() { return QStringLiteral("折扣范围0.01~1.00 "); }

// A null date is stored as 1900-01-01 and comes back null, while 1985-03-02 passes both ways
// unchanged.
QDate storedBirthday(const QDate &shown) { return shown.isValid() ? shown : NoBirthday; }
QDate shownBirthday(const QDate &stored) { return stored.isValid() && stored.year() != 1900 ? stored : QDate(); }

std::optional<CustomerRefusal> checkFields(const CustomerRecord &c)
{
    // Only zero means no choice; system categories have negative ids and pass.
    if (c.sort == 0)
        return refusal(QStringLiteral("请选择类别!"), Notice, Icon::Stop, CustomerField::Sort);
    // Catches an id without a name, as when readCustomer finds no category row for the stored
    // customerSort: the name comes back empty, and the customer cannot be saved until a category
    // is chosen.
    if (c.sortName.trimmed().isEmpty())
        return refusal(QStringLiteral("请选择类别!"), Notice, Icon::Stop, CustomerField::Sort);
    if (c.name.trimmed().isEmpty())
        return refusal(QStringLiteral("请输入客户名称！"), Notice, Icon::Information, CustomerField::Name);
    if (c.code.trimmed().isEmpty())
        return refusal(QStringLiteral("请输入客户编号!"), Error, Icon::Stop, CustomerField::Code);
    // The box refuses to be left outside the range; a value set otherwise is refused here.
    if (!barginInRange(c.bargin))
        return refusal(barginMessage(), Error, Icon::Stop, CustomerField::Bargin);
    // A new customer's opening balances are posted as a points record and a debt document;
    // an edit writes neither.
    if (c.customerId == 0 && c.points < 0)
        return refusal(QStringLiteral("当前积分不能为负数！"), Error, Icon::Stop, CustomerField::Points);
    if (c.customerId == 0 && c.moneyIn.isNegative())
        return refusal(QStringLiteral("初始应收款不能为负数！"), Error, Icon::Stop, CustomerField::MoneyIn);
    // The limit is inclusive and counted in GB18030 bytes, not characters: with a limit of 30,
    // fifteen Chinese characters (30 bytes) pass and sixteen (32 bytes) are refused.
    auto tooWide = [](const QString &text, int bytes, const QString &label, CustomerField focus) {
        return platform::gbWidth(text) > bytes
            ? refusal(QStringLiteral("%1太长，最多%2个字节（一个汉字占两个字节）！").arg(label).arg(bytes), Error,
                      Icon::Stop, focus, label)
            : std::nullopt;
    };
    // Nothing the server cannot take is sent, the code's check included.
    auto controlled = [](const QString &text, const QString &label, CustomerField focus) {
        return core::hasControlCharacters(text)
            ? refusal(core::controlCharactersMessage(label), Error, Icon::Stop, focus, label)
            : std::nullopt;
    };
    // Code and name are tested for control characters as typed, but measured below after trimming,
    // because the trimmed text is what gets stored. The other text columns are stored untrimmed
    // and so are measured whole.
    if (auto r = controlled(c.code, QStringLiteral("客户编号"), CustomerField::Code))
        return r;
    if (auto r = controlled(c.name, QStringLiteral("客户名称"), CustomerField::Name))
        return r;
    for (const TextColumn &t : textColumns(c))
        if (auto r = controlled(t.value, QString::fromUtf8(t.label), CustomerField::Text))
            return r;
    if (auto r = tooWide(c.code.trimmed(), customerWidth::Code, QStringLiteral("客户编号"), CustomerField::Code))
        return r;
    if (auto r = tooWide(c.name.trimmed(), customerWidth::Name, QStringLiteral("客户名称"), CustomerField::Name))
        return r;
    for (const TextColumn &t : textColumns(c))
        if (auto r = tooWide(t.value, t.bytes, QString::fromUtf8(t.label), CustomerField::Text))
            return r;
    return std::nullopt;
}

Result<std::optional<CustomerRefusal>> checkCode(const QSqlDatabase &db, const CustomerRecord &c)
{
    const platform::Dialect &d = platform::dialectOf(db);
    QSqlQuery q(db);
    // The dialect's comparison brings the first placeholder, so the code is bound before the id.
    // With customerId 0, as for a new customer, the second condition is there to exclude the
    // customer's own row and has none to exclude.
    if (const platform::Status s = run(q, QStringLiteral("SELECT count(*) FROM TabCustomer WHERE %1 AND customerId <> ?")
                                              .arg(d.equalsIgnoringCase(QStringLiteral("customerCode"))),
                                       {c.code.trimmed(), c.customerId});
        !s)
        return s.error();
    if (!q.next())
        return DbError::of(q);
    // An empty optional inside a successful Result means the code is free; a failed query is
    // returned as an error instead, so the two cannot be confused.
    if (q.value(0).toLongLong() == 0)
        return std::optional<CustomerRefusal>();
    return refusal(QStringLiteral("客户编号已经存在,请重新输入!"), Error, Icon::Stop, CustomerField::Code);
}

Result<std::optional<CustomerRefusal>> checkCustomer(const QSqlDatabase &db, const CustomerRecord &c)
{
    if (auto r = checkFields(c))
        return r;
    // An edit does not write the code, so there is nothing to compare with other customers.
    if (c.customerId != 0)
        return std::optional<CustomerRefusal>();
    return checkCode(db, c);
}

Result<CustomerSaved> addCustomer(const QSqlDatabase &db, const CustomerRecord &c, int operatorId)
{
    // Refused before a transaction is opened, so faulty fields cost no lock and no round trip.
    if (auto r = checkFields(c))
        return CustomerSaved{0, {}, r};
    CustomerRecord added = c;
    // Id 0 makes checkCode compare with every stored customer, and a new customer starts active
    // whatever the record says.
    added.customerId = 0;
    added.isActive = 1;
    std::optional<CustomerRefusal> refused;
    QString debtNumber;
    Result<qint64> key = platform::inTransaction(db, [&]() -> Result<qint64> {
        if (const platform::Status locked = serializeAdds(db); !locked)
            return locked.error();
        Result<std::optional<CustomerRefusal>> taken = checkCode(db, added);
        if (!taken)
            return taken.error();
        // The transaction body can report only a key or an error, so the refusal is kept in the
        // outer variable and an error is returned to force the rollback.
        if (taken.value()) {
            // Rolls the transaction back like a failed write.
            refused = taken.value();
            return DbError::message(refused->message);
        }
        // Copies of a QSqlDatabase share one connection, so the insert stays inside this
        // transaction.
        QSqlDatabase conn = db;
        const platform::Dialect &d = platform::dialectOf(db);
        QStringList cols = editedColumns(added);
        QVariantList values = editedValues(d, added);
        // Names and values must be extended in the same order. Spending and balance start at zero,
        // not at what the record holds, since the form only shows them.
        cols << QStringLiteral("customerCode") << QStringLiteral("customerMoneyIn") << QStringLiteral("customerMarks")
             << QStringLiteral("customerCountMoney") << QStringLiteral("customerBalance");
        values << added.code.trimmed() << d.bindMoney(added.moneyIn) << added.points << d.bindMoney(Money())
               << d.bindMoney(Money());
        QSqlError error;
        // The placeholders are counted from cols, so they follow the column list by themselves; a
        // values list of another length would no longer match them. The returned key links the
        // points and debt rows to this customer.
        const std::optional<qint64> id =
            d.insertReturningKey(conn,
                                 QStringLiteral("INSERT INTO TabCustomer (%1) VALUES (%2)")
                                     .arg(cols.join(u','), QStringList(cols.size(), QStringLiteral("?")).join(u',')),
                                 values, QStringLiteral("customerId"), &error);
        if (!id)
            return DbError::of(error, db);
        QSqlQuery q(db);
        // The date and time of both records are the server's, as with every sale.
        if (added.points > 0) {
            // Opening points of 0 write no row here. The points are bound as money in MarksCount,
            // although customerMarks above takes the plain whole number.
            if (const platform::Status s = run(q, QStringLiteral("INSERT INTO TabMarks (CustomerId, MarksCount, MarksCount2, "
                                                                 "MarksMemo, UserId) VALUES (?, ?, ?, ?, ?)"),
                                               {*id, d.bindMoney(Money::fromInt(added.points)), d.bindMoney(Money()),
                                                QStringLiteral("新增客户初始积分"), operatorId});
                !s)
                return s.error();
        }
        // An opening debt of zero draws no number and writes no document, and debtNumber stays
        // empty.
        if (added.moneyIn > Money()) {
            // Drawn inside the transaction: a failed save gives the number back.
            const Result<QString> number = core::drawCodeNumber(db, QStringLiteral("XS"));
            if (!number)
                return number.error();
            // The full opening debt goes into both sellMoneyCount and sellMoneyShort; for a debt
            // of 200, each holds 200.
            if (const platform::Status s = run(q, QStringLiteral("INSERT INTO TabSell (sellCodeNumber, sellCustomer, "
                                                                 "sellMoneyCount, sellMoneyShort, sellMemo, sellUser, "
                                                                 "sellMethod, selltype, Paymethod) "
                                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                                               {number.value(), *id, d.bindMoney(added.moneyIn), d.bindMoney(added.moneyIn),
                                                QStringLiteral("客户初始欠款"), operatorId, d.bindBit(true), 1,
                                                QStringLiteral("现金")});
                !s)
                return s.error();
            debtNumber = number.value();
        }
        return *id;
    });
    // Must be tested before key: a refusal also leaves key as an error, and the caller would then
    // get a database failure instead of the message with its focus field.
    if (refused)
        return CustomerSaved{0, {}, refused};
    if (!key)
        return key.error();
    return CustomerSaved{key.value(), debtNumber, std::nullopt};
}

Result<CustomerSaved> updateCustomer(const QSqlDatabase &db, const CustomerRecord &c)
{
    // The refusal is returned with the existing id, so a nonzero customerId in the answer does not
    // by itself mean the edit was stored.
    if (auto r = checkFields(c))
        return CustomerSaved{c.customerId, {}, r};
    Result<qint64> key = platform::inTransaction(db, [&]() -> Result<qint64> {
        const platform::Dialect &d = platform::dialectOf(db);
        QStringList sets;
        // Each column becomes "name = ?", in the order of editedValues; the id is appended last,
        // for the WHERE clause.
        for (const QString &col : editedColumns(c))
            sets << col + QStringLiteral(" = ?");
        QVariantList values = editedValues(d, c);
        values << c.customerId;
        QSqlQuery q(db);
        if (const platform::Status s = run(q, QStringLiteral("UPDATE TabCustomer SET %1 WHERE customerId = ?")
                                                  .arg(sets.join(u',')), values);
            !s)
            return s.error();
        // An UPDATE that matches no row is no SQL error, so a customer deleted in the meantime
        // shows only in this count.
        if (q.numRowsAffected() != 1)
            return DbError::message(QStringLiteral("此客户已被删除！"));
        return c.customerId;
    });
    if (!key)
        return key.error();
    return CustomerSaved{key.value(), {}, std::nullopt};
}

Result<std::optional<CustomerRecord>> readCustomer(const QSqlDatabase &db, qint64 customerId)
{
    // An empty record serves only to obtain the column names; its values are not read.
    CustomerRecord probe;
    const QStringList edited = editedColumns(probe);
    const platform::Dialect &d = platform::dialectOf(db);
    QSqlQuery q(db);
    platform::Dialect::prepareQuery(q);
    QStringList cols;
    // The prefix is needed because both joined tables have a customerName column, and a bare name
    // would be ambiguous.
    for (const QString &col : edited)
        cols << QStringLiteral("c.") + col;
    // In TabSortCustomer, customerId is the category's key and customerName its name. The LEFT
    // JOIN still returns a customer whose category row is gone.
    if (const platform::Status s =
            run(q, QStringLiteral("SELECT %1, c.customerCode, c.customerMoneyIn, c.customerMarks, c.customerCountMoney, "
                                  "c.customerBalance, s.customerName FROM TabCustomer c "
                                  "LEFT JOIN TabSortCustomer s ON s.customerId = c.customerSort WHERE c.customerId = ?")
                       .arg(cols.join(u',')),
                {customerId});
        !s)
        return s.error();
    if (!q.next())
        return std::optional<CustomerRecord>();
    CustomerRecord c;
    c.customerId = customerId;
    int i = 0;
    // Each call moves on one column, so the reads below must follow the SELECT exactly; even an
    // unwanted column has to be consumed, or all later fields shift.
    auto next = [&]() { return q.value(i++); };
    c.name = next().toString();
    next();   // the pinyin follows the name
    c.sort = next().toLongLong();
    c.priceLevel = next().toString().trimmed();
    c.bargin = d.readMoney(next());
    c.creditMoney = d.readMoney(next());
    c.oweDays = next().toLongLong();
    c.isActive = next().toInt();
    c.birthday = shownBirthday(d.readDate(next()));
    c.sex = next().toString().trimmed();
    // Same order as textColumns; the compiler cannot check this, since the pointers all have one
    // type.
    QString *texts[] = {&c.address, &c.relatUser, &c.jurPerson, &c.memo,  &c.site,   &c.tel,  &c.identity,
                        &c.contPerson, &c.spareTel, &c.tax,   &c.mobile, &c.email, &c.qq};
    for (QString *t : texts)
        *t = next().toString();
    c.code = next().toString().trimmed();
    c.moneyIn = d.readMoney(next());
    c.points = next().toLongLong();
    c.countMoney = d.readMoney(next());
    c.balance = d.readMoney(next());
    // NULL when the join found no category, which becomes an empty name that checkFields refuses.
    c.sortName = next().toString().trimmed();
    return std::optional<CustomerRecord>(c);
}

Result<QList<CustomerCategory>> customerCategories(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // The id as second sort key keeps categories of the same name in a steady order.
    if (const platform::Status s = run(q, QStringLiteral("SELECT customerId, customerName, customerMemo, customerMeFather "
                                                         "FROM TabSortCustomer ORDER BY customerName, customerId"),
                                       {});
        !s)
        return s.error();
    QList<CustomerCategory> list;
    while (q.next())
        list << CustomerCategory{q.value(0).toLongLong(), q.value(1).toString().trimmed()};
    return list;
}

Result<QStringList> regions(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    // UNION merges equal values across the three tables. Without an ORDER BY the sequence is the
    // server's, and a stored empty string is kept as an entry.
    if (const platform::Status s = run(q, QStringLiteral("SELECT goodssite FROM TabGoods WHERE goodssite IS NOT NULL UNION "
                                                         "SELECT site FROM TabCustomer WHERE site IS NOT NULL UNION "
                                                         "SELECT SiteId FROM TabStorage WHERE SiteId IS NOT NULL"),
                                       {});
        !s)
        return s.error();
    QStringList list;
    // Compares the converted texts once more, case-sensitively, so the list holds no two equal
    // strings.
    while (q.next())
        if (!list.contains(q.value(0).toString()))
            list << q.value(0).toString();
    return list;
}

} // namespace records
