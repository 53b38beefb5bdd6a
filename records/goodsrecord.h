#pragma once
// The goods record as the goods form edits it, its checks and its save. The form fills
// its boxes from a GoodsRecord and reads them back into one; the checks and the save work
// on the record alone, so they run without a window.

#include "money.h"
#include "result.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QWidget;

namespace records {

// One warehouse row of a new goods' opening stock (the cursor tmpinit).
struct OpeningStock {
    QString cwhcode;
    QString cwhname;
    Money qty;
};

struct GoodsRecord {
    qint64 goodsId = 0;          // the goods being edited; 0 for a new one
    qint64 sort = -1;            // the category (goodsSort); below 1: none chosen
    QString name;
    QString code;                // the main barcode
    QString barcode;             // the auxiliary barcode
    QString pinyin;
    Money referPrice;
    std::array<Money, 4> prices{};
    Money calcPrice;             // the weighted price
    double storageDown = 0;
    double storageUp = 0;
    qint64 points = 0;
    QString units;               // the small unit
    QString assUnits;            // the big unit
    double conversion = 0;       // small units in one big unit
    QString spec;
    std::array<QString, 4> properties{};
    qint64 keepDate = 0;
    QString site;
    QString memo;
    bool special = false;        // special-price goods: neither discounts nor points
    int calcost = 1;             // 1 moving weighted average, 2 first in, first out
    int isActive = 1;
    std::vector<OpeningStock> tmpinit;   // the opening stock per warehouse (add mode)
};

// Where a refused check sends the focus.
enum class GoodsField {
    None, Sort, Name, Code, Barcode, Units, AssUnits, Conversion,
    ReferPrice, Price1, Price2, Price3, Price4, CalcPrice, Spec, Property, Site, Memo
};

struct Refusal {
    QString message;
    QString title;
    GoodsField focus = GoodsField::None;
};

// What the shop's settings allow: repeated names (允许重复商品名称) and repeated barcodes
// (允许重复条码). A setting refuses when its trimmed value begins with "否".
struct DuplicateRules {
    bool names = true;
    bool codes = false;
    static DuplicateRules of(const QString &cfspmc, const QString &cftm);
};

// The widest text each box may hold, in GB18030 bytes (the database's widths).
namespace width {
constexpr int Name = 100, Code = 13, Barcode = 13, Pinyin = 100, Units = 10, Spec = 50, Property = 50,
              Site = 30, Memo = 200, Number = 10;
}

// The checks that need no server, in the form's order (name, barcode, small unit, the two
// units, conversion), then prices below zero, control characters and the widths. The
// first refusal, or none.
std::optional<Refusal> checkFields(const GoodsRecord &g);

// The duplicate checks (name, main barcode, auxiliary barcode) that the rules ask for,
// against every goods on the server but `g.goodsId`. The first refusal or none; the
// server's error when a lookup failed.
platform::Result<std::optional<Refusal>> checkDuplicates(const QSqlDatabase &db, const GoodsRecord &g,
                                                         const DuplicateRules &rules);

// Every check in order: checkFields, checkDuplicates, then the category.
platform::Result<std::optional<Refusal>> checkGoods(const QSqlDatabase &db, const GoodsRecord &g,
                                                    const DuplicateRules &rules);

// Whether a warehouse row of the record holds a quantity other than 0.
bool hasOpeningStock(const GoodsRecord &g);
// The opening stock's own check, before anything is written: it needs a weighted price.
std::optional<Refusal> checkOpeningStock(const GoodsRecord &g);
// The question before an opening stock is posted; No (the default) ends the save.
bool confirmOpeningStock(QWidget *parent = nullptr);

// The record as stored: units trimmed, the pinyin of the name, both flags from `special`.
struct SaveOutcome {
    qint64 goodsId = 0;                  // the server's key of the new goods
    std::optional<Refusal> refused;      // a duplicate that another till saved meanwhile
};

// Writes a new goods in one transaction, after checkFields (a refusal writes nothing). The
// duplicate checks run again inside it, after
// a lock that every adding till takes, so two tills cannot both add the same barcode.
// With an opening stock, each warehouse row of it gets in the same transaction its own
// "BD" stock-change document by operator `userId` (header, line at the weighted price) and
// the quantity added to that warehouse's stock. On any failure or refusal nothing of the
// attempt remains on the server, its "BD" numbers included.
platform::Result<SaveOutcome> addGoods(const QSqlDatabase &db, const GoodsRecord &g, const DuplicateRules &rules,
                                       int userId, const QDate &day = QDate::currentDate());

// Writes the changed fields of an existing goods (g.goodsId) in one transaction, after
// checkFields and the duplicate checks again.
platform::Result<SaveOutcome> updateGoods(const QSqlDatabase &db, const GoodsRecord &g, const DuplicateRules &rules);

// Reads one goods from the server; nullopt (in the value) when there is none.
platform::Result<std::optional<GoodsRecord>> readGoods(const QSqlDatabase &db, qint64 goodsId);

} // namespace records
