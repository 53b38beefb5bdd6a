// The line editor as a real window over a bill of the test's own, on both drivers: which
// fields it opens, the spinner, its refusals and what a save stores.
#include "test_pickers_scope.h"

#include "bill.h"
#include "cursor.h"
#include "promotion.h"
#include "sprposmodify.h"
#include "windowfixture.h"
#include "windows.h"
#include "xzsp11.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace pickers_test;
using testing_support::child;

namespace {

// The result of parse is used unchecked, so only pass literals that are valid amounts.
Money m(const char *text) { return *Money::parse(QString::fromLatin1(text)); }

// A column may give its value as Money or as another type. The latter goes through its text, so
// that both compare equal to m("5") in the tests.
Money moneyAt(cursor::Cursor *c, qint64 row, const QString &column)
{
    const QVariant v = c->value(row, column);
    return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>() : *Money::parse(v.toString());
}

// Replaces the text of a box with typed keys.
void retype(QWidget *box, const QString &text)
{
    // Taking the focus first makes the box edited before this one lose it, which runs whatever
    // that box does when it is left. The text then goes in key by key, so the editor reacts as it
    // does to a cashier and not as to a text set by code.
    box->setFocus();
    if (auto *line = qobject_cast<QLineEdit *>(box))
        line->selectAll();
    else if (auto *spin = qobject_cast<QAbstractSpinBox *>(box))
        spin->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    testing_support::typeText(box, text);
}

// SetUp prepares the shop but does not load it. A test that needs promotions or other decimals
// puts them in first, then calls load(), adds lines with addLine and opens the editor on one of
// them.
class LineEditor : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        shop = std::make_unique<Shop>(GetParam());
        Goods g{"6901", "可乐", "KL", "", 0, m("5")};
        cola = shop->addGoods(g);
        g.code = "6902";
        g.name = "特价油";
        // This goods may not be bargained over, so its discount and price stay closed whatever the
        // settings say.
        g.bargain = false;
        oil = shop->addGoods(g);
        // Only the cola gets a stock row. The oil has none, and the test of a missing stock row
        // relies on that.
        shop->addStock(cola, "01", 3);
        shop->app.posmrck = "01";
        // Everything is allowed to begin with, so that each test closes only what it is about.
        shop->app.xgzk = "是";
        shop->app.xgcksj = "是";
        shop->app.fkcxs = "是";
        shop->app.AmountDec = 0;
        shop->app.PriceDec = 2;
    }

    void load()
    {
        shop->openData();
        // The bill takes the decimals as they are now. A later change of AmountDec does not reach
        // its columns.
        bill = std::make_unique<sale::Bill>(4711, shop->app.AmountDec, shop->app.PriceDec);
        bill->createtable(0);
    }

    // A line as item entry writes it.
    qint64 addLine(qint64 goodsId, const char *refPrice, const char *quantity, const char *cost = "3",
                   bool promotion = false)
    {
        // Writes the row straight into the bill, past the checks of item entry, so a test can have
        // any line it needs. Reference price and price start equal at discount 1, and the returned
        // row id is what open() and value() take.
        cursor::Cursor *c = bill->lines();
        const qint64 row = c->append();
        const Money price = m(refPrice), qty = m(quantity);
        c->setValue(row, sale::line::Code, goodsId == cola ? "6901" : "6902");
        c->setValue(row, sale::line::RefPrice, QVariant::fromValue(price));
        c->setValue(row, sale::line::Price, QVariant::fromValue(price));
        c->setValue(row, sale::line::Discount, QVariant::fromValue(Money::fromInt(1)));
        c->setValue(row, sale::line::Quantity, QVariant::fromValue(qty));
        c->setValue(row, sale::line::Amount, QVariant::fromValue(qty * price));
        c->setValue(row, sale::line::GoodsId, goodsId);
        c->setValue(row, sale::line::Cost, QVariant::fromValue(m(cost)));
        c->setValue(row, sale::line::Promotion, promotion);
        return row;
    }

    // Shows the editor without a modal loop, so the test can drive it directly. The bill is handed
    // over by reference and has to outlive the editor. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<sale::sprposmodify> open(qint64 row, const QString &field = QStringLiteral("0"))
    {
        auto e = std::make_unique<sale::sprposmodify>(*bill, row, field);
        e->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(e.get()));
        return e;
    }

    // Reads the stored line and not the boxes of the editor, so a value still being typed does not
    // show here.
    Money value(qint64 row, const QString &column) { return moneyAt(bill->lines(), row, column); }

    // Declared before the bill, so the bill is destroyed first, while the shop it was made in
    // still exists.
    std::unique_ptr<Shop> shop;
    std::unique_ptr<sale::Bill> bill;
    qint64 cola = 0, oil = 0;
};

TEST_P(LineEditor, OpensOnTheLineWithTheNamedFieldFocused)
{
    load();
    const qint64 row = addLine(cola, "5", "2");
    // "2" and "3" name the price and the discount. Any other value, even the unknown "9", falls
    // back to the quantity.
    const struct {
        const char *field;
        const char *xgzk;
        const char *focused;
    } cases[] = {
        {"0", "是", "quantity"}, {"1", "是", "quantity"}, {"2", "是", "discountedPrice"},
        {"3", "是", "discount"}, {"9", "是", "quantity"},
        {"3", "否", "quantity"},   // the discount is closed: the first field
    };
    for (const auto &c : cases) {
        // Set before the window opens, because the editor decides on opening which boxes can take
        // the focus.
        shop->app.xgzk = QString::fromUtf8(c.xgzk);
        auto e = open(row, QString::fromLatin1(c.field));
        EXPECT_EQ(e->windowTitle(), "修改商品数量价格");
        EXPECT_FALSE(e->windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(e->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // The window's focus child, whether or not the platform has activated it yet.
        ASSERT_NE(e->focusWidget(), nullptr);
        EXPECT_EQ(e->focusWidget()->objectName().toStdString(), c.focused) << c.field << c.xgzk;
        // The quantity is shown with the bill's 0 decimals and the prices with its 2, so the same
        // kind of number reads "2" in one box and "5.00" in another.
        EXPECT_EQ(e->quantityBox()->text(), "2");
        EXPECT_EQ(e->priceBox()->text(), "5.00");
        EXPECT_FALSE(e->priceBox()->isEnabled());
        EXPECT_EQ(e->discountBox()->rate(), m("1"));
        EXPECT_EQ(e->discountedPriceBox()->text(), "5.00");
        EXPECT_EQ(e->lalias_M, bill->listName());
    }
}

TEST_P(LineEditor, SettingsAndTheGoodsDecideWhatCanBeChanged)
{
    load();
    const qint64 colaRow = addLine(cola, "5", "1");
    const qint64 oilRow = addLine(oil, "5", "1");
    // The two settings work independently, and goods that allow no bargaining close both boxes.
    // The last case shows how odd values are read: "否否" closes the discount just as "否" does,
    // while an empty setting leaves the price open.
    const struct {
        const char *xgzk, *xgcksj;
        bool goodsAllow;
        bool discount, price;
    } cases[] = {
        {"是", "是", true, true, true},    {"否", "是", true, false, true},  {"是", "否", true, true, false},
        {"否", "否", true, false, false},  {"是", "是", false, false, false}, {"否否", "", true, false, true},
    };
    for (const auto &c : cases) {
        shop->app.xgzk = QString::fromUtf8(c.xgzk);
        shop->app.xgcksj = QString::fromUtf8(c.xgcksj);
        auto e = open(c.goodsAllow ? colaRow : oilRow);
        EXPECT_TRUE(e->quantityBox()->isEnabled());
        EXPECT_EQ(e->discountBox()->isEnabled(), c.discount) << c.xgzk << c.xgcksj << c.goodsAllow;
        EXPECT_EQ(e->discountedPriceBox()->isEnabled(), c.price) << c.xgzk << c.xgcksj << c.goodsAllow;
    }
    // The goods' flag as the server holds it now, not as the cache read it at start-up.
    shop->exec("UPDATE TabGoods SET goodsIsBargin = ? WHERE goodsId = ?", {shop->base.dialect().bindBit(false), cola});
    // Both settings are opened again, so only the changed flag of the goods can be what closes the
    // boxes.
    shop->app.xgzk = "是";
    shop->app.xgcksj = "是";
    auto e = open(colaRow);
    EXPECT_FALSE(e->discountBox()->isEnabled());
    EXPECT_FALSE(e->discountedPriceBox()->isEnabled());
}

TEST_P(LineEditor, TheSpinnerSetsThePriceAndTheSaveStoresTheLine)
{
    load();
    const qint64 row = addLine(cola, "10", "3");
    auto e = open(row, "3");
    retype(e->discountBox(), "0.5");
    EXPECT_EQ(e->discountedPriceBox()->text(), "5.00");
    // Return in the spinner saves and closes the window just as the button does.
    QTest::keyClick(e->discountBox(), Qt::Key_Return);
    EXPECT_TRUE(e->isOK);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(value(row, sale::line::Price), m("5"));
    EXPECT_EQ(value(row, sale::line::Discount), m("0.5"));
    EXPECT_EQ(value(row, sale::line::Amount), m("15"));
    EXPECT_EQ(value(row, sale::line::Profit), m("6"));   // 15 - 3 x 3
    // The reference price stays at 10 although the line now sells at 5, since the discount of 0.5
    // is measured against it.
    EXPECT_EQ(value(row, sale::line::RefPrice), m("10"));
}

TEST_P(LineEditor, TheArrowsStepByATenthBetweenATenthAndOne)
{
    load();
    const qint64 row = addLine(cola, "10", "1");
    auto e = open(row, "3");
    sale::DiscountSpinner *d = e->discountBox();
    QTest::keyClick(d, Qt::Key_Up);
    // Already at the upper end, so the arrow changes nothing.
    EXPECT_EQ(d->rate(), m("1"));
    QTest::keyClick(d, Qt::Key_Down);
    EXPECT_EQ(d->rate(), m("0.9"));
    EXPECT_EQ(e->discountedPriceBox()->text(), "9.00");
    retype(d, "0.15");
    QTest::keyClick(d, Qt::Key_Down);
    // A full step down from 0.15 would give 0.05. The arrows stop at 0.1 instead, and the next
    // press stays there.
    EXPECT_EQ(d->rate(), m("0.1"));
    QTest::keyClick(d, Qt::Key_Down);
    EXPECT_EQ(d->rate(), m("0.1"));
    retype(d, "0");   // typed, 0 is taken
    // The lower end binds the arrows only; typing goes past it. A rate this low is caught when the
    // line is saved.
    EXPECT_EQ(d->rate(), m("0"));
    EXPECT_EQ(e->discountedPriceBox()->text(), "0.00");
}

TEST_P(LineEditor, APriceTypedByHandStoresTheDiscountItImplies)
{
    load();
    const qint64 row = addLine(cola, "5", "2");
    auto e = open(row, "2");
    retype(e->discountBox(), "0.8");   // a rate the cashier then overrides
    retype(e->discountedPriceBox(), "4.5");
    EXPECT_EQ(e->discountBox()->rate(), m("0.8"));   // typing the price leaves the spinner
    child<QPushButton>(e.get(), "okButton")->click();
    EXPECT_TRUE(e->isOK);
    EXPECT_EQ(value(row, sale::line::Price), m("4.5"));
    // 4.5 / 5 = 0.9, worked out from the typed price at the save. The 0.8 still standing in the
    // spinner is not stored.
    EXPECT_EQ(value(row, sale::line::Discount), m("0.9"));
    EXPECT_EQ(value(row, sale::line::Amount), m("9"));
}

TEST_P(LineEditor, AmountsComeFromTheValuesAsStored)
{
    load();
    const qint64 row = addLine(cola, "7.77", "1", "5");
    auto e = open(row, "3");
    retype(e->discountBox(), "0.9");   // 6.993 shown and stored as 6.99
    EXPECT_EQ(e->discountedPriceBox()->text(), "6.99");
    retype(e->quantityBox(), "7");
    QTest::keyClick(e->quantityBox(), Qt::Key_Return);
    EXPECT_TRUE(e->isOK);
    EXPECT_EQ(value(row, sale::line::Price), m("6.99"));
    EXPECT_EQ(value(row, sale::line::Quantity), m("7"));
    // 7 x 6.99 = 48.93. Multiplying the unrounded 6.993 would give 48.951, and the line's amount
    // would no longer match its price and quantity.
    EXPECT_EQ(value(row, sale::line::Amount), m("48.93"));
    EXPECT_EQ(value(row, sale::line::Profit), m("13.93"));   // 48.93 - 5 x 7
}

struct Refusal {
    const char *name;
    const char *quantity;   // typed, then the box is left
    const char *discount;   // typed into the spinner, or nullptr
    const char *price;      // typed into the discounted price, or nullptr
    // Sets fkcxs to "否" for the case, which makes the stock of 3 binding.
    bool noNegativeStock;
    const char *text;       // nullptr: accepted
};

TEST_P(LineEditor, RefusalsKeepTheEditorOpenAndTheLineUnchanged)
{
    load();
    // The limits are tried from both sides: 0.009 is refused and 0.01 taken, 4 is refused and 3
    // taken with 3 in stock. A price typed by hand is judged by the discount it implies, so 0 and
    // -3 give the discount message.
    const Refusal cases[] = {
        {"zero quantity", "0", nullptr, nullptr, false, "数量不能为0！"},
        {"negative quantity", "-2", nullptr, nullptr, false, "数量不能为0！"},
        {"discount 0", "1", "0", nullptr, false, "折扣不能低于0.01！"},
        {"discount below 0.01", "1", "0.009", nullptr, false, "折扣不能低于0.01！"},
        {"price 0 by hand", "1", nullptr, "0", false, "折扣不能低于0.01！"},
        {"negative price by hand", "1", nullptr, "-3", false, "折扣不能低于0.01！"},
        {"more than the stock", "4", nullptr, nullptr, true, "不允许负库存销售！"},
        {"all the stock", "3", nullptr, nullptr, true, nullptr},
        {"discount 0.01", "1", "0.01", nullptr, false, nullptr},
        {"negative stock allowed", "40", nullptr, nullptr, false, nullptr},
    };
    for (const Refusal &c : cases) {
        // Every case gets a new line, so one that was accepted cannot change what the next starts
        // from. The earlier lines stay on the bill, and 3 is still accepted with 3 in stock: the
        // check looks at the edited line's own quantity.
        const qint64 row = addLine(cola, "5", "2");
        shop->app.fkcxs = c.noNegativeStock ? "否" : "是";
        shop->rec.boxes.clear();
        auto e = open(row);
        retype(e->quantityBox(), QString::fromLatin1(c.quantity));
        if (c.discount)
            retype(e->discountBox(), QString::fromLatin1(c.discount));
        if (c.price)
            retype(e->discountedPriceBox(), QString::fromLatin1(c.price));
        e->quantityBox()->setFocus();   // leaves the box typed last
        child<QPushButton>(e.get(), "okButton")->click();
        if (!c.text) {
            EXPECT_TRUE(e->isOK) << c.name;
            EXPECT_TRUE(shop->rec.boxes.empty()) << c.name;
            continue;
        }
        EXPECT_FALSE(e->isOK) << c.name;
        EXPECT_TRUE(e->isVisible()) << c.name;
        // Exactly one box, even where the typed value was also corrected on leaving its field. It
        // is an ASSERT because last() below needs a box to read.
        ASSERT_EQ(shop->rec.boxes.size(), 1u) << c.name;
        EXPECT_EQ(shop->rec.last().text.toStdString(), c.text) << c.name;
        EXPECT_EQ(shop->rec.last().title, "错误") << c.name;
        EXPECT_EQ(shop->rec.last().icon, platform::Icon::Stop) << c.name;
        // The line is checked column by column, since a refusal that came after part of the save
        // would leave some of them changed.
        EXPECT_EQ(value(row, sale::line::Quantity), m("2")) << c.name;
        EXPECT_EQ(value(row, sale::line::Price), m("5")) << c.name;
        EXPECT_EQ(value(row, sale::line::Discount), m("1")) << c.name;
        EXPECT_EQ(value(row, sale::line::Amount), m("10")) << c.name;
    }
    // A negative quantity shows 0 once the box is left.
    auto e = open(addLine(cola, "5", "2"));
    retype(e->quantityBox(), "-2");
    e->discountBox()->setFocus();
    EXPECT_EQ(e->quantityBox()->text(), "0");
}

// What the total and the payment boxes can show is the most a bill may come to: a
// quantity that takes it further is refused and the line stays as it was.
TEST_P(LineEditor, AQuantityTakingTheBillBeyondWhatItsBoxesShowIsRefused)
{
    load();
    const qint64 row = addLine(cola, "3.5", "1");
    // This line makes the test about the whole bill: 2857142 x 3.5 = 9999997 would fit alone and
    // only goes over with the 5 added.
    addLine(oil, "5", "1");
    const struct {
        const char *quantity;
        bool taken;
    } cases[] = {{"99999999", false}, {"2857142", false}, {"2857141", true}};   // with the other line's 5: 10000002, 9999998.50
    // The quantity that is taken comes last. The loop goes on with the same row, and the refused
    // cases expect it to be at 1 still.
    for (const auto &c : cases) {
        shop->rec.boxes.clear();
        auto e = open(row);
        retype(e->quantityBox(), QString::fromLatin1(c.quantity));
        child<QPushButton>(e.get(), "okButton")->click();
        EXPECT_EQ(e->isOK, c.taken) << c.quantity;
        if (c.taken) {
            EXPECT_TRUE(shop->rec.boxes.empty()) << c.quantity;
            continue;
        }
        EXPECT_EQ(sale_test::shownBoxes(shop->rec), QStringList{"错误|" + sale::kBeyondRange}) << c.quantity;
        EXPECT_EQ(value(row, sale::line::Quantity), m("1")) << c.quantity;
        EXPECT_EQ(value(row, sale::line::Amount), m("3.5")) << c.quantity;
    }
    EXPECT_EQ(value(row, sale::line::Amount), m("9999993.5"));
    EXPECT_EQ(bill->total(), m("9999998.5"));
}

// The quantity box has the decimals of the bill's quantity column, fixed when the bill
// began, even when the setting changed since: a weighed line shows and keeps its weight.
TEST_P(LineEditor, AWeighedLineKeepsItsWeightAfterTheSettingChanged)
{
    // Has to come before load(), which fixes the three decimals in the bill's columns.
    shop->app.AmountDec = 3;
    load();
    const qint64 row = addLine(cola, "8", "1.25");
    // From here the setting says whole quantities. An editor that followed it could not show 1.25
    // and would store another weight.
    shop->app.AmountDec = 0;
    auto e = open(row, "3");
    EXPECT_EQ(e->quantityBox()->text(), "1.250");
    retype(e->discountBox(), "0.5");
    child<QPushButton>(e.get(), "okButton")->click();
    EXPECT_TRUE(e->isOK);
    EXPECT_EQ(value(row, sale::line::Quantity), m("1.25"));
    // 1.25 x 4.00, the price of 8 at half.
    EXPECT_EQ(value(row, sale::line::Amount), m("5"));
}

TEST_P(LineEditor, AGoodsWithoutAStockRowIsRefusedWhenNegativeStockIsNot)
{
    load();
    // The oil has no stock row at all, which counts as nothing in stock and not as unknown.
    shop->app.fkcxs = "否";
    const qint64 row = addLine(oil, "5", "1");
    auto e = open(row);
    child<QPushButton>(e.get(), "okButton")->click();
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().text, "不允许负库存销售！");
    // The stock as the server holds it now.
    shop->addStock(oil, "01", 1);
    // The same window is used again. The second click succeeds only because the stock is looked up
    // at every save and not once on opening.
    child<QPushButton>(e.get(), "okButton")->click();
    EXPECT_TRUE(e->isOK);
}

TEST_P(LineEditor, OnlyAPromotionLineIsHeldToThePromotionsLimit)
{
    // Inserted before load(), without dates and with a limit of 3 at a price of 4.
    shop->exec("INSERT INTO TabSalePromotion (PromoCodeNumber, PromoModel, isActive, cwhcode) VALUES ('CX1', 3, 1, '01')");
    shop->exec("INSERT INTO TabSalePromoList (listCodeNumber, ListGoodsId, ListUnits, ListPromoPrice1, ListPromoCount) "
               "VALUES ('CX1', ?, '个', ?, ?)",
               {cola, shop->money(m("4")), shop->money(m("3"))});
    load();
    // Compared with a filled optional, so neither an empty result nor false passes.
    ASSERT_EQ(sale::rebuildPromoList(shop->db(), "01"), std::optional<bool>(true));
    // Another window's last scan found nothing: the line's own mark still decides.
    shop->app.isPromt = 0;
    const qint64 promoRow = addLine(cola, "4", "1", "3", true);
    auto e = open(promoRow);
    retype(e->quantityBox(), "4");
    child<QPushButton>(e.get(), "okButton")->click();
    EXPECT_FALSE(e->isOK);
    ASSERT_EQ(shop->rec.boxes.size(), 1u);
    EXPECT_EQ(shop->rec.last().text, "此商品限量3,此单超出限量！");
    EXPECT_EQ(shop->rec.last().title, "系统提示");
    EXPECT_EQ(value(promoRow, sale::line::Quantity), m("1"));
    // The refusal left the window open, so the quantity can be corrected in place. 3 is the limit
    // itself and is still allowed.
    retype(e->quantityBox(), "3");
    child<QPushButton>(e.get(), "okButton")->click();
    EXPECT_TRUE(e->isOK);
    EXPECT_EQ(value(promoRow, sale::line::Price), m("4"));   // a quantity alone keeps the price

    // A line of the same goods at the regular price is not a promotion line.
    shop->rec.boxes.clear();
    // The opposite of the value set above. Neither value may decide: there a promotion line was
    // limited with 0, here a regular line is not limited with 1.
    shop->app.isPromt = 1;
    const qint64 regular = addLine(cola, "5", "1");
    auto r = open(regular);
    // Three times the limit, and more than the stock of 3, which is allowed here.
    retype(r->quantityBox(), "9");
    child<QPushButton>(r.get(), "okButton")->click();
    EXPECT_TRUE(r->isOK);
    EXPECT_TRUE(shop->rec.boxes.empty());
}

// The limit another till set since the line was scanned is the one that holds.
TEST_P(LineEditor, APromotionLineIsHeldToTheLimitThePromotionHasNow)
{
    shop->exec("INSERT INTO TabSalePromotion (PromoCodeNumber, PromoModel, isActive, cwhcode) VALUES ('CX1', 3, 1, '01')");
    shop->exec("INSERT INTO TabSalePromoList (listCodeNumber, ListGoodsId, ListUnits, ListPromoPrice1, ListPromoCount) "
               "VALUES ('CX1', ?, '个', ?, ?)",
               {cola, shop->money(m("4")), shop->money(m("3"))});
    load();
    ASSERT_EQ(sale::currentPromoList(shop->db(), "01"), std::optional<bool>(true));
    const qint64 row = addLine(cola, "4", "1", "3", true);
    // A second connection plays the other till, so the change reaches the server without passing
    // through this shop's own connection.
    QSqlDatabase other = shop->base.connect();
    ASSERT_TRUE(testing_support::exec(other, "UPDATE TabSalePromoList SET ListPromoCount = ?", {shop->money(m("2"))}));
    auto e = open(row);
    // 3 was within the limit when the line was added and is over the present 2. The message has to
    // name the new limit as well.
    retype(e->quantityBox(), "3");
    child<QPushButton>(e.get(), "okButton")->click();
    EXPECT_FALSE(e->isOK);
    EXPECT_EQ(shop->rec.texts(), QStringList{"此商品限量2,此单超出限量！"});
    EXPECT_EQ(value(row, sale::line::Quantity), m("1"));
    ASSERT_TRUE(testing_support::exec(other, "UPDATE TabSalePromoList SET ListPromoCount = ?", {shop->money(m("5"))}));
    // The same open window now takes 5, more than either earlier limit, so the limit is read again
    // at each save.
    retype(e->quantityBox(), "5");
    child<QPushButton>(e.get(), "okButton")->click();
    EXPECT_TRUE(e->isOK);
    EXPECT_EQ(value(row, sale::line::Quantity), m("5"));
}

TEST_P(LineEditor, EscapeAndExitLeaveTheLineAsItWas)
{
    load();
    const qint64 row = addLine(cola, "5", "2");
    // Starts as true, so that the check below proves editLine really returned false.
    bool changed = true;
    // Has to be set up before editLine is called, because that call does not return until the
    // window closes. The callback must therefore also close it, here with Escape.
    testing_support::whenModal([](QWidget *modal) {
        auto *q = modal->findChild<QLineEdit *>("quantity");
        retype(q, "5");
        QTest::keyClick(q, Qt::Key_Escape);
    });
    changed = sale::editLine(*bill, row, "1");
    EXPECT_FALSE(changed);
    EXPECT_EQ(value(row, sale::line::Quantity), m("2"));

    testing_support::whenModal([](QWidget *modal) {
        retype(modal->findChild<QLineEdit *>("quantity"), "5");
        child<QPushButton>(modal, "exitButton")->click();
    });
    EXPECT_FALSE(sale::editLine(*bill, row, "1"));
    EXPECT_EQ(value(row, sale::line::Quantity), m("2"));

    testing_support::whenModal([](QWidget *modal) {
        auto *q = modal->findChild<QLineEdit *>("quantity");
        retype(q, "5");
        QTest::keyClick(q, Qt::Key_Return);
    });
    // True is returned only when the line was saved. The two ways out above had the same 5 typed
    // in and stored nothing.
    EXPECT_TRUE(sale::editLine(*bill, row, "1"));
    EXPECT_EQ(value(row, sale::line::Quantity), m("5"));
    EXPECT_EQ(value(row, sale::line::Amount), m("25"));
}

INSTANTIATE_FOR_DRIVERS(LineEditor);

} // namespace

namespace {

// The scanning window's "/" opens the editor through the window table on its current line.
TEST(LineEditorInTheSaleWindow, SlashEditsTheCurrentLineAndTheTotalFollows)
{
    sale_test::SaleWindows w;
    w.shop.addGoods({"6901", "", "可乐", "5.00"});
    w.shop.load();
    // Puts the editor into the window table. The slash key finds it through that table, so this
    // has to happen before the key is pressed.
    sale::registerPickerWindows();
    sale::perpos2 *p = sale::perpos2::open();
    ASSERT_NE(p, nullptr);
    QLineEdit *box = p->pos()->barcode();
    box->setFocus();
    QTest::keyClicks(box, "6901");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(p->bill().lineCount(), 1);
    // Set up before the slash, since the key press only returns once the editor is closed again.
    // What the callback checks is thus done before the bill is looked at below.
    testing_support::whenModal([](QWidget *modal) {
        EXPECT_EQ(modal->windowTitle(), "修改商品数量价格");
        auto *q = modal->findChild<QLineEdit *>("quantity");
        EXPECT_EQ(modal->focusWidget(), q);
        retype(q, "3");
        QTest::keyClick(q, Qt::Key_Return);
    });
    sale_test::press(p->pos(), Qt::Key_Slash, "/");
    const qint64 row = p->bill().lines()->rowIds().front();
    EXPECT_EQ(moneyAt(p->bill().lines(), row, sale::line::Quantity), m("3"));
    EXPECT_EQ(p->bill().total(), m("15"));
    // The stored total and the box on screen are checked separately: 3 x 5.00 has to reach the
    // window without another scan.
    EXPECT_EQ(p->pos()->totalBox()->text(), "15.00");
}

} // namespace
