/*
 * Shows a dialog with the printers, their papers and a sample grid, and previews a report laid out
 * from that grid. A refresh turns the grid's current column order and widths into a layout,
 * renders the sample rows into a new listener and hands it to an embedded preview form. The form
 * only borrows the listener, so closePreview takes the form down first; refresh, done and the
 * destructor all go through it.
 */
#include "reportprint90.h"

#include "cursor.h"
#include "cursormodel.h"
#include "cursorsource.h"
#include "dialogs.h"
#include "print80.h"
#include "printers.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace xp {

namespace {
constexpr int SampleRows = 200;
}

print90::print90(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("打印"));
    setWindowIcon(QApplication::windowIcon());
    setMinimumSize(400, 400);

    printers_ = new QComboBox;
    port_ = new QLabel;
    papers_ = new QComboBox;
    portrait_ = new QRadioButton(QStringLiteral("纵向"));
    landscape_ = new QRadioButton(QStringLiteral("横向"));
    const QList<report::PrinterInfo> all = report::printers().printers();
    int chosen = 0;
    for (int i = 0; i < all.size(); ++i) {
        printers_->addItem(all[i].name);
        if (all[i].isDefault)
            chosen = i;
    }
    // Connected after the list is filled, because the first addItem already changes the current
    // index and would call choosePrinter while the list is incomplete.
    connect(printers_, &QComboBox::currentIndexChanged, this, &print90::choosePrinter);

    // The sample: 200 rows of fixed text in three columns.
    sample_ = std::make_unique<cursor::Cursor>(
        cursor::Engine::instance().uniqueName(),
        cursor::Schema{{QStringLiteral("col1"), cursor::Kind::Text, {}},
                       {QStringLiteral("col2"), cursor::Kind::Text, {}},
                       {QStringLiteral("col3"), cursor::Kind::Text, {}}});
    for (int i = 1; i <= SampleRows; ++i) {
        const qint64 row = sample_->append();
        sample_->setValue(row, 0, QStringLiteral("第%1行").arg(i));
        sample_->setValue(row, 1, QStringLiteral("测试文字"));
        sample_->setValue(row, 2, QStringLiteral("Test text %1").arg(i));
    }
    model_ = new cursor::CursorModel(sample_.get(), this);
    model_->setHeader(0, QStringLiteral("行号"));
    model_->setHeader(1, QStringLiteral("文字"));
    model_->setHeader(2, QStringLiteral("英文"));
    grid_ = new QTableView;
    grid_->setModel(model_);
    // Dragging a section changes the printed order, since sampleLayout walks the header by visual
    // index.
    grid_->horizontalHeader()->setSectionsMovable(true);

    auto *refresh = new QPushButton(QStringLiteral("刷新"));
    connect(refresh, &QPushButton::clicked, this, &print90::refresh);

    // These controls had no working effect; they stay visible but cannot be used.
    auto *inert = new QGroupBox;
    auto *ig = new QGridLayout(inert);
    int col = 0;
    for (const char *t : {"全部", "当前页", "指定页"})
        ig->addWidget(new QRadioButton(QString::fromUtf8(t)), 0, col++);
    col = 0;
    for (const char *t : {" 首页", " 上页", "下一页", "尾页", " 合适", "Command7"})
        ig->addWidget(new QPushButton(QString::fromUtf8(t)), 1, col++);
    auto *margins = new QGroupBox(QStringLiteral("页边距设置（mm）"));
    auto *mg = new QHBoxLayout(margins);
    for (const char *t : {"左边：", "右边：", "上边：", "下边："}) {
        mg->addWidget(new QLabel(QString::fromUtf8(t)));
        mg->addWidget(new QSpinBox);
    }
    ig->addWidget(margins, 2, 0, 1, 6);
    ig->addWidget(new QLabel(QStringLiteral("打印份数：")), 3, 0);
    auto *copies = new QSpinBox;
    copies->setMinimum(1);
    ig->addWidget(copies, 3, 1);
    inert->setEnabled(false);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("打印机：")));
    top->addWidget(printers_, 1);
    top->addWidget(port_);
    top->addWidget(new QLabel(QStringLiteral("纸张：")));
    top->addWidget(papers_);
    top->addWidget(portrait_);
    top->addWidget(landscape_);
    top->addWidget(refresh);

    previewArea_ = new QWidget;
    previewArea_->setMinimumSize(200, 200);
    previewLayout_ = new QVBoxLayout(previewArea_);
    previewLayout_->setContentsMargins(0, 0, 0, 0);
    // The label is not in the layout, so refresh has to size it to the area and raise it.
    wait_ = new QLabel(QStringLiteral("正在生成预览……"), previewArea_);
    wait_->setAlignment(Qt::AlignCenter);
    wait_->hide();

    auto *body = new QHBoxLayout;
    body->addWidget(grid_, 1);
    body->addWidget(previewArea_, 2);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(body, 1);
    main->addWidget(inert);
    resize(1000, 700);

    if (!all.isEmpty()) {
        // setCurrentIndex signals only on a change. When chosen is 0 the index is already 0, so
        // the direct call is what fills the port and papers; for another index choosePrinter runs
        // twice with the same result.
        printers_->setCurrentIndex(chosen);
        choosePrinter(chosen);
    }
}

print90::~print90()
{
    // The preview is a child widget, and the QWidget base deletes children after this class's
    // members are gone. Without this call the form's destructor would reach a listener already
    // destroyed.
    closePreview();
}

int print90::exec()
{
    if (report::printers().printers().isEmpty()) {
        platform::messageBox(QStringLiteral("没有找到打印机，请先安装打印机再试！"), QStringLiteral("错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, parentWidget());
        return QDialog::Rejected;
    }
    return QDialog::exec();
}

void print90::done(int r)
{
    // Accepting, rejecting and closing the dialog all arrive here, so the preview and its pages go
    // in each case.
    closePreview();
    QDialog::done(r);
}

void print90::choosePrinter(int index)
{
    const QList<report::PrinterInfo> all = report::printers().printers();
    // The printers are listed anew, so an index from the combo box may no longer fit; an empty box
    // gives -1.
    if (index < 0 || index >= all.size())
        return;
    const report::PrinterInfo &p = all[index];
    port_->setText(p.port);
    papers_->clear();
    for (int i = 0; i < p.paperNames.size(); ++i)
        papers_->addItem(p.paperNames[i], i + 1);
    // indexOf gives -1 when the default paper is not listed; the first paper is taken then.
    papers_->setCurrentIndex(std::max(0, int(p.paperNames.indexOf(p.defaultPaper))));
    (p.landscape ? landscape_ : portrait_)->setChecked(true);
}

report::Layout print90::sampleLayout() const
{
    // The grid's columns wider than 10 pixels, in display order.
    QList<PrintColumn> cols;
    const QHeaderView *h = grid_->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        cols.append({sample_->columns().at(logical).name,
                     model_->headerData(logical, Qt::Horizontal).toString(), h->sectionSize(logical),
                     QString(), QString(), !h->isSectionHidden(logical)});
    }
    // GridDescription must refer to some source, but records() is not const, so printedColumns
    // cannot call it through its const reference; only the columns matter here.
    report::CursorSource unused(*sample_);
    GridDescription grid(cols, unused);

    GridLayoutOptions o;
    o.title = QStringLiteral("汇总报表");
    o.paperWidth = 210 * report::UnitsPerMm;
    o.paperHeight = 290 * report::UnitsPerMm;
    o.left = 9000;
    o.bodyWidth = 66000;
    // Makes paperWidth - right equal left + bodyWidth, so columns may reach 75000. They start at
    // 9000 + 1000, which leaves 65000 units, or 650 pixels at 100 units each.
    o.right = o.paperWidth - o.left - o.bodyWidth;
    o.footerHeight = 7000;
    o.fieldStart = 1000;
    o.unitsPerPixel = 100;
    o.fieldHeight = 1500;
    o.summary = true;
    o.summaryLines = false;
    return gridLayout(printedColumns(grid), o);
}

void print90::refresh()
{
    closePreview();
    wait_->resize(previewArea_->size());
    wait_->show();
    wait_->raise();
    // Lets the label be painted before rendering blocks the event loop. Leaving out user input
    // keeps a second click from entering refresh again while this one runs.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

    // The layout stays in memory: no file under a fixed name in the start folder.
    const report::Layout layout = sampleLayout();
    listener_ = std::make_unique<listener>();
    preview_ = new previewform;
    preview_->setWindowFlags(Qt::Widget);
    preview_->setFrameShape(QFrame::NoFrame);
    preview_->setPaperwidth(2100);
    preview_->setPaperheight(2900);
    previewLayout_->addWidget(preview_);
    preview_->show();
    // A local source is enough: it is needed only during run, and the preview then draws from the
    // pages buffered in the listener.
    report::CursorSource records(*sample_);
    listener_->run(layout, records);
    preview_->setreport(listener_.get());
    wait_->hide();
}

void print90::closePreview()
{
    if (preview_) {
        // Closing or deleting the form calls back into the listener, which must still exist then,
        // so listener_ is reset last. With no preview open, repeated calls change nothing.
        preview_->close();
        delete preview_;
        preview_ = nullptr;
    }
    listener_.reset();
}

} // namespace xp
