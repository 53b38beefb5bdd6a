#pragma once
// Pictures installed beside the programs: pic/ (buttons, menus, icons) and images/ (the
// grid's header sort pictures). A missing file gives an empty picture, never a failure.

#include <QIcon>
#include <QString>

namespace xp {

// pic/<name>.png of the start folder, e.g. picture("ok").
QIcon picture(const QString &name);
// images/<name>.png of the start folder, e.g. headerImage("HeaderUp").
QIcon headerImage(const QString &name);
// The file behind a header picture, so its sort state can be read back from the name.
QString headerImagePath(const QString &name);

} // namespace xp
