/*
 * Builds the till's full-screen menu and the frame in which printed layouts are edited. The
 * constructor creates the widgets, init() starts the clock and shortly afterwards covers the
 * screen and takes the keyboard, and a one-second timer then copies the application state into the
 * status line. Title, heading, button block and status line are placed by hand in relayout()
 * whenever the size changes. Opening the sale screen hides them, and they stay hidden until
 * setControlsVisible(true) is called. Layout editing runs in a separate modal frame that can
 * refuse to close.
 */
#include "sprmain.h"

#include "appstate.h"
#include "dialogs.h"
#include "formenv.h"
#include "layout.h"
#include "layouteditor.h"
#include "loginnotice.h"
#include "process.h"
#include "screencover.h"
#include "shift.h"
#include "windowtable.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace till {
namespace {

// The menu constructed last. A QPointer turns null when the menu is destroyed, so instance() then
// returns null and not a dangling pointer; callers have to check for that.
QPointer<sprmain> g_menu;

// The order is shared with values_ and tick(): index 0 is the time, 1 the till, 2 the operator, 3
// the login time. The texts are UTF-8 and have to pass through fromUtf8().
const char *const kPrompts[4] = {"系统时间：", "收银台：", "操作员：", "登录时间："};

} // namespace

sprmain::sprmain(QWidget *parent)
    : xp::xpform(parent)
{
    g_menu = this;
    setObjectName(QStringLiteral("sprmain"));
    setWindowTitle(QStringLiteral("前台POS"));
    // No title bar; behind the program's other windows.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    setModal(false);
    setMinimumSize(640, 480);
    resize(800, 600);
    // The selectors depend on the object names given below; renaming a widget silently drops its
    // style.
    setStyleSheet(QStringLiteral(
        "QDialog#sprmain { background: #2f4f6f; }"
        "QLabel#title { color: white; font-size: 22pt; font-weight: bold; }"
        "QLabel#heading { color: white; font-size: 16pt; }"
        "QWidget#status QLabel { color: white; }"
        "QWidget#buttons QPushButton { min-width: 200px; min-height: 44px; font-size: 13pt; }"
        "QWidget#buttons QPushButton:focus { background-color: #add8e6; }"));

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("title"));
    heading_ = new QLabel(QStringLiteral("前台收银功能"), this);
    heading_->setObjectName(QStringLiteral("heading"));

    buttons_ = new QWidget(this);
    buttons_->setObjectName(QStringLiteral("buttons"));
    auto *col = new QVBoxLayout(buttons_);
    struct Def { const char *name, *caption, *tip; };
    // The order fixes the position on screen and the index used in the connections below, so a new
    // or moved entry needs its connection adjusted as well.
    const Def defs[] = {
        {"saleButton", "前台收银", "打开前台销售"},
        {"passwordButton", "修改密码", "修改密码"},
        {"reportButton", "编辑报表", ""},
        {"exitButton", "退出收银", "退出前台销售"},
    };
    QPushButton *made[4];
    for (int i = 0; i < 4; ++i) {
        made[i] = new QPushButton(QString::fromUtf8(defs[i].caption), buttons_);
        made[i]->setObjectName(QString::fromLatin1(defs[i].name));
        made[i]->setToolTip(QString::fromUtf8(defs[i].tip));
        // Enter presses the button that has the focus, as Space does.
        made[i]->setAutoDefault(true);
        col->addWidget(made[i]);
    }
    connect(made[0], &QPushButton::clicked, this, &sprmain::openSale);
    connect(made[1], &QPushButton::clicked, this, &sprmain::changePassword);
    connect(made[2], &QPushButton::clicked, this, [this] { showReportMenu(QCursor::pos()); });
    connect(made[3], &QPushButton::clicked, this, &sprmain::quit);
    buttons_->adjustSize();

    status_ = new QWidget(this);
    status_->setObjectName(QStringLiteral("status"));
    auto *line = new QGridLayout(status_);
    // Each pair takes three grid columns: prompt, value and spacer. For i = 2 the prompt is in
    // column 6, the value in 7 and the stretching spacer in 8.
    for (int i = 0; i < 4; ++i) {
        line->addWidget(new QLabel(QString::fromUtf8(kPrompts[i])), 0, 3 * i);
        // Until the first tick the values show the prompts.
        values_[i] = new QLabel(QString::fromUtf8(kPrompts[i]));
        values_[i]->setObjectName(QStringLiteral("value%1").arg(i));
        line->addWidget(values_[i], 0, 3 * i + 1);
        // The free width goes between the pairs, so a long value never touches the next prompt.
        line->setColumnStretch(3 * i + 2, 1);
        line->setColumnMinimumWidth(3 * i + 2, 16);
    }

    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &sprmain::tick);
}

sprmain::~sprmain() = default;

sprmain *sprmain::instance()
{
    return g_menu.data();
}

bool sprmain::init()
{
    // No function right.
    title_->setText(core::app().syt.trimmed());
    title_->adjustSize();
    clock_->start();
    if (auto *first = buttons_->findChild<QPushButton *>(QStringLiteral("saleButton")))
        first->setFocus();
    // Delayed because takeKeyboard() does nothing while the window is not visible. With this as
    // the context object, the call is dropped if the menu is destroyed first.
    QTimer::singleShot(50, this, [this] {
        platform::coverScreen(this);
        takeKeyboard();
    });
    relayout();
    return true;
}

// Reads the application state afresh each time, so a new operator after a handover appears within
// about a second without any notification.
void sprmain::tick()
{
    const core::AppState &app = core::app();
    values_[0]->setText(displayNow());
    values_[1]->setText(machineIdentification());
    values_[2]->setText(app.UserName);
    values_[3]->setText(app.UserLoginTime);
    // Applies the new text widths to the columns at once, without waiting for a later layout pass.
    status_->layout()->activate();
}

// Hides or shows the menu's contents while the window itself stays in place as the background.
void sprmain::setControlsVisible(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(title_), static_cast<QWidget *>(heading_), buttons_, status_})
        w->setVisible(on);
    // Back from the sale screen: the menu's keys work at once.
    if (on)
        takeKeyboard();
}

void sprmain::takeKeyboard()
{
    // Without a window manager a window shown after the login, or left after the last sale
    // window closed, would not have the keyboard until it was clicked.
    if (!isVisible())
        return;
    activateWindow();
    // The focus moves only if none of the menu's buttons has it, so a choice already made with the
    // keys is kept. With no focus widget at all, isAncestorOf(nullptr) is false and the sale
    // button gets it. While the buttons are hidden, nothing is focused.
    if (auto *first = buttons_->findChild<QPushButton *>(QStringLiteral("saleButton")); first && first->isVisible()
        && !buttons_->isAncestorOf(QApplication::focusWidget()))
        first->setFocus();
}

void sprmain::openSale()
{
    // Hidden before the sale window opens, and shown again here only if opening failed. After a
    // success the caller of instance() has to bring the controls back.
    setControlsVisible(false);
    if (!platform::openWindow(QStringLiteral("perpos2"))) {
        setControlsVisible(true);
        platform::messageBox(QStringLiteral("前台收银程序尚未安装！"), QStringLiteral("提示"),
                             platform::Icon::Information, platform::Buttons::Ok, this);
    }
}

void sprmain::changePassword()
{
    platform::openWindow(QStringLiteral("czy"), {-2});
}

void sprmain::showReportMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("reportMenu"));
    for (const QString entry : {QStringLiteral("前台小票"), QStringLiteral("交班报表")}) {
        // The text is captured by value because entry ends with each pass, while the action runs
        // later inside exec(). modifyreport() compares this same text: if "交班报表" were changed only
        // here, the receipt layout would open.
        menu.addAction(entry, this, [this, entry] { modifyreport(entry, this); });
    }
    menu.exec(at);
}

void sprmain::quit()
{
    // Leaves the shift open and makes no backup.
    platform::exitProcess(0);
}

// Refuses the close event and takes the same way out as the exit button, so that closing the
// window ends the whole program.
void sprmain::closeEvent(QCloseEvent *e)
{
    e->ignore();
    quit();
}

void sprmain::reject()
{
    // Esc on the menu does nothing; only 退出收银 or closing the window ends the program.
}

void sprmain::resizeEvent(QResizeEvent *e)
{
    xp::xpform::resizeEvent(e);
    relayout();
}

// Sizes are adjusted before each move because the centring uses them. In an 800 by 600 window, a
// button block of 220 by 200 lands at 290, 200, the heading at y 120, and the status line at y 564
// with a width of 780.
void sprmain::relayout()
{
    const int w = width(), h = height();
    title_->adjustSize();
    title_->move((w - title_->width()) / 2, 40);
    buttons_->adjustSize();
    const int bx = (w - buttons_->width()) / 2, by = (h - buttons_->height()) / 2;
    buttons_->move(bx, by);
    heading_->adjustSize();
    heading_->move((w - heading_->width()) / 2, by - 80);
    status_->setGeometry(10, h - 36, w - 20, 28);
}

// ---- layouts ---------------------------------------------------------------------------------

form1::form1(QWidget *parent)
    : xp::xpform(parent)
{
    setObjectName(QStringLiteral("form1"));
    // The right to change the printed layouts, registered in TabPermit under this name.
    setWindowTitle(QStringLiteral("编辑报表"));
    // Set separately from the title, which modifyreport() later extends with the file path.
    setRightsKey(QStringLiteral("编辑报表"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);
    setModal(true);
}

// An empty canLeave means leaving is allowed; a false answer keeps the frame open.
void form1::reject()
{
    if (!canLeave || canLeave())
        xp::xpform::reject();
}

void form1::closeEvent(QCloseEvent *e)
{
    if (canLeave && !canLeave()) {
        e->ignore();
        return;
    }
    xp::xpform::closeEvent(e);
}

void modifyreport(const QString &entry, QWidget *parent)
{
    const QString name = entry == QStringLiteral("交班报表") ? QStringLiteral("report/syrb")
                                                              : QStringLiteral("report/pos");
    const QString path = report::layoutFilePath(xp::startPath(name));
    if (!QFile::exists(path)) {
        platform::messageBox(QStringLiteral("报表文件不存在,可能被破坏,请重新安装或与管理员联系!"),
                             QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, parent);
        return;
    }
    form1 frame(parent);
    // The right is settled before the editor is built; if the frame may not start, nothing of the
    // layout is loaded.
    if (!frame.start())
        return;
    auto *editor = new LayoutEditor(path, &frame);
    auto *box = new QVBoxLayout(&frame);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(editor);
    // The editor's own end goes to accept(), which does not ask canLeave; the question is tied to
    // reject() and the close event.
    QObject::connect(editor, &LayoutEditor::finished, &frame, &QDialog::accept);
    // The raw pointer stays valid because the frame is the editor's parent and exec() below keeps
    // the frame on the stack.
    frame.canLeave = [editor] { return editor->confirmLeave(); };
    frame.setWindowTitle(QStringLiteral("编辑报表 - ") + path);
    // Fires once the event loop of exec() runs, when the frame is already being shown.
    QTimer::singleShot(0, &frame, [&frame] { platform::coverScreen(&frame); });
    frame.exec();
}

} // namespace till
