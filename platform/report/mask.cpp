#include "mask.h"

#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <optional>

namespace report {

namespace {

// A decimal number as digit strings, so rounding is done on the decimal digits and never
// on binary fractions.
struct Decimal {
    bool negative = false;
    QString whole;      // no leading zeros; empty for 0
    QString fraction;   // as many places as known

    bool isZero() const
    {
        for (QChar c : whole + fraction)
            if (c != QLatin1Char('0'))
                return false;
        return true;
    }
};

QString stripLeadingZeros(QString s)
{
    int i = 0;
    while (i < s.size() && s[i] == QLatin1Char('0'))
        ++i;
    return s.mid(i);
}

Decimal fromUnits(int64_t units)
{
    Decimal d;
    d.negative = units < 0;
    const uint64_t a = units < 0 ? uint64_t(0) - uint64_t(units) : uint64_t(units);
    d.whole = stripLeadingZeros(QString::number(a / Money::Scale));
    d.fraction = QStringLiteral("%1").arg(a % Money::Scale, 4, 10, QLatin1Char('0'));
    return d;
}

std::optional<Decimal> fromDouble(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    Decimal d;
    d.negative = v < 0;
    // Fifteen significant digits: what a double holds reliably, so 2.675 stays 2.675.
    const QString e = QString::number(std::fabs(v), 'e', 14);   // "d.ddddddddddddde+XX"
    const int ePos = int(e.indexOf(QLatin1Char('e')));
    const QString digits = e.left(1) + e.mid(2, ePos - 2);
    const int exp = e.mid(ePos + 1).toInt();
    if (exp >= 0) {
        QString padded = digits;
        while (padded.size() < exp + 1)
            padded += QLatin1Char('0');
        d.whole = stripLeadingZeros(padded.left(exp + 1));
        d.fraction = padded.mid(exp + 1);
    } else {
        d.fraction = QString(-exp - 1, QLatin1Char('0')) + digits;
    }
    return d;
}

std::optional<Decimal> toDecimal(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return fromUnits(v.value<Money>().units());
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: {
        Decimal d;
        const qlonglong n = v.toLongLong();
        d.negative = n < 0;
        d.whole = stripLeadingZeros(QString::number(n).remove(QLatin1Char('-')));
        return d;
    }
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: {
        Decimal d;
        d.whole = stripLeadingZeros(QString::number(v.toULongLong()));
        return d;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(v.toDouble());
    default:
        return std::nullopt;
    }
}

// Rounded half away from zero to `places` decimals.
Decimal rounded(Decimal d, int places)
{
    if (d.fraction.size() <= places) {
        d.fraction += QString(places - d.fraction.size(), QLatin1Char('0'));
        return d;
    }
    const bool up = d.fraction[places] >= QLatin1Char('5');
    d.fraction = d.fraction.left(places);
    if (up) {
        QString all = d.whole + d.fraction;
        int i = int(all.size()) - 1;
        while (i >= 0 && all[i] == QLatin1Char('9'))
            all[i--] = QLatin1Char('0');
        if (i >= 0)
            all[i] = QChar(all[i].unicode() + 1);
        else
            all.prepend(QLatin1Char('1'));
        d.whole = stripLeadingZeros(all.left(all.size() - places));
        d.fraction = all.right(places);
    }
    return d;
}

QString plainDecimal(const Decimal &d)
{
    QString frac = d.fraction;
    while (frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    QString s = d.whole.isEmpty() ? QStringLiteral("0") : d.whole;
    if (!frac.isEmpty())
        s += QLatin1Char('.') + frac;
    if (d.negative && !d.isZero())
        s.prepend(QLatin1Char('-'));
    return s;
}

struct Mask {
    QString functions;   // the letters after "@"
    QString picture;
    bool has(char c) const { return functions.contains(QLatin1Char(c), Qt::CaseInsensitive); }
};

Mask parseMask(const QString &text)
{
    Mask m;
    const QString s = text.trimmed();
    if (!s.startsWith(QLatin1Char('@'))) {
        m.picture = s;
        return m;
    }
    static const QString codes = QStringLiteral("ABDEIJKLMRSTZ!$(^");
    int i = 1;
    while (i < s.size() && s[i] != QLatin1Char(' ') && codes.contains(s[i].toUpper()))
        m.functions += s[i++];
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    m.picture = s.mid(i);
    return m;
}

bool isDigitPlace(QChar c) { return c == QLatin1Char('9') || c == QLatin1Char('#'); }

bool isNumericPicture(const QString &p)
{
    bool digit = false;
    for (QChar c : p) {
        if (isDigitPlace(c))
            digit = true;
        else if (c != QLatin1Char('.') && c != QLatin1Char(','))
            return false;
    }
    return digit;
}

QString numberInPicture(Decimal d, const Mask &m)
{
    const QString &p = m.picture;
    const int point = int(p.indexOf(QLatin1Char('.')));
    int places = 0;
    if (point >= 0)
        for (int i = point + 1; i < p.size(); ++i)
            if (isDigitPlace(p[i]))
                ++places;
    d = rounded(d, places);
    const bool negative = d.negative && !d.isZero();
    const bool parens = negative && m.has('(');
    const bool zeros = m.has('L');

    const QString intPic = point >= 0 ? p.left(point) : p;
    int intPlaces = 0;
    for (QChar c : intPic)
        if (isDigitPlace(c))
            ++intPlaces;
    QString digits = d.whole;
    if (digits.isEmpty() && intPlaces > 0)
        digits = QStringLiteral("0");
    const int need = int(digits.size()) + (negative && !parens ? 1 : 0);
    if (need > intPlaces)
        return QString(p.size(), QLatin1Char('*'));

    QString out = p;
    int next = int(digits.size()) - 1;   // next digit to place, from the right
    bool signPlaced = !negative || parens;
    for (int i = int(intPic.size()) - 1; i >= 0; --i) {
        const QChar c = intPic[i];
        if (isDigitPlace(c)) {
            if (next >= 0)
                out[i] = digits[next--];
            else if (!signPlaced && !zeros) {
                out[i] = QLatin1Char('-');
                signPlaced = true;
            } else
                out[i] = zeros ? QLatin1Char('0') : QLatin1Char(' ');
        } else if (c == QLatin1Char(',')) {
            out[i] = next >= 0 || zeros ? QLatin1Char(',') : QLatin1Char(' ');
        }
    }
    if (!signPlaced) {
        // Leading zeros took every free place: the sign goes in front of them.
        const int first = int(out.indexOf(QRegularExpression(QStringLiteral("[0-9]"))));
        if (first >= 0)
            out[first] = QLatin1Char('-');
    }
    if (point >= 0) {
        int f = 0;
        for (int i = point + 1; i < p.size(); ++i)
            if (isDigitPlace(p[i]))
                out[i] = d.fraction[f++];
    }
    if (parens) {
        const int first = int(out.indexOf(QRegularExpression(QStringLiteral("[^ ]"))));
        out = out.left(first > 0 ? first - 1 : 0) + QLatin1Char('(') + out.mid(first)
              + QLatin1Char(')');
    }
    return out;
}

QString &currencySignStore()
{
    static QString sign = QStringLiteral("￥");
    return sign;
}

// The sign goes right before the digits, after a minus or an opening parenthesis.
QString withCurrencySign(const QString &number)
{
    int at = int(number.indexOf(QRegularExpression(QStringLiteral("[0-9*]"))));
    if (at < 0)
        return number;
    int start = at;
    while (start > 0 && (number[start - 1] == QLatin1Char('-') || number[start - 1] == QLatin1Char('(')))
        --start;
    QString out = number;
    out.insert(at, currencySignStore());
    if (start > 0 && out[start - 1] == QLatin1Char(' '))
        out.remove(start - 1, 1);
    return out;
}

QString textInPicture(const QString &text, const QString &p)
{
    QString out;
    int next = 0;
    for (QChar c : p) {
        switch (c.unicode()) {
        case 'X': case 'x': case '9': case '#': case 'A': case 'a': case 'N': case 'n':
            out += next < text.size() ? text[next++] : QLatin1Char(' ');
            break;
        case '!':
            out += next < text.size() ? text[next++].toUpper() : QLatin1Char(' ');
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

bool isNumber(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Short: case QMetaType::Long:
    case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::ULong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString plainText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    if (auto d = toDecimal(v))
        return plainDecimal(*d);
    switch (v.metaType().id()) {
    case QMetaType::Double:   // not finite
        return {};
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("是") : QStringLiteral("否");
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return v.toString();
    }
}

Formatted formatValue(const QVariant &value, const QString &maskText)
{
    Formatted out;
    const Mask m = parseMask(maskText);
    if (m.has('B'))
        out.align = Align::Left;
    else if (m.has('J'))
        out.align = Align::Right;
    else if (m.has('I'))
        out.align = Align::Center;

    std::optional<Decimal> number = toDecimal(value);
    // A number held as text (the receipt variables are texts) takes a numeric picture.
    if (!number && value.metaType().id() == QMetaType::QString && isNumericPicture(m.picture)) {
        if (auto parsed = Money::parse(value.toString()))
            number = fromUnits(parsed->units());
    }

    if (number) {
        if (m.has('Z') && rounded(*number, 4).isZero()) {
            // Blank when zero: also when the picture's decimals round it to zero.
            return out;
        }
        if (m.picture.isEmpty() || !isNumericPicture(m.picture)) {
            out.text = m.picture.isEmpty() ? plainDecimal(*number)
                                           : textInPicture(plainDecimal(*number), m.picture);
        } else {
            out.text = numberInPicture(*number, m);
            if (m.has('Z') && !out.text.contains(QRegularExpression(QStringLiteral("[1-9*]"))))
                out.text.clear();
        }
        if (m.has('$') && !out.text.isEmpty())
            out.text = withCurrencySign(out.text);
    } else {
        out.text = plainText(value);
        if (!m.picture.isEmpty() && value.metaType().id() == QMetaType::QString)
            out.text = textInPicture(out.text, m.picture);
    }
    if (m.has('!'))
        out.text = out.text.toUpper();
    if (m.has('T') || m.has('I'))
        out.text = out.text.trimmed();
    else if (m.has('B'))
        out.text = out.text.mid(out.text.indexOf(QRegularExpression(QStringLiteral("[^ ]|$"))));
    return out;
}

void setCurrencySign(const QString &sign) { currencySignStore() = sign; }
QString currencySign() { return currencySignStore(); }

QString itemText(const QVariant &value, const QString &mask)
{
    QString s = formatValue(value, mask.trimmed()).text;
    if (value.metaType().id() == QMetaType::QString) {
        int end = int(s.size());
        while (end > 0 && s[end - 1].isSpace())
            --end;
        return s.left(end);
    }
    return s.trimmed();
}

} // namespace report
