#pragma once
// Display masks of report items, in the platform's picture notation:
//   picture   "999,999.99"  9 or # a digit place, "." the point, "," a group separator
//             shown only after a digit; text pictures: X (any), 9 # A N (one character),
//             ! (upper-cased); any other character is shown as it stands
//   functions "@B" left-align (leading blanks dropped), "@J" right-align, "@I" centre, "@Z" blank when zero,
//             "@(" negatives in parentheses, "@L" leading zeros, "@T" trim, "@!" upper
//             case, "@$" the currency sign in front of a number's first digit (taking
//             the blank before it, when there is one), "@R" (the picture's own
//             characters are shown: always so here);
//             codes follow "@" up to a blank or the first picture character:
//             "@B 999.99" and "@B999.99" are one mask.
// Numbers are rounded half away from zero to the picture's decimals; a number too wide
// for its picture shows "*" in every digit place. Money stays exact.

#include "layout.h"

#include <QString>
#include <QVariant>

namespace report {

struct Formatted {
    QString text;
    Align align = Align::Auto;   // what the mask asks (@B, @J, @I); Auto when it says nothing
};

// The value in its mask; an empty mask gives the plain form.
Formatted formatValue(const QVariant &value, const QString &mask);

// The plain form: Money and numbers without exponent or needless zeros ("12.5", "3"),
// dates "yyyy/MM/dd", date-times "yyyy/MM/dd hh:mm:ss", null as nothing, text as it is.
QString plainText(const QVariant &value);

// The text of a report item as receipts print it: the value in its mask (the mask itself
// trimmed), a text value losing its trailing blanks, any other its surrounding blanks.
QString itemText(const QVariant &value, const QString &mask);

bool isNumber(const QVariant &value);   // Money, integers, floating point

// The sign "@$" prints ("￥" until the shop's setting is read).
void setCurrencySign(const QString &sign);
QString currencySign();

} // namespace report
