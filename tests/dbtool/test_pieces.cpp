// The wrapped path, the registry routine and the SCRAM verifier.
#include "regedit.h"
#include "scram.h"
#include "wrappath.h"

#include "gb18030.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using dbtool::qmt_regedit;
using dbtool::wrapPath;

// The limit counts GB 18030 bytes, not characters: an ASCII letter takes one, a common Chinese
// character two. An empty path gives an empty list rather than one empty line.
TEST(WrapPath, CutsAtThirtySixBytesWithoutSplittingACharacter)
{
    const QString a36(36, u'a');
    EXPECT_EQ(wrapPath(a36), QStringList{a36});
    EXPECT_EQ(wrapPath(a36 + u'b'), (QStringList{a36, QStringLiteral("b")}));
    EXPECT_EQ(wrapPath(QString()), QStringList{});
    // 35 ASCII bytes and a Chinese character: the cut moves before the character.
    const QString a35(35, u'a');
    // 35 + 2 = 37 bytes would pass the limit, so the first line stays at 35 and both characters, 4
    // bytes, go to the second.
    EXPECT_EQ(wrapPath(a35 + QStringLiteral("数据")), (QStringList{a35, QStringLiteral("数据")}));
    // Each piece after a cut is trimmed; every line fits.
    const QString path = QStringLiteral("/home/shop/备份 文件夹/二零二六年十二月/") + QString(20, u'x') + QStringLiteral("  /20261226.dbk");
    // The path is 75 bytes wide, more than the 72 that two full lines hold, and it has blanks
    // inside for a cut to fall on.
    const QStringList lines = wrapPath(path);
    ASSERT_GT(lines.size(), 2);
    for (const QString &l : lines) {
        EXPECT_LE(platform::gbWidth(l), 36) << l.toStdString();
        // The first line is exempt, because trimming applies to what follows a cut.
        EXPECT_EQ(l, lines.first() == l ? l : l.trimmed());
    }
    // Cuts may drop blanks but nothing else, so both sides are compared with their blanks removed.
    EXPECT_EQ(lines.join(QString()).remove(u' '), QString(path).remove(u' '));
}

// Points the registry routine at a file in a temporary folder, new for each test, and resets the
// path before the folder is deleted.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { dbtool::setRegistryFile(dir.filePath(QStringLiteral("registry.ini"))); }
    void TearDown() override { dbtool::setRegistryFile(QString()); }
    QString key = QString::fromLatin1(dbtool::kServerKey);
    QTemporaryDir dir;
};

// The first argument of qmt_regedit picks the operation: 0 creates a key, 1 writes a text, 2 reads
// one and 3 deletes.
TEST_F(Registry, ANewStoreHoldsTheServerKeyWithANumberThatReadsAsNoText)
{
    const QString v = qmt_regedit(2, key, QStringLiteral("LoginMode")).toString();
    EXPECT_NE(v, QStringLiteral("2"));
    EXPECT_FALSE(v.contains(u'2'));
    // A missing value and a missing key both read as empty text, so a caller cannot tell them
    // apart by the text.
    EXPECT_EQ(qmt_regedit(2, key, QStringLiteral("Missing")).toString(), QString());
    EXPECT_EQ(qmt_regedit(2, QStringLiteral("SOFTWARE\\Nothing"), QStringLiteral("LoginMode")).toString(), QString());
}

TEST_F(Registry, AStringWrittenReadsBackAndTheStoreIsOwnerOnly)
{
    EXPECT_EQ(qmt_regedit(1, key, QStringLiteral("LoginMode"), QStringLiteral("2")), QVariant(true));
    EXPECT_EQ(qmt_regedit(2, key, QStringLiteral("LoginMode")).toString(), QStringLiteral("2"));
    EXPECT_EQ(qmt_regedit(1, key, QStringLiteral("名称"), QStringLiteral("收银 一号")), QVariant(true));
    EXPECT_EQ(qmt_regedit(2, key, QStringLiteral("名称")).toString(), QStringLiteral("收银 一号"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dbtool::registryFile()).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
    // owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Registry, WritesNeverCreateAKeyAndTheBufferBoundsAValue)
{
    // A write to a missing key returns an invalid QVariant, not false. Once type 0 has made the
    // key, the same write succeeds.
    EXPECT_FALSE(qmt_regedit(1, QStringLiteral("SOFTWARE\\Nothing"), QStringLiteral("x"), QStringLiteral("1")).isValid());
    EXPECT_EQ(qmt_regedit(0, QStringLiteral("SOFTWARE\\Nothing"), {}, {}), QVariant(true));
    EXPECT_EQ(qmt_regedit(1, QStringLiteral("SOFTWARE\\Nothing"), QStringLiteral("x"), QStringLiteral("1")), QVariant(true));
    // 255 bytes and the null fill the buffer; one more does not fit; an empty text is too short.
    EXPECT_EQ(qmt_regedit(1, key, QStringLiteral("long"), QString(255, u'a')), QVariant(true));
    EXPECT_EQ(qmt_regedit(2, key, QStringLiteral("long")).toString(), QString(255, u'a'));
    // The write itself succeeds; the limit shows on reading, where 256 bytes and the null make 257
    // and the result is empty.
    EXPECT_EQ(qmt_regedit(1, key, QStringLiteral("long"), QString(256, u'a')), QVariant(true));
    EXPECT_EQ(qmt_regedit(2, key, QStringLiteral("long")).toString(), QString());
    EXPECT_EQ(qmt_regedit(1, key, QStringLiteral("empty"), QString()), QVariant(true));
    EXPECT_EQ(qmt_regedit(2, key, QStringLiteral("empty")).toString(), QString());
    // Type 3 deletes a key of the other hive only.
    EXPECT_EQ(qmt_regedit(3, QStringLiteral("SOFTWARE\\Nothing")), QVariant(true));
    // The delete reported success, yet the value is still there.
    EXPECT_EQ(qmt_regedit(2, QStringLiteral("SOFTWARE\\Nothing"), QStringLiteral("x")).toString(), QStringLiteral("1"));
}

TEST(Scram, TheVerifierHasPostgresFormAndDependsOnTheSalt)
{
    // RFC 7677's example: user "user", password "pencil", this salt, 4096 iterations.
    const QByteArray salt = QByteArray::fromBase64("W22ZaJ0SNY7soEsUEjb6gQ==");
    // With salt and iteration count given, the result is fixed: scheme, iterations and salt, then
    // the stored key and the server key, both in Base64.
    EXPECT_EQ(dbtool::scramVerifier(QStringLiteral("pencil"), salt, 4096),
              QStringLiteral("SCRAM-SHA-256$4096:W22ZaJ0SNY7soEsUEjb6gQ==$WG5d8oPm3OtcPnkdi4Uo7BkeZkBFzpcXkuLmtbsT4qY=:"
                             "wfPLwcE6nTWhTAmQ7tl2KeoiWGPlZqQxSrmfPwDl2dU="));
    // Without a salt argument two calls for one password differ, so verifiers cannot be compared
    // as text to see whether passwords match.
    const QString a = dbtool::scramVerifier(QStringLiteral("pencil"));
    const QString b = dbtool::scramVerifier(QStringLiteral("pencil"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("SCRAM-SHA-256$4096:")));
    EXPECT_NE(a, b);
    EXPECT_FALSE(a.contains(QStringLiteral("pencil")));
}
