/*
 * Turns a rendered document's display items into painter calls and drives that painting for a PDF
 * file or a printer. Exporting and printing each set up a device, work out the paper's rectangle
 * in its pixels and call paintPage page by page. paintPage scales layout units to that rectangle,
 * so the item painters below it work in layout units alone. Pages count from 0 in the document but
 * from 1 in a print range.
 */
#include "output.h"

#include "printers.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

namespace report {

namespace {

constexpr double UnitsPerPoint = UnitsPerInch / 72.0;

// Margins are zero so that layout coordinates start at the paper's corner. A page 11 by 8.5 inches
// becomes an 8.5 by 11 size turned to landscape; a square one stays portrait.
QPageLayout pageLayoutOf(const PageSetup &page)
{
    const double w = page.width / double(UnitsPerInch);
    const double h = page.height / double(UnitsPerInch);
    // QPageSize holds sizes upright; a wide page is an upright one turned.
    if (w > h)
        return QPageLayout(QPageSize(QSizeF(h, w), QPageSize::Inch), QPageLayout::Landscape,
                           QMarginsF());
    return QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Inch), QPageLayout::Portrait,
                       QMarginsF());
}

QPen penOf(const DisplayItem &item)
{
    QPen pen(Qt::black);
    pen.setWidthF(item.penWidth * UnitsPerPoint);
    if (item.penWidth <= 0)
        pen.setCosmetic(true);   // a hairline: the thinnest line the device draws
    switch (item.penStyle) {
    case PenStyle::Solid: pen.setStyle(Qt::SolidLine); break;
    case PenStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case PenStyle::Dot: pen.setStyle(Qt::DotLine); break;
    }
    return pen;
}

int qtAlign(Align a)
{
    switch (a) {
    case Align::Center: return Qt::AlignHCenter;
    case Align::Right: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

void paintText(QPainter &p, const DisplayItem &item)
{
    const QRect r = item.rect;
    // The white ground goes down before the test for empty text, so an opaque item without text
    // still covers what was painted under it.
    if (item.opaque)
        p.fillRect(r, Qt::white);
    if (item.text.isEmpty())
        return;
    QFont f = qtFont(item.font);
    // Sized in layout units, so the painter's scale sizes it on every device alike.
    f.setPixelSize(qMax(1, qRound(item.font.size * UnitsPerPoint)));
    p.setFont(f);
    p.setPen(Qt::black);
    const bool tooWide = QFontMetricsF(f).horizontalAdvance(item.text) > r.width();
    if (tooWide) {
        // A text wider than its item is cut at the item's sides, as on the layout.
        p.save();
        // The clip reaches one item height above and below, so tall glyphs survive while the sides
        // cut: with top 100 and height 20 it runs from 80 to 140. Intersecting keeps a clip the
        // caller has set, such as the preview's paper.
        p.setClipRect(QRect(r.left(), r.top() - r.height(), r.width(), 3 * r.height()),
                      Qt::IntersectClip);
    }
    p.drawText(r, qtAlign(item.align) | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip,
               item.text);
    if (tooWide)
        p.restore();
}

void paintItem(QPainter &p, const DisplayItem &item)
{
    switch (item.kind) {
    case DisplayItem::Kind::Text:
        paintText(p, item);
        break;
    case DisplayItem::Kind::Line: {
        p.setPen(penOf(item));
        const QRect r = item.rect;
        // The longer side gives the direction, and the line runs through the middle of the
        // shorter: 100 wide and 4 high at top 10 draws across at y 12.
        if (r.width() >= r.height()) {
            const double y = r.top() + r.height() / 2.0;
            p.drawLine(QPointF(r.left(), y), QPointF(r.left() + r.width(), y));
        } else {
            const double x = r.left() + r.width() / 2.0;
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.top() + r.height()));
        }
        break;
    }
    case DisplayItem::Kind::Box:
        p.setPen(penOf(item));
        p.setBrush(item.opaque ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
        p.drawRect(item.rect);
        p.setBrush(Qt::NoBrush);
        break;
    case DisplayItem::Kind::Picture: {
        // For a picture the text is a file name, read again at each painting. The image is
        // stretched to the rectangle; one that cannot be loaded leaves the place empty.
        const QImage img(item.text);
        if (!img.isNull())
            p.drawImage(item.rect, img);
        break;
    }
    }
}

} // namespace

QFont qtFont(const Font &font)
{
    static const QHash<QString, QString> installed = {
        {QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("新宋体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("仿宋"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("楷体"), QStringLiteral("Noto Serif CJK SC")},
        {QStringLiteral("黑体"), QStringLiteral("Noto Sans CJK SC")},
        {QStringLiteral("微软雅黑"), QStringLiteral("Noto Sans CJK SC")},
    };
    QFont f(installed.value(font.name, font.name));
    f.setPointSizeF(font.size);
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    // Chinese text in any Latin font still finds a Chinese face.
    f.setFamilies({f.family(), QStringLiteral("Noto Sans CJK SC")});
    return f;
}

void paintPage(QPainter &painter, const Document &doc, int page, const QRectF &paper)
{
    if (doc.page.width <= 0)
        return;
    // One scale, taken from the width, serves both directions, so shapes keep their proportions
    // and the paper's height is not consulted. A page 1000 units wide on paper 500 pixels wide
    // gives 0.5: x 200 lands 100 pixels from the paper's left edge.
    const double scale = paper.width() / doc.page.width;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(paper.topLeft());
    painter.scale(scale, scale);
    for (const DisplayItem &item : doc.items)
        if (item.page == page)
            paintItem(painter, item);
    painter.restore();
}

bool exportPdf(const Document &doc, const QString &file, QString *error)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("文件%1无法写入：%2").arg(file, out.errorString());
        return false;
    }
    {
        // Leaving this block destroys the painter first and then the writer, so the PDF is written
        // out in full before commit() puts the file in place.
        QPdfWriter pdf(&out);
        pdf.setResolution(1200);
        pdf.setPageLayout(pageLayoutOf(doc.page));
        pdf.setCreator(QStringLiteral("till"));
        QPainter p(&pdf);
        const QRectF paper(0, 0, doc.page.width * 1200.0 / UnitsPerInch,
                           doc.page.height * 1200.0 / UnitsPerInch);
        // The writer starts on its first page, so newPage() is called only between pages. A page
        // count of 0 still gives one page.
        for (int i = 0; i < qMax(1, doc.pageCount); ++i) {
            if (i > 0)
                pdf.newPage();
            paintPage(p, doc, i, paper);
        }
    }
    if (!out.commit()) {
        if (error)
            *error = QStringLiteral("文件%1无法写入：%2").arg(file, out.errorString());
        return false;
    }
    return true;
}

bool printDocument(const Document &doc, QPrinter &printer, QString *error, int from, int to,
                   bool keepPaper)
{
    // Of 5 pages, 3 to 9 prints 3 to 5, while a start of 6 fails: the end is pulled back to 5 and
    // then lies before the start.
    const int last = qMax(1, doc.pageCount);
    from = from <= 0 ? 1 : from;
    to = to <= 0 || to > last ? last : to;
    if (from > to) {
        if (error)
            *error = QStringLiteral("指定的页码超出范围!");
        return false;
    }
    // Full page puts the origin at the paper's corner instead of the printable area's, matching
    // the rectangle built at (0, 0) below. The layout is set before the painter begins the job.
    printer.setFullPage(true);
    if (!keepPaper)
        printer.setPageLayout(pageLayoutOf(doc.page));
    QPainter p;
    if (!p.begin(&printer)) {
        if (error)
            *error = QStringLiteral("打印机%1无法打印!").arg(printer.printerName());
        return false;
    }
    const QRectF paper(QPointF(0, 0), printer.paperRect(QPrinter::DevicePixel).size());
    for (int i = from; i <= to; ++i) {
        if (i > from && !printer.newPage()) {
            p.end();
            if (error)
                *error = QStringLiteral("打印机%1无法打印!").arg(printer.printerName());
            return false;
        }
        paintPage(p, doc, i - 1, paper);
    }
    // Ending the painter finishes the job, so a failure can still surface here after the last page
    // was painted.
    if (!p.end()) {
        if (error)
            *error = QStringLiteral("打印机%1无法打印!").arg(printer.printerName());
        return false;
    }
    return true;
}

bool printToDefault(const Document &doc, QString *error)
{
    std::unique_ptr<QPrinter> printer = printers().open();
    if (!printer) {
        if (error)
            *error = QStringLiteral("没有找到打印机，请先安装打印机再试！");
        return false;
    }
    return printDocument(doc, *printer, error);
}

bool printLayout(const QString &path, RecordSource &source, const RenderOptions &options,
                 QString *error)
{
    const auto doc = renderFile(path, source, options, error);
    return doc && printToDefault(*doc, error);
}

} // namespace report
