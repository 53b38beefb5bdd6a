/*
 * Turns a rendered report into plain text and shows its first page on screen. During run, the
 * renderer's callbacks put text items into a temporary cursor, which afterReport sorts into one
 * string and drops; the finished pages stay in the listener. A preview form borrows that listener,
 * paints page 0 from it, and on closing or destruction makes it discard the pages. The listener
 * must therefore live until the form has let go of it.
 */
#include "reportclasses.h"

#include "cursor.h"
#include "output.h"

#include <QCloseEvent>
#include <QPainter>

#include <algorithm>

namespace xp {

void gridinfo::additem(const QString &field, const QString &caption, int width,
                       const QString &inputMask, bool autoTotal)
{
    items_.append({field, caption, width, inputMask, autoTotal});
}

// --- listener -------------------------------------------------------------------------

namespace {
int toListenerUnits(int layoutUnits)
{
    // The product is taken in 64 bits, and half a divisor is added away from zero because integer
    // division truncates. With 10000 layout units to the inch, 6 gives (5760 + 5000) / 10000 = 1,
    // 5 gives 0 and -6 gives -1.
    const qint64 v = qint64(layoutUnits) * listener::UnitsPerInch;
    return int((v >= 0 ? v + report::UnitsPerInch / 2 : v - report::UnitsPerInch / 2)
               / report::UnitsPerInch);
}
} // namespace

listener::listener() = default;
listener::~listener() = default;

report::Document listener::run(const report::Layout &layout, report::RecordSource &records,
                               const report::RenderOptions &options)
{
    report::RenderOptions o = options;
    o.listener = this;
    doc_ = report::Document();
    // The render callback needs the page height for its offsets while the report is still being
    // made; doc_ receives the finished document only when report::render returns.
    doc_.page = layout.page;
    doc_ = report::render(layout, records, o);
    return doc_;
}

void listener::beforeReport()
{
    text.clear();
    bandobjcode = 0;
    cursor::Engine &engine = cursor::Engine::instance();
    cursor = engine.uniqueName();
    capture_ = std::make_unique<cursor::Cursor>(
        cursor, cursor::Schema{{QStringLiteral("left"), cursor::Kind::Integer, {}},
                               {QStringLiteral("top"), cursor::Kind::Integer, {}},
                               {QStringLiteral("width"), cursor::Kind::Integer, {}},
                               {QStringLiteral("height"), cursor::Kind::Integer, {}},
                               {QStringLiteral("text"), cursor::Kind::Text, {}},
                               {QStringLiteral("bandcode"), cursor::Kind::Integer, {}}});
}

void listener::beforeBand(int bandCode) { bandobjcode = bandCode; }

void listener::render(const report::DisplayItem &item)
{
    if (!capture_ || item.kind != report::DisplayItem::Kind::Text)
        return;
    // Items of later pages continue below the earlier ones, so the text reads in order.
    const int pageOffset = item.page * doc_.page.height;
    const qint64 row = capture_->append();
    if (row == 0)
        return;
    capture_->setValue(row, 0, toListenerUnits(item.rect.left()));
    capture_->setValue(row, 1, toListenerUnits(item.rect.top() + pageOffset));
    capture_->setValue(row, 2, toListenerUnits(item.rect.width()));
    capture_->setValue(row, 3, toListenerUnits(item.rect.height()));
    capture_->setValue(row, 4, item.text.left(200));
    capture_->setValue(row, 5, bandobjcode);
}

void listener::afterReport()
{
    if (!capture_)
        return;
    QList<Row> rows;
    for (qint64 id : capture_->rowIds()) {
        const QVariantList v = capture_->row(id);
        rows.append({v.value(0).toInt(), v.value(1).toInt(), v.value(2).toInt(),
                     v.value(3).toInt(), v.value(4).toString(), v.value(5).toInt()});
    }
    text = captureText(rows);
    capture_.reset();
}

QString listener::captureText(QList<Row> rows)
{
    // Top decides before left, even within one line: an item at top 100, left 500 precedes one at
    // top 130, left 0. The stable sort keeps items at the same position in capture order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    QString out;
    int previousTop = rows.isEmpty() ? 0 : rows.first().top;
    for (const Row &r : rows) {
        // The gap is measured from the item just before, not from the start of the line, so tops
        // 100, 130 and 160 share a line, while 100 and 141 do not. The first item has gap 0 and so
        // gets a leading blank.
        out += r.top - previousTop > 40 ? QStringLiteral("\r\n") : QStringLiteral(" ");
        out += r.text.trimmed();
        previousTop = r.top;
    }
    out += QStringLiteral("\r\r\r\r\r.\r");
    return out;
}

void listener::drawPage(QPainter &painter, int page, const QRectF &target) const
{
    report::paintPage(painter, doc_, page, target);
}

void listener::previewClosed(bool)
{
    doc_ = report::Document();
}

// --- previewform ----------------------------------------------------------------------

void previewpage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    // With a one-pixel pen, drawRect puts its right and bottom edges one pixel outside the
    // rectangle; shrinking it keeps them visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (source && source->hasPages())
        source->drawPage(p, 0, QRectF(rect()));
}

previewform::previewform(QWidget *parent) : QScrollArea(parent)
{
    setWindowTitle(QStringLiteral("打印"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    canvas_ = new QWidget;
    shape_ = new previewpage(canvas_);
    button_ = new QPushButton(canvas_);
    button_->setFixedSize(1, 1);   // only marks how far the form scrolls
    button_->setFlat(true);
    setWidget(canvas_);
    resize(700, 900);
    layoutPage();
}

previewform::~previewform() { letGo(); }

void previewform::setreport(listener *l)
{
    listener_ = l;
    shape_->source = l;
    shape_->update();
}

void previewform::setPaperwidth(int tenthsMm)
{
    paperWidth_ = tenthsMm;
    layoutPage();
}

void previewform::setPaperheight(int tenthsMm)
{
    paperHeight_ = tenthsMm;
    layoutPage();
}

void previewform::layoutPage()
{
    // Three pixels to the millimetre, the page centred but at least 10 pixels in.
    const int w = int(paperWidth_ * 0.3);
    const int h = int(paperHeight_ * 0.3);
    const QSize area = viewport()->size();
    const int top = std::max(10, (area.height() - h) / 2);
    const int left = std::max(10, (area.width() - w) / 2);
    shape_->setGeometry(left, top, w, h);
    // The button sits past the page's far corner and the canvas is stretched to contain it, which
    // sets the scroll range. With 2100 by 2900 paper in a 600 by 600 viewport, the page is 630 by
    // 870 at 10, 10, the button is at 650, 900 and the canvas is 651 by 901.
    button_->move(w + 2 * left, h + 3 * top);
    canvas_->resize(std::max(area.width(), button_->geometry().right() + 1),
                    std::max(area.height(), button_->geometry().bottom() + 1));
}

void previewform::resizeEvent(QResizeEvent *e)
{
    QScrollArea::resizeEvent(e);
    layoutPage();
}

// Clearing both pointers makes a second call do nothing, as when the form is closed and then
// destroyed, and keeps the page from painting through a listener that may be gone.
void previewform::letGo()
{
    if (listener_) {
        listener_->previewClosed(false);
        listener_ = nullptr;
        shape_->source = nullptr;
    }
}

void previewform::closeEvent(QCloseEvent *e)
{
    letGo();
    QScrollArea::closeEvent(e);
}

} // namespace xp
