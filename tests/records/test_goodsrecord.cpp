// The goods record's checks and its save, without the window, on each driver.
#include "database.h"
#include "faults.h"
#include "dialog_recorder.h"
#include "goodsrecord.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

using namespace testing_support;
using records::DuplicateRules;
using records::GoodsField;
using records::GoodsRecord;
using records::OpeningStock;

namespace {

// Checks a goods record in layers: field rules on the record alone, duplicate and category rules
// against stored rows, then adding and updating with their transactions, and last the opening
// stock posted with a new goods. sample() is a record that passes the field checks, so a test
// changes just what it is about. Results have two levels: ok() tells whether the database work
// succeeded, and a refusal inside an ok result tells that a rule said no. Tests of refused or
// failed saves compare snapshots to show nothing was left behind.
GoodsRecord sample()
{
    GoodsRecord g;
    g.sort = 3;
    g.name = QStringLiteral("可乐");
    g.code = QStringLiteral("6901234567892");
    g.units = QStringLiteral("瓶");
    return g;
}

// Gives each test a created schema and works through the fixture's own connection, db. Tests that
// need a second till open another connection themselves.
class GoodsRecordTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        database().createSchema();
    }
    // Writes straight to the table, past the record's checks, so it can store blanks around values
    // that a save would have trimmed. It sets no unit, so a record read back from such a row needs
    // one before it can be updated.
    void addRow(const QString &name, const QString &code, const QString &barcode, int active = 1)
    {
        exec("INSERT INTO TabGoods (goodsName, goodsCode, BarCode, isActive, goodsSort) VALUES (?, ?, ?, ?, 1)",
             {name, code, barcode, active});
    }
    int goods() { return scalar("SELECT count(*) FROM TabGoods").toInt(); }
    // An empty string means the record passed. A database error also gives an empty string, but
    // fails the test through the expectation first.
    QString refusalOf(const GoodsRecord &g, const DuplicateRules &rules)
    {
        auto r = records::checkGoods(db, g, rules);
        EXPECT_TRUE(r.ok()) << r.error().text().toStdString();
        return r.ok() && r.value() ? r.value()->message : QString();
    }
};

// The first argument of of() rules names and the second barcodes. The setting is trimmed and only
// its beginning counts, so " 否 " and "否则" both forbid repeats, while an empty setting allows them.
TEST(GoodsRules, ASettingRefusesWhenItBeginsWithNo)
{
    EXPECT_TRUE(DuplicateRules::of("是", "是").codes);
    EXPECT_FALSE(DuplicateRules::of("是", " 否 ").codes);
    EXPECT_FALSE(DuplicateRules::of("否则", "是").names);
    EXPECT_TRUE(DuplicateRules::of("", "").names);
}

TEST(GoodsChecks, FieldChecksInOrderWithTheirFocus)
{
    // Each change works on a fresh sample(), and focus names the field the form should put the
    // cursor in; None goes with a pass or with a refusal that points at no single field.
    struct Case {
        const char *what;
        std::function<void(GoodsRecord &)> change;
        const char *message;   // empty: passes
        GoodsField focus;
    };
    // Some cases break two fields at once to pin the order: a blank name wins over a missing
    // barcode, a missing barcode over a missing unit, and equal units over a bad conversion. The
    // conversion has to be 0 without a big unit and not 0 with one. Lengths count two bytes per
    // Chinese character: 50 make 100 and pass, 51 make 102 and are refused. The tab after the
    // barcode shows that control characters are looked for before trimming, which would remove it.
    const Case cases[] = {
        {"all given", [](GoodsRecord &) {}, "", GoodsField::None},
        {"name blank", [](GoodsRecord &g) { g.name = "  "; g.code.clear(); }, "请输入商品名称！", GoodsField::Name},
        {"barcode empty", [](GoodsRecord &g) { g.code = " "; g.units.clear(); }, "请输入商品条码！", GoodsField::Code},
        {"small unit empty", [](GoodsRecord &g) { g.units = " "; }, "请输入商品小单位！", GoodsField::Units},
        {"units alike but blanks", [](GoodsRecord &g) { g.assUnits = " 瓶 "; g.conversion = 0; }, "大小单位不能一致！",
         GoodsField::None},
        {"big unit, conversion 0", [](GoodsRecord &g) { g.assUnits = "箱"; }, "请正确输入单位的换算关系！",
         GoodsField::Conversion},
        {"big unit, conversion 12", [](GoodsRecord &g) { g.assUnits = "箱"; g.conversion = 12; }, "", GoodsField::None},
        {"no big unit, conversion 1", [](GoodsRecord &g) { g.conversion = 1; }, "请正确输入单位的换算关系！",
         GoodsField::Conversion},
        {"buying price below zero", [](GoodsRecord &g) { g.referPrice = Money::fromUnits(-100); }, "参考进价不能为负数！",
         GoodsField::ReferPrice},
        {"price 1 below zero", [](GoodsRecord &g) { g.prices[0] = Money::fromInt(-5); }, "参考售价1不能为负数！",
         GoodsField::Price1},
        {"price 4 below zero", [](GoodsRecord &g) { g.prices[3] = Money::fromUnits(-1); }, "参考售价4不能为负数！",
         GoodsField::Price4},
        {"weighted price below zero", [](GoodsRecord &g) { g.calcPrice = Money::fromInt(-1); }, "加权价不能为负数！",
         GoodsField::CalcPrice},
        {"prices of 0", [](GoodsRecord &g) { g.prices = {}; g.referPrice = Money(); }, "", GoodsField::None},
        {"a NUL in the name", [](GoodsRecord &g) { g.name = QStringLiteral("可") + QChar(0) + QStringLiteral("乐"); },
         "商品名称不能包含控制字符！", GoodsField::Name},
        {"a tab after the barcode", [](GoodsRecord &g) { g.code += QChar(9); }, "条码不能包含控制字符！", GoodsField::Code},
        {"a line break in the memo", [](GoodsRecord &g) { g.memo = QStringLiteral("a\nb"); }, "备注不能包含控制字符！",
         GoodsField::Memo},
        {"an escape in the origin", [](GoodsRecord &g) { g.site = QStringLiteral("广州") + QChar(0x1B); },
         "商品产地不能包含控制字符！", GoodsField::Site},
        {"blanks and symbols pass", [](GoodsRecord &g) { g.memo = QStringLiteral(" ~!@ #\u3000"); }, "", GoodsField::None},
        {"name of 50 Chinese characters", [](GoodsRecord &g) { g.name = QString(50, QChar(0x53EF)); }, "", GoodsField::None},
        {"name of 51 Chinese characters", [](GoodsRecord &g) { g.name = QString(51, QChar(0x53EF)); },
         "商品名称太长，最多100个字节（一个汉字占两个字节）！", GoodsField::Name},
        {"unit of 6 Chinese characters", [](GoodsRecord &g) { g.units = QString(6, QChar(0x74F6)); },
         "小单位太长，最多10个字节（一个汉字占两个字节）！", GoodsField::Units},
        {"origin of 16 Chinese characters", [](GoodsRecord &g) { g.site = QString(16, QChar(0x5E7F)); },
         "商品产地太长，最多30个字节（一个汉字占两个字节）！", GoodsField::Site},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GoodsRecord g = sample();
        c.change(g);
        const auto r = records::checkFields(g);
        // A pass becomes a null QString, which compares equal to the empty message in the table.
        EXPECT_EQ(r ? r->message : QString(), QString::fromUtf8(c.message));
        if (r) {
            EXPECT_EQ(r->title, "错误");
            EXPECT_EQ(r->focus, c.focus);
        }
    }
}

// Pins what counts as a repeat. Main barcodes are compared with main barcodes and auxiliary with
// auxiliary, never across, and blanks around either side are ignored.
TEST_P(GoodsRecordTest, DuplicateMatrix)
{
    addRow("可乐", "111", "AUX1");
    // The 2 is the isActive value, which marks this row as stopped.
    addRow("雪碧", "222", "", 2);   // stopped goods still hold their codes
    addRow(" 橙汁 ", "777 ", " AUX2 ");   // stored with blanks by another program
    addRow("奶茶", " 888", "");
    // The strict rules forbid repeated names and barcodes, the loose ones allow both; some cases
    // below mix the two.
    const DuplicateRules strict = DuplicateRules::of("否", "否");
    const DuplicateRules loose = DuplicateRules::of("是", "是");
    struct Case {
        const char *what;
        const char *name, *code, *barcode;
        DuplicateRules rules;
        const char *message;
    };
    // With the strict rules "777" meets the stored "777 ", but "77" passes, so the comparison
    // takes the whole trimmed value and not a prefix. "aux1" meets "AUX1", so letter case does not
    // tell auxiliary barcodes apart. The quote in "1'1" has to reach the query as a value and not
    // as part of its text.
    const Case cases[] = {
        {"repeated name allowed", "可乐", "333", "", DuplicateRules::of("是", "否"), ""},
        {"repeated name refused", " 可乐 ", "333", "", strict, "系统设置不允许商品名称重复！"},
        {"barcode of another", "芬达", "111", "", strict, "此条码已经存在，系统设置不允许有重复的商品条码！"},
        {"barcode of a stopped goods", "芬达", "222", "", strict, "此条码已经存在，系统设置不允许有重复的商品条码！"},
        {"barcode allowed to repeat", "芬达", "111", "AUX1", loose, ""},
        {"main barcode equal to another's auxiliary", "芬达", "AUX1", "", strict, ""},
        {"auxiliary equal to another's main", "芬达", "333", "111", strict, ""},
        {"auxiliary of another, other case", "芬达", "333", "aux1", strict,
         "此辅助条码已经存在，系统设置不允许有重复的商品条码！"},
        {"name checked before barcode", "可乐", "111", "AUX1", strict, "系统设置不允许商品名称重复！"},
        {"a quote in the barcode is a value", "芬达", "1'1", "", strict, ""},
        {"a stored barcode with a trailing blank", "芬达", "777", "", strict, "此条码已经存在，系统设置不允许有重复的商品条码！"},
        {"a stored barcode with a leading blank", "芬达", " 888 ", "", strict, "此条码已经存在，系统设置不允许有重复的商品条码！"},
        {"a stored auxiliary barcode with blanks", "芬达", "333", "aux2", strict,
         "此辅助条码已经存在，系统设置不允许有重复的商品条码！"},
        {"a stored name with blanks", "橙汁", "333", "", strict, "系统设置不允许商品名称重复！"},
        {"a barcode that only begins like a stored one", "芬达", "77", "", strict, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only name and barcodes come from the case; the unit and category stay valid, so a
        // refusal can come from the duplicate rules alone.
        GoodsRecord g = sample();
        g.name = c.name;
        g.code = c.code;
        g.barcode = c.barcode;
        EXPECT_EQ(refusalOf(g, c.rules), QString::fromUtf8(c.message));
    }
}

// The record is wrong twice, with category -1 and a taken barcode. The barcode is reported first,
// and only after it is changed to 112 does the category message appear, under a different title.
TEST_P(GoodsRecordTest, CategoryIsCheckedLast)
{
    addRow("可乐", "111", "");
    GoodsRecord g = sample();
    g.sort = -1;
    g.code = "111";
    EXPECT_EQ(refusalOf(g, DuplicateRules::of("是", "否")), "此条码已经存在，系统设置不允许有重复的商品条码！");
    g.code = "112";
    auto r = records::checkGoods(db, g, DuplicateRules::of("是", "否"));
    ASSERT_TRUE(r.ok() && r.value());
    EXPECT_EQ(r.value()->message, "请选择类别！");
    EXPECT_EQ(r.value()->title, "提示");
    EXPECT_EQ(r.value()->focus, GoodsField::Sort);
}

// Name and units are trimmed on the way in, while the origin keeps its blanks. The pinyin is not
// set by the test: the save derives "KL" from the name.
TEST_P(GoodsRecordTest, AddWritesTheRecordAsStored)
{
    GoodsRecord g = sample();
    g.name = " 可乐 ";
    g.assUnits = " 箱 ";
    g.conversion = 12;
    g.site = " 广州 ";
    // In units of 1/10000 these are 3.50 and 3.40, and the last two prices stay at zero.
    g.prices = {Money::fromUnits(35000), Money::fromUnits(34000), Money(), Money()};
    g.calcPrice = Money::fromUnits(21234);
    g.points = 7;
    g.special = true;
    g.calcost = 2;
    const auto r = records::addGoods(db, g, DuplicateRules::of("是", "否"), 0);
    ASSERT_TRUE(r.ok()) << r.error().text().toStdString();
    ASSERT_FALSE(r->refused);
    EXPECT_GT(r->goodsId, 0);
    const auto back = records::readGoods(db, r->goodsId);
    ASSERT_TRUE(back.ok() && back.value());
    const GoodsRecord &s = *back.value();
    EXPECT_EQ(s.name, "可乐");
    EXPECT_EQ(s.pinyin, "KL");
    EXPECT_EQ(s.assUnits, "箱");
    EXPECT_EQ(s.site, " 广州 ");
    EXPECT_EQ(s.prices[0], Money::fromUnits(35000));
    EXPECT_EQ(s.calcPrice, Money::fromUnits(21234));
    EXPECT_EQ(s.points, 7);
    EXPECT_EQ(s.calcost, 2);
    EXPECT_EQ(s.isActive, 1);
    EXPECT_TRUE(s.special);
    // The two columns hold the opposite of special: a special goods is stored with 0 in both, and
    // the one added below without it gets 1 in both.
    EXPECT_EQ(scalar("SELECT count(*) FROM TabGoods WHERE goodsIsBargin = 0 AND goodsIsMark = 0").toInt(), 1);

    // The rules allow a repeated name but not a repeated barcode, so the second goods needs a new
    // code.
    g.code = "2";
    g.special = false;
    ASSERT_TRUE(records::addGoods(db, g, DuplicateRules::of("是", "否"), 0).ok());
    EXPECT_EQ(scalar("SELECT count(*) FROM TabGoods WHERE goodsIsBargin = 1 AND goodsIsMark = 1").toInt(), 1);
}

// The save refuses what the form refuses, before anything is sent: a negative price adds
// no goods and changes none.
TEST_P(GoodsRecordTest, ASaveRefusesANegativePriceAndWritesNothing)
{
    // A stored row gives the update something to change and makes the snapshot worth comparing.
    addRow("可乐", "111", "");
    const Snapshot before = database().snapshot();
    GoodsRecord g = sample();
    g.prices[0] = Money::fromInt(-5);
    const auto added = records::addGoods(db, g, DuplicateRules::of("是", "否"), 0);
    // A refusal is not an error: the call is ok and carries the message in refused.
    ASSERT_TRUE(added.ok()) << added.error().text().toStdString();
    ASSERT_TRUE(added->refused);
    EXPECT_EQ(added->refused->message, "参考售价1不能为负数！");
    const qint64 id = scalar("SELECT goodsId FROM TabGoods").toLongLong();
    auto stored = records::readGoods(db, id);
    ASSERT_TRUE(stored.ok() && stored.value());
    GoodsRecord e = *stored.value();
    // addRow() stored no unit, so one is filled in to let the weighted price be the reason for the
    // refusal.
    e.units = "瓶";
    e.calcPrice = Money::fromUnits(-1);
    const auto updated = records::updateGoods(db, e, DuplicateRules::of("是", "否"));
    ASSERT_TRUE(updated.ok()) << updated.error().text().toStdString();
    ASSERT_TRUE(updated->refused);
    EXPECT_EQ(updated->refused->message, "加权价不能为负数！");
    EXPECT_TRUE(sameContents(before, database().snapshot()));
}

// A control character never reaches the server, whose driver may not take it: the
// duplicate checks and the save refuse it with the form's own message.
TEST_P(GoodsRecordTest, AControlCharacterIsRefusedBeforeAnythingIsSent)
{
    const Snapshot before = database().snapshot();
    GoodsRecord g = sample();
    // The NUL sits in the middle, where trimming cannot remove it and where a C string would end.
    g.code = QStringLiteral("69") + QChar(0) + QStringLiteral("01");
    const auto checked = records::checkGoods(db, g, DuplicateRules::of("否", "否"));
    ASSERT_TRUE(checked.ok()) << checked.error().text().toStdString();
    ASSERT_TRUE(checked.value());
    EXPECT_EQ(checked.value()->message, "条码不能包含控制字符！");
    // The save is called on its own as well, because it must not rely on the caller having run
    // checkGoods() first.
    const auto added = records::addGoods(db, g, DuplicateRules::of("否", "否"), 0);
    ASSERT_TRUE(added.ok()) << added.error().text().toStdString();
    ASSERT_TRUE(added->refused);
    EXPECT_EQ(added->refused->message, "条码不能包含控制字符！");
    EXPECT_TRUE(sameContents(before, database().snapshot()));
}

// Both tills checked before either saved; the second save finds the first goods inside
// its transaction and writes nothing.
TEST_P(GoodsRecordTest, TwoTillsCannotBothAddOneBarcode)
{
    QSqlDatabase other = openSecond();
    const DuplicateRules rules = DuplicateRules::of("是", "否");
    GoodsRecord g = sample();
    // Both checks run before either save, so both pass; only a check repeated within the save can
    // catch the second one.
    auto first = records::checkGoods(db, g, rules);
    auto second = records::checkGoods(other, g, rules);
    ASSERT_TRUE(first.ok() && !first.value() && second.ok() && !second.value());
    const auto a = records::addGoods(db, g, rules, 0);
    ASSERT_TRUE(a.ok() && !a->refused) << a.error().text().toStdString();
    // The other till holds a check result that is out of date by now, yet its save has to come
    // back as a refusal and not as a database error.
    const auto b = records::addGoods(other, g, rules, 0);
    ASSERT_TRUE(b.ok()) << b.error().text().toStdString();
    ASSERT_TRUE(b->refused);
    EXPECT_EQ(b->refused->message, "此条码已经存在，系统设置不允许有重复的商品条码！");
    EXPECT_EQ(goods(), 1);
    // The refused till's connection commits its next write at once.
    exec("DELETE FROM TabSetting WHERE SettingId = 'x'");
    // If the refused save had left its transaction open, this row would stay uncommitted and the
    // count below, read through the fixture's connection, would miss it.
    EXPECT_TRUE(testing_support::exec(other, "INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('x', '1')"));
    EXPECT_EQ(scalar("SELECT count(*) FROM TabSetting WHERE SettingId = 'x'").toInt(), 1);
}

// Each write of the save refused in turn: nothing of the attempt stays; then one goods.
TEST_P(GoodsRecordTest, AFailedSaveLeavesNothingAndARetryWritesOneGoods)
{
    // Arming n makes the nth write fail. The loop raises n until it lies beyond the last write of
    // a save, and that save then goes through.
    RefuseNthWrite fault(db);
    const Snapshot before = database().snapshot();
    const GoodsRecord g = sample();
    int n = 1;
    for (;; ++n) {
        // The bound stops the loop if the save keeps failing for some other reason.
        ASSERT_LT(n, 10);
        fault.arm(n);
        const auto r = records::addGoods(db, g, DuplicateRules::of("是", "否"), 0);
        if (r.ok()) {
            ASSERT_FALSE(r->refused);
            break;
        }
        EXPECT_TRUE(r.error().text().contains(kInjectedFault)) << r.error().text().toStdString();
        // The comparison covers the whole database, so anything left from a half-finished save
        // would show, not just a goods row.
        EXPECT_TRUE(sameContents(before, database().snapshot()));
    }
    // If n were still 1, no write would have been refused and the test would have proved nothing.
    EXPECT_GT(n, 1);
    EXPECT_EQ(goods(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM TabGoods WHERE goodsCode = ?", {g.code}).toInt(), 1);
}

// Under strict rules a goods may keep its own name and barcode, so the check has to leave out the
// row being updated. Taking 222 from the other goods is refused, and the stored barcode stays 111.
TEST_P(GoodsRecordTest, UpdateChecksOthersOnly)
{
    addRow("可乐", "111", "");
    addRow("雪碧", "222", "");
    const qint64 id = scalar("SELECT goodsId FROM TabGoods WHERE goodsCode = '111'").toLongLong();
    auto g = records::readGoods(db, id);
    ASSERT_TRUE(g.ok() && g.value());
    GoodsRecord e = *g.value();
    e.units = "瓶";
    e.memo = "改";
    const DuplicateRules strict = DuplicateRules::of("否", "否");
    auto same = records::updateGoods(db, e, strict);
    ASSERT_TRUE(same.ok() && !same->refused) << same.error().text().toStdString();
    EXPECT_EQ(scalar("SELECT goodsMemo FROM TabGoods WHERE goodsId = ?", {id}).toString(), "改");
    e.code = "222";
    auto clash = records::updateGoods(db, e, strict);
    ASSERT_TRUE(clash.ok() && clash->refused);
    EXPECT_EQ(scalar("SELECT goodsCode FROM TabGoods WHERE goodsId = ?", {id}).toString(), "111");
}

// A row with quantity 0 does not count as opening stock, but a negative one does. Once there is
// stock to post, the weighted price has to be above zero: 0 and -1 are refused, and a single unit,
// 0.0001, is enough.
TEST(OpeningStock, NeedsAQuantityAndThenAWeightedPrice)
{
    GoodsRecord g = sample();
    EXPECT_FALSE(records::hasOpeningStock(g));
    g.tmpinit = {{"01", "门店", Money()}, {"02", "仓库", Money()}};
    EXPECT_FALSE(records::hasOpeningStock(g));
    EXPECT_FALSE(records::checkOpeningStock(g)) << "nothing to post needs no price";
    g.tmpinit[1].qty = Money::fromInt(-2);
    EXPECT_TRUE(records::hasOpeningStock(g));
    const auto refused = records::checkOpeningStock(g);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, "错误,由于你设置了期初库存,必需填写加权价!");
    EXPECT_EQ(refused->title, "错误");
    g.calcPrice = Money::fromInt(-1);
    EXPECT_TRUE(records::checkOpeningStock(g));
    g.calcPrice = Money::fromUnits(1);
    EXPECT_FALSE(records::checkOpeningStock(g));
}

// With no answer prepared, the recorder's entry shows No, and the save is not confirmed. Only a
// Yes put in beforehand turns the result to true.
TEST(OpeningStock, TheQuestionDefaultsToNo)
{
    RecordingDialogs rec;
    EXPECT_FALSE(records::confirmOpeningStock());
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.last().text, "你输入了初期库存，将会影响库存数量。如果确定，此商品将不能删除！");
    EXPECT_EQ(rec.last().title, "系统提示");
    EXPECT_EQ(rec.last().icon, platform::Icon::Question);
    EXPECT_EQ(rec.last().buttons, platform::Buttons::YesNo);
    EXPECT_EQ(rec.last().answer, platform::Answer::No);
    rec.answers = {platform::Answer::Yes};
    EXPECT_TRUE(records::confirmOpeningStock());
}

// Adds the two warehouses the opening stock refers to and posts on a fixed day, so that document
// numbers can be compared as literal text.
class OpeningStockSave : public GoodsRecordTest {
protected:
    void SetUp() override
    {
        GoodsRecordTest::SetUp();
        exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '门店'), ('02', '仓库')");
    }
    static GoodsRecord stocked(const QString &code)
    {
        GoodsRecord g = sample();
        g.code = code;
        g.calcPrice = Money::fromUnits(25000);   // 2.50
        // The quantities are 10 and 3.5, and the second warehouse code carries blanks on purpose.
        g.tmpinit = {{"01", "门店", Money::fromInt(10)}, {" 02 ", "仓库", Money::fromUnits(35000)}};
        return g;
    }
    // Each row of a query as "a|b|c", money columns read exactly.
    QStringList rows(const QString &sql, const QList<int> &moneyColumns = {})
    {
        QSqlQuery q(db);
        platform::Dialect::prepareQuery(q);
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
        QStringList out;
        while (q.next()) {
            QStringList r;
            // moneyColumns holds column positions counted from 0. Those go through the dialect, so
            // both drivers give the same text for an amount; the others are trimmed, so padding
            // does not matter to a comparison.
            for (int i = 0; i < q.record().count(); ++i)
                r << (moneyColumns.contains(i) ? dialect().readMoney(q.value(i)).toPlainString() : q.value(i).toString().trimmed());
            out << r.join('|');
        }
        return out;
    }
    const QDate day{2026, 12, 21};
};

// Follows two stock rows through every table they touch. The counter starts at 7, so the documents
// take 8 and 9, written with five digits after the day: BD261221 and 00008. The 12 passed to the
// save comes back as changeUser.
TEST_P(OpeningStockSave, EachWarehouseRowGetsItsDocumentLineAndStock)
{
    exec("INSERT INTO TabSetting (SettingId, SettingValue) VALUES ('BD261221', '7')");
    const auto r = records::addGoods(db, stocked("6901"), DuplicateRules::of("是", "否"), 12, day);
    ASSERT_TRUE(r.ok() && !r->refused) << r.error().text().toStdString();
    const QString id = QString::number(r->goodsId);
    EXPECT_EQ(rows("SELECT changeCodeNumber, changeTarget, changeSort, changeMemo, changeUser, cwhcode "
                   "FROM TabStorageChange ORDER BY changeId"),
              QStringList({"BD26122100008|系统|-1|系统自动生成，来源于期初库存,删除此记录将使期初库存无效。|12|01",
                           "BD26122100009|系统|-1|系统自动生成，来源于期初库存,删除此记录将使期初库存无效。|12|02"}));
    // The amount is weighted price times quantity: 2.5 times 10 is 25, and 2.5 times 3.5 is 8.75.
    EXPECT_EQ(rows("SELECT listCodeNumber, listGoods, listUnitPrice, listCount, listMoney, cwhcode FROM TabList "
                   "ORDER BY listId", {2, 3, 4}),
              QStringList({"BD26122100008|" + id + "|2.5|10|25|01", "BD26122100009|" + id + "|2.5|3.5|8.75|02"}));
    EXPECT_EQ(rows("SELECT goodsid, cwhcode, stockqty FROM goodsstock ORDER BY cwhcode"),
              QStringList({id + "|01|10", id + "|02|3.5"}));
    // The counter keeps the last number given out, so the next document of that day would take 10.
    EXPECT_EQ(scalar("SELECT SettingValue FROM TabSetting WHERE SettingId = 'BD261221'").toString().trimmed(), "9");
    // The documents carry the server's time.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabStorageChange WHERE changeDate IS NULL").toInt(), 0);
}

// Each row still gets a document of its own, but stock is kept per goods and warehouse, so 4 and 6
// end up as one row of 10. No counter exists for the day yet, so numbering starts at 1.
TEST_P(OpeningStockSave, TwoRowsOfOneWarehouseAddUpInOneStockRow)
{
    GoodsRecord g = stocked("6901");
    g.tmpinit = {{"01", "门店", Money::fromInt(4)}, {"01", "门店", Money::fromInt(6)}};
    const auto r = records::addGoods(db, g, DuplicateRules::of("是", "否"), 0, day);
    ASSERT_TRUE(r.ok() && !r->refused) << r.error().text().toStdString();
    EXPECT_EQ(rows("SELECT changeCodeNumber FROM TabStorageChange ORDER BY changeId"),
              QStringList({"BD26122100001", "BD26122100002"}));
    EXPECT_EQ(rows("SELECT cwhcode, stockqty FROM goodsstock"), QStringList({"01|10"}));
}

TEST_P(OpeningStockSave, WithoutAQuantityNothingButTheGoodsIsWritten)
{
    GoodsRecord g = stocked("6901");
    for (OpeningStock &s : g.tmpinit)
        s.qty = Money();
    // The snapshot is limited to the tables opening stock writes to, because the goods row itself
    // is expected to change the database.
    const Snapshot before = database().snapshot({"tabstoragechange", "tablist", "goodsstock"});
    const auto r = records::addGoods(db, g, DuplicateRules::of("是", "否"), 0, day);
    ASSERT_TRUE(r.ok() && !r->refused) << r.error().text().toStdString();
    EXPECT_TRUE(sameContents(before, database().snapshot({"tabstoragechange", "tablist", "goodsstock"})));
    // No day counter may appear either, since a number drawn without a document would leave a gap.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TabSetting WHERE SettingId LIKE 'BD%'").toInt(), 0);
    EXPECT_EQ(goods(), 1);
}

// Each write refused in turn: the goods, its documents, its stock and the drawn numbers
// all go back; then the save goes through once.
TEST_P(OpeningStockSave, ARefusedWriteAtAnyPointLeavesNothingOfTheAttempt)
{
    const RefuseNthWrite refuse(db);
    FaultRun run;
    run.arm = [&](int n) { refuse.arm(n); };
    run.count = [&] { return refuse.written(); };
    // A step reports true only when the goods was really added; a failed write has to show the
    // injected fault and not some other error.
    run.step = [&] {
        const auto r = records::addGoods(db, stocked("6901"), DuplicateRules::of("是", "否"), 0, day);
        if (!r.ok())
            EXPECT_TRUE(r.error().text().contains(kInjectedFault)) << r.error().text().toStdString();
        return r.ok() && !r->refused;
    };
    // The whole database is compared after a failure, which includes the day counter in
    // TabSetting.
    run.state = [&] { return database().snapshot(); };
    const FaultReport report = failEachPointUntilThrough(run);
    EXPECT_TRUE(report.tolerated.isEmpty());
    // The save's lock, the goods, and per warehouse the counter, the header, the line and
    // the stock; the second draw of the day's counter meets its row and updates it (two
    // writes to the trigger).
    EXPECT_EQ(report.failures, 11);
    EXPECT_EQ(goods(), 1);
    // The numbers still start at 1 after the failed attempts, so the counter was rolled back with
    // the rest and no number was used up.
    EXPECT_EQ(rows("SELECT changeCodeNumber FROM TabStorageChange ORDER BY changeId"),
              QStringList({"BD26122100001", "BD26122100002"}));
}

// The derived fixture is a suite of its own and does not run the base fixture's tests again, so
// both need instantiating.
INSTANTIATE_FOR_DRIVERS(OpeningStockSave);

INSTANTIATE_FOR_DRIVERS(GoodsRecordTest);

} // namespace
