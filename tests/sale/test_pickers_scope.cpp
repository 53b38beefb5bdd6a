/*
 * Seeds a till shop with one setting and two warehouses, then lets a test insert goods, stock and
 * categories row by row with bound values. The ids that addGoods and addCategory return feed
 * addStock and child categories.
 */
#include "test_pickers_scope.h"

namespace pickers_test {

Shop::Shop(Engine e) : TillShop(e, QStringLiteral("pickers"))
{
    setting("POS默认仓库", "01");
    exec("INSERT INTO WareHouse (cWhcode, cwhName) VALUES ('01', '总店'), ('02', '分店')");
}

qint64 Shop::addGoods(const Goods &g)
{
    exec("INSERT INTO TabGoods (goodsCode, goodsName, goodsPinYin, barcode, goodsSort, goodsPrice1, goodsPrice2, "
         "goodsPrice3, goodsPrice4, goodsCalcPrice, isActive, goodsIsBargin, goodsUnits) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
         {g.code, g.name, g.pinyin, g.barcode, g.sort, money(g.price), money(g.price), money(g.price), money(g.price),
          money(Money()), g.active, base.dialect().bindBit(g.bargain), g.unit});
    // The INSERT leaves goodsId to the table, so the new id is read back as the highest; another
    // connection adding goods in between would spoil it.
    return scalar("SELECT MAX(goodsId) FROM TabGoods").toLongLong();
}

void Shop::addStock(qint64 goodsId, const QString &warehouse, double qty)
{
    exec("INSERT INTO goodsstock (cwhcode, goodsid, stockqty) VALUES (?, ?, ?)", {warehouse, goodsId, qty});
}

qint64 Shop::addCategory(const QString &name, qint64 parent)
{
    // COALESCE makes the first id 1, as MAX over an empty table is NULL.
    const qint64 id = scalar("SELECT COALESCE(MAX(goodsId), 0) + 1 FROM TabSortGoods").toLongLong();
    exec("INSERT INTO TabSortGoods (goodsId, goodsName, goodsMeFather) VALUES (?, ?, ?)", {id, name, parent});
    return id;
}

} // namespace pickers_test
