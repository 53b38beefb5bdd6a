/*
 * Turns box widths and mask texts into a count of places before and after the point, and checks
 * and formats numbers against that count. The validator passes each keystroke to accepts() in its
 * partial form, so unfinished entries can be typed.
 */
#include "numericmask.h"

#include <algorithm>

namespace xp {

NumericMask NumericMask::ofPlaces(int n, std::optional<int> decimals)
{
    NumericMask m;
    n = std::max(n, 1);
    // The decimals are held to 0 to 4. With n = 10 and 2 decimals, 10 - 2 - 1 leaves 7 places,
    // "9999999.99"; with n = 2 the result is "9.99", wider than asked.
    const int d = decimals ? std::clamp(*decimals, 0, 4) : 0;
    if (d == 0) {
        m.integerPlaces = n;
        return m;
    }
    m.decimals = d;
    m.integerPlaces = std::max(1, n - d - 1);
    return m;
}

NumericMask NumericMask::forBox(int widthPixels, std::optional<int> decimals, int maxPlaces)
{
    // A box 75 pixels wide has 75 / 7 = 10 places.
    int n = widthPixels / 7;
    if (maxPlaces > 0)
        n = std::min(n, maxPlaces);
    return ofPlaces(n, decimals);
}

std::optional<NumericMask> NumericMask::parse(const QString &mask)
{
    const QString t = mask.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    NumericMask m;
    bool point = false;
    for (QChar c : t) {
        // Commas are skipped, so "999,999.99" gives 6 places and 2 decimals.
        if (c == u'9' || c == u'#') {
            (point ? m.decimals : m.integerPlaces)++;
        } else if (c == u'.') {
            if (point)
                return std::nullopt;
            point = true;
        } else if (c != u',') {
            return std::nullopt;
        }
    }
    if (m.integerPlaces == 0 && m.decimals == 0)
        return std::nullopt;
    m.decimals = std::min(m.decimals, 4);
    return m;
}

QString NumericMask::text() const
{
    QString s(integerPlaces, u'9');
    if (decimals > 0)
        s += u'.' + QString(decimals, u'9');
    return s;
}

QString NumericMask::format(Money value) const
{
    const QString s = value.rounded(decimals).toString(decimals);
    const int point = s.indexOf(u'.');
    // The minus sign does not use up a place: "-12.50" has a whole part of 2. With 4 places and 2
    // decimals, 12345 needs 5 and prints as 7 stars.
    const int whole = (point < 0 ? s.size() : point) - (value.isNegative() ? 1 : 0);
    if (whole > integerPlaces)
        return QString(integerPlaces + (decimals ? decimals + 1 : 0), u'*');
    return s;
}

bool NumericMask::accepts(const QString &input, bool partial) const
{
    QString t = input;
    t.remove(u' ');
    if (t.startsWith(u'-'))
        t.remove(0, 1);
    if (t.isEmpty())
        return partial;
    const int point = t.indexOf(u'.');
    const QString whole = point < 0 ? t : t.left(point);
    const QString frac = point < 0 ? QString() : t.mid(point + 1);
    if (point >= 0 && decimals == 0)
        return false;
    if (whole.size() > integerPlaces || frac.size() > decimals)
        return false;
    const auto digits = [](const QString &s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if (!digits(whole) || !digits(frac))
        return false;
    // A lone "." passes as partial but not as complete; ".5" and "5." pass both ways.
    return partial || !whole.isEmpty() || !frac.isEmpty();
}

NumericValidator::NumericValidator(NumericMask mask, QObject *parent)
    : QValidator(parent), mask_(mask)
{
}

QValidator::State NumericValidator::validate(QString &input, int &) const
{
    if (!mask_.accepts(input, true))
        return Invalid;
    QString t = input;
    t.remove(u' ');
    // These are beginnings of a number: typing may go on, but QLineEdit does not treat the entry
    // as finished.
    if (t.isEmpty() || t == QStringLiteral("-") || t.endsWith(u'.'))
        return Intermediate;
    return Acceptable;
}

} // namespace xp
