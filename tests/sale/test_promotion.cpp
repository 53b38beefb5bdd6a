// The promotion price over a promotion list as item entry leaves it, and the function
// right over the cached function list and the rights rows on both drivers.

#include "salefixture.h"

#include "cursor.h"
#include "promotion.h"
#include "tables.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using sale::PromoPrice;
using sale_test::m;

// One row of the promotion list. Only price levels 1 and 3 are given, as those are the levels the
// cases ask for; a nullptr price becomes NULL just like a nullptr count.
struct PromoRow {
    int model;
    qint64 goods;
    const char *price1;
    const char *price3;
    const char *count;   // nullptr: NULL
    const char *number;
};

// The list as a rebuild leaves it, in the order the rows are given.
std::unique_ptr<cursor::Cursor> promoList(const std::vector<PromoRow> &rows)
{
    using cursor::Kind;
    // checkpromo is passed no list, so the cursor carries the name it is looked up by. The caller
    // owns the cursor and must keep it alive while it calls checkpromo.
    auto c = std::make_unique<cursor::Cursor>(
        QString::fromLatin1(sale::kPromoListName),
        cursor::Schema{{"PromoModel", Kind::Integer, {}}, {"listGoodsId", Kind::Integer, {}}, {"ListUnits", Kind::Text, {}},
                       {"ListPromoPrice1", Kind::Money, {}}, {"ListPromoPrice2", Kind::Money, {}},
                       {"ListPromoPrice3", Kind::Money, {}}, {"ListPromoPrice4", Kind::Money, {}},
                       {"ListPromoCount", Kind::Money, {}}, {"PromoCodeNumber", Kind::Text, {}}});
    // An empty QVariant stands for NULL, which the cases tell apart from an amount of zero.
    const auto money = [](const char *t) { return t ? QVariant::fromValue(m(t)) : QVariant(); };
    for (const PromoRow &r : rows) {
        const qint64 id = c->append();
        c->setValue(id, "PromoModel", r.model);
        c->setValue(id, "listGoodsId", r.goods);
        c->setValue(id, "ListPromoPrice1", money(r.price1));
        c->setValue(id, "ListPromoPrice3", money(r.price3));
        c->setValue(id, "ListPromoCount", money(r.count));
        c->setValue(id, "PromoCodeNumber", QString::fromLatin1(r.number));
    }
    return c;
}

// One call of checkpromo and its answer, which is a price, no promotion or a refusal. An empty
// quantity or goods id is passed on as empty, and a nullptr message means that no box may appear.
struct PromoCase {
    const char *name;
    std::optional<const char *> quantity;
    std::optional<qint64> goods;
    const char *level;
    PromoPrice expected;
    const char *message = nullptr;   // title|text
};

const std::vector<PromoRow> &listRows()
{
    // Apart from goods 8, each goods id has one row, so its case tests one rule. For goods 8 the
    // order matters: P9 at 3.00 stands first, so taking the first match would give 3.00 where 售价1
    // expects 2.00.
    static const std::vector<PromoRow> rows = {
        {1, 1, "7.50", "7.00", "5", "P1"},
        {3, 2, "4.00", nullptr, "5", "P2"},
        {2, 3, "6.00", "5.50", "1", "P3"},
        {4, 4, "2.00", "2.00", nullptr, "P4"},
        {2, 5, nullptr, "3.00", nullptr, "P5"},
        {2, 6, "0", "0", nullptr, "P6"},
        {1, 7, "9.00", nullptr, nullptr, "P7"},
        // The same goods in three promotions: the cheapest at the level, then the number.
        {2, 8, "3.00", "1.00", nullptr, "P9"},
        {2, 8, "2.00", "1.00", nullptr, "P8"},
        {1, 8, "2.00", "4.00", "1", "PA"},
    };
    return rows;
}

class Promo : public ::testing::TestWithParam<PromoCase> {};

TEST_P(Promo, Answers)
{
    const PromoCase c = GetParam();
    testing_support::RecordingDialogs rec;
    // Not used by name below, but it has to live until checkpromo has answered.
    const auto list = promoList(listRows());
    const std::optional<Money> q = c.quantity ? std::optional<Money>(m(*c.quantity)) : std::nullopt;
    const PromoPrice p = sale::checkpromo(q, c.goods, QString::fromUtf8(c.level));
    EXPECT_EQ(p.kind(), c.expected.kind());
    // A refusal or no promotion has no price to compare, so the value is read only for the price
    // kind.
    if (c.expected.isPrice())
        EXPECT_EQ(p.value(), c.expected.value());
    QStringList shown;
    for (const auto &b : rec.boxes) {
        shown << b.title + "|" + b.text;
        EXPECT_EQ(b.icon, platform::Icon::Stop);
    }
    // The whole list is compared, so a surplus box fails the case as much as a missing one.
    EXPECT_EQ(shown, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
}

void PrintTo(const PromoCase &c, std::ostream *os) { *os << c.name; }

// The limit is inclusive and binds models 1 and 3: with a limit of 5, a quantity of 5 gets 7.50,
// while 6 and 5.001 are refused with a message. Model 2 ignores its limit, so 1000 pass a count of
// 1. A NULL or zero price, an unknown model or an unknown level means no promotion and no message,
// whereas a missing goods id is refused. The case names become test names, so they must be unique
// and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Promo,
    ::testing::Values(
        PromoCase{"NoGoodsId", "1", std::nullopt, "售价1", PromoPrice::refused(), "系统提示|商品Id没有输入！"},
        PromoCase{"NoRowIsNoPromotion", "1", 99, "售价1", PromoPrice::none()},
        PromoCase{"ModelOneAtItsLimit", "5", 1, "售价1", PromoPrice::price(m("7.50"))},
        PromoCase{"ModelOneOverItsLimit", "6", 1, "售价1", PromoPrice::refused(), "系统提示|此商品限量5,此单超出限量！"},
        PromoCase{"ModelThreeOverItsLimit", "5.001", 2, "售价1", PromoPrice::refused(), "系统提示|此商品限量5,此单超出限量！"},
        PromoCase{"ModelTwoHasNoLimit", "1000", 3, "售价1", PromoPrice::price(m("6.00"))},
        PromoCase{"LevelThree", "1", 3, "售价3", PromoPrice::price(m("5.50"))},
        PromoCase{"NoLevelIsLevelOne", "1", 3, "", PromoPrice::price(m("6.00"))},
        PromoCase{"ALevelNamingNoneIsNoPromotion", "1", 3, "售价9", PromoPrice::none()},
        PromoCase{"NoQuantityMeansNoLimit", std::nullopt, 1, "售价1", PromoPrice::price(m("7.50"))},
        PromoCase{"AnUnknownModelIsNoPromotion", "1", 4, "售价1", PromoPrice::none()},
        PromoCase{"ANullPriceIsNoPromotion", "1", 5, "售价1", PromoPrice::none()},
        PromoCase{"APriceOfZeroIsNoPromotion", "1", 6, "售价1", PromoPrice::none()},
        PromoCase{"ANullLimitIsNoLimit", "500", 7, "售价1", PromoPrice::price(m("9.00"))},
        PromoCase{"OverlappingTakeTheLowestPriceThenTheNumber", "1", 8, "售价1", PromoPrice::price(m("2.00"))},
        PromoCase{"OverlappingTieBrokenByNumberAtAnotherLevel", "1", 8, "售价3", PromoPrice::price(m("1.00"))}),
    [](const ::testing::TestParamInfo<PromoCase> &i) { return std::string(i.param.name); });

// The quantity of 3 is what gives this test its force: PA has a limit of 1, so had it won the tie
// at 2.00, the answer would be a refusal and a box.
TEST(PromoLimit, TheWinningPromotionsLimitApplies)
{
    testing_support::RecordingDialogs rec;
    const auto list = promoList(listRows());
    // "P8" wins at level 1 over "PA" (same price, lower number): no limit applies.
    EXPECT_EQ(sale::checkpromo(m("3"), 8, "售价1"), PromoPrice::price(m("2.00")));
    EXPECT_TRUE(rec.boxes.empty());
}

// A missing list is answered like a list without a matching row, not as a refusal.
TEST(PromoList, WithoutAListThereIsNoPromotion)
{
    sale::dropPromoList();
    testing_support::RecordingDialogs rec;
    EXPECT_TRUE(sale::checkpromo(m("1"), 1, "售价1").isNone());
}

// Function rights on both drivers.
class Permit : public ::testing::TestWithParam<platform::Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<sale_test::SaleShop>(GetParam());
        auto &d = shop->database();
        // The spaces around the name are deliberate: the tests ask for it without them, so they
        // pass only if the comparison trims. The SELECT below must repeat the spaces to find the
        // row.
        d.exec("INSERT INTO TabPermit (ModelName) VALUES (' 前台POS销售 ')");
        d.exec("INSERT INTO TabPermit (ModelName) VALUES ('客户资料')");
        sale = d.scalar("SELECT id FROM TabPermit WHERE ModelName = ' 前台POS销售 '").toInt();
        customers = d.scalar("SELECT id FROM TabPermit WHERE ModelName = '客户资料'").toInt();
        // Operator 7 may sell, with every flag off; operator 8 may do nothing.
        d.exec("INSERT INTO tabTouchPermit (PermitId, UserId) VALUES (?, 7)", {sale});
        // Operator 0 gets the customer function but not the sales one, so the tests can show that
        // 0 has no rights beyond its rows.
        d.exec("INSERT INTO tabTouchPermit (PermitId, UserId) VALUES (?, 0)", {customers});
        // The function list is cached, so loading must follow the inserts; a name added later
        // would count as unregistered.
        shop->load();
    }
    QStringList shown() const { return sale_test::shownBoxes(shop->rec); }
    std::unique_ptr<sale_test::SaleShop> shop;
    int sale = 0, customers = 0;
};

// The second name has a trailing space that its row lacks, the reverse of the first, so both the
// stored and the requested name are trimmed.
TEST_P(Permit, ARightsRowGrantsWhateverItsFlags)
{
    EXPECT_TRUE(sale::chk_permit("前台POS销售", 7));
    EXPECT_TRUE(sale::chk_permit("客户资料 ", 0));
    EXPECT_TRUE(shown().isEmpty());
}

// Each refusal shows its own box, hence the same text twice.
TEST_P(Permit, NoRowRefusesWithItsMessageForAnyOperatorEvenTheAdministrator)
{
    EXPECT_FALSE(sale::chk_permit("前台POS销售", 8));
    EXPECT_FALSE(sale::chk_permit("前台POS销售", 0));
    EXPECT_EQ(shown(), QStringList({"错误|对不起,你无权使用此功能!", "错误|对不起,你无权使用此功能!"}));
}

TEST_P(Permit, AnUnregisteredNameIsOpenButNotOneOfTheTillsOwn)
{
    // The database is gone: an open name asks nothing of it.
    shop->db().close();
    // This name is not among those SetUp registers, so it is granted before any rights row is
    // sought.
    EXPECT_TRUE(sale::chk_permit("库存查询", 8));
    EXPECT_TRUE(shown().isEmpty());
    // These two are refused although SetUp does not register them either. The plain refusal text,
    // not a database error, shows that this too is decided without a query.
    EXPECT_FALSE(sale::chk_permit("硬件设置", 7));
    EXPECT_FALSE(sale::chk_permit("编辑报表", 7));
    EXPECT_EQ(shown(), QStringList({"错误|对不起,你无权使用此功能!", "错误|对不起,你无权使用此功能!"}));
}

// An error while reading the rights counts as a refusal, never as a grant. The error text depends
// on the driver, so the test only requires some box other than the usual refusal.
TEST_P(Permit, AFailedQueryRefusesThroughTheDatabaseErrorReport)
{
    shop->database().exec("DROP TABLE tabTouchPermit");
    EXPECT_FALSE(sale::chk_permit("前台POS销售", 7));
    ASSERT_FALSE(shown().isEmpty());
    EXPECT_FALSE(shown().contains("错误|对不起,你无权使用此功能!"));
}

INSTANTIATE_FOR_DRIVERS(Permit);

} // namespace

namespace {

// The log row and the promotion overlap test on both drivers.
class Procedures : public ::testing::TestWithParam<platform::Engine> {
protected:
    void SetUp() override { shop = std::make_unique<sale_test::SaleShop>(GetParam()); }
    QStringList shown() const { return sale_test::shownBoxes(shop->rec); }
    std::unique_ptr<sale_test::SaleShop> shop;
};

TEST_P(Procedures, LogRecordWritesOneRowForTheOperatorAtTheServersTime)
{
    // LogRecord is given only the text; the operator it writes comes from app.uid, so this is set
    // first.
    shop->app.uid = 7;
    ASSERT_TRUE(sale::LogRecord("改价"));
    auto &d = shop->database();
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM TabLog").toInt(), 1);
    EXPECT_EQ(d.scalar("SELECT LogCode FROM TabLog").toString(), "改价");
    EXPECT_EQ(d.scalar("SELECT LogType FROM TabLog").toString(), "D");
    EXPECT_EQ(d.scalar("SELECT UserId FROM TabLog").toInt(), 7);
    // The server's time can't be foretold here, so the test only asks that the date is filled in.
    EXPECT_EQ(d.scalar("SELECT COUNT(*) FROM TabLog WHERE LogDate IS NOT NULL").toInt(), 1);
    EXPECT_TRUE(shown().isEmpty());

    // With the table gone, the insert fails: the result is false and the user is told.
    d.exec("DROP TABLE TabLog");
    EXPECT_FALSE(sale::LogRecord("改价"));
    EXPECT_FALSE(shown().isEmpty());
}

// One call of checkpromtrepeat for a promotion about to be saved. The period is counted in days
// from the run, so the cases don't age, and each empty optional is handed over as empty.
struct RepeatCase {
    const char *name;
    int model;
    qint64 goods;
    std::optional<QString> warehouse;
    std::optional<int> begin, end;   // days from now
    std::optional<QString> number;
    const char *message;             // nullptr: true without a message
};

void PrintTo(const RepeatCase &c, std::ostream *os) { *os << c.name; }

class Repeat : public ::testing::TestWithParam<std::tuple<platform::Engine, RepeatCase>> {};

TEST_P(Repeat, Answers)
{
    const auto &[engine, c] = GetParam();
    sale_test::SaleShop shop(engine);
    // Goods 5 is in three promotions: P1 runs from day -2 to 2, P3 covers the same days but is
    // stopped, and P4 belongs to warehouse 02. When P1 is checked against itself the answer is
    // true, which also proves that P3 doesn't count.
    shop.addPromotion("P1", 1, -2, 2);
    shop.addPromoLine("P1", 5, "1.00");
    shop.addPromotion("P2", 3, std::nullopt, std::nullopt);
    shop.addPromoLine("P2", 6, "1.00");
    shop.addPromotion("P3", 2, -2, 2, 2);   // stopped
    shop.addPromoLine("P3", 5, "1.00");
    shop.addPromotion("P4", 2, -1, 1, 1, "02");
    shop.addPromoLine("P4", 5, "1.00");
    shop.addPromotion("P5", 3, -9, -1);     // ended
    shop.addPromoLine("P5", 7, "1.00");
    // Inserted directly because addPromotion takes days from now, not fixed dates. An end in 1900
    // is treated as no end: P6 still collides, while P5, which ended yesterday, does not.
    shop.database().exec("INSERT INTO TabSalePromotion (PromoCodeNumber, PromoModel, PromoBeginDate, PromoEndDate, isActive, "
                         "cwhcode) VALUES ('P6', 3, ?, ?, 1, '01')",
                         {QStringLiteral("1900-01-01 00:00:00.000"), QStringLiteral("1900-01-01 00:00:00.000")});
    shop.addPromoLine("P6", 8, "1.00");
    const auto day = [](std::optional<int> d) {
        return d ? std::optional<QDateTime>(QDateTime::currentDateTime().addDays(*d)) : std::nullopt;
    };
    const bool ok = sale::checkpromtrepeat(c.model, c.goods, c.warehouse, day(c.begin), day(c.end), c.number);
    // True means the promotion may be saved; a false result has to come with exactly one message
    // naming the promotion it collides with.
    EXPECT_EQ(ok, c.message == nullptr);
    QStringList shown;
    for (const auto &b : shop.rec.boxes) {
        shown << b.title + "|" + b.text;
        EXPECT_EQ(b.icon, platform::Icon::Stop);
    }
    EXPECT_EQ(shown, c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
}

// Each case runs once per driver, so the suffix keeps the names unique.
std::string repeatName(const ::testing::TestParamInfo<std::tuple<platform::Engine, RepeatCase>> &info)
{
    return std::string(std::get<1>(info.param).name) +
           (std::get<0>(info.param) == platform::Engine::Sqlite ? "_SQLite" : "_PostgreSQL");
}

// Models 1 and 2 collide by period: days -5 to 5 enclose P1's -2 to 2 although neither end falls
// inside it, while 3 to 5 start after P1 is over. Without dates the present moment is tested,
// which lies within P4's -1 to 1. They also collide with goods held by a model 3 promotion, as
// goods 6 in P2. Model 3 itself collides with a running promotion of the same goods, with a
// different message. Model 4 is not checked at all, so goods 5 passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Repeat,
    ::testing::Combine(
        ::testing::ValuesIn(testing_support::drivers()),
        ::testing::Values(
            RepeatCase{"AnOverlappingPeriod", 1, 5, QString("01"), -1, 1, QString("NEW"),
                       "错误|本促销单的促销时间与促销单P1有重合，不能保存！"},
            RepeatCase{"APeriodAroundAnother", 2, 5, QString("01"), -5, 5, QString("NEW"),
                       "错误|本促销单的促销时间与促销单P1有重合，不能保存！"},
            RepeatCase{"ThePromotionItselfIsLeftOut", 1, 5, QString("01"), -1, 1, QString("P1"), nullptr},
            RepeatCase{"ALaterPeriod", 2, 5, QString("01"), 3, 5, QString("NEW"), nullptr},
            RepeatCase{"AnotherWarehouse", 2, 5, QString("02"), -1, 1, QString("NEW"),
                       "错误|本促销单的促销时间与促销单P4有重合，不能保存！"},
            RepeatCase{"NoDatesMeanNow", 2, 5, QString("02"), std::nullopt, std::nullopt, std::nullopt,
                       "错误|本促销单的促销时间与促销单P4有重合，不能保存！"},
            RepeatCase{"ALimitedGoodsOfModelThree", 1, 6, std::nullopt, -1, 1, std::nullopt,
                       "错误|本促销单的商品与促销单P2中的限量商品有重复，不能保存！"},
            RepeatCase{"ModelThreeBesideARunningPromotion", 3, 5, QString("01"), std::nullopt, std::nullopt,
                       QString("NEW"), "错误|本促销单的商品与促销单P1中的限量商品有重复，不能保存！"},
            RepeatCase{"ModelThreeBesideAnEndedOne", 3, 7, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       nullptr},
            RepeatCase{"ModelThreeBesideOneEndingIn1900", 3, 8, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       "错误|本促销单的商品与促销单P6中的限量商品有重复，不能保存！"},
            RepeatCase{"AnotherModelAsksNothing", 4, 5, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                       nullptr})),
    repeatName);

INSTANTIATE_FOR_DRIVERS(Procedures);

} // namespace
