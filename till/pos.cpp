/*
 * Loads the device settings from Config.ini and carries bytes to the devices. The display, and the
 * drawer when it hangs on a port, build their bytes with commandBytes and pass them to sendToPort,
 * which picks WriteCOM or WriteLPT by the device's type and keeps the outcome as a fault. Serial
 * handles stay open in Ports and are shared, while a parallel device is opened and closed for each
 * write. ClearPorts has to run before new settings can take effect, since an open handle keeps
 * those it was opened with. Scale barcodes need no port; they are only cut up as text.
 */
#include "pos.h"

#include "jpw.h"
#include "pos_rawprint.h"

#include "dialogs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace till {

namespace {

const QString ConfigFile = QStringLiteral("Config.ini");

// Reads a numeric key of the selected section.
int readInt(const QString &key, const QString &defaultValue)
{
    // Text after the digits is ignored, and a value without digits gives 0 rather than
    // defaultValue.
    return leadingInt(jpw::iniRead(key, defaultValue));
}

// Characters `begin` to `end` of a code (from 1); fewer when the code is shorter, none
// for a range that starts at 0 or ends before it starts.
QString positions(const QString &code, int begin, int end)
{
    if (begin < 1 || end < begin)
        return {};
    // Positions count from 1 and mid from 0: 3 to 8 becomes mid(2, 6), six characters.
    return code.mid(begin - 1, end - begin + 1);
}

// The number a text starts with, read as far as it forms one: "012.50" 12.5, "" 0.
Money leadingNumber(const QString &text)
{
    int i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    const int start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // isDigit also accepts digits of other scripts, such as full-width ones; the bound of 128
    // leaves only ASCII for parse.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
    }
    // Only the scanned part is parsed, so "12.5kg" gives 12.5; what parse refuses becomes zero.
    return Money::parse(text.mid(start, i - start)).value_or(Money());
}

// Why a device file could not be opened, in the user's words.
QString openFailure(const QString &device, int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限打开") + device + QStringLiteral("（运行收银程序的用户要能写这个设备，并口一般要加入lp组）");
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return device + QStringLiteral("不存在（设备没有接上，或Config.ini的[端口映射]指错了）");
    case EBUSY:
        return device + QStringLiteral("正被别的程序占用");
    default:
        return QStringLiteral("无法打开") + device + QStringLiteral("：") + QString::fromLocal8Bit(std::strerror(error));
    }
}

// Waits until fd takes more bytes, for timeoutMs from the clock's start.
bool waitWritable(int fd, const QElapsedTimer &clock, int timeoutMs)
{
    for (;;) {
        // The remaining time is worked out anew each round, so signals interrupting poll cannot
        // stretch the wait.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0)
            return false;
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, left);
        // poll also returns for an error or a hang-up, which must not pass for room to write.
        if (r > 0)
            return (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP | POLLNVAL));
        if (r == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

PortKind portKind(const QString &type)
{
    if (typeIs(type, QStringLiteral("串口")))
        return PortKind::Serial;
    if (typeIs(type, QStringLiteral("并口")))
        return PortKind::Parallel;
    return PortKind::Other;
}

int leadingInt(const QString &text)
{
    int i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    qint64 v = 0;
    // The bound stops the loop long before qint64 could overflow: v stays below 10^12, and the
    // next line cuts it to the largest int. Any further digits are ignored.
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9' && v < 100000000000LL)
        v = v * 10 + (text[i++].unicode() - u'0');
    v = std::min<qint64>(v, std::numeric_limits<int>::max());
    return int(negative ? -v : v);
}

// Turns a comma-separated list of decimal byte values into raw bytes, with an element starting
// with "$" replaced by the amount. "27,81,65,$,13" with "12.50" gives the bytes 27, 81, 65, the
// five characters 12.50, and 13. An empty command gives no bytes.
QByteArray commandBytes(const QString &command, const QByteArray &amount)
{
    QByteArray out;
    if (command.trimmed().isEmpty())
        return out;
    for (const QString &element : command.split(u',')) {
        if (element.startsWith(u'$')) {
            out += amount;
            continue;
        }
        // Values outside 0 to 255 are dropped, not wrapped; an element without digits reads as 0
        // and sends a zero byte.
        const int v = leadingInt(element);
        if (v >= 0 && v <= 255)
            out += char(v);
    }
    return out;
}

// Stricter than commandBytes, which takes what it can: here "2,,77", "2,300" and "2,7x" are
// refused, and "$" passes only with allowAmount. An empty command is valid and means nothing to
// send.
bool isValidCommand(const QString &command, bool allowAmount)
{
    if (command.trimmed().isEmpty())
        return true;
    for (const QString &raw : command.split(u',')) {
        const QString element = raw.trimmed();
        if (allowAmount && element == u"$")
            continue;
        bool ok = false;
        const int v = element.toInt(&ok, 10);
        // toInt would accept a leading plus, so it is refused separately.
        if (!ok || v < 0 || v > 255 || element.startsWith(u'+'))
            return false;
    }
    return true;
}

QByteArray deviceText(const QString &text)
{
    QStringEncoder gb("GB18030");
    return gb.encode(text);
}

bool startDrawerOpener(const QString &path)
{
    const QFileInfo program(path.trimmed());
    // An absolute path is required, so the program is not searched for in PATH or the working
    // folder.
    if (!program.isAbsolute() || !program.isFile() || !program.isExecutable())
        return false;
    // Started detached, so the till does not wait for the program to end.
    return QProcess::startDetached(program.absoluteFilePath(), {});
}

// ---- PortDevice ----

PortDevice::PortDevice(POS &pos, QString label, QString type, QString port, QString settings, QString command)
    : type(std::move(type)), port(std::move(port)), settings(std::move(settings)),
      command(std::move(command)), pos_(pos), label_(std::move(label))
{
}

// An argument left as nullopt keeps the field's present value. Ports already open are not touched,
// so a changed serial setting counts only after ClearPorts.
void PortDevice::Set(std::optional<QString> type, std::optional<QString> port,
                     std::optional<QString> settings, std::optional<QString> command)
{
    if (type)
        this->type = *type;
    if (port)
        this->port = *port;
    if (settings)
        this->settings = *settings;
    if (command)
        this->command = *command;
}

// Sends to the port named by the device's type and keeps the fault state in step: success clears
// it, failure may show a box. A type without a port returns false silently and leaves the fault as
// it was. Failed bytes are not sent again.
bool PortDevice::sendToPort(const QByteArray &bytes)
{
    QString why;
    bool ok = false;
    switch (portKind(type)) {
    case PortKind::Serial:
        ok = pos_.WriteCOM(port, settings, bytes, &why);
        break;
    case PortKind::Parallel:
        ok = pos_.WriteLPT(port, bytes, &why);
        break;
    case PortKind::Other:
        return false;
    }
    if (ok)
        forgetFault();
    else
        sayFault(why);
    return ok;
}

// Puts the stored reason behind the device's name, for example 钱箱（COM1）; the brackets are left out
// when no port is set.
QString PortDevice::faultText() const
{
    const QString name = port.trimmed().toUpper();
    return (name.isEmpty() ? label_ : label_ + QStringLiteral("（") + name + QStringLiteral("）"))
           + QStringLiteral("无法使用：") + fault_ + QStringLiteral("。请在“硬件设置”中检查端口和配置并测试。");
}

void PortDevice::forgetFault()
{
    fault_.clear();
    faultSaid_ = false;
}

void PortDevice::sayFault(const QString &why)
{
    // The reason is stored before the test for silence, so faultText gives the latest failure even
    // when no box is shown.
    fault_ = why.isEmpty() ? QStringLiteral("设备没有接收数据") : why;
    // Once: a display that fails at every scan must not stop every scan with a box.
    if (faultSaid_)
        return;
    faultSaid_ = true;
    platform::messageBox(faultText(), QStringLiteral("系统提示"), platform::Icon::Exclamation, platform::Buttons::Ok);
}

// ---- CustomerDisplay ----

CustomerDisplay::CustomerDisplay(POS &pos)
    : PortDevice(pos, QStringLiteral("顾客显示屏"), QStringLiteral("串口"), QStringLiteral("COM2"),
                 QStringLiteral("2400,S,8,1"), QStringLiteral("27,81,65,$,13"))
{
}

bool CustomerDisplay::OutPut(Money amount)
{
    if (!enabled)
        return false;
    // Rounding comes before formatting, so the display always gets two decimals: 3 is sent as
    // "3.00". The result of sending is not returned; true says only that the display is enabled.
    sendToPort(commandBytes(command, amount.rounded(2).toString(2).toLatin1()));
    return true;
}

bool CustomerDisplay::SetMode(int mode)
{
    if (!enabled || mode < 0 || mode > 9)
        return false;
    // Mode 2 sends the bytes 27, 115, 50. The hex escape ends after 1b because "s" is not a hex
    // digit.
    sendToPort(QByteArray{"\x1bs"} + char('0' + mode));
    return true;
}

// ---- CashDrawer ----

CashDrawer::CashDrawer(POS &pos)
    : PortDevice(pos, QStringLiteral("钱箱"), QStringLiteral("串口"), QStringLiteral("COM1"),
                 QStringLiteral("2400,S,8,1"), QStringLiteral("2,77"))
{
}

// The command field changes meaning with the type: for 内置卡 it is the path of a program, otherwise
// a list of byte values. True says only that the drawer is enabled, not that it opened.
bool CashDrawer::Open()
{
    if (!enabled)
        return false;
    if (typeIs(type, QStringLiteral("内置卡")))
        startDrawerOpener(command);
    else if (typeIs(type, QStringLiteral("连接小票打印机")))
        rawPrinter().send(commandBytes(command), QStringLiteral("钱箱"));
    else
        sendToPort(commandBytes(command));
    return true;
}

// ---- LabelScale ----

void LabelScale::Set(int bbegin_, int bend_, const QString &sign_, int cbegin_, int cend_, int opt_,
                     int hbegin_, int hend_, int hlen_, int mbegin_, int mend_, int mlen_)
{
    bbegin = bbegin_;
    bend = bend_;
    sign = sign_;
    cbegin = cbegin_;
    cend = cend_;
    opt = opt_;
    hbegin = hbegin_;
    hend = hend_;
    hlen = hlen_;
    mbegin = mbegin_;
    mend = mend_;
    mlen = mlen_;
}

// With the flag at 1-2, code at 3-8 and amount at 9-13 with 2 decimals, "2100012301250" and sign
// "21" give code "000123" and value 12.50. The outputs are written only after the flag matched,
// which keeps them unchanged on false.
bool LabelScale::GetCodeAndHeight(QString &code, Money &value, int &mode) const
{
    if (!enabled)
        return false;
    // An empty flag would make every scanned code a scale code.
    const QString flag = positions(code, bbegin, bend);
    if (flag.isEmpty() || flag != sign)
        return false;
    // Any opt other than 1 is read as an amount.
    const bool quantity = opt == 1;
    QString digits = quantity ? positions(code, hbegin, hend) : positions(code, mbegin, mend);
    const int decimals = std::max(0, quantity ? hlen : mlen);
    if (decimals > 0) {
        // Fewer digits than decimals: "5" with 3 decimals is 0.005.
        if (!digits.isEmpty())
            digits = digits.rightJustified(decimals, u'0');
        // The point goes in front of the last decimals digits: "01250" with 2 decimals has 3 whole
        // digits and becomes "012.50".
        const int whole = std::max(0, int(digits.size()) - decimals);
        digits = digits.left(whole) + u'.' + digits.mid(whole);
    }
    mode = opt;
    value = leadingNumber(digits);
    // Must come last, because the flag and value are cut from the same string that is overwritten
    // here.
    code = positions(code, cbegin, cend);
    return true;
}

} // namespace till

// ---- POS ----

using namespace till;

// The devices receive a reference to a POS still under construction, so their constructors must
// not use it; settings are loaded in the body, when all members exist.
POS::POS() : Printer(*this), CustMonitor(*this), MoneyBox(*this)
{
    Init();
}

POS::~POS()
{
    ClearPorts();
}

void POS::Init()
{
    LoadSetting();
}

void POS::LoadSetting()
{
    // Ports are closed first, so the next write opens them with the settings read below.
    ClearPorts();
    jpw::iniSetFileName(ConfigFile);

    // iniRead works on the section selected last, so each device's section must be selected before
    // its keys are read.
    jpw::iniSetSection(QStringLiteral("小票打印机"));
    Printer.enabled = isYes(jpw::iniRead(QStringLiteral("启用"), QStringLiteral("否")));
    if (Printer.enabled)
        Printer.Set(jpw::iniRead(QStringLiteral("接口类型")), jpw::iniRead(QStringLiteral("端口")),
                    jpw::iniRead(QStringLiteral("配置")));

    for (auto [section, device] : {std::pair<QString, PortDevice *>{QStringLiteral("顾客显示屏"), &CustMonitor},
                                   {QStringLiteral("钱箱"), &MoneyBox}}) {
        jpw::iniSetSection(section);
        device->enabled = isYes(jpw::iniRead(QStringLiteral("启用"), QStringLiteral("否")));
        // A disabled device keeps its earlier values, which go unused while enabled is false.
        if (device->enabled)
            device->Set(jpw::iniRead(QStringLiteral("接口类型")), jpw::iniRead(QStringLiteral("端口")),
                        jpw::iniRead(QStringLiteral("配置")), jpw::iniRead(QStringLiteral("指令")));
    }

    jpw::iniSetSection(QStringLiteral("电子秤"));
    DigitalScales.enabled = isYes(jpw::iniRead(QStringLiteral("启用"), QStringLiteral("否")));
    if (DigitalScales.enabled) {
        const int bbegin = readInt(QStringLiteral("标识起始位"), QStringLiteral("1"));
        const int bend = readInt(QStringLiteral("标识终止位"), QStringLiteral("2"));
        const QString sign = jpw::iniRead(QStringLiteral("标识"), QStringLiteral("A")).trimmed();
        const int cbegin = readInt(QStringLiteral("编码起始位"), QStringLiteral("3"));
        const int cend = readInt(QStringLiteral("编码终止位"), QStringLiteral("8"));
        // Both layouts are read and stored whichever is chosen; opt alone decides which one
        // GetCodeAndHeight uses.
        const int opt = isYes(jpw::iniRead(QStringLiteral("是否按重量"), QStringLiteral("否"))) ? 1 : 2;
        const int hbegin = readInt(QStringLiteral("数量起始位"), QStringLiteral("9"));
        const int hend = readInt(QStringLiteral("数量终止位"), QStringLiteral("13"));
        const int hlen = readInt(QStringLiteral("数量小数位"), QStringLiteral("2"));
        const int mbegin = readInt(QStringLiteral("金额起始位"), QStringLiteral("9"));
        const int mend = readInt(QStringLiteral("金额终止位"), QStringLiteral("13"));
        const int mlen = readInt(QStringLiteral("金额小数位"), QStringLiteral("2"));
        DigitalScales.Set(bbegin, bend, sign, cbegin, cend, opt, hbegin, hend, hlen, mbegin, mend, mlen);
    }
}

void POS::ClearPorts()
{
    for (const QString &handle : std::as_const(Ports))
        jpw::comclose(handle);
    // The handles are closed above, so their names must go too, or WriteCOM would write to a
    // closed handle.
    Ports.clear();
    for (PortDevice *d : {static_cast<PortDevice *>(&Printer), static_cast<PortDevice *>(&CustMonitor),
                          static_cast<PortDevice *>(&MoneyBox)})
        d->forgetFault();
    // Printer output has no state to reset here: every print names its own destination.
}

bool POS::WriteCOM(const QString &port, const QString &settings, const QByteArray &bytes, QString *why)
{
    const QString name = port.toUpper();
    auto it = Ports.find(name);
    if (it == Ports.end()) {
        // The number follows the three letters of the name: "COM2" opens port 2. The settings
        // matter only here; a handle found in Ports is used as it is.
        const QString handle = jpw::comopen(leadingInt(name.mid(3)), settings);
        if (handle.isEmpty()) {
            if (why)
                *why = jpw::comerror();
            return false;
        }
        it = Ports.insert(name, handle);
    }
    // A partly accepted write counts as a failure too.
    if (jpw::comwrite(*it, bytes) == bytes.size())
        return true;
    if (why)
        *why = jpw::comerror();
    // A port that failed (unplugged, timed out) is reopened by the next write.
    jpw::comclose(*it);
    Ports.erase(it);
    return false;
}

bool POS::WriteLPT(const QString &port, const QByteArray &bytes, QString *why)
{
    // Always returns false, so an error path can store its reason and leave in one statement.
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    const QString device = jpw::portDevice(port.trimmed().toUpper());
    if (device.isEmpty())
        return fail(QStringLiteral("本机没有这个端口，Config.ini的[端口映射]中也没有指定"));
    // O_NONBLOCK keeps open and write from hanging on a printer that is off; without O_CREAT a
    // wrong name fails instead of leaving a file behind.
    const int fd = ::open(QFile::encodeName(device).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(openFailure(device, errno));
    struct stat st {};
    // A mapping that points to an ordinary file is refused before anything is written to it.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        return fail(device + QStringLiteral("不是设备文件"));
    }
    if (::isatty(fd)) {
        // A printer behind a terminal line gets the bytes untranslated.
        termios t {};
        if (::tcgetattr(fd, &t) == 0) {
            t.c_oflag &= ~OPOST;
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    QString failure;
    while (failure.isEmpty() && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            // A device may take only part of the bytes, so the next write continues from done.
            done += n;
            clock.restart();   // the bound is on a printer that takes nothing
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // EAGAIN means the device's buffer is full. The wait ends after ParallelTimeoutMs
            // without progress, so a slow printer that keeps accepting bytes may take longer in
            // total. The message rounds up to whole seconds: 2000 gives 2.
            if (!waitWritable(fd, clock, ParallelTimeoutMs))
                failure = QStringLiteral("设备%1秒内没有接收数据").arg((ParallelTimeoutMs + 999) / 1000);
        } else if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
            failure = QStringLiteral("设备已断开");
        } else {
            // A write that returns 0 sets no errno, so it is reported as EIO; taking it as
            // progress would loop forever.
            failure = QStringLiteral("写入设备出错：") + QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO));
        }
    }
    ::close(fd);
    // Empty bytes skip the loop, so true then means only that the device could be opened.
    return failure.isEmpty() || fail(failure);
}
