// Pictures of the line editor and the three pickers at the screen's size, for looking at
// them (TILL_SCREENSHOT_DIR; QT_QPA_PLATFORM=offscreen:configfile=... for another screen).
// Each window fits the screen, 800 x 600 included.
#include "test_pickers_scope.h"

#include "bill.h"
#include "cursor.h"
#include "sprposmodify.h"
#include "windows.h"
#include "xpgrid.h"
#include "xzdgy.h"
#include "xzkh.h"
#include "xzsp11.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

using namespace pickers_test;

namespace {

// The screen size is part of the name, so runs on different screens keep their pictures apart:
// "xzkh-bw" at 800 x 600 becomes "xzkh-bw-800x600.png".
QString sized(const QString &name)
{
    const QSize s = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("%1-%2x%3.png").arg(name).arg(s.width()).arg(s.height());
}

void shoot(QWidget &w, const QString &name)
{
    w.show();
    // Frame and contents count only once the window is exposed. A timeout leaves just this
    // function, before the hide; the test goes on with the next window.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The available area leaves out space the desktop reserves, and the frame geometry includes
    // the title bar, so the whole decorated window has to fit.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(w.frameGeometry().width(), screen.width()) << name.toStdString();
    EXPECT_LE(w.frameGeometry().height(), screen.height()) << name.toStdString();
    EXPECT_TRUE(QFile::exists(testing_support::screenshot(&w, sized(name))));
    w.hide();
}

TEST(Screenshots, LineEditorAndPickers)
{
    Shop shop(Engine::Sqlite);
    const qint64 drinks = shop.addCategory("饮料");
    const qint64 snacks = shop.addCategory("休闲食品");
    shop.addCategory("碳酸饮料", drinks);
    shop.addCategory("果汁", drinks);
    shop.addCategory("饼干糕点", snacks);
    // Prices stay text until Money::parse, so 7.8 never passes through a binary fraction.
    const struct {
        const char *code, *name, *pinyin;
        qint64 sort;
        const char *price;
        double stock;
    } goods[] = {
        {"6901234567892", "可口可乐 330ml", "KKKL", drinks, "3.5", 48},
        {"6920202888883", "农夫山泉 550ml", "NFSQ", drinks, "2", 120},
        {"6925303721367", "统一冰红茶 500ml", "TYBHC", drinks, "3", 0},
        {"6901668005656", "奥利奥夹心饼干 116g", "ALAJXBG", snacks, "7.8", 12},
        {"6924187828544", "旺旺雪饼 84g", "WWXB", snacks, "5.5", 30},
        {"ab12", "散装面包", "SZMB", snacks, "1.2", 3.5},
    };
    for (const auto &g : goods) {
        // The members not named here keep their defaults: active, open to bargain, unit 个. The
        // parse result is dereferenced unchecked, so each price in the table must be a valid
        // amount.
        const qint64 id = shop.addGoods({g.code, g.name, g.pinyin, "", g.sort, *Money::parse(g.price)});
        // Goods with a stock of 0 get no goodsstock row at all, so the picker is also pictured
        // with goods that have none.
        if (g.stock > 0)
            shop.addStock(id, "01", g.stock);
    }
    shop.exec("INSERT INTO TabCustomer (customerCode, customerName, customerPinYin, customerSex, customerTel, "
              "customerAddress, customerBirth, isactive, customerBargin, customerBalance, customerCountMoney, "
              "CustomerPrice, cont_person) VALUES "
              "('VIP0001', '张三', 'ZS', '男', '13800001111', '解放路12号', '1980-05-06 00:00:00.000', 1, 9500, 888000, 12345600, '售价1', '张三'), "
              "('KH27010100001', '李丽', 'LL', '女', '13900002222', '人民路8号', '1900-01-01 00:00:00.000', 1, 10000, 0, 500000, '售价2', '')");
    shop.exec("INSERT INTO TabMarks (CustomerId, MarksCount, MarksCount2) VALUES (1, 1230000, 0)");
    shop.exec("INSERT INTO TabUser (userName, userPassword) VALUES ('王小明', 'x'), ('赵敏', 'x')");
    // Comes after the inserts, so whatever it loads can include these rows.
    shop.openData();

    // The scheme is set before the windows of a pass are built, and each pass builds new ones. 否
    // gives the files tagged colour, 是 those tagged bw.
    for (const char *scheme : {"否", "是"}) {
        shop.setting("黑白屏幕", QString::fromUtf8(scheme));
        const QString tag = QString::fromUtf8(scheme) == "是" ? QStringLiteral("bw") : QStringLiteral("colour");

        sale::xzsp11 goodsPicker("01");
        // Unlike a failure inside shoot, a failed start ends the whole test, the second scheme
        // included.
        ASSERT_TRUE(goodsPicker.start());
        shoot(goodsPicker, "xzsp11-" + tag);

        sale::xzkh customers(true);
        ASSERT_TRUE(customers.start());
        shoot(customers, "xzkh-" + tag);

        sale::xzdgy salespersons;
        ASSERT_TRUE(salespersons.start());
        shoot(salespersons, "xzdgy-" + tag);

        // Both are set before the editor is built and stay set, so the pickers of the second pass
        // are built with them too.
        shop.app.xgzk = "是";
        shop.app.xgcksj = "是";
        sale::Bill bill(77, 0, 2);
        bill.createtable(0);
        cursor::Cursor *lines = bill.lines();
        const qint64 row = lines->append();
        lines->setValue(row, sale::line::GoodsId, 1);
        // The figures agree with each other: 7.77 at a discount of 0.9 is 6.993, which is 6.99 at
        // two decimals.
        lines->setValue(row, sale::line::RefPrice, QVariant::fromValue(*Money::parse("7.77")));
        lines->setValue(row, sale::line::Price, QVariant::fromValue(*Money::parse("6.99")));
        lines->setValue(row, sale::line::Discount, QVariant::fromValue(*Money::parse("0.9")));
        lines->setValue(row, sale::line::Quantity, QVariant::fromValue(Money::fromInt(7)));
        sale::sprposmodify editor(bill, row, "1");
        shoot(editor, "sprposmodify-" + tag);
    }
}

} // namespace
