// Placeholder until the library itself lands: only the presence check.
#include "jpw.h"

#include <QDir>
#include <QFileInfo>

namespace jpw {
namespace { bool loaded = false; }

bool load(const QString &startFolder, QString *error)
{
    loaded = QFileInfo(QDir(startFolder).filePath(QStringLiteral("JPW.DLL"))).isFile();
    if (!loaded && error)
        *error = QStringLiteral("JPW.DLL is missing");
    return loaded;
}
bool isLoaded() { return loaded; }
void unload() { loaded = false; }
} // namespace jpw
