#include "regedit.h"

#include "gb18030.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <map>
#include <optional>
#include <vector>

namespace dbtool {

namespace {

QString g_file;

const QString kMachine = QStringLiteral("HKEY_LOCAL_MACHINE\\");
const QString kClasses = QStringLiteral("HKEY_CLASSES_ROOT\\");

// Keys in file order, each with its values in file order.
struct Key {
    QString path;
    std::vector<std::pair<QString, QString>> values;
};
using Store = std::vector<Key>;

Store defaultStore()
{
    return {Key{kMachine + QString::fromLatin1(kServerKey), {{QStringLiteral("LoginMode"), QStringLiteral("dword:1")}}}};
}

bool samePath(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

std::optional<Store> parse(QFile &f)
{
    Store store;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            store.push_back(Key{line.mid(1, line.size() - 2), {}});
            continue;
        }
        const int eq = line.indexOf(u'=');
        if (eq <= 0 || store.empty())
            continue;
        store.back().values.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1));
    }
    return store;
}

std::optional<Store> load()
{
    QFile f(registryFile());
    if (!f.exists())
        return defaultStore();
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(f);
}

// Written whole to a temporary name and renamed, owner-only.
bool save(const Store &store)
{
    QSaveFile f(registryFile());
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (const Key &k : store) {
        out << '[' << k.path << "]\n";
        for (const auto &[name, value] : k.values)
            out << name << '=' << value << '\n';
    }
    out.flush();
    if (!f.commit())
        return false;
    QFile::setPermissions(registryFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

Key *findKey(Store &store, const QString &path)
{
    for (Key &k : store)
        if (samePath(k.path, path))
            return &k;
    return nullptr;
}

// The bytes a string read would see: text plus its terminating null, or a number's four
// little-endian bytes.
QByteArray valueBytes(const QString &stored)
{
    if (stored.startsWith(QStringLiteral("dword:"))) {
        const quint32 n = stored.mid(6).trimmed().toUInt();
        QByteArray b(4, '\0');
        for (int i = 0; i < 4; ++i)
            b[i] = char((n >> (8 * i)) & 0xff);
        return b;
    }
    const QString text = stored.startsWith(QStringLiteral("sz:")) ? stored.mid(3) : stored;
    return platform::toGb18030(text) + QByteArray(1, '\0');
}

QVariant writeValue(const QString &key, const QString &name, const QString &value)
{
    auto store = load();
    if (!store)
        return {};
    Key *k = findKey(*store, kMachine + key);
    if (!k)
        return {};
    const QString stored = QStringLiteral("sz:") + value;
    bool set = false;
    for (auto &[n, v] : k->values)
        if (samePath(n, name)) {
            v = stored;
            set = true;
        }
    if (!set)
        k->values.emplace_back(name, stored);
    return save(*store) ? QVariant(true) : QVariant();
}

QString readValue(const QString &key, const QString &name)
{
    constexpr int kBuffer = 256;
    auto store = load();
    if (!store)
        return {};
    Key *k = findKey(*store, kMachine + key);
    if (!k)
        return {};
    for (const auto &[n, v] : k->values) {
        if (!samePath(n, name))
            continue;
        const QByteArray bytes = valueBytes(v);
        const int size = int(bytes.size());
        if (size > kBuffer || size < 2)
            return {};
        QByteArray buffer = bytes + QByteArray(kBuffer - size, ' ');
        buffer.replace('\0', QByteArray());
        return platform::fromGb18030(buffer.left(size - 1));
    }
    return {};
}

QVariant createKey(const QString &key)
{
    auto store = load();
    if (!store)
        return {};
    if (!findKey(*store, kMachine + key))
        store->push_back(Key{kMachine + key, {}});
    return save(*store) ? QVariant(true) : QVariant();
}

QVariant deleteClassesKey(const QString &key)
{
    auto store = load();
    if (!store)
        return {};
    const QString path = kClasses + key;
    std::erase_if(*store, [&](const Key &k) {
        return samePath(k.path, path) || k.path.startsWith(path + u'\\', Qt::CaseInsensitive);
    });
    return save(*store) ? QVariant(true) : QVariant();
}

} // namespace

QString registryFile()
{
    return g_file.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("registry.ini")) : g_file;
}

void setRegistryFile(const QString &path) { g_file = path; }

QVariant qmt_regedit(int type, const QString &key, const QString &valueName, const QString &value)
{
    switch (type) {
    case 0: return createKey(key);
    case 1: return writeValue(key, valueName, value);
    case 2: return readValue(key, valueName);
    case 3: return deleteClassesKey(key);
    default: return {};
    }
}

} // namespace dbtool
