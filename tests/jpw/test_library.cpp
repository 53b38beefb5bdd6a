// Loading the library from the start folder, the start-up step that needs it, and the
// digests.
#include "jpw_fixture.h"

#include "dialog_recorder.h"
#include "process.h"
#include "startup_common.h"

#include <QFileInfo>

using namespace jpwtest;
using testing_support::ExitTrap;
using testing_support::RecordingDialogs;

namespace {

// Runs the start-up step and the loader on a work folder that holds no JPW.DLL, a damaged one, a
// foreign shared object or the staged library. startUp() turns the end of the program into false,
// and expectStopBox() then checks what the dialog recorder and the exit trap caught meanwhile.
// Whether the library is loaded is state of the whole process, so the fixture unloads it after
// each test. The digest test needs no folder of its own and loads from the stage folder.
class StartFolder : public WorkFolder {
protected:
    void TearDown() override
    {
        WorkFolder::TearDown();
        jpw::unload();
    }

};

// The start-up step (under an ExitTrap): true when it went on, false when it ended.
bool startUp()
{
    try {
        app::requireOutsideLibrary();
        return true;
    } catch (const platform::ProcessExit &) {
        return false;
    }
}

// Exactly one box and exactly one exit code, 1, must have been caught, and the library must not
// count as loaded afterwards. The size check is an ASSERT because boxes[0] is read next; when it
// fails it leaves this helper only, not the calling test.
void expectStopBox(const RecordingDialogs &rec, const ExitTrap &trap)
{
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, "程序文件JPW.DLL文件损坏或被移除!");
    EXPECT_EQ(rec.boxes[0].title, "错误");
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    EXPECT_EQ(trap.codes, std::vector<int>{1});
    EXPECT_FALSE(jpw::isLoaded());
}

} // namespace

TEST_F(StartFolder, MissingLibraryShowsTheStopBoxAndEnds)
{
    RecordingDialogs rec;
    ExitTrap trap;
    EXPECT_FALSE(startUp());
    expectStopBox(rec, trap);
}

TEST_F(StartFolder, DamagedLibraryShowsTheStopBoxAndEnds)
{
    writeBytes(dir.filePath("JPW.DLL"), QByteArray("MZ\x90\0\3\0\0\0 not a shared object", 32));
    RecordingDialogs rec;
    ExitTrap trap;
    EXPECT_FALSE(startUp());
    expectStopBox(rec, trap);
}

TEST_F(StartFolder, LibraryInTheStartFolderIsLoaded)
{
    ASSERT_TRUE(QFile::copy(QDir(stageDir()).filePath("JPW.DLL"), dir.filePath("JPW.DLL")));
    RecordingDialogs rec;
    ExitTrap trap;
    EXPECT_TRUE(startUp());
    EXPECT_TRUE(rec.boxes.empty());
    EXPECT_TRUE(trap.codes.empty());
    EXPECT_TRUE(jpw::isLoaded());
    // 3421780262 is 0xCBF43926, the usual CRC-32 check value, in decimal. It shows that a call
    // really reaches the library, which the loaded flag alone does not.
    EXPECT_EQ(jpw::CRC32String("123456789"), "3421780262");
}

TEST_F(StartFolder, LoadFailsWithAReason)
{
    QString error;
    EXPECT_FALSE(jpw::load(dir.path(), &error));
    EXPECT_TRUE(error.contains("missing")) << error.toStdString();

    writeBytes(dir.filePath("JPW.DLL"), "garbage");
    EXPECT_FALSE(jpw::load(dir.path(), &error));
    EXPECT_TRUE(error.contains("not the library")) << error.toStdString();

    // A real shared object that is some other library.
    QString other;
    // The last path that exists wins. With none of them the ASSERT below ends the test, since
    // there would be nothing to copy.
    for (const char *p : {"/lib/x86_64-linux-gnu/libz.so.1", "/usr/lib/x86_64-linux-gnu/libz.so.1",
                          "/lib/aarch64-linux-gnu/libz.so.1"})
        if (QFileInfo::exists(p))
            other = p;
    ASSERT_FALSE(other.isEmpty());
    // QFile::copy refuses to overwrite, so the garbage file has to go first.
    QFile::remove(dir.filePath("JPW.DLL"));
    ASSERT_TRUE(QFile::copy(other, dir.filePath("JPW.DLL")));
    EXPECT_FALSE(jpw::load(dir.path(), &error));
    EXPECT_TRUE(error.contains("lacks") && error.contains("jpw_iniRead")) << error.toStdString();
    EXPECT_FALSE(jpw::isLoaded());

    // Without the library every call reports failure instead of crashing.
    EXPECT_EQ(jpw::iniRead("键", "缺省"), "缺省");
    EXPECT_FALSE(jpw::iniWrite("键", "值"));
    EXPECT_EQ(jpw::comopen(1, "9600,N,8,1"), "");
    EXPECT_EQ(jpw::comwrite("1", "x"), -1);
}

TEST(Digests, SameTextGivesTheSameKnownDigest)
{
    QString error;
    ASSERT_TRUE(jpw::load(stageDir(), &error)) << error.toStdString();
    // Both digests come back as text: the CRC as a decimal number, without padding ("0" for empty
    // text), the MD5 as 32 lower-case hex digits.
    struct Row {
        const char *text, *crc32, *md5;
    } rows[] = {
        {"", "0", "d41d8cd98f00b204e9800998ecf8427e"},
        {"123456789", "3421780262", "25f9e794323b453885f5181f1b624d0b"},
        {"收银机", "2207324420", "8f7c9cab2388018a9fc25a4db4585b28"},
        {"Config.ini:grid1", "4201153471", "2cc99a4b0b113168f1a0bafcc6bff7bb"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(jpw::CRC32String(r.text), r.crc32) << r.text;
        EXPECT_EQ(jpw::MD5String(r.text), r.md5) << r.text;
        // A repeated call must not be influenced by what the call before it left behind.
        EXPECT_EQ(jpw::CRC32String(r.text), jpw::CRC32String(r.text));
    }
    EXPECT_NE(jpw::CRC32String("grid1"), jpw::CRC32String("grid2"));
}
