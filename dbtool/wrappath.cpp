#include "wrappath.h"

#include "gb18030.h"

namespace dbtool {

QStringList wrapPath(const QString &path, int bytes)
{
    QStringList lines;
    QString rest = path;
    while (platform::gbWidth(rest) > bytes) {
        QString head = platform::gbLeft(rest, bytes);
        if (head.isEmpty())   // a single character wider than a line: take it whole
            head = rest.left(rest.at(0).isHighSurrogate() ? 2 : 1);
        lines << head;
        rest = rest.mid(head.size()).trimmed();
    }
    if (!rest.isEmpty())
        lines << rest;
    return lines;
}

} // namespace dbtool
