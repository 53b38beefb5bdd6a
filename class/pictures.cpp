/*
 * Loads icons from the start folder and keeps them in one cache keyed by full path.
 */
#include "pictures.h"

#include "formenv.h"

#include <QFileInfo>
#include <QHash>

namespace xp {

namespace {
QIcon cached(const QString &path)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(path);
    // A missing file is cached too, as an empty icon, so a picture added later appears only after
    // a restart.
    if (it == cache.end())
        it = cache.insert(path, QFileInfo::exists(path) ? QIcon(path) : QIcon());
    return *it;
}
} // namespace

QIcon picture(const QString &name)
{
    return cached(startPath(QStringLiteral("pic/%1.png").arg(name)));
}

QString headerImagePath(const QString &name)
{
    return startPath(QStringLiteral("images/%1.png").arg(name));
}

QIcon headerImage(const QString &name)
{
    return cached(headerImagePath(name));
}

} // namespace xp
