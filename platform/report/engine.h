#pragma once
// Runs a layout over a record source into a display list: what text, line, box and picture
// lands where on which page. Pagination, print conditions, totals and page numbers are
// done here; painting the list (printer, PDF, preview) is in output.h.
//
// Bands print in this order: title (first page), page header (each page), one detail band
// per record, summary after the last record, page footer at the foot of each page (its
// bottom page.marginBottom above the paper's edge). An object prints in the band whose
// gap or body holds its vertical position, at its offset from that band's top.

#include "layout.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace report {

class Evaluator;
class RecordSource;

struct DisplayItem {
    enum class Kind { Text, Line, Box, Picture };
    Kind kind = Kind::Text;
    int page = 0;              // from 0
    int bandCode = 0;
    QRect rect;                // layout units, from the paper's top-left corner
    QString text;              // Text: as formatted; Picture: the file
    Font font;
    Align align = Align::Left; // never Auto here
    bool opaque = false;
    double penWidth = 1.0;     // points; 0 = hairline
    PenStyle penStyle = PenStyle::Solid;
};

struct Document {
    PageSetup page;
    int pageCount = 0;
    QList<DisplayItem> items;  // in the order they were rendered

    QList<DisplayItem> pageItems(int page) const;
    // The texts of a page (all pages when page < 0), top to bottom, left to right, one
    // line per row of items sharing a top.
    QString text(int page = -1) const;
};

// Told of each step of a rendering (the text capture of a report listens here).
class RenderListener {
public:
    virtual ~RenderListener() = default;
    virtual void beforeReport() {}
    virtual void beforeBand(int bandCode) {}
    virtual void render(const DisplayItem &item) {}
    virtual void afterReport() {}
};

struct RenderOptions {
    QVariantMap variables;             // the report variables
    RenderListener *listener = nullptr;
    int timeLimitMs = 0;               // per evaluation; 0 = the evaluator's default
};

// Renders every page. The source is rewound first and left at its end.
Document render(const Layout &layout, RecordSource &source, const RenderOptions &options = {});

// Loads and renders; nullopt with the loader's message when the layout cannot be read.
std::optional<Document> renderFile(const QString &path, RecordSource &source,
                                   const RenderOptions &options, QString *error);

// The text of one label or field on the evaluator's current record, as receipts print it:
// nullopt when its print condition is false, otherwise the value in its mask (a text
// losing its trailing blanks, anything else its surrounding blanks). A label whose text is
// not a quoted literal is taken as it stands.
std::optional<QString> evaluateItem(Evaluator &evaluator, const LayoutObject &item);

} // namespace report
