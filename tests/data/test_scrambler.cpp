// The scrambler of netConfig.ini.
#include "scrambler.h"

#include "gb18030.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(Scrambler, WorkedExampleOfOneLetter)
{
    // "a" (97) at position 1 gives " 98", then two filler digits.
    const QString s = Password(QStringLiteral("a"));
    // One byte becomes five groups of three digits. Each group is a character code of its own
    // kind: 032 for a blank and 00d for the digit d, so \" 98\" reads 032 009 008.
    ASSERT_EQ(s.size(), 15);
    EXPECT_EQ(s.left(9), QStringLiteral("032009008"));
    // Groups 3 and 4 are the filler. Their values vary from call to call, so the test checks their
    // form and not their content.
    for (int k = 3; k < 5; ++k) {
        const QString group = s.mid(k * 3, 3);
        EXPECT_TRUE(group == QLatin1String("032") || (group.startsWith(QLatin1String("00")) && group[2].isDigit()))
            << group.toStdString();
    }
    // Fixed filler 003 007: unscrambling gives the letter back whatever the filler holds.
    EXPECT_EQ(unPassword(QStringLiteral("032009008003007")), QStringLiteral("a"));
}

TEST(Scrambler, EmptyTextAndDigitsItDidNotProduce)
{
    // Refused input gives an empty text, the same result as empty input, so a caller cannot tell
    // the two apart by the result.
    EXPECT_EQ(Password(QString()), QString());
    EXPECT_EQ(unPassword(QString()), QString());
    EXPECT_EQ(unPassword(QStringLiteral("12345")), QString());               // not a multiple of 15
    EXPECT_EQ(unPassword(QStringLiteral("032009008003x07")), QString());     // not digits
    EXPECT_EQ(unPassword(QStringLiteral("065009008003007")), QString());     // 065 is no digit or blank
}

TEST(Scrambler, RoundTripsRandomBytesUpToTheLimitAndChineseText)
{
    auto *rng = QRandomGenerator::global();
    for (int len : {1, 2, 15, 300, scrambler::kMaxBytes}) {
        // Random printable GB18030 text of exactly `len` bytes: ASCII and Chinese characters.
        QString t;
        // A two-byte character is added only while at least two bytes remain, so the width reaches
        // len exactly and never passes it.
        while (platform::gbWidth(t) < len) {
            if (len - platform::gbWidth(t) >= 2 && rng->bounded(2))
                t += QChar(char16_t(0x4E00 + rng->bounded(0x9FA5 - 0x4E00)));
            else
                t += QChar(char16_t(0x20 + rng->bounded(0x5F)));
        }
        ASSERT_EQ(platform::gbWidth(t), len);
        const QString s = Password(t);
        EXPECT_EQ(s.size(), len * 15);
        EXPECT_EQ(unPassword(s), t) << len;
    }
    // Two- and four-byte characters of the code page.
    const QString chinese = QString::fromUtf8("超市收银 密码;}{ 𠀀");
    // Six two-byte characters make 12, five ASCII ones 5 and the last character 4, together 21.
    EXPECT_EQ(platform::gbWidth(chinese), 21);
    EXPECT_EQ(unPassword(Password(chinese)), chinese);
    // The limit counts bytes, not characters: 744 letters fit, while 373 Chinese characters do
    // not.
    EXPECT_TRUE(scrambler::fits(QString(744, QLatin1Char('x'))));
    EXPECT_FALSE(scrambler::fits(QString(745, QLatin1Char('x'))));
    EXPECT_FALSE(scrambler::fits(QString(373, QChar(u'码'))));   // 746 bytes
}

TEST(Scrambler, OneValueHasDifferentScrambledForms)
{
    const QString v = QStringLiteral("KRNPOSCS");
    QStringList forms;
    for (int i = 0; i < 5; ++i)
        forms << Password(v);
    // Filler may repeat by chance, so two different forms among the five are enough.
    forms.removeDuplicates();
    EXPECT_GT(forms.size(), 1);
    for (const QString &f : forms)
        EXPECT_EQ(unPassword(f), v);
}

} // namespace
