#pragma once
// Item entry: one scanned, typed or picked goods onto a bill. The goods are looked up
// among the cached goods (tabgoods) by their code or auxiliary barcode, letter case
// ignored on both sides, by index; stock is checked when the shop forbids negative stock;
// the entry is priced at the window's level or by a running promotion and merged into the
// line of the same goods. Needs no window: the window gives the picker, the flash of its
// barcode box and what it shows of the total.

#include "bill.h"
#include "money.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace sale {

enum class EntryOutcome {
    Added,        // the bill took the entry
    NotFound,     // no active goods (or the picker closed without one): the box flashed
    Refused,      // a scale value of 0, an amount for goods priced 0: flashed
    Unheld,       // a quantity or amount the bill cannot keep as it is (our message says which)
    NoStock,      // "不能负库存销售！"
    OverLimit,    // the promotion's limit per bill (checkpromo showed its message)
    Failed,       // a database read failed (reported through DataErr)
};

struct EntryHooks {
    // Several goods carry the code: the picker over them; the chosen GoodsId, 0 for none.
    // Empty: the window table's "xzsp11" with the warehouse and the code.
    std::function<qint64(const QString &warehouse, const QString &code)> pickGoods;
    // The barcode box's flash. Empty: its three beeps only.
    std::function<void()> flash;
    // The bill's lines changed: the total boxes take bill.total() (refreshmoney).
    std::function<void()> refreshmoney;
};

class ItemEntry {
public:
    explicit ItemEntry(Bill &bill) : bill_(bill) {}

    // The window's price level ("售价1" ... "售价4") and its warehouse box.
    QString level = QStringLiteral("售价1");
    QString warehouse;
    EntryHooks hooks;
    // The bill's own promotion list (the older window): checkpromo reads it as loaded when
    // the bill began, isPromt stays as it is and no line is marked as a promotion line.
    // Empty: tmpPromoList, brought up to date at every entry.
    QString billPromoList;

    // A scanned or typed code (a label-scale code is cut first).
    EntryOutcome addgoods(const QString &code);
    // A goods picked by its id.
    EntryOutcome addgoods(qint64 goodsId);

    // The unit price of the last entry taken (what the customer display showed).
    Money lastUnitPrice() const { return lastPrice_; }
    // The line the last entry went to.
    qint64 lastLine() const { return lastLine_; }

    // The row of the cached goods to take for a code, 0 when none; with several goods
    // under the code the picker chooses.
    qint64 goodsRowForCode(const QString &code);

private:
    struct Scale {
        bool cut = false;   // a label-scale code
        Money value;
        int mode = -1;      // 1 weight, 2 amount
    };
    EntryOutcome add(qint64 goodsRow, const Scale &scale);
    void flash();
    // The goods' stock in the warehouse as the server holds it now; nullopt: no row.
    // *failed when the read failed (reported).
    std::optional<double> currentStock(qint64 goodsId, bool *failed);

    Bill &bill_;
    Money lastPrice_;
    qint64 lastLine_ = 0;
};

} // namespace sale
