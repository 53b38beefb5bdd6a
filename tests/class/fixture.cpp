/*
 * Gives a test an environment whose start folder is a temporary directory filled from the source
 * tree; destruction installs an empty environment before the member dir_ deletes that directory.
 */
#include "fixture.h"


#include <QDir>

namespace classtest {

namespace {
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    // Subfolders are not copied: QDir::Files lists plain files only.
    for (const QFileInfo &f : QDir(from).entryInfoList(QDir::Files))
        QFile::copy(f.filePath(), QDir(to).filePath(f.fileName()));
}
} // namespace

EnvironmentScope::EnvironmentScope()
{
    xp::FormEnvironment env;
    env.startFolder = dir_.path();
    const QString src = QStringLiteral(TILL_SOURCE_DIR_FOR_TESTS);
    copyFolder(src + QStringLiteral("/pic"), dir_.filePath(QStringLiteral("pic")));
    copyFolder(src + QStringLiteral("/images"), dir_.filePath(QStringLiteral("images")));
    xp::setEnvironment(env);
}

EnvironmentScope::~EnvironmentScope() { xp::setEnvironment({}); }

} // namespace classtest
