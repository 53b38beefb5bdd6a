#pragma once
// A report layout: the page settings and a flat list of objects (bands, labels, fields,
// lines, boxes, pictures). Every position and size is in ten-thousandths of an inch,
// measured from the top-left corner of the paper; an object's vertical position is
// counted down the whole layout, bands stacked in the order of their own positions.
//
// Stored as JSON under report/ (see layout.cpp for the format). Loading never throws:
// a missing or malformed file gives false and a message the caller can show.

#include <QList>
#include <QString>

#include <optional>

namespace report {

// The numbers are the kinds layouts have always used; readers of receipt text rely on
// 9, 5 and 8.
enum class ObjectKind { Label = 5, Line = 6, Box = 7, Field = 8, Band = 9, Picture = 17 };

// Band codes (the `code` of a band object).
enum class BandCode { Title = 0, PageHeader = 1, GroupHeader = 3, Detail = 4, GroupFooter = 5,
                      PageFooter = 7, Summary = 8 };

enum class Align { Auto, Left, Center, Right };   // Auto: numbers right, everything else left
enum class PenStyle { Solid, Dash, Dot };
enum class Total { None, Sum, Count, Average, Min, Max };
enum class TotalReset { Report, Page };

struct Font {
    QString name = QStringLiteral("宋体");
    double size = 9;      // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Font &) const = default;
};

struct LayoutObject {
    ObjectKind kind = ObjectKind::Field;
    int code = 0;              // bands: a BandCode value
    QString expression;        // fields: an expression; labels: a quoted literal ("\"合计\"")
    QString printWhen;         // print condition; blank = always
    int top = 0;               // vertical position
    int left = 0;              // horizontal position
    int height = 0;            // for a band: its height
    int width = 0;
    QString mask;              // display mask ("999,999.99", "@B", "@Z 9999"); blank = plain form
    Font font;
    Align align = Align::Auto;
    bool transparent = true;   // false: the item's box is filled white before its text
    bool firstPageOnly = false;
    Total total = Total::None; // fields: accumulate the expression over the records
    TotalReset reset = TotalReset::Report;
    double penWidth = 1.0;     // lines and boxes, in points; 0 = hairline
    PenStyle penStyle = PenStyle::Solid;
    QString picture;           // pictures: file, relative to the start folder

    bool isBand() const { return kind == ObjectKind::Band; }
    bool isText() const { return kind == ObjectKind::Label || kind == ObjectKind::Field; }
    bool operator==(const LayoutObject &) const = default;
};

struct PageSetup {
    int width = 82677;         // A4 portrait: 210 mm
    int height = 116929;       // 297 mm
    bool landscape = false;    // width and height are already those of the page as printed
    QString paperName = QStringLiteral("A4");
    int marginTop = 0;         // where the first band starts on each page
    int marginBottom = 0;      // the page footer ends this far above the paper's edge
    bool operator==(const PageSetup &) const = default;
};

struct Layout {
    PageSetup page;
    QList<LayoutObject> objects;   // in the order they were stored; bands anywhere

    // The band objects in layout order (by vertical position, then as stored).
    QList<const LayoutObject *> bands() const;
    const LayoutObject *band(BandCode code) const;   // nullptr when there is none
    // The band an object belongs to: the first band (in layout order) whose bottom lies
    // below the object's top, so an object in the gap before a band belongs to it.
    const LayoutObject *bandOf(const LayoutObject &o) const;

    // Reads a layout. `path` may omit ".json" and may use "\" ("report\pos").
    // On failure gives nullopt and, in *error, a message naming the file and the cause.
    static std::optional<Layout> load(const QString &path, QString *error = nullptr);
    // Parses JSON text; `source` names it in messages.
    static std::optional<Layout> fromJson(const QByteArray &json, const QString &source,
                                          QString *error = nullptr);
    QByteArray toJson() const;
    // Writes to a temporary file beside `path` and renames it over `path`, so a failed
    // save leaves the old layout whole. False with a message on failure.
    bool save(const QString &path, QString *error = nullptr) const;

    bool operator==(const Layout &) const = default;
};

// "report\pos" -> "report/pos.json" (an existing file of the name as given wins).
QString layoutFilePath(const QString &path);

// Layout units per millimetre and conversions.
constexpr double UnitsPerMm = 393.7;
constexpr int UnitsPerInch = 10000;

} // namespace report
