#pragma once
// Numeric input masks: a mask of "9" digit places with an optional ".", as the edit boxes
// and grid columns use them. They become validators (a Qt input mask's "9" would be a
// required digit, not a digit place).

#include "money.h"

#include <QString>
#include <QValidator>

#include <optional>

namespace xp {

struct NumericMask {
    int integerPlaces = 0;
    int decimals = 0;

    // n characters "9" with the character at position n - d replaced by the point: n - d - 1
    // places before it and d after. A box too narrow for its decimals keeps one place
    // before the point rather than losing the decimals. Without a decimals setting, n
    // places and no point.
    static NumericMask ofPlaces(int n, std::optional<int> decimals);
    // The mask of an amount or price box of that width: n = width / 7 (at most maxPlaces
    // when that is above 0).
    static NumericMask forBox(int widthPixels, std::optional<int> decimals, int maxPlaces = 0);
    // A mask text of "9" and "#" places, "," and at most one "." ("999,999.99", "9.99");
    // nullopt for any other mask.
    static std::optional<NumericMask> parse(const QString &mask);

    // The mask as text: "9999999.99".
    QString text() const;
    // The value with the mask's decimals, rounded half away from zero; "*" repeated when
    // the whole part does not fit the places.
    QString format(Money value) const;
    // Whether the text (blanks ignored) is a complete or partial number the mask allows.
    bool accepts(const QString &text, bool partial = true) const;

    friend bool operator==(const NumericMask &, const NumericMask &) = default;
};

// Validates typed text against a numeric mask; a leading "-" is allowed.
class NumericValidator final : public QValidator {
    Q_OBJECT
public:
    explicit NumericValidator(NumericMask mask, QObject *parent = nullptr);
    const NumericMask &mask() const { return mask_; }
    void setMask(NumericMask m) { mask_ = m; emit changed(); }
    State validate(QString &input, int &pos) const override;

private:
    NumericMask mask_;
};

} // namespace xp
