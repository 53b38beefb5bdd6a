#include "schema.h"

#include "backup.h"
#include "connection.h"
#include "transaction.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace core {

namespace {

using platform::Column;
using platform::ColumnType;
using platform::DefaultValue;
using platform::Index;
using platform::Table;

// Column builders: the description reads as the table of columns it is.
struct C : Column {
    C(const char *n, ColumnType t, int w = 0, int s = 0)
    {
        name = QString::fromUtf8(n);
        type = t;
        width = w;
        scale = s;
    }
    C &required() { nullable = false; return *this; }
    C &def(const char *number) { defaultValue = DefaultValue::number(QString::fromUtf8(number)); return *this; }
    C &defText(const char *text) { defaultValue = DefaultValue::text(QString::fromUtf8(text)); return *this; }
    C &defNow() { defaultValue = DefaultValue::now(); return *this; }
    C &defName(const char *n) { defaultName = QString::fromUtf8(n); return *this; }
    C &from(int v) { since = v; return *this; }
    C &until_(int v) { until = v; return *this; }
};

C key(const char *n) { C c(n, ColumnType::Integer); c.identity = true; c.nullable = false; return c; }
C integer(const char *n) { return C(n, ColumnType::Integer); }
C text(const char *n, int bytes) { return C(n, ColumnType::Text, bytes); }
C money(const char *n) { return C(n, ColumnType::Money); }
C decimal(const char *n, int p, int s) { return C(n, ColumnType::Decimal, p, s); }
C floating(const char *n) { return C(n, ColumnType::Double); }
C dateTime(const char *n) { return C(n, ColumnType::DateTime); }
C date(const char *n) { return C(n, ColumnType::Date); }
C bit(const char *n) { return C(n, ColumnType::Bit); }

Index index(const char *name, QStringList cols, bool unique = false)
{
    Index ix;
    ix.name = QString::fromUtf8(name);
    ix.columns = std::move(cols);
    ix.unique = unique;
    return ix;
}

Index since(Index ix, int version)
{
    ix.since = version;
    return ix;
}

Table table(const char *name, std::vector<Column> cols, QStringList pk = {}, std::vector<Index> ix = {}, int since = 0)
{
    Table t;
    t.name = QString::fromUtf8(name);
    t.columns = std::move(cols);
    t.primaryKey = std::move(pk);
    t.indexes = std::move(ix);
    t.since = since;
    return t;
}

platform::Schema build()
{
    platform::Schema s;
    s.current = CurrentSchemaVersion;
    auto &t = s.tables;

    // Settings, counters and the administrator password: one row per key.
    t.push_back(table("TabSetting", {text("SettingId", 50).required(), text("SettingValue", 500)}, {"SettingId"}));

    Index goodsCodeUnique = index("IX_TabGoods_CheckGoodsCode", {"goodsCode"}, true);
    goodsCodeUnique.until = 210;   // dropped by the upgrade: codes may repeat
    t.push_back(table("TabGoods", {
        key("goodsId"), text("goodsCode", 20), text("BarCode", 20), text("goodsName", 100),
        text("goodsPinYin", 100), integer("goodsSort"), text("goodsUnits", 10), text("ass_units", 10),
        floating("conv_promt"), money("goodsReferPrice").def("0"), money("goodsCalcPrice").def("0"),
        money("goodsFirstPrice").def("0"), money("goodsPrice1").def("0"), money("goodsPrice2").def("0"),
        money("goodsPrice3").def("0"), money("goodsPrice4").def("0"), floating("goodsStorageDown"),
        floating("goodsStorageUp"), bit("goodsIsBargin").def("1"), bit("goodsIsMark").def("1"),
        integer("goodsPoint").def("0"), text("goodsMemo", 200), integer("isActive").def("1"),
        integer("calcost").def("1"), text("goodsmodel", 50), text("goodsspec", 50), integer("keepdate"),
        text("property1", 100), text("property2", 100), text("property3", 100), text("property4", 100),
        text("goodssite", 30),
    }, {}, {goodsCodeUnique, index("ix_tabgoods_code", {"goodsCode"}), index("ix_tabgoods_barcode", {"BarCode"}),
            index("ix_tabgoods_name", {"goodsName"}),
            // The duplicate checks compare trimmed values, ignoring letter case.
            since(index("ix_tabgoods_code_folded", {platform::Dialect::folded("goodsCode")}), 256),
            since(index("ix_tabgoods_barcode_folded", {platform::Dialect::folded("BarCode")}), 256),
            since(index("ix_tabgoods_name_folded", {platform::Dialect::folded("goodsName")}), 256)}));

    t.push_back(table("TabSortGoods", {
        integer("goodsId").required(), text("goodsName", 30), text("goodsUnits", 10), money("goodsStorageUp"),
        money("goodsStorageDown"), text("goodsMemo", 250), integer("goodsMeFather").def("0"),
    }, {"goodsId"}));

    // Stock per goods and warehouse: one row each, so concurrent sales change one number.
    t.push_back(table("goodsstock", {
        key("id"), text("cwhcode", 20), integer("goodsid"), floating("stockqty").def("0"),
    }, {}, {index("ux_goodsstock_goods_wh", {"goodsid", "cwhcode"}, true)}));

    t.push_back(table("WareHouse", {text("cWhcode", 20).required(), text("cwhName", 50)}, {"cWhcode"}));

    t.push_back(table("TabCustomer", {
        key("customerId"), text("customerCode", 30), text("customerName", 30), text("customerPinYin", 30),
        text("customerSex", 4), text("customerTel", 50), text("customerAddress", 200), date("customerBirth"),
        integer("customerSort"), text("CustomerPrice", 5).from(252), decimal("customerBargin", 4, 2).def("1"),
        money("customerMoneyIn").def("0"), money("customerCountMoney").def("0"), integer("customerMarks").def("0"),
        integer("customerMarks2").def("0"), money("customerBalance").def("0"), floating("Customerfee"),
        integer("isactive").def("1"), integer("customertype"), text("cont_person", 30), text("jur_person", 30),
        text("relat_user", 30), text("site", 30), text("customertax", 50), text("telephone", 50),
        text("spare_tel", 50), text("customerEmail", 100), text("customerqq", 30), text("custmemo", 200),
        money("creditMoney").def("0"), integer("owedate"), text("customerIdentity", 30), text("customerCardNo", 30),
        dateTime("customerCardDate"), integer("CustomerGrade"),
    }, {}, {index("ix_tabcustomer_code", {"customerCode"})}));

    t.push_back(table("TabSortCustomer", {
        integer("customerId").required(), text("customerName", 20), text("customerMemo", 250),
        integer("customerMeFather").def("0"),
    }, {"customerId"}));

    // Document numbers are unique: two tills can never store the same one.
    t.push_back(table("TabSell", {
        key("sellId"), text("sellCodeNumber", 13), dateTime("sellDate").defNow(), integer("sellCustomer").def("-1"),
        money("sellMoneyCount").def("0"), money("sellMoneyPay").def("0"), money("sellMoneyShort").def("0"),
        text("sellMemo", 200), integer("sellUser"), bit("sellMethod"), integer("selltype"), text("Paymethod", 50),
        text("SellEmployeeKey", 10).from(230), money("sellProfit"), text("cwhcode", 20), text("sellorder", 13),
        text("bookcodenumber", 13), money("bookMoney"),
    }, {}, {index("ux_tabsell_code", {"sellCodeNumber"}, true), index("ix_tabsell_date", {"sellDate"}),
            index("ix_tabsell_customer", {"sellCustomer"})}));

    t.push_back(table("TabList", {
        key("listId"), text("listCodeNumber", 13), dateTime("ListDate").defNow(), integer("listGoods"),
        money("listCount"), money("listUnitPrice"), money("listMoney"), floating("ListRebate"),
        money("ListRebatePrice"), money("ListProfit"), money("ListURprice"), text("ListUnits", 10),
        text("cwhcode", 20), text("BatchCode", 20), date("ProductDate"), floating("RemainQty"), money("totalQty"),
        money("RateMoney"), decimal("Rate", 5, 2),
    }, {}, {index("ix_tablist_code", {"listCodeNumber"}), index("ix_tablist_goods", {"listGoods"}),
            // The inbound lines of a goods (listCount > 0) apart from its many sale lines: a
            // sale's batch walk reads only these.
            since(index("ix_tablist_goods_count", {"listGoods", "listCount"}), 255)}));

    t.push_back(table("tablist_batchcode", {
        text("listcodenumber", 13), integer("goodsid"), text("batchcode", 20), date("productdate"),
        text("goodsunits", 15), money("UnitPrice"), money("amount"),
    }));

    t.push_back(table("TabSellPay", {
        key("PayId"), integer("PayMethod"), money("PayMoney"), text("PayCodeNumber", 13), dateTime("PayDate").defNow(),
        integer("userid"), text("sellEmployeeKey", 10), integer("selltype").def("0"),
    }, {}, {index("ix_tabsellpay_code", {"PayCodeNumber"}), index("ix_tabsellpay_date", {"PayDate"})}));

    // The saves leave ListId out: it may be empty.
    t.push_back(table("TabMarks", {
        key("MarksId"), integer("ListId"), integer("CustomerId").required(), money("MarksCount").required(),
        money("MarksCount2"), dateTime("MarksDate").defNow(), text("MarksMemo", 250), integer("UserId"),
    }, {}, {index("ix_tabmarks_customer", {"CustomerId"})}, 231));

    t.push_back(table("TabPayMethod", {key("PayId"), text("PayMethod", 50)}));

    t.push_back(table("TabUser", {
        key("userId"), text("userName", 30), text("userMemo", 50), text("userPassword", 128),
    }));

    // At most one open shift per till.
    Index openShift = index("ux_tabshift_open", {"mid"}, true);
    openShift.whereColumn = QStringLiteral("status");
    openShift.whereText = QStringLiteral("上班");
    t.push_back(table("TabShift", {
        key("shiftid"), integer("userid"), text("mid", 50), dateTime("startdate"), dateTime("enddate"),
        money("inimoney"), money("handmoney"), text("status", 10), dateTime("modifydate").defNow(),
    }, {}, {openShift, index("ix_tabshift_mid", {"mid", "modifydate"})}));

    t.push_back(table("TabPermit", {
        key("id"), text("ModelKey", 20), text("ModelName", 50), text("ModelType", 2), text("FastKey", 20),
        text("ModelCmd", 200),
    }));

    t.push_back(table("tabTouchPermit", {
        integer("PermitId").required(), integer("UserId").required(), bit("PermitAdd").def("0"),
        bit("PermitModi").def("0"), bit("PermitDelete").def("0"), bit("PermitExcel").def("0"), bit("PermitPrint").def("0"),
    }, {"PermitId", "UserId"}));

    t.push_back(table("TabSalePromotion", {
        text("PromoCodeNumber", 13).required(), integer("PromoModel"), dateTime("PromoBeginDate"),
        dateTime("PromoEndDate"), integer("isActive").def("1"), text("cwhcode", 20),
    }, {"PromoCodeNumber"}));

    t.push_back(table("TabSalePromoList", {
        text("listCodeNumber", 13), integer("ListGoodsId"), text("ListUnits", 10), money("ListPromoPrice1"),
        money("ListPromoPrice2"), money("ListPromoPrice3"), money("ListPromoPrice4"), money("ListPromoCount"),
    }, {}, {index("ix_tabsalepromolist_goods", {"ListGoodsId"})}));

    t.push_back(table("integral", {
        integer("customerSort"), integer("goodsId"), text("integraltype", 10), money("goodsmoney"),
        money("goodspoint"), money("goodsbirthpoint"), money("goodsHolpoint"),
        // The second points account of the older sale window.
        money("Hairmoney").from(254), money("hairpoint").from(254), money("hairbirthpoint").from(254),
        money("hairHolpoint").from(254),
    }));

    t.push_back(table("holiday", {dateTime("startDate"), dateTime("enddate")}));

    t.push_back(table("TabStorage", {
        key("storageId"), text("storageName", 30), text("storageAddress", 250), text("storagePostCode", 20),
        text("storageTel", 50), text("storageFax", 50), text("storageTouchName", 20), text("storageTouchMobile", 20),
        text("storageBank", 30), text("storageAccounts", 50), text("storageTax", 50), text("storageUrl", 100),
        text("storageEmail", 100), money("storageMoneyOut").def("0"), text("storageMemo", 250), text("storagecode", 20),
        integer("storagetype"), text("siteid", 30), date("birthday"), text("position", 20), text("custom1", 50),
        text("custom2", 50), text("custom3", 50), text("storagepinyin", 30),
    }));

    t.push_back(table("TabStorageChange", {
        key("changeId"), integer("changeSort"), text("changeCodeNumber", 13), dateTime("changeDate").defNow(),
        text("changeTarget", 100), text("changeMemo", 200), integer("changeUser").from(232), text("cwhcode", 20),
    }));

    // changeMethod was a number (0/1) with a named default until the upgrade made it text.
    t.push_back(table("TabSortStorageChange", {
        integer("changeId").required(), text("changeName", 20),
        integer("changeMethod").def("0").defName("DF_TabChange_changeMethod").until_(223),
        text("changeMethod", 4).from(223),
    }, {"changeId"}));

    t.push_back(table("TabMoneyChange", {
        key("changeId"), integer("changeSort"), dateTime("changeDate").defNow(), money("changeMoney"),
        text("changeMemo", 250), text("cwhcode", 20),
    }));

    t.push_back(table("TabSortMoneyChange", {
        integer("changeId").required(), text("changeName", 30),
        integer("changeMethod").def("0").defName("DF_TabSortMoneyChange_changeMethod").until_(223),
        text("changeMethod", 4).from(223),
    }, {"changeId"}));

    t.push_back(table("TabBuy", {
        key("buyId"), text("buyCodeNumber", 13), dateTime("buyDate").defNow(), money("buyMoneyCount"),
        money("buyMoneyPay"), money("buyMoneyShort"), integer("buyStorage"), integer("buyUser"), text("buyMemo", 200),
        text("cwhcode", 20), floating("buyzk"), text("bookCodeNumber", 13), money("bookmoney"),
    }));

    t.push_back(table("TabBuyReturn", {
        key("returnId"), integer("returnBuy"), text("returnCodeNumber", 50), dateTime("returnDate").defNow(),
        text("returnMemo", 50), money("returnMoneyCount"), money("returnMoneyPay"), money("returnMoneyShort"),
        integer("returnStorage"), integer("returnUser"), text("cwhcode", 20),
    }));

    t.push_back(table("TabCharge", {
        key("ChargeId"), integer("UserId"), integer("CustomerId"), dateTime("ChargeDate").defNow(),
        text("ChargeCodeNumber", 13), money("ChargeMoney"), text("ChargeMemo", 200),
    }));

    t.push_back(table("TabGrade", {
        key("gradeId"), text("gradeName", 20), floating("gradeStart"), floating("gradeEnd"), integer("gradeBargin"),
    }));

    // One row per logged event (LogRecord).
    t.push_back(table("TabLog", {
        text("LogCode", 50), text("LogType", 10), integer("UserId"), dateTime("LogDate"),
    }, {}, {}, 253));

    t.push_back(table("TabEmployee", {
        text("EmployeeKey", 10).required(), text("EmployeeName", 20).required(),
    }, {}, {index("IX_TabEmployee", {"EmployeeKey"}, true)}, 230));

    return s;
}

} // namespace

const platform::Schema &schema()
{
    static const platform::Schema s = build();
    return s;
}

const platform::Table *schemaTable(const QString &name)
{
    return schema().table(name);
}

bool createSchema(QSqlDatabase &db, QSqlError *error, platform::SchemaVersion version)
{
    const platform::Dialect &d = platform::dialectOf(db);
    platform::Transaction tx(db);
    if (!tx.isActive()) {
        if (error)
            *error = tx.error().sqlError();
        return false;
    }
    for (const QString &sql : d.createSchema(schema(), version))
        if (!platform::execSql(db, sql, {}, error))
            return false;
    if (!platform::execSql(db, QStringLiteral("INSERT INTO TabSetting (SettingId, SettingValue) VALUES (?, ?)"),
                           {QStringLiteral("updatever"), platform::schemaVersionText(version)}, error))
        return false;
    if (!tx.commit()) {
        if (error)
            *error = tx.error().sqlError();
        return false;
    }
    return true;
}

bool createEmbeddedDatabase(const QString &startFolder, QString *error)
{
    const QString file = embeddedDatabaseFile(startFolder, QString::fromLatin1(kDatabaseName));
    if (QFileInfo::exists(file))
        return true;
    return platform::createDatabaseFromBackup(QDir(startFolder).filePath(QString::fromLatin1(kShippedBackup)), schema(), file, error);
}

std::optional<platform::WidthError> checkRowWidths(const QString &tableName, const QVariantMap &row)
{
    const platform::Table *t = schemaTable(tableName);
    if (!t)
        return std::nullopt;
    return platform::checkWidths(*t, row);
}

bool hasControlCharacters(const QString &text, bool takesLineBreaks)
{
    return std::any_of(text.begin(), text.end(), [takesLineBreaks](QChar c) {
        return c.unicode() < 0x20 && !(takesLineBreaks && (c == u'\r' || c == u'\n'));
    });
}

QString controlCharactersMessage(const QString &label)
{
    return QStringLiteral("%1不能包含控制字符！").arg(label);
}

} // namespace core
