// Opens "JPW.DLL" with dlopen and forwards every call to it.
#include "jpw.h"

#include "jpw_abi.h"

#include <QDir>
#include <QFileInfo>
#include <dlfcn.h>

namespace jpw {
namespace {

// One function pointer per entry of JPW_ENTRIES: an entry (int, f, (int)) expands to int(*f)(int)
// = nullptr. load resolves the same list, so declaration and lookup cannot drift apart.
struct Entries {
#define JPW_POINTER(ret, name, params) ret(*name) params = nullptr;
    JPW_ENTRIES(JPW_POINTER)
#undef JPW_POINTER
};

// Doubles as the loaded flag that the forwarding functions test before they touch fn. Nothing
// locks the two, so load and unload must not run while another thread is inside a call.
void *library = nullptr;
Entries fn;

// Takes a text the library allocated.
QString take(char *s)
{
    // The text is copied first and then handed back to the library's own jpw_free, because the
    // library allocated it. A null pointer becomes a null QString.
    if (!s)
        return {};
    QString out = QString::fromUtf8(s);
    fn.jpw_free(s);
    return out;
}

// Ends a load that went wrong: closes a library already opened and clears the pointers into it, so
// the state is again "not loaded". Returns false so that load can return it directly.
bool fail(QString *error, const QString &reason)
{
    if (library)
        ::dlclose(library);
    library = nullptr;
    fn = Entries();
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool load(const QString &startFolder, QString *error)
{
    // The old library goes first, so a failed load leaves none open, even if one was before.
    unload();
    const QString path = QDir(startFolder).filePath(QStringLiteral("JPW.DLL"));
    if (!QFileInfo(path).isFile())
        return fail(error, QStringLiteral("%1 is missing").arg(path));
    // RTLD_NOW makes unresolved symbols fail here instead of at a first call; RTLD_LOCAL keeps the
    // library's names out of other libraries' lookups.
    library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return fail(error, QStringLiteral("%1 is not the library: %2").arg(path, QString::fromLocal8Bit(::dlerror())));
    // Names are collected rather than stopping at the first, so the message lists every missing
    // function.
    QStringList missing;
#define JPW_RESOLVE(ret, name, params)                                                  \
    fn.name = reinterpret_cast<ret(*) params>(::dlsym(library, #name));                 \
    if (!fn.name)                                                                       \
        missing << QStringLiteral(#name);
    JPW_ENTRIES(JPW_RESOLVE)
#undef JPW_RESOLVE
    if (!missing.isEmpty())
        return fail(error, QStringLiteral("%1 lacks %2").arg(path, missing.join(QStringLiteral(", "))));
    // Checked after the lookup, since the version function is itself one of the resolved entries.
    if (int v = fn.jpw_abi_version(); v != JPW_ABI_VERSION)
        return fail(error, QStringLiteral("%1 has interface version %2, not %3").arg(path).arg(v).arg(JPW_ABI_VERSION));
    return true;
}

bool isLoaded() { return library != nullptr; }

void unload()
{
    if (library)
        ::dlclose(library);
    library = nullptr;
    fn = Entries();
}

// Until the library is loaded every call does nothing and reports failure.

void iniSetFileName(const QString &path)
{
    if (library)
        fn.jpw_iniSetFileName(path.toUtf8().constData());
}

void iniSet(const QString &section, const QString &path)
{
    if (library)
        fn.jpw_iniSet(section.toUtf8().constData(), path.toUtf8().constData());
}

void iniSet(const QString &section)
{
    // The null path tells this form apart from the one that names a file, even an empty one.
    if (library)
        fn.jpw_iniSet(section.toUtf8().constData(), nullptr);
}

void iniSetSection(const QString &section)
{
    if (library)
        fn.jpw_iniSetSection(section.toUtf8().constData());
}

QString iniRead(const QString &key)
{
    // Null stands for "no default given", which differs from passing an empty default.
    return library ? take(fn.jpw_iniRead(key.toUtf8().constData(), nullptr)) : QString();
}

QString iniRead(const QString &key, const QString &defaultValue)
{
    if (!library)
        return defaultValue;
    return take(fn.jpw_iniRead(key.toUtf8().constData(), defaultValue.toUtf8().constData()));
}

bool iniWrite(const QString &key, const QString &value)
{
    return library && fn.jpw_iniWrite(key.toUtf8().constData(), value.toUtf8().constData()) != 0;
}

std::optional<PortSettings> parsePortSettings(const QString &settings)
{
    if (!library)
        return std::nullopt;
    // The library writes straight into s; on failure s is dropped, so half-filled settings do not
    // reach the caller.
    PortSettings s;
    if (!fn.jpw_parsePortSettings(settings.toUtf8().constData(), &s.baud, &s.parity, &s.dataBits, &s.stopBits))
        return std::nullopt;
    return s;
}

QString comopen(int portNumber, const QString &settings)
{
    return library ? take(fn.jpw_comopen(portNumber, settings.toUtf8().constData())) : QString();
}

int comwrite(const QString &handle, const QByteArray &bytes)
{
    if (!library)
        return -1;
    // The length goes along with the pointer, so zero bytes in the data are sent too.
    return fn.jpw_comwrite(handle.toUtf8().constData(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                           int(bytes.size()));
}

void comclose(const QString &handle)
{
    if (library)
        fn.jpw_comclose(handle.toUtf8().constData());
}

QString comerror() { return library ? take(fn.jpw_comerror()) : QString(); }

QString GetPort(int kind) { return library ? take(fn.jpw_GetPort(kind)) : QString(); }

QString portDevice(const QString &portName)
{
    return library ? take(fn.jpw_portDevice(portName.toUtf8().constData())) : QString();
}

QString CRC32String(const QString &text)
{
    return library ? take(fn.jpw_CRC32String(text.toUtf8().constData())) : QString();
}

QString MD5String(const QString &text)
{
    return library ? take(fn.jpw_MD5String(text.toUtf8().constData())) : QString();
}

} // namespace jpw
