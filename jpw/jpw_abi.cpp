// The library's C entry points over the INI, port and digest code.
#include "jpw_abi.h"

#include "digest.h"
#include "ini.h"
#include "serial.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <termios.h>
#include <unistd.h>

#define JPW_API extern "C" __attribute__((visibility("default")))

// Every definition below must match its entry in the shared list.
#define JPW_DECLARE(ret, name, params) JPW_API ret name params;
JPW_ENTRIES(JPW_DECLARE)
#undef JPW_DECLARE

namespace {

std::mutex lock;

// The INI file and section selected last.
std::string iniPath;
std::string iniSection;

// How long a write waits for a device that takes none of its bytes.
constexpr int kWriteTimeoutMs = 2000;

// An open port. A write that fails closes the device; the next write opens the port again
// through the current mapping, so an adapter plugged back in (or mapped anew) is used.
struct OpenPort {
    int number = 0;
    jpwlib::PortSettings settings;
    int fd = -1;
};
std::map<long, OpenPort> ports;
long lastHandle = 0;
// Why the last comopen or comwrite that failed did.
std::string lastPortError;

std::string text(const char *s) { return s ? std::string(s) : std::string(); }

char *give(const std::string &s)
{
    char *out = static_cast<char *>(std::malloc(s.size() + 1));
    if (out)
        std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

OpenPort *findPort(const char *handle)
{
    std::string h = text(handle);
    char *end = nullptr;
    long id = std::strtol(h.c_str(), &end, 10);
    if (h.empty() || *end)
        return nullptr;
    auto it = ports.find(id);
    return it == ports.end() ? nullptr : &it->second;
}

int openNumberedPort(const OpenPort &p)
{
    return jpwlib::openPort(jpwlib::portDevice(jpwlib::portName(1, p.number)), p.settings, &lastPortError);
}

} // namespace

JPW_API int jpw_abi_version(void) { return JPW_ABI_VERSION; }

JPW_API void jpw_free(char *s) { std::free(s); }

JPW_API void jpw_iniSetFileName(const char *path)
{
    std::lock_guard g(lock);
    iniPath = jpwlib::absolutePath(text(path));
}

JPW_API void jpw_iniSet(const char *section, const char *path)
{
    std::lock_guard g(lock);
    iniSection = text(section);
    if (path)
        iniPath = jpwlib::absolutePath(path);
}

JPW_API void jpw_iniSetSection(const char *section)
{
    std::lock_guard g(lock);
    iniSection = text(section);
}

JPW_API char *jpw_iniRead(const char *key, const char *defaultValue)
{
    std::lock_guard g(lock);
    std::string bytes;
    if (!iniPath.empty())
        jpwlib::readWholeFile(iniPath, &bytes); // a file that cannot be read has no keys
    auto v = jpwlib::IniText(std::move(bytes)).value(iniSection, text(key));
    return give(v ? *v : text(defaultValue));
}

JPW_API int jpw_iniWrite(const char *key, const char *value)
{
    std::lock_guard g(lock);
    if (iniPath.empty())
        return 0;
    return jpwlib::writeIniKey(iniPath, iniSection, text(key), text(value)) ? 1 : 0;
}

JPW_API int jpw_parsePortSettings(const char *settings, int *baud, char *parity, int *dataBits,
                                  int *stopBits)
{
    jpwlib::PortSettings s;
    if (!jpwlib::parsePortSettings(text(settings), &s))
        return 0;
    if (baud)
        *baud = s.baud;
    if (parity)
        *parity = s.parity;
    if (dataBits)
        *dataBits = s.dataBits;
    if (stopBits)
        *stopBits = s.stopBits;
    return 1;
}

JPW_API char *jpw_comopen(int portNumber, const char *settings)
{
    std::lock_guard g(lock);
    OpenPort p;
    p.number = portNumber;
    if (portNumber < 1) {
        lastPortError = "没有指定端口";
        return give({});
    }
    if (!jpwlib::parsePortSettings(text(settings), &p.settings)) {
        lastPortError = "配置“" + text(settings) + "”无效（应如9600,N,8,1）";
        return give({});
    }
    p.fd = openNumberedPort(p);
    if (p.fd < 0)
        return give({});
    long id = ++lastHandle;
    ports[id] = p;
    return give(std::to_string(id));
}

JPW_API int jpw_comwrite(const char *handle, const unsigned char *bytes, int length)
{
    std::lock_guard g(lock);
    OpenPort *p = findPort(handle);
    if (!p || length < 0 || (length > 0 && !bytes)) {
        lastPortError = "端口没有打开";
        return -1;
    }
    if (p->fd < 0)
        p->fd = openNumberedPort(*p);
    if (p->fd < 0)
        return -1;
    int n = jpwlib::writeAll(p->fd, bytes, size_t(length), kWriteTimeoutMs, &lastPortError);
    if (n < 0) {
        // What is still queued will not go out; a close would wait for it (up to the
        // port's closing delay) on a stuck serial line.
        ::tcflush(p->fd, TCOFLUSH);
        ::close(p->fd);
        p->fd = -1;
    }
    return n;
}

JPW_API void jpw_comclose(const char *handle)
{
    std::lock_guard g(lock);
    OpenPort *p = findPort(handle);
    if (!p)
        return;
    if (p->fd >= 0)
        ::close(p->fd);
    ports.erase(std::strtol(handle, nullptr, 10));
}

JPW_API char *jpw_comerror(void)
{
    std::lock_guard g(lock);
    return give(lastPortError);
}

JPW_API char *jpw_GetPort(int kind) { return give(jpwlib::listPorts(kind)); }

JPW_API char *jpw_portDevice(const char *portName) { return give(jpwlib::portDevice(text(portName))); }

JPW_API char *jpw_CRC32String(const char *s) { return give(jpwlib::crc32Text(text(s))); }

JPW_API char *jpw_MD5String(const char *s) { return give(jpwlib::md5Text(text(s))); }
