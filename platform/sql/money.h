#pragma once
// An exact amount: a whole number of ten-thousandths. Money, prices, quantities and rates
// all use it; binary floating point never decides a comparison of amounts.

#include <QMetaType>
#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

class QVariant;

class Money {
public:
    static constexpr int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(int64_t tenThousandths) { Money m; m.v_ = tenThousandths; return m; }
    static constexpr Money fromInt(int64_t whole) { return fromUnits(whole * Scale); }
    // Rounded half away from zero to four places (for values that arrive as double).
    static Money fromDouble(double d);
    // "12.5", "-0.0001", " 3 ", "1,234.50": exact, a fifth decimal and beyond rounded half
    // away from zero; nullopt when the text is not a number or does not fit.
    static std::optional<Money> parse(const QString &text);
    // A value as a cursor or a query gives it, whatever its column's type: exact for money,
    // rounded for doubles, parsed from text; 0 for null or what is not a number.
    static Money fromVariant(const QVariant &v);

    constexpr int64_t units() const { return v_; }
    double toDouble() const { return double(v_) / Scale; }

    // Rounded half away from zero to `decimals` places (0 to 4).
    Money rounded(int decimals) const;
    // Fixed decimals, '.' as the point, '-' for negatives, no grouping: "12.50".
    QString toString(int decimals = 2) const;
    // The shortest exact text: "12.5", "3", "-0.0001".
    QString toPlainString() const;

    constexpr bool isZero() const { return v_ == 0; }
    constexpr bool isNegative() const { return v_ < 0; }
    constexpr Money abs() const { return fromUnits(v_ < 0 ? -v_ : v_); }

    constexpr Money operator-() const { return fromUnits(-v_); }
    constexpr Money operator+(Money o) const { return fromUnits(v_ + o.v_); }
    constexpr Money operator-(Money o) const { return fromUnits(v_ - o.v_); }
    Money &operator+=(Money o) { v_ += o.v_; return *this; }
    Money &operator-=(Money o) { v_ -= o.v_; return *this; }
    // Product and quotient of two exact values, rounded half away from zero to four places.
    Money operator*(Money o) const;
    Money operator/(Money o) const;   // a zero divisor gives zero
    Money operator*(int64_t n) const { return fromUnits(v_ * n); }

    constexpr auto operator<=>(const Money &) const = default;

private:
    int64_t v_ = 0;
};

Q_DECLARE_METATYPE(Money)
