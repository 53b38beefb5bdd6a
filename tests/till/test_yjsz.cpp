// The hardware settings form through a real window: what it reads, enables, tests and saves.
#include "device_fixture.h"
#include "dialog_recorder.h"
#include "formenv.h"
#include "jpw.h"
#include "pos.h"
#include "windows.h"
#include "yjsz.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>

#include <algorithm>

using namespace till;
using namespace till_test;
using platform::Answer;
using platform::Icon;
using testing_support::RecordingDialogs;

namespace {

// Drives the hardware settings form with key presses, as a cashier would, and checks its widgets,
// Config.ini, the POS device objects and the bytes sent to devices. The fixture keeps one POS for
// the whole test and builds a form on it at each open, so a reopened form meets the devices as the
// last one left them. Tests usually prepare settings, open the form, select a page, tick the
// device, and then change or try it. Alt+O saves and Alt+X leaves without saving. The helpers need
// an active window, so open comes before them.
class YjszTest : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The form environment is global, so the previous one is kept here and put back in
        // TearDown; otherwise later tests would run with this operator and start folder.
        previousEnv_ = xp::environment();
        xp::FormEnvironment env;
        env.operatorId = [] { return 0; };
        env.startFolder = qEnvironmentVariable("TILL_SOURCE_DIR");
        xp::setEnvironment(env);
    }
    void TearDown() override
    {
        // The form goes first, while the environment it was started with and the device fixture
        // still exist.
        form_.reset();
        xp::setEnvironment(previousEnv_);
        DeviceTest::TearDown();
    }

    // Opens the form as the till does, shown and active.
    yjsz &open()
    {
        // The POS is created at the first open and reused later. On a reopening the new form is
        // constructed before the assignment destroys the old one, so for a moment both refer to
        // the same POS.
        form_ = std::make_unique<yjsz>(pos_ ? *pos_ : *(pos_ = std::make_unique<POS>()));
        EXPECT_TRUE(form_->start());
        form_->show();
        QApplication::setActiveWindow(form_.get());
        // Key presses and the focus widget depend on an active window, so the helpers may run only
        // after this wait.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        return *form_;
    }
    // Looks a widget up by object name and by type, so both must match: asking for a QLineEdit
    // under the name of a combo box finds nothing. Without a type argument, a widget of whatever
    // class fits.
    template <class T = QWidget>
    T *w(const char *name)
    {
        T *found = form_->findChild<T *>(QString::fromLatin1(name));
        EXPECT_TRUE(found) << name;
        return found;
    }
    // Pages are found by their visible caption, which keeps tests independent of tab order. A
    // caption that matches no tab leaves the current page in place.
    void page(const QString &caption)
    {
        auto *tabs = w<QTabWidget>("pages");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == caption)
                tabs->setCurrentIndex(i);
    }
    // Ticks or unticks a check box with the space bar.
    void tick(const char *name, bool on)
    {
        auto *c = w<QCheckBox>(name);
        // Space toggles, so it is sent only when the state differs; asking for the state already
        // there is harmless. The check afterwards catches a box that ignored the key, for instance
        // because it was disabled.
        if (c->isChecked() != on) {
            c->setFocus();
            QTest::keyClick(c, Qt::Key_Space);
        }
        EXPECT_EQ(c->isChecked(), on) << name;
    }
    // Chooses a list entry with the arrow keys.
    void choose(const char *name, const QString &text)
    {
        auto *c = w<QComboBox>(name);
        const int target = c->findText(text);
        ASSERT_GE(target, 0) << text.toStdString();
        c->setFocus();
        // The loops end once the arrow keys have moved the index to the target, so the list must
        // be enabled: tick its device first. Moving from entry 0 to entry 2 passes through entry
        // 1, and the form reacts to each entry on the way.
        while (c->currentIndex() < target)
            QTest::keyClick(c, Qt::Key_Down);
        while (c->currentIndex() > target)
            QTest::keyClick(c, Qt::Key_Up);
    }
    // Replaces a text box's content by typing.
    void type(const char *name, const QString &text)
    {
        auto *t = w<QLineEdit>(name);
        t->setFocus();
        t->selectAll();
        // Clearing the box first makes the typed text replace the old content instead of adding to
        // it. The exact comparison at the end also reveals characters the box refused or cut off.
        QTest::keyClick(t, Qt::Key_Backspace);
        QTest::keyClicks(t, text);
        EXPECT_EQ(t->text(), text);
    }
    void spin(const char *name, int value)
    {
        auto *s = w<QDoubleSpinBox>(name);
        s->setFocus();
        s->selectAll();
        QTest::keyClicks(s, QString::number(value));
        // Tab leaves the box, which completes the entry as it would for a user. The value is
        // compared afterwards, so a number outside the box's range shows up as a failure here.
        QTest::keyClick(s, Qt::Key_Tab);
        EXPECT_EQ(int(s->value()), value) << name;
    }
    void press(const char *name)
    {
        auto *b = w<QPushButton>(name);
        // A disabled button would swallow the key without a sign, so its state is asserted before
        // the press.
        ASSERT_TRUE(b->isEnabled()) << name;
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    }
    // An access key, typed into whatever has the focus; the button animates its press
    // first and acts when it comes up again.
    void altKey(Qt::Key k)
    {
        // The key goes to the focus widget and not to a button, so the form's own access keys are
        // tested. If no button is down, the wait ends at once.
        QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier);
        const auto buttons = form_->findChildren<QAbstractButton *>();
        EXPECT_TRUE(QTest::qWaitFor([&] { return std::none_of(buttons.begin(), buttons.end(),
                                                              [](QAbstractButton *b) { return b->isDown(); }); },
                                    10000));
        QCoreApplication::sendPostedEvents();   // what the click queued (the exit button's close)
    }
    QString key(const QString &section, const QString &k)
    {
        jpw::iniSetFileName("Config.ini");
        jpw::iniSetSection(section);
        return jpw::iniRead(k, "<none>");
    }

    // Declared before the form, so it is destroyed after it: the form is constructed with a
    // reference to this POS.
    std::unique_ptr<POS> pos_;
    std::unique_ptr<yjsz> form_;
    xp::FormEnvironment previousEnv_;
};

} // namespace

TEST_F(YjszTest, WithoutConfigIniEveryDeviceIsOffWithTheFormsDefaults)
{
    open();
    for (const char *c : {"scannerEnabled", "displayEnabled", "drawerEnabled", "printerEnabled", "scaleEnabled"})
        EXPECT_FALSE(w<QCheckBox>(c)->isChecked()) << c;
    EXPECT_EQ(w<QComboBox>("scannerType")->currentText(), "键盘口");
    EXPECT_EQ(w<QComboBox>("displayType")->currentText(), "并口(LPT)");
    EXPECT_EQ(w<QComboBox>("drawerType")->currentText(), "串口(COM)");
    EXPECT_EQ(w<QComboBox>("printerType")->currentText(), "有驱动小票打印机");
    EXPECT_EQ(w<QLineEdit>("displayComSettings")->text(), "2400,S,8,1");
    EXPECT_EQ(w<QLineEdit>("displayComCommand")->text(), "27,81,65,$,13");
    EXPECT_EQ(w<QLineEdit>("drawerComCommand")->text(), "2,77");
    EXPECT_EQ(w<QLineEdit>("drawerCardPath")->text(), "");
    EXPECT_EQ(w<QLineEdit>("drawerPrinterCommand")->text(), "27,112,0,50,250");
    EXPECT_EQ(w<QLineEdit>("printerComSettings")->text(), "9600,S,8,1");
    EXPECT_DOUBLE_EQ(w<QDoubleSpinBox>("displayComNumber")->value(), 123.45);
    EXPECT_EQ(w<QLineEdit>("flagText")->text(), "AB");
    // The default barcode has 13 positions: flag 1 to 2, which fits the two letters "AB", code 3
    // to 8, and the value 9 to 13. Amount and quantity share the last range because only one of
    // the two options applies at a time.
    const std::pair<const char *, int> positions[] = {{"flagBegin", 1}, {"flagEnd", 2}, {"codeBegin", 3},
                                                      {"codeEnd", 8}, {"amountBegin", 9}, {"amountEnd", 13},
                                                      {"amountDecimals", 2}, {"quantityBegin", 9},
                                                      {"quantityEnd", 13}, {"quantityDecimals", 2}};
    for (const auto &[name, v] : positions)
        EXPECT_EQ(int(w<QDoubleSpinBox>(name)->value()), v) << name;
    EXPECT_TRUE(w<QRadioButton>("byAmount")->isChecked());
    // Unticked devices: their tests cannot be pressed.
    for (const char *b : {"displayComTest", "displayLptTest", "drawerComTest", "drawerCardTest",
                          "printerComTest", "printerDriverTest"})
        EXPECT_FALSE(w<QPushButton>(b)->isEnabled()) << b;
    // A device's fields follow its tick box, while the box itself must stay usable or the device
    // could never be turned on.
    EXPECT_FALSE(w<QComboBox>("scannerType")->isEnabled());
    EXPECT_FALSE(w<QLineEdit>("flagText")->isEnabled());
    EXPECT_TRUE(w<QCheckBox>("scaleEnabled")->isEnabled());

    // A screenshot takes the form as it stands, so the page is selected first. The scale is ticked
    // before its picture to show the fields enabled.
    page("顾客显示屏");
    testing_support::screenshot(form_.get(), "yjsz-display.png");
    page("电子秤");
    tick("scaleEnabled", true);
    testing_support::screenshot(form_.get(), "yjsz-scale.png");
}

TEST_F(YjszTest, SavingWritesOnlyTheKeysOfThePagesShown)
{
    // These values mostly sit on type pages that will not be the chosen ones at saving. The
    // display changes from serial to parallel, for example, so its serial setting 1200,N,8,1 must
    // survive, while its type is overwritten.
    ini("顾客显示屏", {{"配置", "1200,N,8,1"}, {"接口类型", "串口(COM)"}});
    ini("钱箱", {{"端口", "COM7"}, {"配置", "4800,N,8,1"}});
    ini("小票打印机", {{"端口", "COM5"}, {"配置", "19200,N,8,1"}, {"接口类型", "串口(COM)"}});
    ini("电子秤", {{"数量起始位", "10"}});
    RecordingDialogs rec;
    open();
    page("顾客显示屏");
    tick("displayEnabled", true);
    choose("displayType", "并口(LPT)");
    EXPECT_TRUE(w<QLineEdit>("displayLptCommand")->isVisible());
    // Typed with blanks at both ends; the saved value further down has none.
    type("displayLptCommand", " 27,81,66,$,13 ");
    page("钱箱");
    tick("drawerEnabled", true);
    choose("drawerType", "内置卡");
    type("drawerCardPath", "/opt/drawer/open");
    page("小票打印机");
    tick("printerEnabled", true);
    choose("printerType", "有驱动小票打印机");
    page("电子秤");
    tick("scaleEnabled", true);
    spin("codeEnd", 7);
    altKey(Qt::Key_O);

    // Saving shows this one notice and closes the form. A second box would mean that a command was
    // refused or a write failed.
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "部份硬件设置改动，需要重新运行本软件才可生效！");
    EXPECT_EQ(rec.boxes[0].title, "提示");
    EXPECT_EQ(rec.boxes[0].icon, Icon::Information);
    EXPECT_FALSE(form_->isVisible());

    // The scanner page was never opened, yet its state is written too: off, with the default type.
    EXPECT_EQ(key("条码枪", "启用"), "否");
    EXPECT_EQ(key("条码枪", "接口类型"), "键盘口");
    EXPECT_EQ(key("顾客显示屏", "启用"), "是");
    EXPECT_EQ(key("顾客显示屏", "接口类型"), "并口(LPT)");
    EXPECT_EQ(key("顾客显示屏", "指令"), "27,81,66,$,13");
    EXPECT_EQ(key("顾客显示屏", "配置"), "1200,N,8,1");   // the serial page's key is kept
    // The drawer has a single command key for all its types, so the program path of the card takes
    // the place that a byte list has for the others.
    EXPECT_EQ(key("钱箱", "指令"), "/opt/drawer/open");
    EXPECT_EQ(key("钱箱", "端口"), "COM7");
    EXPECT_EQ(key("钱箱", "配置"), "4800,N,8,1");
    EXPECT_EQ(key("小票打印机", "接口类型"), "有驱动小票打印机");
    EXPECT_EQ(key("小票打印机", "端口"), "COM5");
    EXPECT_EQ(key("小票打印机", "配置"), "19200,N,8,1");
    EXPECT_EQ(key("电子秤", "编码终止位"), "7");
    EXPECT_EQ(key("电子秤", "是否按重量"), "否");
    EXPECT_EQ(key("电子秤", "金额起始位"), "9");
    EXPECT_EQ(key("电子秤", "数量起始位"), "10");    // the option not chosen is kept
    // The device object took the saved settings at once.
    EXPECT_TRUE(pos_->CustMonitor.enabled);
    EXPECT_EQ(pos_->CustMonitor.command, "27,81,66,$,13");
    EXPECT_EQ(pos_->MoneyBox.type, "内置卡");
    EXPECT_EQ(pos_->DigitalScales.cend, 7);

    // Reopened, the card path stands in every command box of the drawer page.
    open();
    EXPECT_EQ(w<QComboBox>("drawerType")->currentText(), "内置卡");
    for (const char *box : {"drawerCardPath", "drawerComCommand", "drawerLptCommand", "drawerPrinterCommand"})
        EXPECT_EQ(w<QLineEdit>(box)->text(), "/opt/drawer/open") << box;
    EXPECT_EQ(w<QComboBox>("drawerComPort")->currentIndex(), -1);   // COM7 is not among the ports
}

TEST_F(YjszTest, ACommandThatIsNotAListOfBytesIsRefusedAtSave)
{
    RecordingDialogs rec;
    open();
    page("钱箱");
    tick("drawerEnabled", true);
    // 300 is above 255 and so not a byte. Another page is selected before saving, so that the
    // refusal has to bring the drawer page, index 2, back to the front.
    type("drawerComCommand", "27,112,0,50,300");
    page("条码枪");
    altKey(Qt::Key_O);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "钱箱的指令格式不正确，请输入以逗号分隔的0-255之间的数值！");
    EXPECT_EQ(rec.boxes[0].title, "提示");
    EXPECT_EQ(rec.boxes[0].icon, Icon::Stop);
    EXPECT_TRUE(form_->isVisible());
    EXPECT_EQ(w<QTabWidget>("pages")->currentIndex(), 2);
    // All commands are checked before the first key is written, so a refusal cannot leave half of
    // the settings saved.
    EXPECT_FALSE(QFile::exists(path("Config.ini")));   // nothing was written

    type("drawerComCommand", "27,112,0,50,250");
    page("顾客显示屏");
    tick("displayEnabled", true);
    // The display command may hold $ as an item, replaced by the number to show, but $$ is neither
    // that nor a byte. The drawer is valid by now, so the second message names the display.
    type("displayLptCommand", "27,81,65,$$,13");
    altKey(Qt::Key_O);
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[1].text, "顾客显示屏的指令格式不正确，请输入以逗号分隔的0-255之间的数值（$代表数值）！");

    type("displayLptCommand", "27,81,65,$,13");
    altKey(Qt::Key_O);
    // The third box belongs to the successful save, which reaches the file only after both
    // commands have been corrected.
    EXPECT_EQ(rec.boxes.size(), 3u);
    EXPECT_EQ(key("钱箱", "指令"), "27,112,0,50,250");
}

TEST_F(YjszTest, AFailedWriteOfConfigIniIsReported)
{
    QDir().mkdir(path("Config.ini"));   // a folder in its place cannot be written
    RecordingDialogs rec;
    open();
    altKey(Qt::Key_O);
    ASSERT_EQ(rec.boxes.size(), 1u);
    // The failure takes the place of the restart notice, and the form stays open with its entries
    // so the user can try again.
    EXPECT_EQ(rec.boxes[0].text, "硬件设置保存失败，无法写入Config.ini文件！");
    EXPECT_EQ(rec.boxes[0].icon, Icon::Stop);
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(YjszTest, TestsDriveTheDevicesAndLeavingWithoutSavingUndoesThem)
{
    Pty com;
    Pty lpt;
    mapPort("COM1", com);
    mapPort("LPT1", lpt);
    // Takes the jobs meant for a printer with a driver, so they can be compared without one.
    RecordingRawPrinter raw;
    open();
    ASSERT_FALSE(pos_->CustMonitor.enabled);

    page("顾客显示屏");
    tick("displayEnabled", true);
    choose("displayType", "串口(COM)");
    choose("displayComPort", "COM1");
    type("displayComSettings", "9600,N,8,1");
    press("displayComTest");
    // The default command 27,81,65,$,13 becomes ESC, Q, A, then the sample number 123.45 in place
    // of $, then CR: 3 + 6 + 1 = 10 bytes.
    EXPECT_EQ(com.read(10), QByteArray("\x1bQA123.45\r"));
    EXPECT_TRUE(pos_->Ports.isEmpty());   // the test closes the port again
    choose("displayType", "并口(LPT)");
    choose("displayLptPort", "LPT1");
    type("displayLptCommand", "$");
    press("displayLptTest");
    EXPECT_EQ(lpt.read(6), QByteArray("123.45"));
    type("displayLptCommand", "   ");
    press("displayLptTest");   // an empty command does nothing

    page("钱箱");
    tick("drawerEnabled", true);
    choose("drawerComPort", "COM1");
    type("drawerComSettings", "9600,N,8,1");   // a terminal has no parity
    type("drawerComCommand", "27,112,0,50,250");
    press("drawerComTest");
    // The numbers 27,112,0,50,250 are sent as the bytes 1B 70 00 32 FA. The zero is an ordinary
    // byte in the middle and must not end the command.
    EXPECT_EQ(com.read(5), hex("1B700032FA"));
    // This type has a command box of its own, whose default is the same five numbers, so the raw
    // job must equal the bytes sent to COM1 above.
    choose("drawerType", "连接小票打印机");
    press("drawerPrinterTest");
    ASSERT_EQ(raw.jobs.size(), 1);
    EXPECT_EQ(raw.jobs[0], hex("1B700032FA"));

    page("小票打印机");
    tick("printerEnabled", true);
    choose("printerType", "串口(COM)");
    choose("printerComPort", "COM1");
    type("printerComSettings", "9600,N,8,1");
    press("printerComTest");
    const QByteArray text = deviceText(yjsz::TestText);
    EXPECT_EQ(com.read(text.size()), text);
    EXPECT_TRUE(text.endsWith("\r\r\r\r\r"));
    choose("printerType", "有驱动小票打印机");
    press("printerDriverTest");
    ASSERT_EQ(raw.jobs.size(), 2);
    EXPECT_EQ(raw.jobs[1], text);
    // Nothing more reached LPT1 after 123.45 was read, which covers the press with the blank
    // command.
    EXPECT_EQ(lpt.written(), QByteArray());

    EXPECT_TRUE(pos_->CustMonitor.enabled);   // a test sets the member it tried
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.texts().join('|').toStdString();
    altKey(Qt::Key_X);
    EXPECT_FALSE(form_->isVisible());
    // Left without saving: the saved settings (none) are in force again.
    EXPECT_FALSE(pos_->CustMonitor.enabled);
    EXPECT_FALSE(pos_->MoneyBox.enabled);
    EXPECT_FALSE(pos_->Printer.enabled);
    // Config.ini may exist for another section such as [端口映射], so its presence alone proves
    // nothing. What must be absent is a saved 是 for the display.
    EXPECT_FALSE(QFile::exists(path("Config.ini")) && key("顾客显示屏", "启用") == "是");
}

// A device that cannot be used says so at every test, with the port and the reason: the
// forms' own settings on a terminal (no parity there), a device that went away; the
// settings it takes then reach it without a word.
TEST_F(YjszTest, ATestOfADeviceThatCannotBeUsedSaysWhyEveryTime)
{
    Pty com;
    auto lpt = std::make_unique<Pty>();
    mapPort("COM1", com);
    mapPort("LPT1", *lpt);
    // The path is taken while the terminal exists, since the message expected after the unplugging
    // still names it.
    const QString lptDevice = lpt->device();
    open();
    // Expects exactly one box, then clears the list so the next press is judged alone. The guard
    // keeps a missing box a plain failure instead of a read from an empty list.
    const auto says = [&](const QString &text) {
        EXPECT_EQ(dialogs.texts(), QStringList{text});
        if (!dialogs.boxes.empty()) {
            EXPECT_EQ(dialogs.last().title, "系统提示");
            EXPECT_EQ(dialogs.last().icon, Icon::Exclamation);
        }
        dialogs.boxes.clear();
    };
    const QString check = QStringLiteral("。请在“硬件设置”中检查端口和配置并测试。");

    page("小票打印机");
    tick("printerEnabled", true);
    choose("printerType", "串口(COM)");
    choose("printerComPort", "COM1");
    EXPECT_EQ(w<QLineEdit>("printerComSettings")->text(), "9600,S,8,1");
    // Pressed twice because the first failure must not silence the second.
    for (int i = 0; i < 2; ++i) {
        press("printerComTest");
        says("小票打印机（COM1）无法使用：" + com.device() + "不接受配置“9600,S,8,1”" + check);
    }
    page("顾客显示屏");
    tick("displayEnabled", true);
    choose("displayType", "串口(COM)");
    choose("displayComPort", "COM1");
    press("displayComTest");
    says("顾客显示屏（COM1）无法使用：" + com.device() + "不接受配置“2400,S,8,1”" + check);
    // Refused settings must stop the test before output: neither the printer's text nor the
    // display's number reached the terminal.
    EXPECT_EQ(com.written(), QByteArray());

    page("钱箱");
    tick("drawerEnabled", true);
    choose("drawerType", "并口(LPT)");
    choose("drawerLptPort", "LPT1");
    // Destroying the terminal removes its device, while LPT1 stays mapped to the old path. The
    // reason given is therefore a missing device, not a refused setting.
    lpt.reset();   // unplugged while the form is open
    press("drawerLptTest");
    says("钱箱（LPT1）无法使用：" + lptDevice + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）" + check);

    page("顾客显示屏");
    // Only the parity letter changes, S to N, and the same test now goes through; the speed of
    // 2400 was not the obstacle.
    type("displayComSettings", "2400,N,8,1");
    press("displayComTest");
    EXPECT_EQ(com.read(10), QByteArray("\x1bQA123.45\r"));
    EXPECT_TRUE(dialogs.boxes.empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(YjszTest, CardDrawerProgramIsChosenInAFileDialogAndStarted)
{
    const QString marker = path("opened");
    const QString script = path("opener");
    QFile f(script);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The script stands in for the drawer program: it creates the marker file, whose appearance
    // proves it was started. It needs the execute permission set below.
    f.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
    f.close();
    f.setPermissions(f.permissions() | QFile::ExeOwner);
    RecordingDialogs rec;
    // The answers are used in order: the first dialog returns an empty name, as when cancelled,
    // the second the script. The path typed before them shows whether a cancel overwrites it.
    rec.files = {QString(), script};
    open();
    page("钱箱");
    tick("drawerEnabled", true);
    choose("drawerType", "内置卡");
    type("drawerCardPath", "/old");
    press("drawerCardBrowse");   // cancelled: nothing changes
    EXPECT_EQ(w<QLineEdit>("drawerCardPath")->text(), "/old");
    press("drawerCardBrowse");
    EXPECT_EQ(w<QLineEdit>("drawerCardPath")->text(), script);
    ASSERT_EQ(rec.fileRequests.size(), 2u);
    EXPECT_EQ(rec.fileRequests[0].title, "选择钱箱驱动文件");
    EXPECT_EQ(rec.fileRequests[0].caption, "驱动文件");
    EXPECT_EQ(rec.fileRequests[0].acceptText, "选择");
    EXPECT_EQ(rec.fileRequests[0].filter, "可执行程序(EXE) (*.exe);;命令(COM) (*.com);;所有文件 (*)");
    press("drawerCardTest");
    // The program runs as a separate process, so the marker may appear after the press has
    // returned; it is polled for up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
}

TEST_F(YjszTest, ScaleOptionsPositionsAndSample)
{
    // Prepares the weight option with an end of 20, beyond the usual 13 positions, and an amount
    // start of 5. The latter belongs to the option not in use, so the form must show its default 9
    // instead.
    ini("电子秤", {{"启用", "是"}, {"是否按重量", "是"}, {"数量终止位", "20"}, {"金额起始位", "5"}});
    RecordingDialogs rec;
    // One answer for each switch to the amount option: first refused, then accepted.
    rec.answers = {Answer::No, Answer::Yes};
    open();
    page("电子秤");
    EXPECT_TRUE(w<QRadioButton>("byQuantity")->isChecked());
    EXPECT_EQ(int(w<QDoubleSpinBox>("quantityEnd")->value()), 20);   // edited by hand above 13
    EXPECT_EQ(int(w<QDoubleSpinBox>("amountBegin")->value()), 9);    // the other option's key is not read
    EXPECT_TRUE(w<QDoubleSpinBox>("quantityBegin")->isEnabled());
    EXPECT_FALSE(w<QDoubleSpinBox>("amountBegin")->isEnabled());
    // Each sample label stands for one barcode position and takes the colour of its range:
    // position 1 lies in the flag, 3 in the code, 13 in the quantity.
    auto colour = [this](int i) { return w<QLabel>(qPrintable(QStringLiteral("sample%1").arg(i)))->styleSheet(); };
    EXPECT_TRUE(colour(1).contains("#ff0000"));
    EXPECT_TRUE(colour(3).contains("#0000ff"));
    EXPECT_TRUE(colour(13).contains("#00a000"));   // 9 to 20, coloured up to 13

    auto *amount = w<QRadioButton>("byAmount");
    amount->setFocus();
    QTest::keyClick(amount, Qt::Key_Space);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "电子称采用金额位，系统将不进行商品数量的计算！");
    EXPECT_EQ(rec.boxes[0].title, "硬件设置");
    EXPECT_EQ(rec.boxes[0].icon, Icon::Question);
    EXPECT_TRUE(w<QRadioButton>("byQuantity")->isChecked());   // No keeps the weight
    EXPECT_TRUE(w<QDoubleSpinBox>("quantityBegin")->isEnabled());

    // The second press uses the Yes. The option changes, and the enabled position boxes change
    // sides with it.
    QTest::keyClick(amount, Qt::Key_Space);
    EXPECT_TRUE(amount->isChecked());
    EXPECT_FALSE(w<QDoubleSpinBox>("quantityBegin")->isEnabled());
    EXPECT_TRUE(w<QDoubleSpinBox>("amountBegin")->isEnabled());

    spin("flagEnd", 1);
    // The flag's length is end - start + 1. It was 2 - 1 + 1 = 2 for "AB" and is now 1, so the
    // existing text is cut as well as later input limited.
    EXPECT_EQ(w<QLineEdit>("flagText")->text(), "A");   // start 1, end 1: one character
    EXPECT_EQ(w<QLineEdit>("flagText")->maxLength(), 1);
    // Start 3 with end 1 leaves no position for a flag, so its text box is disabled rather than
    // given a negative length.
    spin("flagBegin", 3);
    EXPECT_FALSE(w<QLineEdit>("flagText")->isEnabled());   // end before start
    // Turning the scale off also disables the option buttons and the code position, which stayed
    // enabled whichever option was chosen.
    tick("scaleEnabled", false);
    EXPECT_FALSE(w<QDoubleSpinBox>("codeBegin")->isEnabled());
    EXPECT_FALSE(w<QRadioButton>("byAmount")->isEnabled());
}
