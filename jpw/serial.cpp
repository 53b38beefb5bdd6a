/*
 * Finds, opens and writes serial and parallel ports. A name such as COM1 becomes a device path,
 * first through the mapping section of Config.ini, then through the computer's own ttyS and lp
 * devices. openPort takes that path with the parsed settings and returns a descriptor, which
 * writeAll then feeds. The mapping is read again on each lookup, so an edited Config.ini counts
 * from the next one. Nothing is cached here, and the caller owns the descriptor and closes it,
 * also after a failed write.
 */
#include "serial.h"

#include "ini.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <set>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace jpwlib {
namespace {

constexpr std::string_view kMapFile = "Config.ini";
constexpr std::string_view kMapSection = "端口映射";

std::string_view trimmedField(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// The whole text must be the number: "", "8 ", "+8" and an overflowing value are refused. Look at
// the result before *out, since "8x" returns false yet leaves 8 there.
bool wholeNumber(std::string_view s, int *out)
{
    if (s.empty())
        return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && end == s.data() + s.size();
}

// termios speeds are codes, not rates, so the number cannot be passed on directly. B0 means "not
// in the table" and callers treat it as a refusal; a rate of 0 ends there too.
speed_t speedConstant(int baud)
{
    static constexpr struct { int baud; speed_t speed; } table[] = {
        {50, B50},           {75, B75},           {110, B110},         {134, B134},
        {150, B150},         {200, B200},         {300, B300},         {600, B600},
        {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
        {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
        {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
        {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
        {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
        {3500000, B3500000}, {4000000, B4000000},
    };
    for (const auto &e : table)
        if (e.baud == baud)
            return e.speed;
    return B0;
}

bool isCharacterDevice(const std::string &path)
{
    // stat follows symbolic links, so a link to a character device counts as one.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool readSmallFile(const std::string &path, std::string *text)
{
    return readWholeFile(path, text) == FileRead::Ok;
}

// ttySn device files exist whether or not a UART answers behind them; the serial core
// reports the UART type it found (0: none).
bool realSerialPortExists(int index)
{
    std::string name = "ttyS" + std::to_string(index);
    std::string sys = "/sys/class/tty/" + name;
    struct stat st {};
    if (::stat((sys + "/device").c_str(), &st) != 0)
        return false;
    std::string type;
    if (readSmallFile(sys + "/type", &type)) {
        int t = 0;
        // The number is cut at its newline because wholeNumber refuses trailing bytes: "4\n" is
        // read as 4, a real port.
        return wholeNumber(trimmedField(type.substr(0, type.find('\n'))), &t) && t != 0;
    }
    // Reached only when the type file cannot be read. O_NONBLOCK keeps the open from waiting for a
    // carrier, and O_NOCTTY keeps the port from becoming the program's controlling terminal.
    int fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true; // sysfs names a device we may not open: let opening it decide
    serial_struct info {};
    // Only a clear "unknown" from the driver rules the port out; a driver that does not answer
    // this request keeps it.
    bool known = ::ioctl(fd, TIOCGSERIAL, &info) != 0 || info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

std::string realPortDevice(int kind, int number)
{
    // Port numbers start at 1 and device numbers at 0: COM1 is /dev/ttyS0, LPT1 is /dev/lp0.
    if (kind == 1) {
        return realSerialPortExists(number - 1) ? "/dev/ttyS" + std::to_string(number - 1)
                                                : std::string();
    }
    std::string lp = "/dev/lp" + std::to_string(number - 1);
    return isCharacterDevice(lp) ? lp : std::string();
}

IniText portMap()
{
    std::string bytes;
    // The result can be ignored: a missing file leaves the text empty, so no port is mapped and
    // lookups fall back to the computer's own devices.
    readWholeFile(absolutePath(kMapFile), &bytes);
    return IniText(std::move(bytes));
}

std::string mappedDevice(const IniText &map, int kind, int number)
{
    auto v = map.value(kMapSection, portName(kind, number));
    // A key with a blank value counts as no mapping at all.
    if (!v || trimmedField(*v).empty())
        return {};
    std::string path(trimmedField(*v));
    return path;
}

// Numbers of the ports the computer has itself: ttySn for serial, /dev/lpn for parallel.
std::set<int> realPortNumbers(int kind)
{
    std::set<int> numbers;
    std::string folder = kind == 1 ? "/sys/class/tty" : "/dev";
    std::string_view prefix = kind == 1 ? "ttyS" : "lp";
    DIR *d = ::opendir(folder.c_str());
    if (!d)
        return numbers;
    while (dirent *e = ::readdir(d)) {
        std::string_view n = e->d_name;
        int index = 0;
        // Names with anything but a number after the prefix are passed over. The limit keeps the
        // result within the 255 that parsePortName accepts: ttyS254 is COM255.
        if (n.substr(0, prefix.size()) == prefix && wholeNumber(n.substr(prefix.size()), &index) &&
            index < 255 && !realPortDevice(kind, index + 1).empty())
            numbers.insert(index + 1);
    }
    ::closedir(d);
    return numbers;
}

} // namespace

// Fields left off at the end keep the values of a fresh PortSettings, so "9600" alone is enough,
// but an empty field in between, as in "9600,,8", is refused. *out is written only on success.
bool parsePortSettings(std::string_view text, PortSettings *out)
{
    std::string_view fields[4];
    int count = 0;
    for (size_t p = 0;;) {
        size_t comma = text.find(',', p);
        // Tested before the store, so a fifth field never lands outside the array; "9600,N,8,1,"
        // fails because of its empty fifth field.
        if (count == 4)
            return false;
        fields[count++] = trimmedField(text.substr(p, comma == std::string_view::npos ? text.npos : comma - p));
        if (comma == std::string_view::npos)
            break;
        p = comma + 1;
    }
    PortSettings s;
    if (!wholeNumber(fields[0], &s.baud) || speedConstant(s.baud) == B0)
        return false;
    if (count > 1) {
        if (fields[1].size() != 1)
            return false;
        // toupper is undefined for negative values, hence the cast for bytes above 127. A
        // lowercase "n" is stored as 'N', the form openPort's switch expects.
        char p = char(std::toupper(static_cast<unsigned char>(fields[1][0])));
        if (std::string_view("NEOMS").find(p) == std::string_view::npos)
            return false;
        s.parity = p;
    }
    if (count > 2 && (!wholeNumber(fields[2], &s.dataBits) || s.dataBits < 5 || s.dataBits > 8))
        return false;
    if (count > 3 && (!wholeNumber(fields[3], &s.stopBits) || (s.stopBits != 1 && s.stopBits != 2)))
        return false;
    *out = s;
    return true;
}

std::string settingsText(const PortSettings &s)
{
    return std::to_string(s.baud) + ',' + s.parity + ',' + std::to_string(s.dataBits) + ',' +
           std::to_string(s.stopBits);
}

std::string openFailure(const std::string &device, int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有权限打开" + device + "（运行收银程序的用户要能写这个设备，串口一般要加入dialout组）";
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return device + "不存在（设备没有接上，或Config.ini的[端口映射]指错了）";
    case EBUSY:
        return device + "正被别的程序占用";
    default:
        return "无法打开" + device + "：" + std::strerror(error);
    }
}

int openPort(const std::string &device, const PortSettings &s, std::string *why)
{
    auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return -1;
    };
    if (device.empty())
        return fail("本机没有这个端口，Config.ini的[端口映射]中也没有指定");
    // The descriptor stays non-blocking after this: writeAll needs a full device to answer EAGAIN,
    // or its time limit could not work.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // A device the user may write but not read is still usable, as sending needs no reading. If
    // this open fails too, its errno is the one reported.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR))
        fd = ::open(device.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(openFailure(device, errno));
    struct stat st {};
    // The check is made on the open descriptor, so it describes what was really opened. An
    // ordinary file is refused; a FIFO is accepted.
    if (::fstat(fd, &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        ::close(fd);
        return fail(device + "不是串口设备");
    }
    termios t {};
    if (::tcgetattr(fd, &t) != 0) {
        // Not a terminal, such as a parallel port or a FIFO: there is no line to set up, so the
        // settings are ignored.
        if (errno == ENOTTY)
            return fd;
        // Kept because close may change errno before the message is built.
        const int e = errno;
        ::close(fd);
        return fail("无法读取" + device + "的设置：" + std::strerror(e));
    }
    ::cfmakeraw(&t);
    // Whatever an earlier program left must go first: CSIZE is a field of several bits, and OR-ing
    // a new size onto an old one would give a wrong size.
    t.c_cflag &= ~(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    // CLOCAL ignores the modem lines, so a device that raises no carrier can still be written to.
    t.c_cflag |= CLOCAL | CREAD;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // Needs dataBits from 5 to 8, which parsePortSettings ensures: 8 picks index 3, CS8.
    t.c_cflag |= sizes[s.dataBits - 5];
    if (s.stopBits == 2)
        t.c_cflag |= CSTOPB;
    switch (s.parity) {
    case 'E': t.c_cflag |= PARENB; break;
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    // With CMSPAR the parity bit is constant: PARODD makes it 1 (mark), without PARODD it is 0
    // (space).
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // cfmakeraw clears only IXON of these three.
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    speed_t speed = speedConstant(s.baud);
    // A terminal keeps what it can and drops the rest without an error the first time
    // (a pseudo-terminal drops parity and data bits), and refuses the same request later:
    // what it kept is read back, so the port is refused alike every time.
    constexpr tcflag_t framing = CSIZE | CSTOPB | PARENB | PARODD | CMSPAR;
    termios kept {};
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &t) != 0 || ::tcgetattr(fd, &kept) != 0 ||
        (kept.c_cflag & framing) != (t.c_cflag & framing) || ::cfgetospeed(&kept) != speed) {
        ::close(fd);
        return fail(device + "不接受配置“" + settingsText(s) + "”");
    }
    ::tcflush(fd, TCIOFLUSH);
    return fd;
}

// Returns the full length or -1; after a failure some bytes may already have gone out, and their
// number is not reported. A length of 0 returns 0 without touching the device.
int writeAll(int fd, const unsigned char *bytes, size_t length, int timeoutMs, std::string *why)
{
    using clock = std::chrono::steady_clock;
    auto fail = [why](std::string reason) {
        if (why)
            *why = std::move(reason);
        return -1;
    };
    // Rounded up to whole seconds: 2000 ms reads as 2, 2500 ms as 3.
    const std::string stopped = "设备" + std::to_string((timeoutMs + 999) / 1000) + "秒内没有接收数据";
    // The bound is on a device that takes nothing: a slow line that keeps taking bytes
    // gets a long receipt whole instead of the part that fitted into the bound.
    auto deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd, bytes + done, length - done);
        if (n > 0) {
            done += size_t(n);
            deadline = clock::now() + std::chrono::milliseconds(timeoutMs);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            return fail(stopped);
        if (errno == EIO || errno == ENXIO || errno == ENODEV)
            return fail("设备已断开");
        // A full buffer is the one error worth waiting for; others end the write here.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return fail(std::string("写入设备出错：") + std::strerror(errno));
        // Only the remaining time is waited, so a poll cut short by a signal does not start the
        // limit afresh.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0)
            return fail(stopped);
        pollfd p {fd, POLLOUT, 0};
        int r = ::poll(&p, 1, int(left));
        if (r < 0 && errno != EINTR)
            return fail(std::string("等待设备出错：") + std::strerror(errno));
        // A poll that timed out (r is 0) goes round once more: the write gets a last try before
        // the deadline check fails it.
        if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            return fail("设备已断开");
    }
    return int(done);
}

// Accepts "com3", "LPT1:" and blanks around the name, with numbers from 1 to 255. The outputs are
// written only on success.
bool parsePortName(std::string_view name, int *kind, int *number)
{
    name = trimmedField(name);
    while (!name.empty() && name.back() == ':')
        name.remove_suffix(1);
    // Three letters and at least one digit.
    if (name.size() < 4)
        return false;
    std::string head(name.substr(0, 3));
    for (char &c : head)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    int k = head == "COM" ? 1 : head == "LPT" ? 2 : 0;
    int n = 0;
    if (!k || !wholeNumber(name.substr(3), &n) || n < 1 || n > 255)
        return false;
    *kind = k;
    *number = n;
    return true;
}

std::string portName(int kind, int number) { return (kind == 1 ? "COM" : "LPT") + std::to_string(number); }

std::string portDevice(std::string_view name)
{
    int kind = 0, number = 0;
    if (!parsePortName(name, &kind, &number))
        return {};
    // A mapped path wins even if nothing exists there, so an unplugged adapter shows up as an open
    // error instead of output going to the computer's own port of that number.
    std::string mapped = mappedDevice(portMap(), kind, number);
    return mapped.empty() ? realPortDevice(kind, number) : mapped;
}

std::string listPorts(int kind)
{
    if (kind != 1 && kind != 2)
        return {};
    // Starts from the computer's own ports and lets the mapping add or remove numbers. With own
    // ports 1 and 2, COM2 mapped to a missing path and COM5 to a present one, the list is COM1 and
    // COM5.
    std::set<int> numbers = realPortNumbers(kind);
    IniText map = portMap();
    for (const std::string &key : map.keys(kMapSection)) {
        int k = 0, n = 0;
        if (!parsePortName(key, &k, &n) || k != kind)
            continue;
        // The lookup uses the rebuilt name, so a key written "com3" is found as COM3.
        std::string device = mappedDevice(map, k, n);
        if (device.empty())
            continue; // an empty mapping leaves the computer's own port
        // Only existence is tested here; whether the device can be opened shows in openPort.
        struct stat st {};
        if (::stat(device.c_str(), &st) == 0)
            numbers.insert(n);
        else
            numbers.erase(n); // mapped away from the computer's own port to a missing device
    }
    std::string out;
    // The set runs in number order, so COM10 follows COM9, and the line break goes between names,
    // not after the last.
    for (int n : numbers) {
        if (!out.empty())
            out += "\r\n";
        out += portName(kind, n);
    }
    return out;
}

} // namespace jpwlib
