/*
 * Converts amounts between text, doubles, variants and a count of ten-thousandths held in 64 bits.
 * Doubles and most variants become text first and go through parse, so one set of rounding rules
 * serves them. Rounding, products and quotients share divRound, which works in 128 bits, and the
 * text output rounds through it before splitting off the decimals.
 */
#include "money.h"

#include <QVariant>

#include <algorithm>
#include <cmath>

namespace {

// n / d rounded half away from zero.
int64_t divRound(__int128 n, __int128 d)
{
    // Dividing a Money by zero ends here and yields zero instead of trapping.
    if (d == 0)
        return 0;
    const bool neg = (n < 0) != (d < 0);
    if (n < 0) n = -n;
    if (d < 0) d = -d;
    __int128 q = n / d;
    // With both signs removed, a remainder of half the divisor or more rounds up: -25 / 10 gives 2
    // remainder 5, so 3, then -3.
    if ((n % d) * 2 >= d)
        ++q;
    return int64_t(neg ? -q : q);
}

constexpr int64_t pow10(int n)
{
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

Money Money::fromDouble(double d)
{
    // Through the shortest decimal text, so 0.1 stays 0.1 rather than 0.1000000000000000055.
    if (auto m = parse(QString::number(d, 'g', 15)))
        return *m;
    return fromUnits(int64_t(std::llround(d * Scale)));
}

Money Money::fromVariant(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    if (!v.isValid() || v.isNull())
        return {};
    // Integers and other types fall through to their text, which needs no rounding through a
    // double.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return fromDouble(v.toDouble());
    return parse(v.toString()).value_or(Money());
}

std::optional<Money> Money::parse(const QString &input)
{
    QString t = input.trimmed();
    t.remove(',');
    if (t.isEmpty())
        return std::nullopt;
    bool neg = false;
    int i = 0;
    if (t[0] == '-' || t[0] == '+') {
        neg = t[0] == '-';
        i = 1;
    }
    __int128 whole = 0;
    int digits = 0;
    for (; i < t.size() && t[i].isDigit(); ++i, ++digits) {
        whole = whole * 10 + t[i].digitValue();
        // Tested after each digit, so a long run of digits stops here before the 128-bit value can
        // overflow.
        if (whole > (__int128(INT64_MAX) / Scale))
            return std::nullopt;
    }
    __int128 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        for (; i < t.size() && t[i].isDigit(); ++i, ++digits) {
            if (fracDigits < 4) {
                frac = frac * 10 + t[i].digitValue();
                ++fracDigits;
            } else if (fracDigits == 4) {
                // The fifth decimal alone decides: 1.23456 keeps 2345 and adds one, giving 12346
                // units. Later digits are read but change nothing.
                roundUp = t[i].digitValue() >= 5;
                ++fracDigits;
            }
        }
    }
    // Exponent forms ("1e-05") come from doubles.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || digits == 0)
            return std::nullopt;
        return fromUnits(int64_t(std::llround(d * Scale)));
    }
    if (i != t.size() || digits == 0)
        return std::nullopt;
    // Pads to four places, so ".5" counts as 5000 units and not 5.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    __int128 v = whole * Scale + frac + (roundUp ? 1 : 0);
    return fromUnits(int64_t(neg ? -v : v));
}

Money Money::rounded(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    // For two decimals the step is 100 units: 1.2350 is 12350, which rounds to 124 steps, or 1.24.
    const int64_t step = pow10(4 - decimals);
    return fromUnits(divRound(v_, step) * step);
}

QString Money::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    // Rounding comes before the split so that a carry reaches the whole part: 9.999 at two places
    // prints "10.00".
    const Money r = rounded(decimals);
    const int64_t a = r.v_ < 0 ? -r.v_ : r.v_;
    QString s = QString::number(a / Scale);
    if (decimals > 0) {
        const int64_t frac = (a % Scale) / pow10(4 - decimals);
        // The padding keeps leading zeros: 12.05 leaves a fraction of 5, written "05".
        s += '.' + QString::number(frac).rightJustified(decimals, '0');
    }
    // The sign comes from the rounded value, so -0.001 at two places prints "0.00" without a
    // minus.
    return r.v_ < 0 ? '-' + s : s;
}

QString Money::toPlainString() const
{
    QString s = toString(4);
    if (s.contains('.')) {
        while (s.endsWith('0'))
            s.chop(1);
        if (s.endsWith('.'))
            s.chop(1);
    }
    return s == "-0" ? QStringLiteral("0") : s;
}

// Each factor carries Scale, so one is divided out: 15000 * 25000 / 10000 = 37500, which is 1.5 *
// 2.5 = 3.75.
Money Money::operator*(Money o) const { return fromUnits(divRound(__int128(v_) * o.v_, Scale)); }

// Scaling the dividend first keeps four decimals: 2 / 3 is 100000000 * 2 / 30000, rounded to 6667.
Money Money::operator/(Money o) const { return fromUnits(divRound(__int128(v_) * Scale, o.v_)); }
