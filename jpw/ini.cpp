#include "ini.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jpwlib {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Section and key names match as the platform's INI functions match them: ASCII letters
// without regard to case, every other byte (Chinese names) exactly.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z')
            y += 'a' - 'A';
        if (x != y)
            return false;
    }
    return true;
}

enum class LineKind { Other, Section, Key };

struct Line {
    size_t begin = 0;      // first byte of the line
    size_t end = 0;        // end of its text, before "\r\n" or "\n"
    size_t next = 0;       // first byte of the next line
    LineKind kind = LineKind::Other;
    std::string_view name; // section or key name
    size_t valueBegin = 0; // for a key: first byte after "=" and the blanks after it
};

Line parseLine(std::string_view all, size_t begin)
{
    Line l;
    l.begin = begin;
    size_t nl = all.find('\n', begin);
    l.next = nl == std::string_view::npos ? all.size() : nl + 1;
    l.end = nl == std::string_view::npos ? all.size() : nl;
    if (l.end > begin && all[l.end - 1] == '\r')
        --l.end;
    size_t p = begin;
    if (begin == 0 && all.substr(0, 3) == "\xEF\xBB\xBF")
        p = 3;
    while (p < l.end && isBlank(all[p]))
        ++p;
    std::string_view text = all.substr(p, l.end - p);
    if (text.empty() || text.front() == ';' || text.front() == '#')
        return l;
    if (text.front() == '[') {
        size_t close = text.find(']');
        if (close != std::string_view::npos) {
            l.kind = LineKind::Section;
            l.name = trimmed(text.substr(1, close - 1));
        }
        return l;
    }
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || trimmed(text.substr(0, eq)).empty())
        return l;
    l.kind = LineKind::Key;
    l.name = trimmed(text.substr(0, eq));
    l.valueBegin = p + eq + 1;
    while (l.valueBegin < l.end && isBlank(all[l.valueBegin]))
        ++l.valueBegin;
    return l;
}

// The value as written: surrounding blanks dropped, and one pair of double quotes around it
// removed (how a value that itself begins or ends with a blank is kept).
std::string decodeValue(std::string_view raw)
{
    raw = trimmed(raw);
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

std::string encodeValue(std::string_view v)
{
    bool quote = !v.empty() && (isBlank(v.front()) || isBlank(v.back()) ||
                                (v.size() >= 2 && v.front() == '"' && v.back() == '"'));
    return quote ? "\"" + std::string(v) + "\"" : std::string(v);
}

// The line end this file already uses, so an added line matches its neighbours.
std::string_view lineEnd(std::string_view all)
{
    size_t nl = all.find('\n');
    return nl != std::string_view::npos && nl > 0 && all[nl - 1] == '\r' ? "\r\n" : "\n";
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Calls f(line, inSection) for every line until f returns false.
template <class F>
void eachLine(std::string_view all, std::string_view section, F f)
{
    bool in = false;
    for (size_t p = 0; p < all.size();) {
        Line l = parseLine(all, p);
        if (l.kind == LineKind::Section)
            in = sameName(l.name, section);
        if (!f(l, in))
            return;
        p = l.next;
    }
}

} // namespace

std::optional<std::string> IniText::value(std::string_view section, std::string_view key) const
{
    std::string_view all = bytes_;
    key = trimmed(key);
    section = trimmed(section);
    std::optional<std::string> found;
    eachLine(all, section, [&](const Line &l, bool in) {
        if (in && l.kind == LineKind::Key && sameName(l.name, key)) {
            found = decodeValue(all.substr(l.valueBegin, l.end - l.valueBegin));
            return false;
        }
        return true;
    });
    return found;
}

std::vector<std::string> IniText::keys(std::string_view section) const
{
    std::vector<std::string> out;
    section = trimmed(section);
    eachLine(bytes_, section, [&](const Line &l, bool in) {
        if (in && l.kind == LineKind::Key) {
            bool seen = false;
            for (const auto &k : out)
                seen = seen || sameName(k, l.name);
            if (!seen)
                out.emplace_back(l.name);
        }
        return true;
    });
    return out;
}

bool IniText::set(std::string_view section, std::string_view key, std::string_view value)
{
    section = trimmed(section);
    key = trimmed(key);
    // Anything that would end the line or read back as another line is refused.
    if (key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
        key.front() == '[' || key.front() == ';' || key.front() == '#' || hasLineBreak(section) ||
        section.find(']') != std::string_view::npos || hasLineBreak(value))
        return false;

    std::string_view all = bytes_;
    std::string_view nl = lineEnd(all);
    bool sectionFound = false;
    size_t insertAt = 0; // after the section's header or its last key
    std::optional<Line> keyLine;
    eachLine(all, section, [&](const Line &l, bool in) {
        if (!in)
            return !sectionFound; // past the section: stop
        if (l.kind == LineKind::Section) {
            if (sectionFound) // a repeated header: the first one counts
                return false;
            sectionFound = true;
            insertAt = l.next;
        } else if (l.kind == LineKind::Key) {
            insertAt = l.next;
            if (sameName(l.name, key)) {
                keyLine = l;
                return false;
            }
        }
        return true;
    });

    std::string encoded = encodeValue(value);
    if (keyLine) {
        bytes_.replace(keyLine->valueBegin, keyLine->end - keyLine->valueBegin, encoded);
        return true;
    }
    std::string added;
    size_t at = sectionFound ? insertAt : bytes_.size();
    // A last line without its line end gets one before anything follows it.
    if (at == bytes_.size() && !bytes_.empty() && bytes_.back() != '\n')
        added += nl;
    if (!sectionFound)
        added += "[" + std::string(section) + "]" + std::string(nl);
    added += std::string(key) + "=" + encoded + std::string(nl);
    bytes_.insert(at, added);
    return true;
}

FileRead readWholeFile(const std::string &path, std::string *bytes)
{
    bytes->clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Missing : FileRead::Failed;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return FileRead::Failed;
        }
        if (n == 0)
            break;
        bytes->append(buf, size_t(n));
    }
    ::close(fd);
    return FileRead::Ok;
}

bool replaceFileAtomically(const std::string &path, const std::string &bytes)
{
    // Through a symbolic link the file it points at is replaced, not the link.
    std::string target = path;
    struct stat st {};
    bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        char real[PATH_MAX];
        if (!::realpath(path.c_str(), real))
            return false;
        target = real;
    }
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // A new file is the owner's alone: settings files hold scrambled passwords.
    mode_t mode = exists ? st.st_mode & 07777 : 0600;
    bool ok = ::fchmod(fd, mode) == 0;
    if (ok && exists && ::geteuid() == 0)
        ok = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    for (size_t done = 0; ok && done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            ok = false;
        else
            done += size_t(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool writeIniKey(const std::string &path, std::string_view section, std::string_view key,
                 std::string_view value)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    while (::flock(dir, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool ok = false;
    std::string bytes;
    // A file that exists but cannot be read is never replaced by one holding only this key.
    if (readWholeFile(path, &bytes) != FileRead::Failed) {
        IniText ini(bytes);
        if (ini.set(section, key, value))
            ok = (ini.bytes() == bytes && !bytes.empty()) || replaceFileAtomically(path, ini.bytes());
    }
    ::close(dir); // releases the lock
    return ok;
}

std::string absolutePath(std::string_view path)
{
    std::string p(path);
    for (char &c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || p.front() == '/')
        return p;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return p;
    std::string base = cwd;
    if (p.rfind("./", 0) == 0)
        p.erase(0, 2);
    return base == "/" ? "/" + p : base + "/" + p;
}

} // namespace jpwlib
