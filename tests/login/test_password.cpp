/*
 * Pins down how a typed password is matched against a stored one: a new hash verifies with its own
 * password, the older Base64 form still matches but asks to be replaced, and empty, disabled or
 * damaged stored values each have a fixed outcome. The tests feed a stored string to
 * password::verify and read two answers from it, ok for the match and needsRehash for a form due
 * for replacement.
 */
#include "password.h"

#include <gtest/gtest.h>

namespace {

struct LegacyCase {
    const char *plain;
    const char *stored;
};

TEST(Password, HashNamesItsSchemeAndVerifies)
{
    const QString h = password::hash(QStringLiteral("  收银123 "));
    EXPECT_TRUE(h.startsWith(QStringLiteral("pbkdf2-sha256$30000$")));
    EXPECT_EQ(h.split(u'$').size(), 4);
    EXPECT_TRUE(password::isHashed(h));
    // the password is taken trimmed, whatever blanks are typed around it
    EXPECT_TRUE(password::verify(QStringLiteral("收银123"), h).ok);
    EXPECT_TRUE(password::verify(QStringLiteral(" 收银123  "), h).ok);
    EXPECT_FALSE(password::verify(QStringLiteral("收银124"), h).needsRehash);
    EXPECT_FALSE(password::verify(QStringLiteral("收银12"), h).ok);
    EXPECT_FALSE(password::verify(QString(), h).ok);
}

TEST(Password, SaltMakesEveryHashDifferent)
{
    // The salt differs from call to call, so a stored value can only be checked through verify,
    // not by hashing the typed password again and comparing strings.
    EXPECT_NE(password::hash(QStringLiteral("1234")), password::hash(QStringLiteral("1234")));
}

TEST(Password, OldBase64FormIsAcceptedAndAsksForAHash)
{
    const LegacyCase cases[] = {
        {"1234", "MTIzNA=="},
        {"abc", "YWJj"},
        {"收银", "ytXS+A=="},   // GB18030 CA D5 D2 F8, not the UTF-8 bytes
    };
    for (const auto &c : cases) {
        const QString plain = QString::fromUtf8(c.plain);
        const QString stored = password::legacyForm(plain);
        EXPECT_EQ(stored, QString::fromLatin1(c.stored)) << c.plain;
        const auto check = password::verify(plain, stored);
        EXPECT_TRUE(check.ok) << c.plain;
        EXPECT_TRUE(check.needsRehash) << c.plain;
        EXPECT_FALSE(password::verify(plain + u'x', stored).ok) << c.plain;
    }
}

TEST(Password, EmptyAndDisabledValues)
{
    EXPECT_TRUE(password::verify(QString(), QString()).ok);
    EXPECT_TRUE(password::verify(QStringLiteral("   "), QStringLiteral(" ")).ok);
    EXPECT_FALSE(password::verify(QStringLiteral("x"), QString()).ok);
    // "0" marks an operator who cannot log in: nothing matches it
    EXPECT_FALSE(password::verify(QStringLiteral("0"), QStringLiteral("0")).ok);
    EXPECT_FALSE(password::verify(QString(), QStringLiteral("0")).ok);
    // a damaged hash never matches
    EXPECT_FALSE(password::verify(QStringLiteral("1"), QStringLiteral("pbkdf2-sha256$x$y$z")).ok);
    // Splits at $ into four parts just as a good hash does, the last two being empty, so counting
    // the parts is not enough to reject it.
    EXPECT_FALSE(password::verify(QStringLiteral("1"), QStringLiteral("pbkdf2-sha256$30000$$")).ok);
}

} // namespace
