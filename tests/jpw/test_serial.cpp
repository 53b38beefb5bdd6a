// Serial ports through the loaded library, against pseudo-terminals whose master end the
// test reads: exact bytes, the settings applied, unplugging and mapping a new device.
#include "jpw_fixture.h"
#include "pty.h"

#include <termios.h>

using namespace jpwtest;
using testing_support::Pty;

namespace {

class SerialPort : public InWorkFolder {
protected:
    // Points a port name at a device through Config.ini, as an installer does.
    void map(const QString &port, const QString &device)
    {
        jpw::iniSet("端口映射", "Config.ini");
        ASSERT_TRUE(jpw::iniWrite(port, device));
    }
};

QByteArray allByteValues()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

} // namespace

TEST_F(SerialPort, SettingsTextParsesEveryFieldAndRefusesWhatAPortCannotBe)
{
    struct Row {
        const char *text;
        bool ok;
        int baud = 0;
        char parity = 0;
        int dataBits = 0, stopBits = 0;
    } rows[] = {
        {"9600,N,8,1", true, 9600, 'N', 8, 1},
        {"9600,S,8,1", true, 9600, 'S', 8, 1},
        {"2400,m,7,2", true, 2400, 'M', 7, 2},
        {"115200,E,5,1", true, 115200, 'E', 5, 1},
        {"1200,o,6,2", true, 1200, 'O', 6, 2},
        {" 4800 , n , 8 , 1 ", true, 4800, 'N', 8, 1},
        {"19200", true, 19200, 'N', 8, 1},
        {"38400,E", true, 38400, 'E', 8, 1},
        {"", false},
        {"abc,N,8,1", false},
        {"9601,N,8,1", false},     // no such speed
        {"-9600,N,8,1", false},
        {"9600,X,8,1", false},
        {"9600,NN,8,1", false},
        {"9600,,8,1", false},
        {"9600,N,4,1", false},
        {"9600,N,9,1", false},
        {"9600,N,8,0", false},
        {"9600,N,8,1.5", false},
        {"9600,N,8,3", false},
        {"9600,N,8,1,0", false},   // a fifth field
        {"9600;N;8;1", false},
    };
    for (const Row &r : rows) {
        auto s = jpw::parsePortSettings(r.text);
        ASSERT_EQ(s.has_value(), r.ok) << '"' << r.text << '"';
        if (!s)
            continue;
        EXPECT_EQ(s->baud, r.baud) << r.text;
        EXPECT_EQ(s->parity, r.parity) << r.text;
        EXPECT_EQ(s->dataBits, r.dataBits) << r.text;
        EXPECT_EQ(s->stopBits, r.stopBits) << r.text;
    }
}

TEST_F(SerialPort, EveryByteValueArrivesUnchangedInRawMode)
{
    // Per speed and stop bits; a pseudo-terminal has only eight data bits and no parity
    // (the parser's table covers the other letters, the next test their refusal here).
    struct Row {
        const char *settings;
        speed_t speed;
        bool twoStopBits;
    } rows[] = {{"9600,N,8,1", B9600, false}, {"115200,N,8,2", B115200, true}, {"2400,n,8,1", B2400, false}};
    for (const Row &r : rows) {
        Pty pty;
        ASSERT_TRUE(pty.isValid());
        map("COM3", pty.device());
        QString h = jpw::comopen(3, r.settings);
        ASSERT_FALSE(h.isEmpty()) << r.settings;

        const QByteArray bytes = allByteValues() + QByteArray("\r\n\n\r\0\xFA", 6);
        EXPECT_EQ(jpw::comwrite(h, bytes), bytes.size()) << r.settings;
        EXPECT_EQ(pty.read(bytes.size()), bytes) << r.settings;

        termios t = pty.settings();
        EXPECT_EQ(cfgetospeed(&t), r.speed) << r.settings;
        EXPECT_EQ(cfgetispeed(&t), r.speed) << r.settings;
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), r.twoStopBits) << r.settings;
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_FALSE(t.c_oflag & OPOST) << "output processing would turn LF into CR LF";
        EXPECT_FALSE(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON));
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
        jpw::comclose(h);
    }
}

// A terminal that keeps only part of a setting (a pseudo-terminal drops parity and data
// bits, and refuses the same request once it holds it) is refused alike at every opening,
// with the setting in the reason, and still opens with what it takes.
TEST_F(SerialPort, ASettingTheDeviceDoesNotTakeIsRefusedWithItsReasonEveryTime)
{
    Pty pty;
    ASSERT_TRUE(pty.isValid());
    map("COM3", pty.device());
    for (const char *settings : {"9600,S,8,1", "9600,S,8,1", "2400,M,8,1", "9600,E,8,1", "9600,N,7,1", "9600,S,8,1"}) {
        SCOPED_TRACE(settings);
        EXPECT_EQ(jpw::comopen(3, settings), "");
        EXPECT_EQ(jpw::comerror(), pty.device() + "不接受配置“" + QString::fromLatin1(settings) + "”");
    }
    const QString h = jpw::comopen(3, "9600,N,8,1");
    ASSERT_FALSE(h.isEmpty()) << jpw::comerror().toStdString();
    EXPECT_EQ(jpw::comwrite(h, "ok"), 2);
    EXPECT_EQ(pty.read(2), QByteArray("ok"));
    jpw::comclose(h);
}

TEST_F(SerialPort, FailedOpensGiveAnEmptyHandleAndTheReason)
{
    Pty pty;
    ASSERT_TRUE(pty.isValid());
    map("COM5", pty.device());
    EXPECT_EQ(jpw::comopen(5, "9600,X,8,1"), "");          // settings the port cannot take
    EXPECT_EQ(jpw::comerror(), "配置“9600,X,8,1”无效（应如9600,N,8,1）");
    map("COM6", dir.filePath("没有这个设备"));
    EXPECT_EQ(jpw::comopen(6, "9600,N,8,1"), "");          // mapped to nothing
    EXPECT_EQ(jpw::comerror(), dir.filePath("没有这个设备") + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）");
    writeBytes(file("普通文件"), "x");
    map("COM7", file("普通文件"));
    EXPECT_EQ(jpw::comopen(7, "9600,N,8,1"), "");          // a plain file is no port
    EXPECT_EQ(jpw::comerror(), file("普通文件") + "不是串口设备");
    map("COM200", "");
    EXPECT_EQ(jpw::comopen(200, "9600,N,8,1"), "");        // neither mapped nor the computer's
    EXPECT_EQ(jpw::comerror(), "本机没有这个端口，Config.ini的[端口映射]中也没有指定");
    EXPECT_EQ(jpw::comopen(0, "9600,N,8,1"), "");
    EXPECT_EQ(jpw::comerror(), "没有指定端口");
    EXPECT_EQ(jpw::comwrite("", "x"), -1);
    EXPECT_EQ(jpw::comwrite("12345", "x"), -1);            // no such handle
    EXPECT_EQ(jpw::comerror(), "端口没有打开");
}

TEST_F(SerialPort, UnpluggedDeviceFailsTheWriteAndANewMappingIsUsedByTheNextWrite)
{
    auto first = std::make_unique<Pty>();
    ASSERT_TRUE(first->isValid());
    map("COM4", first->device());
    QString h = jpw::comopen(4, "9600,N,8,1");
    ASSERT_FALSE(h.isEmpty());
    ASSERT_EQ(jpw::comwrite(h, "\x1B@"), 2);
    EXPECT_EQ(first->read(2), QByteArray("\x1B@"));

    first->hangUp(); // the adapter is pulled out
    EXPECT_EQ(jpw::comwrite(h, "12.50"), -1);
    EXPECT_EQ(jpw::comerror(), "设备已断开");
    EXPECT_EQ(jpw::comwrite(h, "12.50"), -1); // and stays failed while nothing replaces it
    EXPECT_TRUE(jpw::comerror().endsWith("不存在（设备没有接上，或Config.ini的[端口映射]指错了）"))
        << jpw::comerror().toStdString();

    Pty second; // plugged in again, under a new device file
    ASSERT_TRUE(second.isValid());
    map("COM4", second.device());
    EXPECT_EQ(jpw::comwrite(h, QByteArray("\x0C" "12.50\0", 7)), 7);
    EXPECT_EQ(second.read(7), QByteArray("\x0C" "12.50\0", 7));
    jpw::comclose(h);
    EXPECT_EQ(jpw::comwrite(h, "x"), -1) << "a closed handle";
}

TEST_F(SerialPort, DeviceThatTakesNothingFailsTheWriteInsteadOfHanging)
{
    Pty pty; // nobody reads the master: the terminal's buffers fill up
    ASSERT_TRUE(pty.isValid());
    map("COM2", pty.device());
    QString h = jpw::comopen(2, "9600,N,8,1");
    ASSERT_FALSE(h.isEmpty());
    EXPECT_EQ(jpw::comwrite(h, QByteArray(1 << 20, 'x')), -1);
    EXPECT_EQ(jpw::comerror(), "设备2秒内没有接收数据");
    jpw::comclose(h);
}

TEST_F(SerialPort, ReadingTheMappingKeepsTheCallersIniSelection)
{
    Pty pty;
    ASSERT_TRUE(pty.isValid());
    map("COM8", pty.device());
    writeBytes(file("other.ini"), "[钱箱]\n指令=27,112\n");
    jpw::iniSet("钱箱", "other.ini");

    QString h = jpw::comopen(8, "9600,N,8,1");
    EXPECT_FALSE(h.isEmpty());
    EXPECT_EQ(jpw::portDevice("COM8"), pty.device());
    jpw::GetPort(1);
    EXPECT_EQ(jpw::iniRead("指令"), "27,112");
    ASSERT_TRUE(jpw::iniWrite("启用", "是"));
    EXPECT_EQ(readBytes(file("other.ini")), QByteArray("[钱箱]\n指令=27,112\n启用=是\n"));
    jpw::comclose(h);
}

TEST_F(SerialPort, GetPortListsMappedPortsWhoseDeviceExists)
{
    Pty pty;
    ASSERT_TRUE(pty.isValid());
    map("COM9", pty.device());
    map("COM12", dir.filePath("拔掉了"));
    map("LPT3", "/dev/null"); // any character device stands for a parallel port
    map("com10", pty.device());

    const QStringList serial = jpw::GetPort(1).split("\r\n");
    EXPECT_TRUE(serial.contains("COM9")) << jpw::GetPort(1).toStdString();
    EXPECT_TRUE(serial.contains("COM10"));
    EXPECT_FALSE(serial.contains("COM12"));
    EXPECT_FALSE(serial.contains("LPT3"));
    EXPECT_LT(serial.indexOf("COM9"), serial.indexOf("COM10")) << "in number order";
    EXPECT_TRUE(jpw::GetPort(2).split("\r\n").contains("LPT3"));
    EXPECT_EQ(jpw::GetPort(3), "");

    EXPECT_EQ(jpw::portDevice("COM9"), pty.device());
    EXPECT_EQ(jpw::portDevice("com9:"), pty.device());
    EXPECT_EQ(jpw::portDevice("LPT3"), "/dev/null");
    EXPECT_EQ(jpw::portDevice("PRN"), "");
}

TEST_F(SerialPort, UnmappedPortsAreTheComputersOwnOnlyWhenTheyExist)
{
    // COMn stands for ttyS(n-1) only when the serial core found a UART there.
    for (int n = 1; n <= 4; ++n) {
        QString device = jpw::portDevice(QString("COM%1").arg(n));
        QByteArray type = readBytes(QString("/sys/class/tty/ttyS%1/type").arg(n - 1)).trimmed();
        bool real = !type.isEmpty() && type != "0";
        EXPECT_EQ(device, real ? QString("/dev/ttyS%1").arg(n - 1) : QString()) << n;
        EXPECT_EQ(jpw::GetPort(1).split("\r\n").contains(QString("COM%1").arg(n)), real) << n;
    }
    EXPECT_EQ(jpw::portDevice("LPT1"), QFileInfo::exists("/dev/lp0") ? "/dev/lp0" : "");
}
