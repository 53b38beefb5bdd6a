/*
 * Adds two goods categories to the test shop and draws a window, centred on a grey canvas, as it
 * would sit on the two screen sizes.
 */
#include "recordshop.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace records_test {

RecordShop::RecordShop(Engine e) : TillShop(e, QStringLiteral("records"))
{
    // The ids are given here, not drawn by the database, so drinks and snacks can be set without a
    // query.
    exec("INSERT INTO TabSortGoods (goodsId, goodsName, goodsUnits, goodsStorageUp, goodsStorageDown, goodsMeFather) "
         "VALUES (1, '饮料', '瓶', ?, ?, 0), (2, '零食', '包', ?, ?, 0)",
         {base.dialect().bindMoney(Money::fromInt(100)), base.dialect().bindMoney(Money::fromInt(10)),
          base.dialect().bindMoney(Money::fromInt(50)), base.dialect().bindMoney(Money::fromInt(5))});
    drinks = 1;
    snacks = 2;
}

void screenshotsOnScreens(QWidget *w, const QString &name)
{
    // Layout and paint events still waiting are handled before the window is grabbed.
    QApplication::processEvents();
    const QPixmap shot = w->grab();
    for (const QSize screen : {QSize(1024, 768), QSize(800, 600)}) {
        // EXPECT rather than ASSERT, so a window that is too big still gets its picture, cut at
        // the edges.
        EXPECT_LE(shot.width(), screen.width()) << name.toStdString();
        EXPECT_LE(shot.height(), screen.height()) << name.toStdString();
        QPixmap canvas(screen);
        canvas.fill(QColor(128, 128, 128));
        QPainter p(&canvas);
        // A 650×494 window lands at (187, 137) on 1024×768.
        p.drawPixmap((screen.width() - shot.width()) / 2, (screen.height() - shot.height()) / 2, shot);
        p.end();
        const QString file = QStringLiteral("%1/%2-%3x%4.png")
                                 .arg(qEnvironmentVariable("TILL_SCREENSHOT_DIR", QDir::tempPath()), name)
                                 .arg(screen.width())
                                 .arg(screen.height());
        EXPECT_TRUE(canvas.save(file)) << file.toStdString();
    }
}

} // namespace records_test
