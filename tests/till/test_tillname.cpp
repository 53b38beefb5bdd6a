// Two tills falling back to one computer name would share one shift: the first start of a
// till under its default name, on a server where that name has shifts, says so once.
#include "database.h"
#include "dialog_recorder.h"
#include "jpw.h"
#include "shift.h"
#include "tillname.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::Engine;

namespace {

class SharedTillName : public testing_support::DatabaseTest {
protected:
    void SetUp() override
    {
        testing_support::DatabaseTest::SetUp();
        QString error;
        if (!jpw::isLoaded())
            ASSERT_TRUE(jpw::load(qEnvironmentVariable("TILL_STAGE_DIR"), &error)) << error.toStdString();
        ASSERT_TRUE(folder_.isValid());
        previous_ = QDir::currentPath();
        QDir::setCurrent(folder_.path());   // the till's start folder
        database().createSchema();
    }
    void TearDown() override
    {
        QDir::setCurrent(previous_);
        testing_support::DatabaseTest::TearDown();
    }
    void setTillName(const QString &name)
    {
        QFile f(QDir(folder_.path()).filePath(QStringLiteral("setup.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Installation]\nTillName=%1\n").arg(name).toUtf8());
    }
    void anotherTillsShift(const QString &mid)
    {
        exec(QStringLiteral("INSERT INTO TabShift (userid, mid, status) VALUES (1, ?, '上班')"), {mid});
    }

    QTemporaryDir folder_;
    QString previous_;
};

TEST_P(SharedTillName, TheFirstStartUnderADefaultNameInUseSaysSoOnce)
{
    anotherTillsShift(till::tillName());
    testing_support::RecordingDialogs rec;
    const bool shown = till::noticeSharedTillName(db, folder_.path());
    if (engine() == Engine::Sqlite) {
        // One file, one till.
        EXPECT_FALSE(shown);
        EXPECT_TRUE(rec.boxes.empty());
        return;
    }
    EXPECT_TRUE(shown);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_TRUE(rec.boxes[0].text.contains(QStringLiteral("setup.ini的[Installation]中用TillName"))) << rec.boxes[0].text.toStdString();
    EXPECT_TRUE(rec.boxes[0].text.contains(till::tillName()));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("提示"));
    // This till's own later starts (its shifts are under that name now) say nothing.
    EXPECT_FALSE(till::noticeSharedTillName(db, folder_.path()));
    EXPECT_EQ(rec.boxes.size(), 1u);
}

TEST_P(SharedTillName, NothingIsSaidWithATillNameOrAnUnusedDefaultName)
{
    testing_support::RecordingDialogs rec;
    EXPECT_FALSE(till::noticeSharedTillName(db, folder_.path()));   // no shift of that name
    setTillName(QStringLiteral("till-2"));
    anotherTillsShift(QStringLiteral("till-2"));
    EXPECT_FALSE(till::noticeSharedTillName(db, folder_.path()));   // a name of its own
    EXPECT_TRUE(rec.boxes.empty()) << rec.texts().join(u'|').toStdString();
}

INSTANTIATE_FOR_DRIVERS(SharedTillName);

} // namespace
