/*
 * Runs the sale screen: a scanning window with barcode box, line grid and buttons, and around it
 * one form set per open screen that ties together the bill, the entry rules and the payment
 * window. Keys, clicks and scans end in calls on the set, which changes the bill and writes the
 * new total back into the windows. open() finds a free slot, starts the scanning window, attaches
 * the payment window and takes the slot last; close() gives the slot back before the forms go. The
 * application's slot array and a handle map are shared by the open sets, which hide one another so
 * that one shows per screen.
 */
#include "perpos2.h"

#include "appstate.h"
#include "controls.h"
#include "cursor.h"
#include "dialogs.h"
#include "loginnotice.h"
#include "perpos.h"
#include "pos.h"
#include "process.h"
#include "screencover.h"
#include "saleslots.h"
#include "shift.h"
#include "sprposmodify.h"
#include "sprmain.h"
#include "windowtable.h"
#include "xpgrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>
#include <QVBoxLayout>

namespace sale {

namespace {

// The open form sets by handle; handles are drawn from one counter for the whole run.
QMap<qintptr, perpos2 *> &openByHandle()
{
    // Created at first use. The map doesn't own the sets: open() enters a set once it has its
    // slot, close() takes it out, and the destructor removes it again in case close() never ran.
    static QMap<qintptr, perpos2 *> m;
    return m;
}

qintptr nextHandle()
{
    // The increment comes before the return, so the first handle is 1. 0 is never handed out and
    // can mean a free slot or "no other window" wherever handles are tested.
    static qintptr h = 0;
    return ++h;
}

// A key that reads as one of the window's character keys, whatever its keypad state.
QString keyText(const QKeyEvent *e)
{
    // Shift and the keypad flag are masked out, so "*" typed as Shift+8 and "*" from the keypad
    // give the same text. With Ctrl, Alt or Meta held the result is empty and matches none of the
    // character keys.
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    return mods ? QString() : e->text();
}

// The width at which a line edit shows `text` whole: the largest total a bill takes (no
// entry goes beyond it) must not lose its first digits.
int widthShowing(QLineEdit *box, const QString &text)
{
    // Measures with the box's present font and style, so the font has to be set on the box before
    // this is called.
    QStyleOptionFrame frame;
    frame.initFrom(box);
    frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
    const QFontMetrics fm(box->font());
    // The line edit's own margins of 2 on each side, and a little room.
    const QSize contents(fm.horizontalAdvance(text) + 8, fm.height());
    // Lets the style add its frame and padding to the bare text size; the text's own width would
    // be too narrow for the box.
    return box->style()->sizeFromContents(QStyle::CT_LineEdit, &frame, contents, box).width();
}

} // namespace

// Does nothing while the main form has no instance. Called when no sale window of the screen is
// left to come forward and the configuration asks for it.
void showMenuControls()
{
    if (till::sprmain *m = till::sprmain::instance())
        m->setControlsVisible(true);
}

// ---- BarcodeBox -----------------------------------------------------------------------

BarcodeBox::BarcodeBox(QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("tm"));
    setMaxLength(15);
    QFont f = font();
    f.setPointSize(16);
    setFont(f);
}

// Enter sends out the trimmed code but leaves the text standing; perpos2::afterEntry() clears it
// only when the goods were added, so a refused code can still be read and corrected. An empty or
// blank box sends nothing.
void BarcodeBox::keyPressEvent(QKeyEvent *e)
{
    // Swallowed here, so a Backspace with nothing to delete does not travel on to the parent
    // widgets.
    if (e->key() == Qt::Key_Backspace && text().isEmpty())
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        const QString code = text().trimmed();
        if (!code.isEmpty())
            emit entered(code);
        return;
    }
    const QString t = e->text();
    if (!t.isEmpty() && t != t.toUpper()) {
        // The typed text can't be changed in the event itself, so a copy with upper-case text goes
        // to the line edit: typing "ab12" puts "AB12" in the box. Text already in upper case, and
        // digits, take the plain way below.
        QKeyEvent upper(e->type(), e->key(), e->modifiers(), t.toUpper(), e->isAutoRepeat(), ushort(e->count()));
        QLineEdit::keyPressEvent(&upper);
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---- ScanWindow -----------------------------------------------------------------------

ScanWindow::ScanWindow(perpos2 &set) : set_(set)
{
    setObjectName(QStringLiteral("POS"));
    const SaleWindowConfig &config = set.config();
    setWindowTitle(config.caption);
    // A title bar without a close box and without minimise and maximise buttons, or the
    // whole frame.
    if (config.framed)
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    else
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Closing must not delete the form, because the set holds a pointer to it. The set ends its
    // life, through deleteLater() in perpos2::close() or delete in the destructor.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *root = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    title_->setAlignment(Qt::AlignCenter);
    QFont tf = title_->font();
    tf.setPointSize(22);
    tf.setBold(true);
    title_->setFont(tf);
    root->addWidget(title_);

    auto *status = new QWidget(this);
    auto *sl = new QHBoxLayout(status);
    sl->setContentsMargins(0, 0, 0, 0);
    // `value` is a reference to the member pointer, so each call also fills in the member that
    // setStatus() or tick() writes to later.
    const auto pair = [&](const QString &caption, QLabel *&value, const char *name) {
        sl->addWidget(new QLabel(caption, status));
        value = new QLabel(status);
        value->setObjectName(QString::fromLatin1(name));
        sl->addWidget(value);
        sl->addSpacing(20);
    };
    pair(QStringLiteral("收银台："), bMachine_, "bMachine");
    pair(QStringLiteral("操作员："), bUser_, "bUser");
    pair(QStringLiteral("登录时间："), bLoginTime_, "bLoginTime");
    pair(QStringLiteral("系统时间："), BTime_, "BTime");
    sl->addStretch();
    root->addWidget(status);

    auto *entry = new QWidget(this);
    auto *el = new QHBoxLayout(entry);
    el->setContentsMargins(0, 0, 0, 0);
    auto *wait = new QLabel(QStringLiteral("等待输入条码："), entry);
    QFont big = wait->font();
    big.setPointSize(16);
    wait->setFont(big);
    el->addWidget(wait);
    tm_ = new BarcodeBox(entry);
    tm_->setMinimumWidth(260);
    el->addWidget(tm_);
    pick_ = new QPushButton(QStringLiteral("…"), entry);
    pick_->setObjectName(QStringLiteral("pick"));
    pick_->setAutoDefault(false);
    pick_->setFixedWidth(36);
    el->addWidget(pick_);
    el->addStretch();
    auto *totalLabel = new QLabel(QStringLiteral("金额合计:"), entry);
    totalLabel->setFont(big);
    el->addWidget(totalLabel);
    jehj_ = new QLineEdit(entry);
    jehj_->setObjectName(QStringLiteral("jehj"));
    jehj_->setEnabled(false);
    // Never editable, but read from across the counter: not greyed out.
    jehj_->setStyleSheet(QStringLiteral("QLineEdit:disabled { color: black; background-color: white; }"));
    jehj_->setAlignment(Qt::AlignRight);
    QFont tot = jehj_->font();
    tot.setPointSize(20);
    tot.setBold(true);
    jehj_->setFont(tot);
    // Comes after setFont(), since the width is measured with the large bold font. It is the room
    // for kPaymentBoxPlaces nines, but at least 200.
    jehj_->setMinimumWidth(std::max(200, widthShowing(jehj_, QString(kPaymentBoxPlaces, QLatin1Char('9')))));
    el->addWidget(jehj_);
    auto *levelLabel = new QLabel(QStringLiteral("参考售价："), entry);
    // The price level and warehouse boxes stay hidden and take no room in the row. They still
    // carry values: init() selects the level and open() writes the warehouse.
    levelLabel->setVisible(false);
    cksj_ = new xp::xpcombo(entry);
    cksj_->setObjectName(QStringLiteral("cksj"));
    cksj_->addItems({QStringLiteral("售价1"), QStringLiteral("售价2"), QStringLiteral("售价3"), QStringLiteral("售价4")});
    cksj_->setVisible(false);
    auto *whLabel = new QLabel(QStringLiteral("POS默认仓库:"), entry);
    whLabel->setVisible(false);
    txtcwhcode_ = new QLineEdit(entry);
    txtcwhcode_->setObjectName(QStringLiteral("txtcwhcode"));
    txtcwhcode_->setReadOnly(true);
    txtcwhcode_->setEnabled(false);
    txtcwhcode_->setVisible(false);
    root->addWidget(entry);

    grid_ = new xp::xpgrid(this);
    grid_->setObjectName(QStringLiteral("grid1"));
    grid_->autosavesetting = false;
    // The order counts: layoutWindow() sets widths by column index and treats index 1, the name,
    // as the one that stretches. A column added or moved here needs the same change there.
    grid_->addColumn(line::Code, QStringLiteral("条码"), 180);
    grid_->addColumn(line::Name, QStringLiteral("商品名称"), 200);
    grid_->addColumn(line::Unit, QStringLiteral("单位"), 50);
    grid_->addColumn(line::RefPrice, QStringLiteral("参考价"), 80, QString(), QStringLiteral("price"));
    grid_->addColumn(line::Discount, QStringLiteral("折扣"), 70, QString(), QStringLiteral("zk"));
    grid_->addColumn(line::Quantity, QStringLiteral("数量"), 80, QString(), QStringLiteral("amount"));
    grid_->addColumn(line::Price, QStringLiteral("单价"), 80, QString(), QStringLiteral("price"));
    grid_->addColumn(line::Amount, QStringLiteral("金额"), 110);
    grid_->setRecordMark(false);
    grid_->setSettingsMenu(false);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setDefaultRowHeight(30);
    grid_->horizontalHeader()->setFixedHeight(30);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->setContextMenuPolicy(Qt::NoContextMenu);
    root->addWidget(grid_, 1);

    buttons_ = new QWidget(this);
    buttons_->setObjectName(QStringLiteral("buttons"));
    auto *bl = new QGridLayout(buttons_);
    bl->setContentsMargins(0, 0, 0, 0);
    // button() makes its buttons children of buttons_, so that widget has to exist before this
    // list is built.
    const QList<QPushButton *> bs = {
        button(QStringLiteral("help"), QStringLiteral("帮助 F1"), QStringLiteral("查看帮助"), &ScanWindow::showHelp),
        button(QStringLiteral("lock"), QStringLiteral("锁屏 F2"), QStringLiteral("锁定屏幕"), &ScanWindow::lockScreen),
        button(QStringLiteral("newWindow"), QStringLiteral("新窗口 F3"), QStringLiteral("新打开销售窗口"), &ScanWindow::newWindow),
        button(QStringLiteral("pay"), QStringLiteral("收款 F4"), QStringLiteral("保存当前内容"), &ScanWindow::pay),
        button(QStringLiteral("drawer"), QStringLiteral("开钱箱 F5"), QStringLiteral("打开钱箱"), &ScanWindow::drawer),
        button(QStringLiteral("calculator"), QStringLiteral("计算器 F6"), QStringLiteral("调用计算器"), &ScanWindow::calculator),
        button(QStringLiteral("report"), config.reportCaption, QStringLiteral("打印当前操作员日报信息"), &ScanWindow::shiftReport),
        button(QStringLiteral("handover"), QStringLiteral("交接班 F8"), QStringLiteral("交接班"), &ScanWindow::handover),
        button(QStringLiteral("hardware"), config.hardwareCaption, QStringLiteral("设置硬件信息"), &ScanWindow::hardware),
        button(QStringLiteral("quit"), QStringLiteral("退出 F12"), QStringLiteral("退出当前窗口"), &ScanWindow::closeSale),
    };
    // Five to a row in list order: index 7, the handover, gives 7 / 5 = 1 and 7 % 5 = 2, the third
    // place in the second row.
    for (int i = 0; i < bs.size(); ++i)
        bl->addWidget(bs[i], i / 5, i % 5);
    root->addWidget(buttons_);
    blackWhiteButton_ = new QPushButton(QStringLiteral("黑白 Ctrl+Q"), this);
    blackWhiteButton_->setObjectName(QStringLiteral("blackWhite"));
    blackWhiteButton_->setVisible(false);
    connect(blackWhiteButton_, &QPushButton::clicked, this, &ScanWindow::applyBlackAndWhite);

    connect(tm_, &BarcodeBox::entered, this, [this](const QString &code) { set_.addgoods(code); });
    connect(pick_, &QPushButton::clicked, this, [this] { set_.pickGoods(); });
    // A double click passes mode "0"; the keys "/", "*" and "-" pass "1", "2" and "3" through
    // handleKey().
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { editLine(QStringLiteral("0")); });

    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &ScanWindow::tick);

    // Has to stay last: only children that exist by now get the event filter.
    watchKeys(this);
}

ScanWindow::~ScanWindow() = default;

QPushButton *ScanWindow::button(const QString &name, const QString &caption, const QString &tip, void (ScanWindow::*slot)())
{
    auto *b = new QPushButton(caption, buttons_);
    b->setObjectName(name);
    b->setToolTip(tip);
    // In a dialog an auto-default button can be pressed by Enter, and Enter belongs to the barcode
    // box here.
    b->setAutoDefault(false);
    b->setMinimumHeight(36);
    // For the mouse; the keyboard has their keys. A click leaves the focus in the barcode box.
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
}

// Puts this window's event filter on its children at every depth, so the sale keys work whichever
// of them has the focus. The payment window is made later, in open(), and is not among them.
void ScanWindow::watchKeys(QWidget *w)
{
    for (QWidget *c : w->findChildren<QWidget *>())
        c->installEventFilter(this);
    // The "…" button hands the focus straight back: it is for the mouse only.
    pick_->setFocusPolicy(Qt::NoFocus);
}

// False from the base form stops the load before a bill is begun. The rest relies on the set's
// pos_ already pointing here, because createtable() and changestat() write into this window
// through it; open() sets it before start().
bool ScanWindow::init()
{
    if (!xp::xpform::init())
        return false;
    const core::AppState &app = core::app();
    title_->setText(app.syt.trimmed());
    QCoreApplication::processEvents();
    set_.createtable();
    tm_->setFocus();
    layoutWindow();
    // Text that is not in the list gives -1 and falls back to index 0, "售价1"; "售价3" gives index 2.
    // The entry rules don't read this box: createtable() gives them the setting's text.
    const int level = cksj_->findText(app.cksj.trimmed());
    cksj_->setCurrentIndex(level < 0 ? 0 : level);
    set_.changestat();
    return true;
}

// The grids let go of their cursors before the bill closes; the other way round they could repaint
// from a closed record source.
void ScanWindow::unload()
{
    clock_->stop();
    grid_->setRecordSource(nullptr);
    if (set_.payment())
        set_.payment()->payGrid()->setRecordSource(nullptr);
    set_.bill().close();
    xp::xpform::unload();
}

void ScanWindow::release()
{
    // Raised first: from here on closeEvent() lets a close through, and a closeSale() still
    // waiting in the timer of a framed window does nothing.
    releasing_ = true;
    clock_->stop();
    unload();
    hide();
}

// A hidden window leaves the keyboard alone. Its set may have given way to another one meanwhile,
// and activating it would pull the focus from the window in front.
void ScanWindow::takeKeyboard()
{
    if (!isVisible())
        return;
    activateWindow();
    tm_->setFocus();
}

// Escape in a Qt dialog ends in reject(); the empty body keeps it from closing a window with an
// open bill.
void ScanWindow::reject() {}

void ScanWindow::closeEvent(QCloseEvent *e)
{
    // Only the window's own close action ends a sale window; a framed window's close box
    // is that action.
    if (releasing_)
        return;
    e->ignore();
    // Put off until the event loop runs again, because closeSale() may ask a question and release
    // this form, which must not happen inside its own close event. releasing_ is tested once more
    // since the window may have been closed by then.
    if (set_.config().framed)
        QTimer::singleShot(0, this, [this] {
            if (!releasing_)
                closeSale();
        });
}

void ScanWindow::resizeEvent(QResizeEvent *e)
{
    xp::xpform::resizeEvent(e);
    layoutWindow();
}

// The name column gets what the others leave: their widths add up to 650, so a grid 1000 wide
// gives it 350, and it never falls below 10. The 0 in the table only holds its place. The table
// has one entry for each column added in the constructor.
void ScanWindow::layoutWindow()
{
    static const int widths[] = {180, 0, 50, 80, 70, 80, 80, 110};
    for (int i = 0; i < grid_->columnCount(); ++i)
        grid_->column(i).width = i == 1 ? std::max(10, grid_->width() - 650) : widths[i];
    grid_->applyColumns();
    grid_->viewport()->update();
}

QString ScanWindow::helpText(bool switchKey)
{
    // Ideographic spaces line the texts up in the box's proportional font.
    const QStringList lines = {
        QStringLiteral("针对标准PC键盘，请尽量使用小键盘操作，快捷键如下："),
        QString(),
        QStringLiteral("↑　　　　　　向上选择一商品"),
        QStringLiteral("↓　　　　　　向下选择一商品"),
        QStringLiteral("Delete　　　删除选定商品"),
        QString(),
        QStringLiteral("/　　　　　　修改数量"),
        QStringLiteral("*　　　　　　修改单价"),
        QStringLiteral("-　　　　　　修改折扣"),
        QString(),
        QStringLiteral("+　　　　　　结帐"),
        QString(),
        QStringLiteral("P　　　　　　切换销售界面"),
        QString(),
        QStringLiteral("结帐窗口对应快捷键："),
        QStringLiteral("ESC　　　　　取消"),
        QStringLiteral("↑　　　　　　向上选择一付款方式"),
        QStringLiteral("↓　　　　　　向下选择一付款方式"),
        QStringLiteral("Delete　　　删除选定付款方式"),
        QString(),
        QStringLiteral("PageDown　　更改付款方式"),
        QStringLiteral("PageUp　　　更改销售类别（销售或退货）"),
        QStringLiteral("Home　　　　实收栏设置焦点"),
        QStringLiteral("End　　　　　会员编号设置焦点"),
        QStringLiteral("/　　　　　　欠款或非欠款切换"),
        QStringLiteral("*　　　　　　导购员设置焦点"),
        QString(),
        QStringLiteral("回车　　　　　增加一种付款"),
        QStringLiteral("+　　　　　　结帐，F4键相同(对于纯现金结帐，不需增加付款方式)"),
        QStringLiteral("F5          结帐，不打印单据"),
    };
    QStringList shown = lines;
    // The line is found by its whole text, so the literal searched for must stay identical to the
    // one in the list, ideographic spaces included.
    if (!switchKey) {
        // The line and the blank line after it.
        const qsizetype at = shown.indexOf(QStringLiteral("P　　　　　　切换销售界面"));
        shown.remove(at, 2);
    }
    return shown.join(QLatin1Char('\n'));
}

void ScanWindow::showHelp()
{
    platform::messageBox(helpText(set_.config().helpNamesSwitchKey), QStringLiteral("提示"), platform::Icon::Information, platform::Buttons::Ok, this);
    takeKeyboard();
}

// Sees the children's keys before they do. True means the key is used up; false lets the child
// have it, which is how ordinary characters reach the barcode box.
bool ScanWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Enter anywhere adds the code in the barcode box.
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && watched != tm_) {
            // The copy passes through this filter a second time, now with tm_ as the watched
            // widget, so this branch doesn't catch it again. handleKey() has no use for Enter
            // either, and the box then emits its code.
            tm_->setFocus();
            QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers(), k->text());
            QCoreApplication::sendEvent(tm_, &copy);
            return true;
        }
        if (handleKey(k))
            return true;
    }
    if (e->type() == QEvent::FocusIn && watched == pick_) {
        tm_->setFocus();
        return true;
    }
    return xp::xpform::eventFilter(watched, e);
}

// For keys that arrive at the window itself, which watchKeys() does not cover because it filters
// children only. The handling is the same as in eventFilter().
void ScanWindow::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        tm_->setFocus();
        QKeyEvent copy(QEvent::KeyPress, e->key(), e->modifiers(), e->text());
        QCoreApplication::sendEvent(tm_, &copy);
        return;
    }
    if (handleKey(e))
        return;
    xp::xpform::keyPressEvent(e);
}

// Returns true when the key was used. Ctrl+W is tested first because any other combination with
// Ctrl, Alt or Meta is turned away right after. Shift is let through, as some layouts need it for
// "*" or "+".
bool ScanWindow::handleKey(QKeyEvent *e)
{
    const auto mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::ControlModifier && e->key() == Qt::Key_W) {
        closeSale();
        return true;
    }
    if (mods)
        return false;
    // Character keys are compared by text, so keypad and main block act alike; the keys below,
    // which have no such text, are compared by code. The characters taken here never reach the
    // barcode box.
    const QString t = keyText(e);
    if (t == QLatin1String("/")) {
        editLine(QStringLiteral("1"));
        return true;
    }
    if (t == QLatin1String("*")) {
        editLine(QStringLiteral("2"));
        return true;
    }
    if (t == QLatin1String("-")) {
        editLine(QStringLiteral("3"));
        return true;
    }
    if (t == QLatin1String("+")) {
        pay();
        return true;
    }
    // Only the lower-case letter switches windows. An upper-case "P", as in a scanned code, goes
    // on to the barcode box.
    if (t == QLatin1String("p")) {
        set_.changepage();
        return true;
    }
    switch (e->key()) {
    case Qt::Key_F1: showHelp(); return true;
    case Qt::Key_Up: moveLine(-1); return true;
    case Qt::Key_Down: moveLine(1); return true;
    case Qt::Key_Delete: deleteLine(); return true;
    case Qt::Key_F3: newWindow(); return true;
    case Qt::Key_F4: pay(); return true;
    case Qt::Key_F5: drawer(); return true;
    case Qt::Key_F6: calculator(); return true;
    case Qt::Key_F7: shiftReport(); return true;
    case Qt::Key_F8: handover(); return true;
    case Qt::Key_F9: hardware(); return true;
    case Qt::Key_F12: closeSale(); return true;
    default: return false;
    }
}

// Moves the bill's cursor first and then the grid's selection to match. With rows 11, 12, 13 and
// 13 current, Down leaves no line current, and editLine() and deleteLine() then do nothing;
// another Down changes nothing, and Up returns to 13.
void ScanWindow::moveLine(int delta)
{
    cursor::Cursor *l = set_.bill().lines();
    if (!l || l->rowCount() == 0)
        return;
    const std::vector<qint64> rows = l->rowIds();
    const auto at = std::find(rows.begin(), rows.end(), l->current());
    if (delta < 0) {
        // Past the end, Up brings the last line back; on the first it stays.
        if (at == rows.end())
            l->goTo(rows.back());
        else if (at != rows.begin())
            l->goTo(*(at - 1));
    } else if (at != rows.end()) {
        if (at + 1 == rows.end()) {
            l->next();   // past the last line: none is current
            grid_->selectionModel()->clearCurrentIndex();
            grid_->clearSelection();
            return;
        }
        l->goTo(*(at + 1));
    }
    const int row = grid_->gridModel()->rowOf(l->current());
    if (row >= 0)
        grid_->setCurrentIndex(grid_->gridModel()->index(row, 0));
}

// The sale:: in the call is needed, as the plain name would find this method. The money is
// refreshed only when the edit reports a change, while the keyboard comes back either way because
// the edit may have opened a box.
void ScanWindow::editLine(const QString &mode)
{
    cursor::Cursor *l = set_.bill().lines();
    if (!l || l->eof() || l->rowCount() == 0)
        return;
    if (sale::editLine(set_.bill(), l->current(), mode, set_.entry().level, this, set_.entry().billPromoList))
        set_.refreshmoney();
    grid_->viewport()->update();
    takeKeyboard();
}

void ScanWindow::deleteLine()
{
    cursor::Cursor *l = set_.bill().lines();
    if (!l || l->eof() || l->rowCount() == 0)
        return;
    // Row and name are read before the question, so the answer applies to the line that was named
    // in it.
    const qint64 row = l->current();
    const QString name = l->value(row, line::Name).toString().trimmed();
    const platform::Answer answer = platform::messageBox(QStringLiteral("你确定要删除'") + name + QStringLiteral("'吗?"),
                                                         QStringLiteral("提示"), platform::Icon::Question,
                                                         platform::Buttons::YesNo, this);
    takeKeyboard();
    if (answer != platform::Answer::Yes)
        return;
    // The neighbour has to be looked up while the row is still in the list. Of rows 11, 12, 13,
    // deleting 12 makes 11 current; deleting 11 finds none before it, leaves 0, and the first
    // remaining line becomes current.
    const std::vector<qint64> rows = l->rowIds();
    const auto at = std::find(rows.begin(), rows.end(), row);
    const qint64 previous = at != rows.end() && at != rows.begin() ? *(at - 1) : 0;
    l->remove(row);
    if (previous)
        l->goTo(previous);
    else
        l->first();
    const int r = grid_->gridModel()->rowOf(l->current());
    if (r >= 0)
        grid_->setCurrentIndex(grid_->gridModel()->index(r, 0));
    set_.refreshmoney();
}

void ScanWindow::flashBarcode()
{
    // With plainFlash the box flashes as on the white screen, even after the black colours were
    // applied.
    const bool black = blackWhite_ && !set_.config().plainFlash;
    const QColor normal = black ? Qt::black : Qt::white;
    const QColor other = black ? Qt::white : Qt::black;
    // Steps 0 and 2 show the other colour, 1 and 3 the normal one, so an even number of steps
    // leaves the box as it should look. A beep falls between two steps, three in all.
    for (int i = 0; i < 4; ++i) {
        QPalette p = tm_->palette();
        p.setColor(QPalette::Base, i % 2 == 0 ? other : normal);
        tm_->setPalette(p);
        // repaint() draws at once; update() would wait for the event loop, and the colours in
        // between would never be seen.
        tm_->repaint();
        if (i < 3)
            platform::beep(2000, 100);
    }
}

void ScanWindow::applyBlackAndWhite()
{
    setUpdatesEnabled(false);
    blackWhite_ = true;
    // Qt hides a window when its flags change. open() calls this before it shows the set, so the
    // window comes up with the new frame.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(blackWhiteSheet());
    title_->setStyleSheet(QStringLiteral("color: rgb(192, 192, 192);"));
    jehj_->setStyleSheet(QStringLiteral("QLineEdit:disabled { color: white; background-color: black; }"));
    if (set_.payment())
        set_.payment()->applyBlackAndWhite();
    setUpdatesEnabled(true);
}

void ScanWindow::setStatus(const QString &machine, const QString &user, const QString &loginTime)
{
    bMachine_->setText(machine);
    bUser_->setText(user);
    bLoginTime_->setText(loginTime);
}

QString ScanWindow::cashierText() const { return bUser_->text(); }

// Runs once a second and also refreshes machine, user and login time, so a changed user shows
// without a new window. open() calls it once directly, so the time is there before the first
// second has passed.
void ScanWindow::tick()
{
    BTime_->setText(till::displayNow());
    set_.changestat();
}

void ScanWindow::lockScreen()
{
    // The program-wide F2 key's action.
    core::AppState &app = core::app();
    // Set only around the lock window's call. A return placed between the two assignments would
    // leave the hot keys suspended for the whole program.
    app.hotKeysSuspended = true;
    platform::openWindow(QStringLiteral("lock"));
    app.hotKeysSuspended = false;
    takeKeyboard();
}

// The new window gets this one's configuration and so belongs to the same screen, which matters
// for hiding and switching.
void ScanWindow::newWindow()
{
    // The older screen binds nothing to F3. A refused window leaves this one on screen.
    if (set_.config().newWindowKey && !perpos2::open(set_.config()))
        takeKeyboard();
}

void ScanWindow::pay() { set_.showPayment(); }

void ScanWindow::drawer()
{
    if (core::app().Pos)
        core::app().Pos->MoneyBox.Open();
}

void ScanWindow::calculator()
{
    platform::startCalculator();
    activateWindow();
    raise();
}

void ScanWindow::shiftReport()
{
    platform::openWindow(QStringLiteral("sprsyrb"));
    takeKeyboard();
}

// Opens the same window as shiftReport(); the argument "C" is the only difference in the call.
void ScanWindow::handover()
{
    platform::openWindow(QStringLiteral("sprsyrb"), {QStringLiteral("C")});
    takeKeyboard();
}

void ScanWindow::hardware()
{
    platform::openWindow(QStringLiteral("yjsz"), {QStringLiteral("SZ")});
    takeKeyboard();
}

// After a successful close() this form is released and waiting for deletion, so nothing may use it
// after that call.
void ScanWindow::closeSale()
{
    // Kept: the question closed, this window goes on.
    if (!set_.close())
        takeKeyboard();
}

// ---- perpos2 --------------------------------------------------------------------------------

perpos2::perpos2(qintptr handle, SaleWindowConfig config)
    : handle_(handle), config_(std::move(config)), bill_(handle, core::app().AmountDec, core::app().PriceDec), entry_(bill_)
{
    // The entry rules know no window and reach it through these hooks. The flash hook tests pos_,
    // which is null after close() until the set itself is deleted.
    entry_.hooks.refreshmoney = [this] { refreshmoney(); };
    entry_.hooks.flash = [this] {
        if (pos_)
            pos_->flashBarcode();
    };
}

// Serves both ends of a set. After a failed start pos_ is still there and is deleted here; after
// close() it is null, the delete does nothing, and the handle has already left the map.
perpos2::~perpos2()
{
    openByHandle().remove(handle_);
    delete pos_;
}

perpos2 *perpos2::open() { return open(SaleWindowConfig{}); }

// Gives nullptr when no slot is free, an opening test refuses, or the scanning window does not
// start. The slot is taken only after all of these, so a refusal has no slot or count to undo.
perpos2 *perpos2::open(const SaleWindowConfig &config)
{
    core::AppState &app = core::app();
    // Refused before anything is built, so the window asking stays as it was.
    if (firstFreeSlot(app.openarr) < 0) {
        platform::messageBox(QStringLiteral("打开页面过多，请先关闭！"), QStringLiteral("POS前台提示"), platform::Icon::Question,
                             platform::Buttons::Ok);
        return nullptr;
    }
    if (config.openingTests && !config.openingTests())
        return nullptr;
    // The caller gets a pointer but no ownership: the set deletes itself through deleteLater() in
    // close().
    auto *set = new perpos2(nextHandle(), config);
    set->pos_ = new ScanWindow(*set);
    if (!set->pos_->start()) {
        delete set;
        // Only when no other sale window is open; otherwise one of those still covers the screen
        // and the menu stays as it is.
        if (app.OpenCount <= 0 && config.showsMenuControls)
            showMenuControls();
        return nullptr;
    }
    // After the scanning window's load, so its masks take the settings just read.
    set->sk_ = config.makePayment ? config.makePayment(*set, set->pos_) : new sk(*set, set->pos_, config.payment);
    // Binds the pay grid and resets the boxes, as createtable() does later for each new bill once
    // sk_ exists.
    set->sk_->initialise();
    set->sk_->payGrid()->setRecordSource(set->bill_.pays());
    set->sk_->resetForNewBill();
    // The warehouse goes to the hidden box and to the entry rules alike; a change to one of the
    // two lines needs the other.
    set->pos_->warehouseBox()->setText(app.posmrck);
    set->entry_.warehouse = app.posmrck;
    // Placed after the payment window is made, so both windows take the colours, and before
    // show(), because the frame change hides the window.
    if (app.hbpm.startsWith(QStringLiteral("是")))
        set->pos_->applyBlackAndWhite();
    // Slot and map entry belong together: openSets() lists a set only when its handle is in both.
    takeSlot(app.openarr, set->handle_, app.OpenCount, app.OpenRound);
    openByHandle().insert(set->handle_, set);
    set->show();
    set->pos_->clock()->start();
    set->pos_->tick();
    return set;
}

// Follows the order of the slots and skips free ones, which hold 0. Before the application state
// exists the list is empty.
QList<perpos2 *> perpos2::openSets()
{
    QList<perpos2 *> out;
    if (!core::hasApp())
        return out;
    for (qintptr h : core::app().openarr)
        if (h)
            if (perpos2 *p = openByHandle().value(h))
                out << p;
    return out;
}

// An unknown handle, or that of a closed set, gives nullptr.
perpos2 *perpos2::byHandle(qintptr handle) { return openByHandle().value(handle); }

// The caption tells the screens apart: sets with the same caption hide one another, and the others
// are left alone. Two configurations sharing a caption would count as one screen.
void perpos2::show()
{
    // Only the windows of this screen.
    for (perpos2 *other : openSets())
        if (other != this && other->pos_ && other->config_.caption == config_.caption)
            other->pos_->hide();
    platform::coverScreen(pos_);
    pos_->raise();
    pos_->activateWindow();
    pos_->barcode()->setFocus();
}

void perpos2::createtable()
{
    core::AppState &app = core::app();
    // Both grids are detached before the bill's tables are made anew and attached again
    // afterwards, so neither draws from a cursor that is being replaced.
    pos_->grid()->setRecordSource(nullptr);
    if (sk_)
        sk_->payGrid()->setRecordSource(nullptr);
    bill_.createtable(app.uid, app.AmountDec, app.PriceDec);
    // The whole reset is done whatever the bill's beginning says (it has reported a
    // failure itself): the windows then show the bill that a settlement would save.
    if (config_.beginBill)
        config_.beginBill(*this);
    pos_->grid()->setRecordSource(bill_.lines());
    bill_.lines()->first();
    pos_->totalBox()->setText(Money().toString(app.PriceDec));
    if (sk_) {
        sk_->payGrid()->setRecordSource(bill_.pays());
        sk_->resetForNewBill();
    }
    // Read again for each new bill, so a changed setting applies from the next bill on. A blank
    // setting means "售价1".
    entry_.level = core::app().cksj.trimmed().isEmpty() ? QStringLiteral("售价1") : core::app().cksj.trimmed();
}

void perpos2::changepage()
{
    core::AppState &app = core::app();
    // Both ways out of the loop are breaks, so the line that turns updates on again is always
    // reached; a return inside the loop would leave this window frozen.
    pos_->setUpdatesEnabled(false);
    // The next window of this screen (a window of the other screen is passed over).
    for (size_t i = 0; i < app.openarr.size(); ++i) {
        // Tried at most once per slot, so the search ends even when every other window belongs to
        // another screen.
        const qintptr target = nextWindow(app.openarr, handle_, app.OpenCount, app.OpenRound);
        perpos2 *t = target ? byHandle(target) : nullptr;
        if (!t || t == this)
            break;
        if (t->config_.caption == config_.caption) {
            t->show();
            break;
        }
    }
    pos_->setUpdatesEnabled(true);
}

void perpos2::changestat()
{
    const core::AppState &app = core::app();
    QString machine = till::machineIdentification();
    machine.replace(machine.indexOf(QLatin1Char('#')), 1, QStringLiteral(" # "));
    pos_->setStatus(machine, app.UserName, app.UserLoginTime);
}

// Puts the bill's total into the received box as well, so an exact cash payment needs no typing;
// an amount typed there before is overwritten. With the bill closed both boxes keep what they
// show.
void perpos2::refreshmoney()
{
    if (!bill_.isOpen())
        return;
    const Money total = bill_.total();
    pos_->totalBox()->setText(total.toString(core::app().PriceDec));
    if (sk_)
        sk_->receivedBox()->setValue(total);
}

bool perpos2::close()
{
    core::AppState &app = core::app();
    // A whole bill must not go with one key.
    if (bill_.lineCount() > 0
        && platform::messageBox(QStringLiteral("本窗口还有未结帐的商品，确定要关闭吗？"), QStringLiteral("提示"),
                                platform::Icon::Question, platform::Buttons::YesNo, pos_) != platform::Answer::Yes)
        return false;
    // The hook runs while bill, slot and both windows still exist; everything after it takes them
    // apart.
    if (config_.closing)
        config_.closing(*this);
    const qintptr other = releaseSlot(app.openarr, handle_, app.OpenCount);
    // Out of the map before openSets() is searched below, so this set can't be picked as the one
    // to come forward.
    openByHandle().remove(handle_);
    perpos2 *shown = other ? byHandle(other) : nullptr;
    // Only a window of this screen comes forward.
    if (shown && shown->config_.caption != config_.caption) {
        shown = nullptr;
        for (perpos2 *o : openSets())
            if (o->config_.caption == config_.caption) {
                shown = o;
                break;
            }
    }
    if (shown)
        shown->show();
    else if (config_.showsMenuControls)
        showMenuControls();
    // Detached here because sk_ is set to null next, and release(), which closes the bill, then
    // works without the payment window.
    if (sk_)
        sk_->payGrid()->setRecordSource(nullptr);
    sk_ = nullptr;
    pos_->release();
    // deleteLater() and not delete: the call often comes from one of this window's own keys or
    // buttons, whose handlers are still running. Clearing pos_ keeps the destructor from deleting
    // it a second time and lets the tests of pos_ see that it is gone.
    pos_->deleteLater();
    pos_ = nullptr;
    deleteLater();
    return true;
}

EntryOutcome perpos2::addgoods(const QString &code)
{
    const EntryOutcome o = entry_.addgoods(code);
    afterEntry(o);
    return o;
}

EntryOutcome perpos2::addgoods(qint64 goodsId)
{
    const EntryOutcome o = entry_.addgoods(goodsId);
    afterEntry(o);
    return o;
}

// Common end of both addgoods(). Only an added article clears the barcode box; after any other
// outcome the code stays, and the keyboard returns to the box in each case.
void perpos2::afterEntry(EntryOutcome o)
{
    if (!pos_)
        return;
    if (o == EntryOutcome::Added) {
        pos_->grid()->viewport()->update();
        pos_->barcode()->clear();
    }
    // The entry may have asked in a box or opened the goods picker.
    pos_->takeKeyboard();
}

// A missing result or an id of 0 or less counts as nothing chosen and only gives the keyboard
// back. A chosen id goes straight to the entry rules without passing through the barcode box.
void perpos2::pickGoods()
{
    const auto id = platform::openWindow(QStringLiteral("xzsp11"), {core::app().posmrck});
    if (id && id->toLongLong() > 0)
        addgoods(id->toLongLong());
    else if (pos_)
        pos_->takeKeyboard();
}

void perpos2::showPayment()
{
    if (sk_)
        sk_->showModal();
    // pos_ is tested after the payment window has returned, as it is null once close() has run.
    if (pos_)
        pos_->takeKeyboard();
}

// Enters both sale windows in the window table, the older one through its own function. The one
// registered here ignores its arguments and returns an empty value, so a refused opening can't be
// told from a good one by the result.
void registerSaleWindows()
{
    registerOlderSaleWindow();
    platform::registerWindow(QStringLiteral("perpos2"), [](const QVariantList &) {
        perpos2::open();
        return QVariant();
    });
}

} // namespace sale
