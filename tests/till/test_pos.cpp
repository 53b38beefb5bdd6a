// The device object on pseudo-terminals: the exact bytes each device receives.
#include "device_fixture.h"
#include "pos.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <termios.h>

using namespace till;
using namespace till_test;

namespace {

const QString Serial = QStringLiteral("串口(COM)");
const QString Parallel = QStringLiteral("并口(LPT)");

// Writes all five keys, even if empty, so a second call for the same section replaces whatever an
// earlier one left there.
QList<std::pair<QString, QString>> device(const QString &type, const QString &port,
                                          const QString &settings, const QString &command)
{
    return {{"启用", "是"}, {"接口类型", type}, {"端口", port}, {"配置", settings}, {"指令", command}};
}

} // namespace

class PosTest : public DeviceTest {};

TEST_F(PosTest, DisplayShowsTheAmountAfterTheModeCommand)
{
    Pty com;
    mapPort("COM2", com);
    ini("顾客显示屏", device(Serial, "COM2", "2400,N,8,1", "27,81,65,$,13"));
    POS pos;
    ASSERT_TRUE(pos.CustMonitor.enabled);
    EXPECT_TRUE(pos.CustMonitor.SetMode(1));
    EXPECT_TRUE(pos.CustMonitor.OutPut(Money::fromDouble(12.5)));
    // Twelve bytes in two commands: ESC s and the digit 1 from SetMode, then 27,81,65 as 1B 51 41,
    // "12.50" in place of the $, and 13 as 0D. Comparing in hex keeps control bytes readable when
    // the test fails.
    EXPECT_EQ(com.read(12).toHex(' '), hex("1B73311B5141313" "22E35300D").toHex(' '));
}

TEST_F(PosTest, DisplayOnAParallelPortGetsTheSameBytes)
{
    Pty lpt;
    mapPort("LPT1", lpt);
    // The settings are empty because baud rate and parity mean nothing on a parallel port.
    ini("顾客显示屏", device(Parallel, "LPT1", "", "27,81,65,$,13"));
    POS pos;
    EXPECT_TRUE(pos.CustMonitor.SetMode(4));
    EXPECT_TRUE(pos.CustMonitor.OutPut(Money::fromInt(-5)));
    EXPECT_EQ(lpt.read(11), QByteArray("\x1bs4\x1bQA-5.00\r"));
}

TEST_F(PosTest, AmountIsWrittenWithTwoDecimals)
{
    // The edge cases are the rounding ones: 0.005 goes up to 0.01, and -0.004 becomes 0.00 without
    // a minus sign.
    const struct {
        const char *amount;
        const char *text;
    } rows[] = {{"12.5", "12.50"}, {"123.45", "123.45"}, {"5", "5.00"}, {"-5", "-5.00"},
                {"0.005", "0.01"}, {"-0.004", "0.00"}, {"0.5", "0.50"}, {"1234567.891", "1234567.89"}};
    Pty com;
    mapPort("COM2", com);
    // With $ as the whole command, the device receives the amount's text and nothing around it.
    ini("顾客显示屏", device(Serial, "COM2", "2400,N,8,1", "$"));
    POS pos;
    for (const auto &row : rows) {
        pos.CustMonitor.OutPut(*Money::parse(row.amount));
        EXPECT_EQ(com.read(int(strlen(row.text))), QByteArray(row.text)) << row.amount;
    }
}

TEST_F(PosTest, CommandTextsBecomeBytes)
{
    // The expected bytes may contain blanks, since fromHex skips anything that is not a hex digit:
    // "1B70003 2FA" is 1B 70 00 32 FA, where 50 is 32 and 250 is FA. An element starting with $ is
    // replaced whole, so $AMOUNT leaves none of its letters behind.
    const struct {
        const char *command;
        QByteArray bytes;
    } rows[] = {
        {"27,112,0,50,250", hex("1B70003 2FA")},
        {"2,77", hex("024D")},
        {" 27, 81 ,65", hex("1B5141")},   // leading blanks; a number followed by blanks
        {"27,x,13", hex("1B000D")},        // not a number: byte 0
        {"27,256,-1,13", hex("1B0D")},     // outside 0-255: no byte
        {"", {}},
        {"$,$", hex("3132 3132")},         // every "$" element is the amount
        {"$AMOUNT,13", hex("31320D")},
    };
    // The amount is passed as the text "12", which shows up as 31 32.
    for (const auto &row : rows)
        EXPECT_EQ(commandBytes(row.command, "12").toHex(), row.bytes.toHex()) << row.command;
}

// The check is stricter than the conversion tested above: "27,256" can be converted, with the 256
// left out, but is not valid. The second argument says whether $ is allowed, numbers are decimal
// only, and an empty command is valid.
TEST_F(PosTest, OnlyByteListsAreValidCommands)
{
    EXPECT_TRUE(isValidCommand("27,112,0,50,250", false));
    EXPECT_TRUE(isValidCommand(" 27 , 81,65,$,13 ", true));
    EXPECT_TRUE(isValidCommand("", false));
    EXPECT_FALSE(isValidCommand("27,81,65,$,13", false));
    EXPECT_FALSE(isValidCommand("27,256", false));
    EXPECT_FALSE(isValidCommand("27,-1", false));
    EXPECT_FALSE(isValidCommand("27,,13", false));
    EXPECT_FALSE(isValidCommand("27;13", false));
    EXPECT_FALSE(isValidCommand("1b,70", false));
    EXPECT_FALSE(isValidCommand("27,1.5", false));
}

TEST_F(PosTest, DrawerOpensWithItsCommandOnEachPortType)
{
    for (const QString &type : {Serial, Parallel}) {
        SCOPED_TRACE(type.toStdString());
        // A new terminal for each port type, so bytes from the first round cannot satisfy the
        // second.
        Pty pty;
        const QString port = type == Serial ? "COM1" : "LPT2";
        mapPort(port, pty);
        ini("钱箱", device(type, port, "9600,N,8,1", "27,112,0,50,250"));
        POS pos;
        EXPECT_TRUE(pos.MoneyBox.Open());
        EXPECT_EQ(pty.read(5).toHex(' '), hex("1B700032FA").toHex(' '));
    }
}

TEST_F(PosTest, DrawerOnTheReceiptPrinterGoesRawToTheDefaultPrinter)
{
    // Takes the place of the raw printer for as long as it lives and puts the previous one back
    // when it goes, so it has to be created before the drawer opens.
    RecordingRawPrinter printer;
    ini("钱箱", device("连接小票打印机", "", "", "27,112,0,50,250"));
    POS pos;
    EXPECT_TRUE(pos.MoneyBox.Open());
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0], hex("1B700032FA"));
}

TEST_F(PosTest, CardDrawerStartsOnlyAnExecutableGivenByAbsolutePath)
{
    const QString opened = path("opened");
    const QString wrongly = path("started though refused");
    // Each script does nothing but create its marker file, so the marker's existence tells whether
    // the script ran. The marker is quoted in the script because one of the paths contains blanks.
    auto writeScript = [](const QString &file, const QString &marker, bool executable) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFile::ExeOwner);
    };
    const QString script = path("open drawer.sh");   // a blank in the path stays one argument
    writeScript(script, opened, true);
    // Executable and present in the working folder, so being named by a relative path is the only
    // ground for refusing it.
    writeScript(path("refused drawer.sh"), wrongly, true);
    writeScript(path("plain.sh"), wrongly, false);

    const QString refused[] = {
        "refused drawer.sh",                  // relative
        path("plain.sh"),                     // not executable
        path("missing"),                      // no such file
        "/bin/true; touch '" + wrongly + "'", // a shell would run the second command
        path(""),                             // a folder
    };
    for (const QString &command : refused) {
        // Refused before anything starts: no process is left to wait for.
        EXPECT_FALSE(startDrawerOpener(command)) << command.toStdString();
        // The same command also goes through the configured drawer, to cover the way a till
        // reaches it.
        ini("钱箱", device("内置卡", "", "", command));
        POS pos;
        pos.MoneyBox.Open();
    }

    ini("钱箱", device("内置卡", "", "", script));
    POS pos;
    EXPECT_TRUE(pos.MoneyBox.Open());
    // The opener is a process of its own, and Open can return before the script has done its work,
    // hence the wait of up to ten seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(opened); }, 10000));
    // Checked last, so that a refused script started by mistake has had at least as long to leave
    // its marker as the accepted one.
    EXPECT_FALSE(QFileInfo::exists(wrongly));
}

TEST_F(PosTest, TwoDevicesOnOnePortShareTheFirstOpenersHandle)
{
    Pty com;
    mapPort("COM1", com);
    // The port is written in lower case here and in upper case for the drawer; both must end up
    // under the single key COM1.
    ini("顾客显示屏", device(Serial, "com1", "2400,N,8,1", "27,81,65,$,13"));
    ini("钱箱", device(Serial, "COM1", "9600,N,8,1", "2,77"));
    POS pos;
    pos.CustMonitor.OutPut(Money::fromInt(1));
    pos.MoneyBox.Open();
    // Eight bytes from the display, 1B 51 41, "1.00" and 0D, are followed by the drawer's two, 02
    // 4D, on the same line.
    EXPECT_EQ(com.read(10), QByteArray("\x1bQA1.00\r\x02M"));
    EXPECT_EQ(pos.Ports.keys(), QStringList{"COM1"});
    EXPECT_EQ(com.outputSpeed(), unsigned(B2400));   // the drawer's 9600 was not applied

    // Closing the ports is what lets the next device bring its own speed.
    pos.ClearPorts();
    EXPECT_TRUE(pos.Ports.isEmpty());
    pos.MoneyBox.Open();
    EXPECT_EQ(com.read(2), QByteArray("\x02M"));
    EXPECT_EQ(com.outputSpeed(), unsigned(B9600));   // the drawer opened first this time
}

TEST_F(PosTest, LoadSettingClosesThePortsAndRereadsTheSections)
{
    Pty com;
    mapPort("COM1", com);
    ini("钱箱", device(Serial, "COM1", "2400,N,8,1", "2,77"));
    POS pos;
    pos.MoneyBox.Open();
    EXPECT_EQ(com.read(2), QByteArray("\x02M"));
    ASSERT_EQ(pos.Ports.size(), 1);

    // Only two keys are rewritten; enabled, type and port stay in the section from the first call,
    // and the drawer still needs them.
    ini("钱箱", {{"指令", "27,112,0,50,250"}, {"配置", "9600,N,8,1"}});
    pos.LoadSetting();
    EXPECT_TRUE(pos.Ports.isEmpty());
    pos.MoneyBox.Open();
    EXPECT_EQ(com.read(5), hex("1B700032FA"));
    // The new speed shows that the port was really opened again, since a handle that is still open
    // keeps its first opener's speed.
    EXPECT_EQ(com.outputSpeed(), unsigned(B9600));
}

TEST_F(PosTest, APortThatDisappearsIsReopenedWhenItComesBack)
{
    auto first = std::make_unique<Pty>();
    mapPort("COM2", *first);
    ini("顾客显示屏", device(Serial, "COM2", "2400,N,8,1", "$"));
    POS pos;
    ASSERT_TRUE(pos.WriteCOM("COM2", "2400,N,8,1", "1"));
    EXPECT_EQ(first->read(1), QByteArray("1"));

    first->hangUp();
    // This failure is noticed on an open handle, which is then dropped. The next attempt has to
    // open the port afresh and fails because the mapping still names the vanished terminal.
    EXPECT_FALSE(pos.WriteCOM("COM2", "2400,N,8,1", "2"));
    EXPECT_TRUE(pos.Ports.isEmpty());   // the dead handle is forgotten
    EXPECT_FALSE(pos.WriteCOM("COM2", "2400,N,8,1", "3"));

    Pty second;
    // The mapping changes while the POS exists, and no LoadSetting follows; it is looked up again
    // when the port is next opened.
    mapPort("COM2", second);
    EXPECT_TRUE(pos.WriteCOM("COM2", "2400,N,8,1", "4"));
    EXPECT_EQ(second.read(1), QByteArray("4"));
}

// A device whose port fails says so once, with the port and the reason, and goes on trying;
// it says so again after output reached it, and after the ports were closed.
TEST_F(PosTest, AFailingDeviceSaysWhyOnceUntilItWorksAgainOrThePortsAreClosed)
{
    auto first = std::make_unique<Pty>();
    mapPort("COM2", *first);
    ini("顾客显示屏", device(Serial, "COM2", "2400,N,8,1", "$"));
    POS pos;
    const QString gone = first->device();
    const QString said = "顾客显示屏（COM2）无法使用：" + gone + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）"
                         "。请在“硬件设置”中检查端口和配置并测试。";
    // Hung up before any output, so the first attempt already fails on opening. That is why the
    // message says the device does not exist rather than that it was disconnected.
    first->hangUp();
    EXPECT_TRUE(pos.CustMonitor.OutPut(Money::fromInt(1)));   // the display's answer stays as it was
    EXPECT_TRUE(pos.CustMonitor.SetMode(1));
    EXPECT_EQ(dialogs.texts(), QStringList{said});
    EXPECT_EQ(dialogs.last().title, "系统提示");
    EXPECT_EQ(dialogs.last().icon, platform::Icon::Exclamation);
    // fault() holds the bare reason, without the device name, port and advice that the dialog adds
    // around it.
    EXPECT_EQ(pos.CustMonitor.fault(), gone + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）");

    auto second = std::make_unique<Pty>();   // plugged in again
    mapPort("COM2", *second);
    pos.CustMonitor.OutPut(Money::fromInt(2));
    EXPECT_EQ(second->read(4), QByteArray("2.00"));
    EXPECT_TRUE(pos.CustMonitor.fault().isEmpty());
    // The name has to be taken now, because the terminal object is destroyed on the next line and
    // the expected message needs it.
    const QString secondDevice = second->device();
    second.reset();   // and pulled out again: said again, once
    // The handle is still open from the 2.00, so the reason now is a disconnected device. The
    // following output fails for another reason, the missing device, yet stays silent because the
    // fault has already been reported.
    pos.CustMonitor.OutPut(Money::fromInt(3));
    pos.CustMonitor.OutPut(Money::fromInt(4));
    pos.ClearPorts();   // said again after the ports were closed
    pos.CustMonitor.OutPut(Money::fromInt(5));
    const QString check = QStringLiteral("。请在“硬件设置”中检查端口和配置并测试。");
    // Three messages for four failing amounts: 1 reports, 3 reports after the success of 2, 4 is
    // silent, and 5 reports again because ClearPorts came before it.
    EXPECT_EQ(dialogs.texts(),
              QStringList({said, "顾客显示屏（COM2）无法使用：设备已断开" + check,
                           "顾客显示屏（COM2）无法使用：" + secondDevice + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）" + check}));
}

TEST_F(PosTest, ReceiptTextGoesInGb18030WithoutLineEndTranslation)
{
    const QString text = QStringLiteral("\r合计\t12.50\n\r找零 €\n\n");
    // 合计 is BACF BCC6, 找零 is D5D2 C1E3 and the euro sign is A2E3. Each line feed must arrive as a
    // single 0A; a terminal that translates output would turn it into 0D 0A and break the
    // comparison.
    const QByteArray expected = hex("0D") + hex("BACFBCC6") + "\t12.50\n\r" + hex("D5D2C1E3") + " "
                                + hex("A2E3") + "\n\n";
    for (const QString &type : {Serial, Parallel}) {
        SCOPED_TRACE(type.toStdString());
        Pty pty;
        const QString port = type == Serial ? "COM3" : "LPT1";
        mapPort(port, pty);
        ini("小票打印机", device(type, port, "9600,N,8,1", ""));
        POS pos;
        pos.Printer.Print(text);
        EXPECT_EQ(pty.read(expected.size()).toHex(' '), expected.toHex(' '));
    }
}

TEST_F(PosTest, DriverPrinterGetsTheTextRaw)
{
    RecordingRawPrinter printer;
    ini("小票打印机", device("有驱动小票打印机", "", "", ""));
    POS pos;
    // The mode is Render for layouts, yet text handed to Print still goes out raw, encoded in
    // GB18030 and with its 0A unchanged.
    EXPECT_EQ(pos.Printer.listenerMode, ReceiptPrinter::ListenerMode::Render);
    pos.Printer.Print(QStringLiteral("合计\n"));
    ASSERT_EQ(printer.jobs.size(), 1);
    EXPECT_EQ(printer.jobs[0], hex("BACFBCC60A"));
}

TEST_F(PosTest, AParallelPortMustBeAnExistingCharacterDevice)
{
    const QString missing = path("lpt-missing");
    const QString file = path("lpt-file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep");
    f.close();
    POS pos;
    // Written after the POS was built, which is enough because port mappings are looked up when a
    // port is used.
    ini("端口映射", {{"LPT1", missing}, {"LPT2", file}});
    QString why;
    EXPECT_FALSE(pos.WriteLPT("LPT1", "x", &why));
    EXPECT_EQ(why, missing + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）");
    // Opening a port must not create the file it is mapped to, or a wrong mapping would look like
    // a working device.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(pos.WriteLPT("LPT2", "x", &why));
    EXPECT_EQ(why, file + "不是设备文件");
    EXPECT_FALSE(pos.WriteLPT("LPT9", "x", &why));
    EXPECT_EQ(why, "本机没有这个端口，Config.ini的[端口映射]中也没有指定");
    f.open(QIODevice::ReadOnly);
    // The regular file is refused before anything is written or truncated, so its content is still
    // there.
    EXPECT_EQ(f.readAll(), QByteArray("keep"));
}

TEST_F(PosTest, AWriteToAStuckDeviceGivesUp)
{
    // Nobody reads the terminal, so it fills up; the write must come back, failed.
    Pty lpt;
    Pty com;
    mapPort("LPT1", lpt);
    mapPort("COM1", com);
    POS pos;
    // 4 << 20 is 4194304 bytes, far more than a terminal buffers while nobody reads.
    const QByteArray lots(4 << 20, 'x');
    QString why;
    EXPECT_FALSE(pos.WriteLPT("LPT1", lots, &why));
    EXPECT_EQ(why, "设备2秒内没有接收数据");
    // Emptied so that the serial check cannot pass on the text left by the parallel one.
    why.clear();
    EXPECT_FALSE(pos.WriteCOM("COM1", "9600,N,8,1", lots, &why));
    EXPECT_EQ(why, "设备2秒内没有接收数据");
    // A timed-out write drops the serial handle just as a hang-up does, so the next write opens
    // the port anew.
    EXPECT_TRUE(pos.Ports.isEmpty());
}

TEST_F(PosTest, DisabledOrUnconfiguredDevicesSendNothing)
{
    Pty com;
    mapPort("COM1", com);
    // COM2 is the display's built-in port. Mapping it to the same terminal means that stray output
    // from the display would be caught as well.
    mapPort("COM2", com);
    ini("钱箱", {{"启用", "否"}, {"接口类型", Serial}, {"端口", "COM1"}, {"指令", "2,77"}});
    POS pos;   // no display section at all
    EXPECT_FALSE(pos.CustMonitor.enabled);
    EXPECT_FALSE(pos.MoneyBox.enabled);
    EXPECT_FALSE(pos.CustMonitor.OutPut(Money::fromInt(1)));
    EXPECT_FALSE(pos.CustMonitor.SetMode(1));
    EXPECT_FALSE(pos.MoneyBox.Open());
    EXPECT_FALSE(pos.DigitalScales.enabled);
    pos.Printer.Print("x");
    EXPECT_EQ(com.written(), QByteArray());
    // A disabled member keeps its built-in fields.
    EXPECT_EQ(pos.MoneyBox.command, "2,77");
    EXPECT_EQ(pos.CustMonitor.port, "COM2");
    EXPECT_EQ(pos.Printer.settings, "9600,S,8,1");
}

// Only the beginning of the type text counts, so 串口 alone is enough, but a leading blank makes it
// Other because nothing is trimmed.
TEST_F(PosTest, TypesCompareByPrefix)
{
    EXPECT_EQ(portKind("串口(COM)"), PortKind::Serial);
    EXPECT_EQ(portKind("串口"), PortKind::Serial);
    EXPECT_EQ(portKind("并口(LPT)"), PortKind::Parallel);
    EXPECT_EQ(portKind(" 串口(COM)"), PortKind::Other);
    EXPECT_EQ(portKind("有驱动小票打印机"), PortKind::Other);
    EXPECT_EQ(portKind(""), PortKind::Other);
}

TEST_F(PosTest, LoadSettingFillsTheMembersFromConfigIni)
{
    ini("小票打印机", {{"启用", "是"}, {"接口类型", Serial}, {"端口", "COM4"}, {"配置", "19200,N,8,1"}});
    // 是的 switches the device on just as 是 does.
    ini("顾客显示屏", {{"启用", "是的"}, {"接口类型", Parallel}});   // missing keys empty the fields
    // The positions are missing from this section, yet the scale does not end up with zeros: it
    // takes the reading defaults checked below. The sign is trimmed to "2".
    ini("电子秤", {{"启用", "是"}, {"标识", " 2 "}});
    POS pos;
    EXPECT_TRUE(pos.Printer.enabled);
    EXPECT_EQ(pos.Printer.type, Serial);
    EXPECT_EQ(pos.Printer.port, "COM4");
    EXPECT_EQ(pos.Printer.settings, "19200,N,8,1");
    EXPECT_EQ(pos.Printer.command, "2,77");   // the printer's command is never read
    EXPECT_EQ(pos.Printer.listenerMode, ReceiptPrinter::ListenerMode::NoOutput);
    EXPECT_TRUE(pos.CustMonitor.enabled);
    EXPECT_EQ(pos.CustMonitor.port, "");
    EXPECT_EQ(pos.CustMonitor.command, "");
    const LabelScale &s = pos.DigitalScales;
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(std::vector<int>({s.bbegin, s.bend, s.cbegin, s.cend, s.opt, s.hbegin, s.hend, s.hlen,
                                s.mbegin, s.mend, s.mlen}),
              std::vector<int>({1, 2, 3, 8, 2, 9, 13, 2, 9, 13, 2}));
    EXPECT_EQ(s.sign, "2");
}

TEST(LabelScaleCodes, CutTheGoodsCodeAndTheValue)
{
    struct Row {
        const char *what;
        LabelScale scale;
        QString code;
        bool recognised;
        QString goods;
        const char *value;
        int mode;
    };
    // The same range and decimals go to both the h and the m fields, so a row gives the same
    // result in either mode unless a field is changed afterwards.
    auto scale = [](QString sign, int bb, int be, int cb, int ce, int opt, int b, int e, int dec) {
        LabelScale s;
        s.enabled = true;
        s.Set(bb, be, sign, cb, ce, opt, b, e, dec, b, e, dec);
        return s;
    };
    LabelScale disabled = scale("AB", 1, 2, 3, 8, 2, 9, 13, 2);
    disabled.enabled = false;
    LabelScale readingDefaults = scale("A", 1, 2, 3, 8, 2, 9, 13, 2);
    LabelScale quantity = scale("AB", 1, 2, 3, 8, 1, 9, 13, 2);
    // Were this used, the value would be cut from position 1 and would no longer be 5.
    quantity.mbegin = 1;   // the amount's positions play no part in quantity mode
    // Positions count from 1 and include both ends. In AB12345601250, 1-2 is the flag AB, 3-8 the
    // goods code 123456, and 9-13 the digits 01250, which two decimals turn into 12.5. A range
    // past the end yields what exists: 2212345601 has only 01 at 9-10, giving 0.01. In 22991x345
    // the point is set from the end, 1x3.45, and reading stops at the x, so the value is 1 and not
    // 0.01.
    const Row rows[] = {
        {"the form's example", scale("AB", 1, 2, 3, 8, 2, 9, 13, 2), "AB12345601250", true, "123456", "12.5", 2},
        {"no decimals", scale("AB", 1, 2, 3, 8, 2, 9, 13, 0), "AB12345601250", true, "123456", "1250", 2},
        {"weight", quantity, "AB12345600500", true, "123456", "5", 1},
        {"weight, 0 decimals", scale("AB", 1, 2, 3, 8, 1, 9, 13, 0), "AB12345600500", true, "123456", "500", 1},
        {"flag differs", scale("AB", 1, 2, 3, 8, 2, 9, 13, 2), "AC12345601250", false, "", "", 0},
        {"flag is case-sensitive", scale("AB", 1, 2, 3, 8, 2, 9, 13, 2), "ab12345601250", false, "", "", 0},
        {"reading defaults: long code", readingDefaults, "A012345601250", false, "", "", 0},
        {"reading defaults: the one-character code", readingDefaults, "A", true, "", "0", 2},
        {"short code: ranges give what exists", scale("22", 1, 2, 3, 8, 2, 9, 13, 2), "2212345601", true, "123456", "0.01", 2},
        {"value range beyond the end", scale("22", 1, 2, 3, 8, 2, 9, 13, 2), "22123456", true, "123456", "0", 2},
        {"more decimals than digits", scale("22", 1, 2, 3, 4, 2, 5, 5, 3), "22995", true, "99", "0.005", 2},
        {"digits that stop being a number", scale("22", 1, 2, 3, 4, 2, 5, 9, 2), "22991x345", true, "99", "1", 2},
        {"flag elsewhere", scale("9", 13, 13, 1, 6, 2, 7, 11, 1), "1234560012349", true, "123456", "12.3", 2},
        {"no flag positions never match", scale("", 0, 0, 1, 6, 2, 7, 11, 1), "1234560012349", false, "", "", 0},
        {"disabled", disabled, "AB12345601250", false, "", "", 0},
    };
    for (const Row &row : rows) {
        QString code = row.code;
        // -7 is a value that no row expects, so a code that is not recognised must visibly leave
        // the value and the mode alone, and the code text too.
        Money value = Money::fromInt(-7);
        int mode = -7;
        ASSERT_EQ(row.scale.GetCodeAndHeight(code, value, mode), row.recognised) << row.what;
        if (row.recognised) {
            EXPECT_EQ(code, row.goods) << row.what;
            EXPECT_EQ(value, *Money::parse(row.value)) << row.what;
            EXPECT_EQ(mode, row.mode) << row.what;
        } else {
            EXPECT_EQ(code, row.code) << row.what;
            EXPECT_EQ(value, Money::fromInt(-7)) << row.what;
            EXPECT_EQ(mode, -7) << row.what;
        }
    }
}
