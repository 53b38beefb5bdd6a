/*
 * Lets the operator set up and try out the scanner, customer display, cash drawer, receipt printer
 * and scale on five tabs backed by Config.ini. The constructor builds the controls, init() fills
 * them through loadSettings(), and save() checks the commands and writes the file. Test buttons
 * put the values on screen into the POS object without saving, so done() reloads the stored
 * settings unless save() has done so. While loading_ is set, switching the scale options from code
 * raises no question. The ini functions work on a current file and section, which must be chosen
 * before keys are read or written.
 */
#include "yjsz.h"

#include "appstate.h"
#include "buttons.h"
#include "controls.h"
#include "dialogs.h"
#include "jpw.h"
#include "pictures.h"
#include "pos.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace till {

namespace {

const QString ConfigFile = QStringLiteral("Config.ini");
const QString Title = QStringLiteral("硬件设置");

// Also shown on the serial page of the drawer, so a change of wording affects both devices.
const QString DisplaySettingsHint = QStringLiteral(
    "比较常见的配置是：2400,S,8,1 大部份厂商都提供此配置，如果不太清楚，请与硬件供应商联系。");
const QString DisplayCommandHint = QStringLiteral(
    "如果客显屏支持标准ESC/POS指令，请设为：27,81,65,$,13  其中$代表数值，你可以在下面输入数值测试。");
const QString DrawerCommandHint = QStringLiteral(
    "如果钱箱支持标准ESC/POS指令，请设为：2,77 也有部份钱箱使用 27,112,0,50,250 做为开启钱箱的指令。");

// Inner pages, in the order of the type lists.
enum { Com = 0, Lpt = 1, Card = 2, OnPrinter = 3 };
// The printer has its own numbering because index 2 is the driver page here, while for the drawer
// it is the card page. Each value is both the row in the type list and the page in the stack, so
// the list, the pages and these numbers must be reordered together.
enum { PrinterCom = 0, PrinterLpt = 1, PrinterDriver = 2 };

// Each colour marks one field, both in the swatch beside its settings and in the matching
// characters of the sample, so the swatches act as a legend.
const QColor FlagColour(255, 0, 0);
const QColor CodeColour(0, 0, 255);
const QColor ValueColour(0, 160, 0);

// The port names of a kind, without any ":".
QStringList ports(int kind)
{
    // Splits the answer at CR LF and drops colons, so "COM1:" becomes "COM1". The defaults in
    // loadSettings() carry no colon and findText() wants the exact text. The pages pass 1 for
    // their COM lists and 2 for their LPT lists.
    QStringList out;
    for (QString line : jpw::GetPort(kind).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        line.remove(u':');
        if (!line.trimmed().isEmpty())
            out << line;
    }
    return out;
}

// The list is returned without a parent and gets one from the layout it is added to. The other
// small builders below, from textBox() to testButton(), work the same way, so a control that is
// never placed in a layout would have no owner.
xp::xpcombo *portList(const QStringList &names, const QString &objectName)
{
    auto *c = new xp::xpcombo;
    c->setObjectName(objectName);
    c->addItems(names);
    return c;
}

// A list shows no selection when the text is not among its items.
void select(xp::xpcombo *c, const QString &text)
{
    // findText() gives -1 for a missing text, and index -1 clears the selection. With COM3 stored
    // and just COM1 and COM2 present, the list shows nothing rather than a port nobody chose.
    c->setCurrentIndex(c->findText(text));
}

xp::xptext *textBox(const QString &objectName, const QString &hint = {})
{
    auto *t = new xp::xptext;
    t->setObjectName(objectName);
    t->setToolTip(hint);
    return t;
}

QLabel *hintLabel(const QString &text)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #606060;"));
    return l;
}

// The number is for testDisplay() alone and is not written to Config.ini. The starting value
// 123.45 has digits on both sides of the decimal point, so a first test shows both.
xp::xpspinner *testNumber(const QString &objectName)
{
    auto *s = new xp::xpspinner;
    s->setObjectName(objectName);
    s->setDecimals(2);
    s->setRange(-9999999.99, 9999999.99);
    s->setValue(123.45);
    return s;
}

// The limit of 13 matches the 13 characters of the sample, and 0 stands for a field that is not
// marked there. The boxes for decimal places are made here too and share this range.
xp::xpspinner *position(const QString &objectName)
{
    auto *s = new xp::xpspinner;
    s->setObjectName(objectName);
    s->setDecimals(0);
    s->setRange(0, 13);
    s->setSingleStep(1);
    return s;
}

// A position read from the file; one edited above 13 by hand is still shown.
void setPosition(xp::xpspinner *s, const QString &key, const QString &defaultValue)
{
    // The maximum is raised before the value is set because a spin box clamps to its range: 15 in
    // the file gives a maximum of 15 and shows 15, where a limit of 13 would turn it into 13.
    // Smaller values keep the maximum at 13, and a negative one ends at 0.
    const int v = leadingInt(jpw::iniRead(key, defaultValue));
    s->setMaximum(std::max(13, v));
    s->setValue(v);
}

// A caption and its control on one row of an inner page.
void addRow(QGridLayout *g, int row, const QString &caption, QWidget *control)
{
    g->addWidget(new QLabel(caption), row, 0);
    g->addWidget(control, row, 1);
}

QPushButton *testButton(const QString &caption, const QString &objectName)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(objectName);
    return b;
}

// The position boxes have no decimals, so the cast loses nothing, and save() can write 9 instead
// of 9.0.
int whole(const xp::xpspinner *s) { return int(s->value()); }

// Shows the box and gives true when the command is not a list of byte values.
bool refuseCommand(QWidget *form, QTabWidget *tabs, QWidget *page, xp::xptext *box,
                   const QString &device, bool allowAmount)
{
    if (isValidCommand(box->text(), allowAmount))
        return false;
    // The tab comes forward before the message so the operator sees which device is meant. The
    // focus is set after the message because the message box holds it while open.
    tabs->setCurrentWidget(page);
    platform::messageBox(device + QStringLiteral("的指令格式不正确，请输入以逗号分隔的0-255之间的数值")
                             + (allowAmount ? QStringLiteral("（$代表数值）！") : QStringLiteral("！")),
                         QStringLiteral("提示"), platform::Icon::Stop, platform::Buttons::Ok, form);
    box->setFocus();
    return true;
}

// Writes keys until one fails; the rest are then left alone.
struct IniWriter {
    // Turns false at the first failed write and is not set back by put(), so save() can write all
    // sections in a row and test the result once at the end.
    bool ok = true;
    void section(const QString &name) { jpw::iniSetSection(name); }
    // Trims the value, so spaces typed around a setting or command do not reach the file. The two
    // writers below go through this one and therefore stop after a failure as well.
    void put(const QString &key, const QString &value)
    {
        if (ok)
            ok = jpw::iniWrite(key, value.trimmed());
    }
    void put(const QString &key, int value) { put(key, QString::number(value)); }
    // loadSettings() reads these words back through isYes(), so the two sides have to agree on
    // them.
    void yesNo(const QString &key, bool on) { put(key, on ? QStringLiteral("是") : QStringLiteral("否")); }
};

} // namespace

const QString yjsz::TestText = QStringLiteral("如果你能看到这行字，说明打印成功！\r\r\r\r\r");

// loading_ is set while the pages are built because buildScalePage() checks the amount option, and
// chooseAmount() would otherwise open its question in the middle of construction. No stored value
// is read here; that waits for init().
yjsz::yjsz(POS &pos, const QVariant &, QWidget *parent)
    : xp::xpform(parent), pos_(pos)
{
    loading_ = true;   // building the pages asks nothing
    setWindowTitle(Title);
    setObjectName(QStringLiteral("yjsz"));
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                   | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint);

    tabs_ = new QTabWidget;
    tabs_->setObjectName(QStringLiteral("pages"));
    // save() finds the display and drawer tabs by number, as widget(1) and widget(2). A tab
    // inserted before them, or a change of order, must be followed there.
    tabs_->addTab(buildScannerPage(), QStringLiteral("条码枪"));
    tabs_->addTab(buildDisplayPage(), QStringLiteral("顾客显示屏"));
    tabs_->addTab(buildDrawerPage(), QStringLiteral("钱箱"));
    tabs_->addTab(buildPrinterPage(), QStringLiteral("小票打印机"));
    tabs_->addTab(buildScalePage(), QStringLiteral("电子秤"));

    auto *ok = new xp::over;
    ok->setObjectName(QStringLiteral("over"));
    auto *leave = new xp::exit;
    leave->setObjectName(QStringLiteral("exit"));
    // The window closes when save() succeeds. After a refused command or a failed write it stays
    // open with the entries intact, so they can be corrected or tried again.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (save())
            accept();
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(leave);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);
    resize(620, 460);
    loading_ = false;
}

yjsz::~yjsz() = default;

// Puts the picture on the left and the heading, explanation, check box and body in a column beside
// it. check stays outside body because the contents of body are disabled when the device is
// switched off; a check box in there would be disabled too and could not be checked again.
QWidget *yjsz::pageFrame(const QString &picture, const QString &heading, const QString &text,
                         QWidget *body, QWidget *check)
{
    auto *page = new QWidget;
    auto *pic = new QLabel;
    pic->setPixmap(xp::picture(picture).pixmap(96, 96));
    pic->setFixedWidth(110);
    pic->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    auto *head = new QLabel(heading);
    QFont f = head->font();
    f.setBold(true);
    // Relative to the default font, so a 10 point font gives a 14 point heading.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    head->setFont(f);
    auto *explain = new QLabel(text);
    explain->setObjectName(QStringLiteral("explain"));
    explain->setWordWrap(true);

    auto *right = new QVBoxLayout;
    right->addWidget(head);
    right->addWidget(explain);
    right->addWidget(check);
    right->addWidget(body);
    right->addStretch();
    auto *row = new QHBoxLayout(page);
    row->addWidget(pic);
    row->addLayout(right, 1);
    return page;
}

// Creates what the display, drawer and printer pages have in common: a check box, a list of
// interface types and a stack with one inner page for each type. types and innerPages need the
// same length and order, since row i of the list shows page i. The caller passes page.area and
// page.enabled on to pageFrame().
void yjsz::makeTypedPage(TypedPage &page, const QString &prefix, const QString &device,
                         const QStringList &types, const QList<QWidget *> &innerPages)
{
    page.enabled = new xp::xpcheckbox;
    page.enabled->setObjectName(prefix + QStringLiteral("Enabled"));
    page.enabled->setText(QStringLiteral("启用") + device);
    page.type = new xp::xpcombo;
    page.type->setObjectName(prefix + QStringLiteral("Type"));
    page.type->addItems(types);
    page.inner = new QStackedWidget;
    for (QWidget *w : innerPages)
        page.inner->addWidget(w);

    page.area = new QWidget;
    auto *v = new QVBoxLayout(page.area);
    v->setContentsMargins(0, 0, 0, 0);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("接口类型：")));
    typeRow->addWidget(page.type, 1);
    v->addLayout(typeRow);
    v->addWidget(page.inner);

    // Clearing the list reports index -1, for instance after an unknown type in the file. The
    // stack then shows page 0, so save() and the operator still have a valid page. The lambda
    // keeps the stack pointer itself and does not depend on the page reference after this function
    // returns.
    connect(page.type, &QComboBox::currentIndexChanged, page.inner, [inner = page.inner](int i) {
        inner->setCurrentIndex(std::max(0, i));
    });
    connect(page.enabled, &QCheckBox::toggled, page.area, &QWidget::setEnabled);
    // The check box starts unchecked and toggled is emitted on a change, not for the starting
    // state, so the area is disabled here to match it.
    page.area->setEnabled(false);
}

// The scanner has a type but no port or command, so this page does without makeTypedPage(). follow
// keeps the list and its caption in step with the check box, and is called once with false to
// cover the starting state.
QWidget *yjsz::buildScannerPage()
{
    scannerEnabled_ = new xp::xpcheckbox;
    scannerEnabled_->setObjectName(QStringLiteral("scannerEnabled"));
    scannerEnabled_->setText(QStringLiteral("启用条码枪"));
    scannerType_ = new xp::xpcombo;
    scannerType_->setObjectName(QStringLiteral("scannerType"));
    // These texts are written to Config.ini and looked up again on loading, exactly as spelled.
    // Changing one would leave files that hold the old text without a selection. The same goes for
    // the type texts handed to makeTypedPage().
    scannerType_->addItems({QStringLiteral("键盘口"), QStringLiteral("串口(RS232)"),
                            QStringLiteral("独立式健盘口"), QStringLiteral("USB口")});
    scannerTypeLabel_ = new QLabel(QStringLiteral("接口类型："));
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(scannerTypeLabel_);
    row->addWidget(scannerType_, 1);
    auto follow = [this](bool on) {
        scannerType_->setEnabled(on);
        scannerTypeLabel_->setEnabled(on);
    };
    connect(scannerEnabled_, &QCheckBox::toggled, this, follow);
    follow(false);
    return pageFrame(QStringLiteral("tmq"), QStringLiteral("条码枪"),
                     QStringLiteral("比较常见的条码枪有 PC 健盘口、RS232串口、独立式健盘口、USB口等，建议你使用PC键盘口，此类产品无需驱动，安装方便。"),
                     body, scannerEnabled_);
}

// The serial and parallel pages have controls of their own, although the section in Config.ini has
// one port entry and one command entry. loadSettings() fills both pages from these entries, and
// save() stores the page in front.
QWidget *yjsz::buildDisplayPage()
{
    auto *serial = new QWidget;
    auto *g = new QGridLayout(serial);
    displayComPort_ = portList(ports(1), QStringLiteral("displayComPort"));
    displayComSettings_ = textBox(QStringLiteral("displayComSettings"), DisplaySettingsHint);
    displayComCommand_ = textBox(QStringLiteral("displayComCommand"), DisplayCommandHint);
    displayComNumber_ = testNumber(QStringLiteral("displayComNumber"));
    auto *sendCom = testButton(QStringLiteral("发送到客显屏"), QStringLiteral("displayComTest"));
    addRow(g, 0, QStringLiteral("端口："), displayComPort_);
    addRow(g, 1, QStringLiteral("配置："), displayComSettings_);
    g->addWidget(hintLabel(DisplaySettingsHint), 2, 1);
    addRow(g, 3, QStringLiteral("指令："), displayComCommand_);
    g->addWidget(hintLabel(DisplayCommandHint), 4, 1);
    addRow(g, 5, QStringLiteral("测试数字："), displayComNumber_);
    g->addWidget(sendCom, 6, 1, Qt::AlignLeft);

    auto *parallel = new QWidget;
    auto *p = new QGridLayout(parallel);
    displayLptPort_ = portList(ports(2), QStringLiteral("displayLptPort"));
    displayLptCommand_ = textBox(QStringLiteral("displayLptCommand"), DisplayCommandHint);
    displayLptNumber_ = testNumber(QStringLiteral("displayLptNumber"));
    auto *sendLpt = testButton(QStringLiteral("发送到客显屏"), QStringLiteral("displayLptTest"));
    addRow(p, 0, QStringLiteral("端口："), displayLptPort_);
    addRow(p, 1, QStringLiteral("指令："), displayLptCommand_);
    p->addWidget(hintLabel(DisplayCommandHint), 2, 1);
    addRow(p, 3, QStringLiteral("测试数字："), displayLptNumber_);
    p->addWidget(sendLpt, 4, 1, Qt::AlignLeft);
    p->setRowStretch(5, 1);

    // The tests take what is on screen, so settings can be tried before they are saved.
    connect(sendCom, &QPushButton::clicked, this, [this] { testDisplay(true); });
    connect(sendLpt, &QPushButton::clicked, this, [this] { testDisplay(false); });
    makeTypedPage(display_, QStringLiteral("display"), QStringLiteral("顾客显示屏"),
                  {QStringLiteral("串口(COM)"), QStringLiteral("并口(LPT)")}, {serial, parallel});
    return pageFrame(QStringLiteral("kxp"), QStringLiteral("顾客显示屏"),
                     QStringLiteral("目前支持ESC/POS标准指令集，请按设备说明书设置正确的参数。"),
                     display_.area, display_.enabled);
}

QWidget *yjsz::buildDrawerPage()
{
    // Binds each button to the page it sits on, so testDrawer() knows which controls to read
    // without asking the type list.
    auto openButton = [this](const QString &name, int inner) {
        auto *b = testButton(QStringLiteral("测试：开启钱箱"), name);
        connect(b, &QPushButton::clicked, this, [this, inner] { testDrawer(inner); });
        return b;
    };

    auto *serial = new QWidget;
    auto *g = new QGridLayout(serial);
    drawerComPort_ = portList(ports(1), QStringLiteral("drawerComPort"));
    drawerComSettings_ = textBox(QStringLiteral("drawerComSettings"), DisplaySettingsHint);
    drawerComCommand_ = textBox(QStringLiteral("drawerComCommand"), DrawerCommandHint);
    addRow(g, 0, QStringLiteral("端口："), drawerComPort_);
    addRow(g, 1, QStringLiteral("配置："), drawerComSettings_);
    g->addWidget(hintLabel(DisplaySettingsHint), 2, 1);
    addRow(g, 3, QStringLiteral("指令："), drawerComCommand_);
    g->addWidget(hintLabel(DrawerCommandHint), 4, 1);
    g->addWidget(openButton(QStringLiteral("drawerComTest"), Com), 5, 1, Qt::AlignLeft);
    g->setRowStretch(6, 1);

    auto *parallel = new QWidget;
    auto *p = new QGridLayout(parallel);
    drawerLptPort_ = portList(ports(2), QStringLiteral("drawerLptPort"));
    drawerLptCommand_ = textBox(QStringLiteral("drawerLptCommand"), DrawerCommandHint);
    addRow(p, 0, QStringLiteral("端口："), drawerLptPort_);
    addRow(p, 1, QStringLiteral("指令："), drawerLptCommand_);
    p->addWidget(hintLabel(DrawerCommandHint), 2, 1);
    p->addWidget(openButton(QStringLiteral("drawerLptTest"), Lpt), 3, 1, Qt::AlignLeft);
    p->setRowStretch(4, 1);

    auto *card = new QWidget;
    auto *c = new QGridLayout(card);
    const QString cardHint = QStringLiteral(
        "插卡式钱箱一般会提供一个开启钱箱的程序，请选择一个可执行程序以便开启钱箱。你需要在每台机器上设置此项。");
    // Holds the path of a program, not a list of byte values, though it is stored under the same
    // key as the commands of the other types. That is why save() leaves this page out of its
    // command check.
    drawerCardPath_ = textBox(QStringLiteral("drawerCardPath"), cardHint);
    auto *browse = new QPushButton(QStringLiteral("…"));
    browse->setObjectName(QStringLiteral("drawerCardBrowse"));
    browse->setFixedWidth(32);
    connect(browse, &QPushButton::clicked, this, &yjsz::chooseOpener);
    addRow(c, 0, QStringLiteral("开启指令："), drawerCardPath_);
    c->addWidget(browse, 0, 2);
    c->addWidget(hintLabel(cardHint), 1, 1, 1, 2);
    c->addWidget(openButton(QStringLiteral("drawerCardTest"), Card), 2, 1, Qt::AlignLeft);
    c->setRowStretch(3, 1);

    auto *onPrinter = new QWidget;
    auto *o = new QGridLayout(onPrinter);
    const QString onPrinterHint = QStringLiteral(
        "直接连接在小票打印机上的钱箱，一般使用27,112,0,50,250做为开启指令，部分支持标准ESC/POS指令的钱箱，应设为设为：2,77");
    drawerPrinterCommand_ = textBox(QStringLiteral("drawerPrinterCommand"), onPrinterHint);
    addRow(o, 0, QStringLiteral("指令："), drawerPrinterCommand_);
    o->addWidget(hintLabel(onPrinterHint), 1, 1);
    o->addWidget(openButton(QStringLiteral("drawerPrinterTest"), OnPrinter), 2, 1, Qt::AlignLeft);
    o->setRowStretch(3, 1);

    // Four types and four pages, both in the order Com, Lpt, Card, OnPrinter.
    makeTypedPage(drawer_, QStringLiteral("drawer"), QStringLiteral("钱箱"),
                  {QStringLiteral("串口(COM)"), QStringLiteral("并口(LPT)"), QStringLiteral("内置卡"),
                   QStringLiteral("连接小票打印机")},
                  {serial, parallel, card, onPrinter});
    return pageFrame(QStringLiteral("qx"), QStringLiteral("钱箱"),
                     QStringLiteral("目前支持ESC/POS标准指令集，请按设备说明书设置正确的参数。一些插卡式钱箱请指定开启钱箱的指令。"),
                     drawer_.area, drawer_.enabled);
}

QWidget *yjsz::buildPrinterPage()
{
    auto printButton = [this](const QString &name, int inner) {
        auto *b = testButton(QStringLiteral("测试：打印"), name);
        connect(b, &QPushButton::clicked, this, [this, inner] { testPrinter(inner); });
        return b;
    };

    auto *serial = new QWidget;
    auto *g = new QGridLayout(serial);
    const QString settingsHint = QStringLiteral(
        "比较常见的配置是：9600,S,8,1 大部份厂商都提供此配置，如果不太清楚，请与硬件供应商联系。");
    printerComPort_ = portList(ports(1), QStringLiteral("printerComPort"));
    printerComSettings_ = textBox(QStringLiteral("printerComSettings"), settingsHint);
    addRow(g, 0, QStringLiteral("端口："), printerComPort_);
    addRow(g, 1, QStringLiteral("配置："), printerComSettings_);
    g->addWidget(hintLabel(settingsHint), 2, 1);
    g->addWidget(printButton(QStringLiteral("printerComTest"), PrinterCom), 3, 1, Qt::AlignLeft);
    g->setRowStretch(4, 1);

    auto *parallel = new QWidget;
    auto *p = new QGridLayout(parallel);
    printerLptPort_ = portList(ports(2), QStringLiteral("printerLptPort"));
    addRow(p, 0, QStringLiteral("端口："), printerLptPort_);
    p->addWidget(printButton(QStringLiteral("printerLptTest"), PrinterLpt), 1, 1, Qt::AlignLeft);
    p->setRowStretch(2, 1);

    auto *driver = new QWidget;
    auto *d = new QVBoxLayout(driver);
    d->addWidget(hintLabel(QStringLiteral("对于有驱动的小票打印机，请安装好驱动，在“控制面板”中，将其设为默认打印机即可。")));
    d->addWidget(hintLabel(QStringLiteral("有驱动的小票打印机，可以修改报表。")));
    d->addWidget(printButton(QStringLiteral("printerDriverTest"), PrinterDriver), 0, Qt::AlignLeft);
    d->addStretch();

    makeTypedPage(printer_, QStringLiteral("printer"), QStringLiteral("小票打印机"),
                  {QStringLiteral("串口(COM)"), QStringLiteral("并口(LPT)"), QStringLiteral("有驱动小票打印机")},
                  {serial, parallel, driver});
    return pageFrame(QStringLiteral("dyj"), QStringLiteral("小票打印机"),
                     QStringLiteral("此地设置的打印机是前台小票所有的打印机，与报表中的打印机无关。此设置仅限制无驱动小票打印机。"),
                     printer_.area, printer_.enabled);
}

// Describes how the barcode on a scale label is divided: a flag that identifies it, an item code,
// and a value that is either a quantity or an amount. Positions count from 1 and both ends are
// included. The signals are connected near the end, once all boxes and sample labels exist,
// because recolourSample() reaches across the whole page.
QWidget *yjsz::buildScalePage()
{
    scaleEnabled_ = new xp::xpcheckbox;
    scaleEnabled_->setObjectName(QStringLiteral("scaleEnabled"));
    scaleEnabled_->setText(QStringLiteral("启用电子秤"));
    scaleArea_ = new QWidget;
    auto *g = new QGridLayout(scaleArea_);
    g->setContentsMargins(0, 0, 0, 0);

    auto swatch = [](const QColor &c, const QString &name) {
        auto *s = new QLabel;
        s->setObjectName(name);
        s->setFixedSize(16, 16);
        // name() gives the #rrggbb form that style sheets accept, for example #ff0000 for the
        // flag.
        s->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #808080;").arg(c.name()));
        return s;
    };
    flagSwatch_ = swatch(FlagColour, QStringLiteral("flagSwatch"));
    codeSwatch_ = swatch(CodeColour, QStringLiteral("codeSwatch"));
    valueSwatch_ = swatch(ValueColour, QStringLiteral("valueSwatch"));

    flagBegin_ = position(QStringLiteral("flagBegin"));
    flagEnd_ = position(QStringLiteral("flagEnd"));
    flagText_ = textBox(QStringLiteral("flagText"));
    codeBegin_ = position(QStringLiteral("codeBegin"));
    codeEnd_ = position(QStringLiteral("codeEnd"));

    auto *flagLabel = new QLabel(QStringLiteral("标识位:"));
    flagLabel->setToolTip(QStringLiteral("标识位是为了识别这个条码是由电子称打印的条码,没有识别码或识别码设置错误,系统将不能识别"));
    auto *codeLabel = new QLabel(QStringLiteral("商品编码位:"));
    codeLabel->setToolTip(QStringLiteral("商品条码"));
    int row = 0;
    g->addWidget(flagSwatch_, row, 0);
    g->addWidget(flagLabel, row, 1);
    g->addWidget(new QLabel(QStringLiteral("起始位")), row, 2);
    g->addWidget(flagBegin_, row, 3);
    g->addWidget(new QLabel(QStringLiteral("终止位")), row, 4);
    g->addWidget(flagEnd_, row, 5);
    ++row;
    g->addWidget(new QLabel(QStringLiteral("标识:")), row, 1);
    g->addWidget(flagText_, row, 3, 1, 3);
    ++row;
    g->addWidget(codeSwatch_, row, 0);
    g->addWidget(codeLabel, row, 1);
    g->addWidget(new QLabel(QStringLiteral("起始位")), row, 2);
    g->addWidget(codeBegin_, row, 3);
    g->addWidget(new QLabel(QStringLiteral("终止位")), row, 4);
    g->addWidget(codeEnd_, row, 5);

    byQuantity_ = new QRadioButton(QStringLiteral("数量(重量)位:"));
    byQuantity_->setObjectName(QStringLiteral("byQuantity"));
    byAmount_ = new QRadioButton(QStringLiteral("金额位:"));
    byAmount_->setObjectName(QStringLiteral("byAmount"));
    // Checking one option unchecks the other, so a switch emits toggled from both buttons. The
    // handlers below act on the button that was switched on and ignore the other signal.
    auto *group = new QButtonGroup(this);
    group->addButton(byQuantity_);
    group->addButton(byAmount_);
    // Adds two grid rows for one option, begin and end on the first and decimals on the second,
    // and leaves row on the second. Boxes are appended as begin, end, decimals, and
    // loadSettings(), save() and recolourSample() rely on that order. Both lists must be empty on
    // entry, because the placement below uses indexes 0 to 2.
    auto optionRow = [&](QRadioButton *option, const QString &prefix, QList<xp::xpspinner *> &boxes,
                         QList<QLabel *> &labels) {
        ++row;
        g->addWidget(option, row, 1);
        const QString captions[] = {QStringLiteral("起始位"), QStringLiteral("终止位"), QStringLiteral("小数位数")};
        const char *names[] = {"Begin", "End", "Decimals"};
        for (int i = 0; i < 3; ++i) {
            auto *l = new QLabel(captions[i]);
            auto *s = position(prefix + QLatin1String(names[i]));
            // 9, 13 and 2 are the same as the defaults in loadSettings(). That function fills the
            // boxes of the option in use, so those of the other option keep these values until the
            // operator changes them.
            s->setValue(i == 0 ? 9 : i == 1 ? 13 : 2);
            labels << l;
            boxes << s;
        }
        g->addWidget(labels[0], row, 2);
        g->addWidget(boxes[0], row, 3);
        g->addWidget(labels[1], row, 4);
        g->addWidget(boxes[1], row, 5);
        ++row;
        g->addWidget(labels[2], row, 2);
        g->addWidget(boxes[2], row, 3);
    };
    optionRow(byQuantity_, QStringLiteral("quantity"), quantityBoxes_, quantityLabels_);
    // optionRow left row on the decimals line, so row - 1 is the line of the option itself: row is
    // 4 here and the swatch lands on 3. This one swatch stands for the value field of either
    // option.
    g->addWidget(valueSwatch_, row - 1, 0);
    optionRow(byAmount_, QStringLiteral("amount"), amountBoxes_, amountLabels_);

    ++row;
    g->addWidget(new QLabel(QStringLiteral("示例:")), row, 1);
    auto *sampleRow = new QHBoxLayout;
    sampleRow->setSpacing(2);
    // Thirteen characters with one label each, so position p is sample_[p - 1]. The default
    // settings divide them into flag AB (1 to 2), code C12345 (3 to 8) and value 67890 (9 to 13).
    const QString chars = QStringLiteral("ABC1234567890");
    for (int i = 0; i < chars.size(); ++i) {
        auto *c = new QLabel(chars.mid(i, 1));
        c->setObjectName(QStringLiteral("sample%1").arg(i + 1));
        c->setAlignment(Qt::AlignCenter);
        c->setFixedWidth(16);
        sample_ << c;
        sampleRow->addWidget(c);
    }
    sampleRow->addStretch();
    g->addLayout(sampleRow, row, 2, 1, 4);
    g->setColumnStretch(6, 1);

    connect(scaleEnabled_, &QCheckBox::toggled, this, &yjsz::applyScaleEnabling);
    // Switching to quantity takes effect without a question, unlike the amount option. During
    // loading the update is skipped, because loadSettings() makes it once at its end.
    connect(byQuantity_, &QRadioButton::toggled, this, [this](bool on) {
        if (on && !loading_)
            applyScaleEnabling();
    });
    connect(byAmount_, &QRadioButton::toggled, this, &yjsz::chooseAmount);
    for (xp::xpspinner *s : {flagBegin_, flagEnd_, codeBegin_, codeEnd_})
        connect(s, &QDoubleSpinBox::valueChanged, this, &yjsz::recolourSample);
    for (xp::xpspinner *s : quantityBoxes_ + amountBoxes_)
        connect(s, &QDoubleSpinBox::valueChanged, this, &yjsz::recolourSample);

    // Gives the pair a checked option before any settings are read. The scale check box is still
    // off, so the call that follows does no more than disable the area.
    byAmount_->setChecked(true);
    applyScaleEnabling();
    return pageFrame(QStringLiteral("dzc"), QStringLiteral("电子秤"),
                     QStringLiteral("请严格参照电子秤说明书,设置以下参数"), scaleArea_, scaleEnabled_);
}

bool yjsz::init()
{
    // The base class goes first; when it refuses, the settings are not read and the caller gets
    // false.
    if (!xp::xpform::init())
        return false;
    loadSettings();
    return true;
}

// Several inner pages show the same key of a section. With COM3 stored as the display port, the
// serial list selects COM3 if it is present and the parallel list has no selection; with no port
// stored, each page falls back to its own default, COM1 or LPT1. loading_ keeps the amount
// question away while the options are set from the file.
void yjsz::loadSettings()
{
    loading_ = true;
    jpw::iniSetFileName(ConfigFile);

    jpw::iniSetSection(QStringLiteral("条码枪"));
    scannerEnabled_->setChecked(isYes(jpw::iniRead(QStringLiteral("启用"), QStringLiteral("否"))));
    scannerType_->setCurrentIndex(scannerType_->findText(jpw::iniRead(QStringLiteral("接口类型"), QStringLiteral("键盘口"))));

    auto typeAndCheck = [](TypedPage &page, const QString &defaultType) {
        page.type->setCurrentIndex(page.type->findText(jpw::iniRead(QStringLiteral("接口类型"), defaultType)));
        // Page and area are set directly as well as through the signals, because no signal comes
        // when the list or check box already has the wanted state. The stack must match the stored
        // type, since save() decides by the page in front which keys to write.
        page.inner->setCurrentIndex(std::max(0, page.type->currentIndex()));
        page.enabled->setChecked(isYes(jpw::iniRead(QStringLiteral("启用"), QStringLiteral("否"))));
        page.area->setEnabled(page.enabled->isChecked());
    };
    auto read = [](const QString &key, const QString &defaultValue) { return jpw::iniRead(key, defaultValue); };

    jpw::iniSetSection(QStringLiteral("顾客显示屏"));
    typeAndCheck(display_, QStringLiteral("并口(LPT)"));
    select(displayComPort_, read(QStringLiteral("端口"), QStringLiteral("COM1")));
    displayComSettings_->setText(read(QStringLiteral("配置"), QStringLiteral("2400,S,8,1")));
    displayComCommand_->setText(read(QStringLiteral("指令"), QStringLiteral("27,81,65,$,13")));
    select(displayLptPort_, read(QStringLiteral("端口"), QStringLiteral("LPT1")));
    displayLptCommand_->setText(read(QStringLiteral("指令"), QStringLiteral("27,81,65,$,13")));

    jpw::iniSetSection(QStringLiteral("钱箱"));
    typeAndCheck(drawer_, QStringLiteral("串口(COM)"));
    select(drawerComPort_, read(QStringLiteral("端口"), QStringLiteral("COM1")));
    drawerComSettings_->setText(read(QStringLiteral("配置"), QStringLiteral("2400,S,8,1")));
    drawerComCommand_->setText(read(QStringLiteral("指令"), QStringLiteral("2,77")));
    select(drawerLptPort_, read(QStringLiteral("端口"), QStringLiteral("LPT1")));
    drawerLptCommand_->setText(read(QStringLiteral("指令"), QStringLiteral("2,77")));
    drawerCardPath_->setText(read(QStringLiteral("指令"), QString()));
    drawerPrinterCommand_->setText(read(QStringLiteral("指令"), QStringLiteral("27,112,0,50,250")));

    jpw::iniSetSection(QStringLiteral("小票打印机"));
    typeAndCheck(printer_, QStringLiteral("有驱动小票打印机"));
    select(printerComPort_, read(QStringLiteral("端口"), QStringLiteral("COM1")));
    printerComSettings_->setText(read(QStringLiteral("配置"), QStringLiteral("9600,S,8,1")));
    select(printerLptPort_, read(QStringLiteral("端口"), QStringLiteral("LPT1")));

    jpw::iniSetSection(QStringLiteral("电子秤"));
    scaleEnabled_->setChecked(isYes(read(QStringLiteral("启用"), QStringLiteral("否"))));
    // Decides which half of the value settings is read: the 数量 keys into the quantity boxes or the
    // 金额 keys into the amount boxes. save() writes by the same choice.
    const bool quantity = isYes(read(QStringLiteral("是否按重量"), QStringLiteral("否")));
    (quantity ? byQuantity_ : byAmount_)->setChecked(true);
    // Begin and end are set before the text because each change runs recolourSample(), which
    // limits the length of the flag. With 1 and 2 the box takes two characters by the time AB
    // arrives.
    setPosition(flagBegin_, QStringLiteral("标识起始位"), QStringLiteral("1"));
    setPosition(flagEnd_, QStringLiteral("标识终止位"), QStringLiteral("2"));
    flagText_->setText(read(QStringLiteral("标识"), QStringLiteral("AB")));
    setPosition(codeBegin_, QStringLiteral("编码起始位"), QStringLiteral("3"));
    setPosition(codeEnd_, QStringLiteral("编码终止位"), QStringLiteral("8"));
    const QStringList keys = quantity
        ? QStringList{QStringLiteral("数量起始位"), QStringLiteral("数量终止位"), QStringLiteral("数量小数位")}
        : QStringList{QStringLiteral("金额起始位"), QStringLiteral("金额终止位"), QStringLiteral("金额小数位")};
    const QString defaults[] = {QStringLiteral("9"), QStringLiteral("13"), QStringLiteral("2")};
    QList<xp::xpspinner *> &boxes = quantity ? quantityBoxes_ : amountBoxes_;
    for (int i = 0; i < 3; ++i)
        setPosition(boxes[i], keys[i], defaults[i]);
    loading_ = false;
    // The option handlers did nothing while loading_ was set, so the usable boxes and the sample
    // are brought in line with the final values here.
    applyScaleEnabling();
}

// With the scale off, disabling the area is enough, since child widgets follow their parent. With
// it on, the boxes of the chosen option become usable and the others do not, and the sample is
// coloured again because its value field may now come from the other set of boxes.
void yjsz::applyScaleEnabling()
{
    const bool on = scaleEnabled_->isChecked();
    scaleArea_->setEnabled(on);
    if (!on)
        return;
    const bool quantity = byQuantity_->isChecked();
    for (int i = 0; i < 3; ++i) {
        quantityBoxes_[i]->setEnabled(quantity);
        quantityLabels_[i]->setEnabled(quantity);
        amountBoxes_[i]->setEnabled(!quantity);
        amountLabels_[i]->setEnabled(!quantity);
    }
    recolourSample();
}

// Asks before the amount option takes effect. While the question is open the quantity boxes are
// still the usable ones, because applyScaleEnabling() waits for a Yes; a refusal therefore has
// nothing but the radio button to put back.
void yjsz::chooseAmount(bool on)
{
    if (!on || loading_)
        return;
    const platform::Answer a = platform::messageBox(
        QStringLiteral("电子称采用金额位，系统将不进行商品数量的计算！"), Title, platform::Icon::Question,
        platform::Buttons::YesNo, this);
    if (a != platform::Answer::Yes) {
        // Keeps the quantity handler quiet while the option is put back, as the boxes were not
        // switched and need no update.
        loading_ = true;
        byQuantity_->setChecked(true);
        loading_ = false;
        return;
    }
    applyScaleEnabling();
}

// Clears all colours first, so characters that have left a field lose theirs. Where fields
// overlap, the one painted last wins: value over code, and code over flag.
void yjsz::recolourSample()
{
    for (QLabel *c : std::as_const(sample_))
        c->setStyleSheet(QString());
    const int fb = whole(flagBegin_), fe = whole(flagEnd_);
    // Both ends belong to the flag, hence the + 1: positions 1 to 2 allow two characters, 3 to 3
    // allows one, and a longer text keeps its first characters. With the end below the begin there
    // is no length to allow, so the box is disabled and its text left alone.
    if (fe >= fb) {
        flagText_->setEnabled(true);
        flagText_->setMaxLength(fe - fb + 1);
        if (flagText_->text().size() > fe - fb + 1)
            flagText_->setText(flagText_->text().left(fe - fb + 1));
    } else {
        flagText_->setEnabled(false);
    }
    auto paint = [this](int begin, int end, const QColor &c) {
        // A begin of 0 marks no field and would lead to index -1 in sample_. The loop also stops
        // at the last label, so an end of 15 paints up to position 13.
        if (begin <= 0)
            return;
        for (int i = begin; i <= end && i <= int(sample_.size()); ++i)
            sample_[i - 1]->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(c.name()));
    };
    paint(fb, fe, FlagColour);
    paint(whole(codeBegin_), whole(codeEnd_), CodeColour);
    const QList<xp::xpspinner *> &value = byQuantity_->isChecked() ? quantityBoxes_ : amountBoxes_;
    paint(whole(value[0]), whole(value[1]), ValueColour);
}

void yjsz::chooseOpener()
{
    platform::FileRequest r;
    r.title = QStringLiteral("选择钱箱驱动文件");
    // Programs on this system seldom carry an extension: every file is offered as well.
    r.filter = platform::fileTypesFilter(QStringLiteral("可执行程序(EXE):exe;命令(COM):com;所有文件:*"));
    r.caption = QStringLiteral("驱动文件");
    r.acceptText = QStringLiteral("选择");
    r.parent = this;
    const QString chosen = platform::dialogs().openFile(r);
    // An empty answer leaves the path already in the box as it was.
    if (!chosen.isEmpty())
        drawerCardPath_->setText(chosen);
}

// Shows the test number on the display using the values on screen; a command that is empty or just
// spaces ends the test at once. CustMonitor is left with the tried values until save() or done()
// calls LoadSetting().
void yjsz::testDisplay(bool serial)
{
    xp::xptext *command = serial ? displayComCommand_ : displayLptCommand_;
    if (command->text().remove(u' ').isEmpty())
        return;
    pos_.ClearPorts();
    // Set whatever the check box on the page says, so a device can be tried before it is enabled.
    // The drawer and printer tests do the same.
    pos_.CustMonitor.enabled = true;
    if (serial)
        pos_.CustMonitor.Set(QStringLiteral("串口"), displayComPort_->currentText(),
                             displayComSettings_->text().trimmed(), command->text().trimmed());
    else
        pos_.CustMonitor.Set(QStringLiteral("并口"), displayLptPort_->currentText(), QString(),
                             command->text().trimmed());
    const double number = (serial ? displayComNumber_ : displayLptNumber_)->value();
    pos_.CustMonitor.OutPut(Money::fromDouble(number));
    pos_.ClearPorts();
}

// The card type starts the chosen program and uses no port, so it returns before ClearPorts(). For
// the other types the values of the given page go into MoneyBox, which then opens the drawer.
void yjsz::testDrawer(int innerPage)
{
    if (innerPage == Card) {
        const QString path = drawerCardPath_->text().trimmed();
        if (!path.isEmpty())
            startDrawerOpener(path);
        return;
    }
    xp::xptext *command = innerPage == Com ? drawerComCommand_ : innerPage == Lpt ? drawerLptCommand_
                                                                                  : drawerPrinterCommand_;
    // An empty command ends the test for a serial or parallel drawer. For a drawer on the printer
    // it is passed on as it is.
    if (innerPage != OnPrinter && command->text().remove(u' ').isEmpty())
        return;
    pos_.ClearPorts();
    pos_.MoneyBox.enabled = true;
    if (innerPage == Com)
        pos_.MoneyBox.Set(QStringLiteral("串口"), drawerComPort_->currentText(),
                          drawerComSettings_->text().trimmed(), command->text().trimmed());
    else if (innerPage == Lpt)
        pos_.MoneyBox.Set(QStringLiteral("并口"), drawerLptPort_->currentText(), QString(),
                          command->text().trimmed());
    else
        pos_.MoneyBox.Set(QStringLiteral("连接小票打印机"), QString(), QString(), command->text().trimmed());
    pos_.MoneyBox.Open();
    pos_.ClearPorts();
}

// The printer pages have no command box, so the last argument of Set() is empty for each type. The
// driver type has no port or settings to pass either.
void yjsz::testPrinter(int innerPage)
{
    pos_.ClearPorts();
    pos_.Printer.enabled = true;
    if (innerPage == PrinterCom)
        pos_.Printer.Set(QStringLiteral("串口"), printerComPort_->currentText(),
                         printerComSettings_->text().trimmed(), QString());
    else if (innerPage == PrinterLpt)
        pos_.Printer.Set(QStringLiteral("并口"), printerLptPort_->currentText(), QString(), QString());
    else
        pos_.Printer.Set(QStringLiteral("有驱动打印机"), QString(), QString(), QString());
    pos_.Printer.Print(TestText);
    pos_.ClearPorts();
}

// The command checks come before the first write, so a refused command leaves Config.ini as it
// was. They look at the page in front, even for a device that is switched off. After that the
// sections are written in a row and the result is tested once.
bool yjsz::save()
{
    // Refuse a command the device object could not send as it reads.
    const int displayPage = display_.inner->currentIndex();
    const int drawerPage = drawer_.inner->currentIndex();
    QWidget *displayTab = tabs_->widget(1), *drawerTab = tabs_->widget(2);
    // allowAmount is true because a display command such as 27,81,65,$,13 has a place for the
    // number. The drawer sends no amount and is checked with false.
    if (refuseCommand(this, tabs_, displayTab, displayPage == Com ? displayComCommand_ : displayLptCommand_,
                      QStringLiteral("顾客显示屏"), true))
        return false;
    xp::xptext *drawerCommand = drawerPage == Com ? drawerComCommand_
                              : drawerPage == Lpt ? drawerLptCommand_
                              : drawerPage == OnPrinter ? drawerPrinterCommand_ : nullptr;
    if (drawerCommand && refuseCommand(this, tabs_, drawerTab, drawerCommand, QStringLiteral("钱箱"), false))
        return false;

    jpw::iniSetFileName(ConfigFile);
    IniWriter w;
    w.section(QStringLiteral("条码枪"));
    w.yesNo(QStringLiteral("启用"), scannerEnabled_->isChecked());
    w.put(QStringLiteral("接口类型"), scannerType_->currentText());

    w.section(QStringLiteral("顾客显示屏"));
    w.yesNo(QStringLiteral("启用"), display_.enabled->isChecked());
    w.put(QStringLiteral("接口类型"), display_.type->currentText());
    // Just the page in front is written, because the inner pages share the keys of the section.
    // The parallel type does not touch 配置, so an earlier serial setting stays in the file.
    if (displayPage == Com) {
        w.put(QStringLiteral("端口"), displayComPort_->currentText());
        w.put(QStringLiteral("配置"), displayComSettings_->text());
        w.put(QStringLiteral("指令"), displayComCommand_->text());
    } else {
        w.put(QStringLiteral("端口"), displayLptPort_->currentText());
        w.put(QStringLiteral("指令"), displayLptCommand_->text());
    }

    w.section(QStringLiteral("钱箱"));
    w.yesNo(QStringLiteral("启用"), drawer_.enabled->isChecked());
    w.put(QStringLiteral("接口类型"), drawer_.type->currentText());
    switch (drawerPage) {
    case Com:
        w.put(QStringLiteral("端口"), drawerComPort_->currentText());
        w.put(QStringLiteral("配置"), drawerComSettings_->text());
        w.put(QStringLiteral("指令"), drawerComCommand_->text());
        break;
    case Lpt:
        w.put(QStringLiteral("端口"), drawerLptPort_->currentText());
        w.put(QStringLiteral("指令"), drawerLptCommand_->text());
        break;
    case Card:
        w.put(QStringLiteral("指令"), drawerCardPath_->text());
        break;
    default:
        w.put(QStringLiteral("指令"), drawerPrinterCommand_->text());
        break;
    }

    w.section(QStringLiteral("小票打印机"));
    w.yesNo(QStringLiteral("启用"), printer_.enabled->isChecked());
    w.put(QStringLiteral("接口类型"), printer_.type->currentText());
    // For the driver type neither branch runs, and any earlier port and settings stay in the file.
    if (printer_.inner->currentIndex() == PrinterCom) {
        w.put(QStringLiteral("端口"), printerComPort_->currentText());
        w.put(QStringLiteral("配置"), printerComSettings_->text());
    } else if (printer_.inner->currentIndex() == PrinterLpt) {
        w.put(QStringLiteral("端口"), printerLptPort_->currentText());
    }

    w.section(QStringLiteral("电子秤"));
    w.yesNo(QStringLiteral("启用"), scaleEnabled_->isChecked());
    w.put(QStringLiteral("标识起始位"), whole(flagBegin_));
    w.put(QStringLiteral("标识终止位"), whole(flagEnd_));
    w.put(QStringLiteral("标识"), flagText_->text());
    w.put(QStringLiteral("编码起始位"), whole(codeBegin_));
    w.put(QStringLiteral("编码终止位"), whole(codeEnd_));
    const bool quantity = byQuantity_->isChecked();
    w.yesNo(QStringLiteral("是否按重量"), quantity);
    const QList<xp::xpspinner *> &value = quantity ? quantityBoxes_ : amountBoxes_;
    // The prefix builds the key names that loadSettings() looks for: 数量 gives 数量起始位, 数量终止位 and
    // 数量小数位. The keys of the option not chosen keep their earlier values.
    const QString prefix = quantity ? QStringLiteral("数量") : QStringLiteral("金额");
    w.put(prefix + QStringLiteral("起始位"), whole(value[0]));
    w.put(prefix + QStringLiteral("终止位"), whole(value[1]));
    w.put(prefix + QStringLiteral("小数位"), whole(value[2]));

    if (!w.ok) {
        platform::messageBox(QStringLiteral("硬件设置保存失败，无法写入Config.ini文件！"), QStringLiteral("错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }
    // Set once all writes have succeeded, and tells done() that the reload has already happened.
    // The reload replaces values left over from a test with those just written, though as the
    // message says, some changes wait for a restart.
    saved_ = true;
    pos_.LoadSetting();
    platform::messageBox(QStringLiteral("部份硬件设置改动，需要重新运行本软件才可生效！"), QStringLiteral("提示"),
                         platform::Icon::Information, platform::Buttons::Ok, this);
    return true;
}

// accept() and reject() both end here, so the reload also covers a window that is closed or
// cancelled after a test.
void yjsz::done(int r)
{
    // A test leaves a member set to the tested values; leaving without saving puts the
    // saved settings back in force.
    if (!saved_)
        pos_.LoadSetting();
    xp::xpform::done(r);
}

void openHardwareSettings(const QVariant &argument, QWidget *parent)
{
    // Without an application object or its POS the call does nothing, since the form needs that
    // POS from construction to done().
    if (!core::hasApp() || !core::app().Pos)
        return;
    yjsz form(*core::app().Pos, argument, parent);
    form.openModal();
}

} // namespace till
