/*
 * Measures input in GB18030 bytes, formats the current time and looks up picture files under the
 * start folder.
 */
#include "loginnotice.h"

#include "formenv.h"
#include "gb18030.h"

#include <QDateTime>
#include <QFile>
#include <QScreen>
#include <QWidget>

namespace till {

QValidator::State GbWidthValidator::validate(QString &input, int &) const
{
    // Invalid, not Intermediate, makes a line edit refuse the keystroke at once.
    return platform::gbWidth(input) <= max_ ? Acceptable : Invalid;
}

QString displayNow()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

QString picturePath(const QString &file)
{
    const QString p = xp::startPath(QStringLiteral("pic/") + file);
    return QFile::exists(p) ? p : QString();
}

} // namespace till
