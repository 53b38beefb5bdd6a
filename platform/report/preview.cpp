/*
 * Shows a rendered document one page at a time in a modal window with paging, zoom and printing.
 * The window owns the document and the page view only points to it, so the view depends on the
 * window's copy staying alive. The current page and zoom are kept in the view; the window's
 * handlers change them there, and a page change also resets the scroll position, label and
 * buttons.
 */
#include "preview.h"

#include "dialogs.h"
#include "output.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace report {

namespace {
constexpr int PaperMargin = 12;   // pixels of grey around the paper
}

PageView::PageView(const Document *doc, QWidget *parent) : QWidget(parent), doc_(doc)
{
    // Qt no longer clears the background, which leaves paintEvent to fill the whole widget; its
    // first grey fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PageView::setPage(int page)
{
    page_ = page;
    update();
}

void PageView::setZoom(double zoom)
{
    zoom_ = zoom;
    // The scroll area does not size its widget by itself, so the view takes its new size here.
    resize(sizeHint());
    updateGeometry();
    update();
}

QSize PageView::sizeHint() const
{
    // Pixels per layout unit; paintEvent uses the same formula, and the two must agree. A page 8
    // inches wide at 96 dpi and zoom 1 gives 768 pixels plus 24 of margin, 792 in all.
    const double px = logicalDpiX() * zoom_ / UnitsPerInch;
    return QSize(qRound(doc_->page.width * px) + 2 * PaperMargin,
                 qRound(doc_->page.height * px) + 2 * PaperMargin);
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    const double px = logicalDpiX() * zoom_ / UnitsPerInch;
    const QRectF paper(PaperMargin, PaperMargin, doc_->page.width * px, doc_->page.height * px);
    p.fillRect(paper.translated(3, 3), QColor(80, 80, 80));
    p.fillRect(paper, Qt::white);
    p.setClipRect(paper);
    paintPage(p, *doc_, page_, paper);
}

PreviewWindow::PreviewWindow(Document doc, QWidget *parent, QPrinter *printer)
    : QDialog(parent), doc_(std::move(doc)), printer_(printer)
{
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    first_ = new QPushButton(QStringLiteral("首页"));
    prev_ = new QPushButton(QStringLiteral("上页"));
    next_ = new QPushButton(QStringLiteral("下页"));
    last_ = new QPushButton(QStringLiteral("尾页"));
    pageLabel_ = new QLabel;
    zoom_ = new QComboBox;
    // The value 0 stands for the whole page; fitZoom works out the real zoom for it.
    zoom_->addItem(QStringLiteral("整页"), 0.0);
    for (int pct : {50, 75, 100, 150, 200})
        zoom_->addItem(QStringLiteral("%1%").arg(pct), pct / 100.0);
    print_ = new QPushButton(QStringLiteral("打印(&P)"));
    auto *close = new QPushButton(QStringLiteral("关闭(&C)"));

    auto *bar = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{first_, prev_, next_, last_, pageLabel_, zoom_})
        bar->addWidget(w);
    bar->addStretch();
    bar->addWidget(print_);
    bar->addWidget(close);

    view_ = new PageView(&doc_);
    scroll_ = new QScrollArea;
    scroll_->setWidget(view_);
    scroll_->setAlignment(Qt::AlignHCenter);
    scroll_->setBackgroundRole(QPalette::Dark);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(scroll_, 1);

    connect(first_, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(prev_, &QPushButton::clicked, this, [this] { showPage(page() - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { showPage(page() + 1); });
    connect(last_, &QPushButton::clicked, this, [this] { showPage(doc_.pageCount - 1); });
    connect(zoom_, &QComboBox::currentIndexChanged, this, [this] { fitZoom(); });
    connect(print_, &QPushButton::clicked, this, [this] { print(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    resize(900, 700);
    // A position in the list, so an entry added before 100% would shift it.
    zoom_->setCurrentIndex(3);   // 100%
    fitZoom();
    showPage(0);
}

int PreviewWindow::page() const { return view_->page(); }

void PreviewWindow::showPage(int page)
{
    // The buttons pass unchecked numbers and rely on this bound: of 3 pages, 7 becomes 2 and -1
    // becomes 0. An empty document stays at 0.
    view_->setPage(qBound(0, page, qMax(0, doc_.pageCount - 1)));
    scroll_->verticalScrollBar()->setValue(0);
    updateButtons();
}

void PreviewWindow::fitZoom()
{
    double z = zoom_->currentData().toDouble();
    if (z <= 0) {
        // The whole page in the window.
        const QSize area = scroll_->viewport()->size() - QSize(2 * PaperMargin, 2 * PaperMargin);
        const double inW = doc_.page.width * double(logicalDpiX()) / UnitsPerInch;
        const double inH = doc_.page.height * double(logicalDpiY()) / UnitsPerInch;
        // The tighter side decides: an area of 800 by 600 pixels for a page of 768 by 960 gives
        // the smaller of 1.04 and 0.625. The floor of 0.1 keeps the zoom positive when the
        // viewport is smaller than the margins.
        z = qMax(0.1, qMin(area.width() / inW, area.height() / inH));
    }
    view_->setZoom(z);
}

void PreviewWindow::updateButtons()
{
    const int p = page();
    const int n = qMax(1, doc_.pageCount);
    pageLabel_->setText(QStringLiteral("第%1页 共%2页").arg(p + 1).arg(n));
    first_->setEnabled(p > 0);
    prev_->setEnabled(p > 0);
    next_->setEnabled(p + 1 < n);
    last_->setEnabled(p + 1 < n);
}

void PreviewWindow::print()
{
    QString error;
    // A printer handed in keeps the paper it was set up with, hence the true; the zeros ask for
    // all pages. The default printer takes its paper from the layout instead.
    const bool ok = printer_ ? printDocument(doc_, *printer_, &error, 0, 0, true)
                             : printToDefault(doc_, &error);
    if (!ok)
        platform::messageBox(error, QStringLiteral("错误"), platform::Icon::Stop,
                             platform::Buttons::Ok, this);
}

void preview(const Document &doc, QWidget *parent, QPrinter *printer)
{
    PreviewWindow w(doc, parent, printer);
    w.exec();
}

} // namespace report
