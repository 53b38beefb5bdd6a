#include "scrambler.h"

#include "gb18030.h"

#include <QRandomGenerator>

namespace {

// Each of the five characters as three digits: a digit d as "00d", a blank as "032".
void appendChar(QString &out, QChar c)
{
    if (c == QLatin1Char(' '))
        out += QLatin1String("032");
    else
        out += QLatin1String("00") + c;
}

} // namespace

QString Password(const QString &text)
{
    const QByteArray bytes = platform::toGb18030(text);
    QString out;
    out.reserve(bytes.size() * 15);
    for (int i = 0; i < bytes.size(); ++i) {
        const int c = static_cast<unsigned char>(bytes[i]);
        const int filler = int(QRandomGenerator::system()->bounded(100));
        const QString five = QStringLiteral("%1%2").arg(c + i + 1, 3).arg(filler, 2);
        for (QChar ch : five)
            appendChar(out, ch);
    }
    return out;
}

QString unPassword(const QString &digits)
{
    if (digits.size() % 15 != 0)
        return {};
    QByteArray bytes;
    bytes.reserve(digits.size() / 15);
    for (int g = 0; g < digits.size() / 15; ++g) {
        QString five;
        for (int k = 0; k < 5; ++k) {
            bool ok = false;
            const int code = QStringView(digits).mid(g * 15 + k * 3, 3).toInt(&ok);
            for (QChar d : QStringView(digits).mid(g * 15 + k * 3, 3))
                if (!d.isDigit())
                    ok = false;
            if (!ok)
                return {};
            if (code == 32)
                five += QLatin1Char(' ');
            else if (code >= 0 && code <= 9)
                five += QChar(u'0' + code);
            else
                return {};
        }
        const QString number = five.left(3);
        int byte;
        if (number.trimmed().isEmpty()) {
            byte = ' ';
        } else {
            bool ok = false;
            byte = number.trimmed().toInt(&ok) - (g + 1);
            if (!ok || byte < 0 || byte > 255)
                return {};
        }
        bytes.append(char(byte));
    }
    return platform::fromGb18030(bytes);
}

namespace scrambler {

bool fits(const QString &text) { return platform::gbWidth(text) <= kMaxBytes; }

} // namespace scrambler
