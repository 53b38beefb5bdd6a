// The layout editor of the main menu: rights under "编辑报表", expression checks before a
// save, the atomic save and what it writes.
#include "layout.h"
#include "layouteditor.h"
#include "loginwindows.h"
#include "sprmain.h"
#include "tillscope.h"
#include "xpform.h"
#include "windows.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace login_test;
using testing_support::whenModal;

namespace {

// Drives the layout editor through its real tables and buttons, on a sample report saved afresh
// for each test. whenModal() is given the clicks first, then modifyreport() opens the editor and
// returns once it is closed, and the tests compare the recorded boxes and the bytes of the file
// with those from before. The sample has two touching bands, 0 to 3000 and 3000 to 4600, with one
// object in each. Positions in the file count from the top of the page, those in the editor's
// table from the top of the band.
report::Layout sampleLayout()
{
    report::Layout l;
    report::LayoutObject title;
    title.kind = report::ObjectKind::Band;
    title.code = int(report::BandCode::Title);
    title.top = 0;
    title.height = 3000;
    // Copied from the title so that it is a band too; only code, top and height differ.
    report::LayoutObject detail = title;
    detail.code = int(report::BandCode::Detail);
    detail.top = 3000;
    detail.height = 1600;
    report::LayoutObject caption;
    caption.kind = report::ObjectKind::Label;
    caption.expression = "\"前台日报\"";
    caption.top = 200;
    caption.width = 20000;
    caption.height = 1600;
    report::LayoutObject amount;
    amount.kind = report::ObjectKind::Field;
    amount.expression = "金额";
    amount.top = 3100;
    amount.left = 12000;
    amount.width = 8000;
    amount.height = 1500;
    // The order matters to the tests: the caption becomes row 0 of the object table and the amount
    // row 1, and objects.last() is the amount.
    l.objects = {title, detail, caption, amount};
    return l;
}

// Gives each test its own till with a report folder, the sample saved in it, and "编辑报表" listed as
// a function. Nobody is granted that function here, so ANNA is refused while the tests that edit
// run as operator 0.
class LayoutEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(till.folder.path()).mkpath("report");
        path = till.folder.filePath("report/syrb.json");
        ASSERT_TRUE(sampleLayout().save(path));
        till.tdb->exec("INSERT INTO TabPermit (id, ModelName, ModelType) VALUES (9, '编辑报表', 'C')");
    }
    // The raw bytes, so that "unchanged" means the file was not rewritten in any way. A file that
    // cannot be opened reads as empty.
    QByteArray file() const
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    TillScope till;
    QString path;
};

TEST_F(LayoutEditing, AnOperatorWithoutTheRightGetsNoEditor)
{
    till.app.uid = till.tdb->addOperator("ANNA", "", "x");
    bool editorOpened = false;
    // Registered only to catch an editor that opens by mistake; the flag has to stay false.
    whenModal([&](QWidget *) { editorOpened = true; }, 300);
    till::modifyreport("交班报表");
    EXPECT_EQ(till.rec.texts(), QStringList{"对不起,你无权使用此功能!"});
    EXPECT_FALSE(editorOpened);
}

TEST_F(LayoutEditing, AFunctionListThatCannotBeReadRefusesTheEditor)
{
    // The till's own form environment, which reads the function list from the database.
    till::installTillFormEnvironment();
    till.app.uid = till.tdb->addOperator("ANNA", "", "x");
    // With the table in place the answer is a plain refusal, so the different answer further down
    // can only come from dropping the table.
    EXPECT_EQ(xp::lookUpRights("编辑报表", till.app.uid).answer, xp::RightsAnswer::Refused);
    till.rec.boxes.clear();
    till.tdb->exec("DROP TABLE TabPermit");
    EXPECT_EQ(xp::lookUpRights("编辑报表", till.app.uid).answer, xp::RightsAnswer::QueryFailed);
    // the failure is reported in the database error's own boxes, not as a missing right
    ASSERT_FALSE(till.rec.boxes.empty());
    EXPECT_EQ(till.rec.boxes[0].text, "连接数据库出现问题，请重启电脑！如果不行，请联系维护人员！");
    EXPECT_FALSE(till.rec.texts().contains("对不起,你无权使用此功能!"));
}

TEST_F(LayoutEditing, ExpressionsAreCheckedBeforeTheAtomicSave)
{
    till.app.uid = 0;
    const QByteArray before = file();
    bool refused = false;
    whenModal([&](QWidget *frame) {
        auto *editor = frame->findChild<till::LayoutEditor *>();
        ASSERT_NE(editor, nullptr);
        auto *objects = editor->objectTable();
        // Two rows for four layout objects: the bands have a table of their own.
        ASSERT_EQ(objects->rowCount(), 2);
        EXPECT_EQ(objects->item(1, 1)->text(), "明细");
        EXPECT_EQ(objects->item(1, 3)->text(), "100");   // top within its band
        // Column 6 is the expression; here the operator lacks its right-hand side.
        objects->item(1, 6)->setText("金额 +");
        EXPECT_TRUE(editor->isModified());
        frame->findChild<QPushButton *>("saveButton")->click();
        // Still modified after the click means that the save did not go through.
        refused = editor->isModified();
        // a taller title band moves the detail band and its field down
        objects->item(1, 6)->setText("金额.toString()");
        // Row 0 is the title band and column 1 its height. Growing it from 3000 to 4000 moves the
        // detail band from 3000 to 4000 and the amount from 3100 to 4100, which leaves it 100
        // below the top of its band as before.
        editor->bandTable()->item(0, 1)->setText("4000");
        frame->findChild<QPushButton *>("saveButton")->click();
        EXPECT_FALSE(editor->isModified());
        frame->findChild<QPushButton *>("exitButton")->click();
    });
    till::modifyreport("交班报表");
    EXPECT_TRUE(refused);
    // The single box is the refusal: the second save and the exit after it ask nothing.
    ASSERT_EQ(till.rec.boxes.size(), 1u);
    // The message counts rows from 1, so table row 1 is "第2行".
    EXPECT_TRUE(till.rec.boxes[0].text.startsWith("第2行的表达式有错误：\n金额 +")) << till.rec.boxes[0].text.toStdString();
    EXPECT_NE(file(), before);
    const auto saved = report::Layout::load(path);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->band(report::BandCode::Title)->height, 4000);
    EXPECT_EQ(saved->band(report::BandCode::Detail)->top, 4000);
    EXPECT_EQ(saved->objects.last().expression, "金额.toString()");
    EXPECT_EQ(saved->objects.last().top, 4100);
    EXPECT_EQ(saved->objects.last().left, 12000);
    // nothing but the layout is left in the folder
    EXPECT_EQ(QDir(till.folder.filePath("report")).entryList(QDir::Files), QStringList{"syrb.json"});
}

TEST_F(LayoutEditing, AValueTheLayoutCannotHoldIsRefusedBeforeTheSave)
{
    // column 4 width, 5 height, 10 font size: a negative size or a font over 500 points
    // would leave a file that no print can read
    const struct {
        int column;
        const char *typed;
        const char *message;
    } cases[] = {
        {4, "-5", "第2行的尺寸是负数"},
        {5, "-1600", "第2行的尺寸是负数"},
        {10, "600", "第2行的字号不对"},
    };
    till.app.uid = 0;
    const QByteArray before = file();
    for (const auto &c : cases) {
        // Each case opens a new editor, and boxes[0] must be this case's refusal, not one left
        // from the case before.
        till.rec.boxes.clear();
        bool stillModified = false;
        whenModal([&](QWidget *frame) {
            auto *editor = frame->findChild<till::LayoutEditor *>();
            ASSERT_NE(editor, nullptr);
            editor->objectTable()->item(1, c.column)->setText(c.typed);
            frame->findChild<QPushButton *>("saveButton")->click();
            stillModified = editor->isModified();
            // The refused change is still pending, so leaving brings up the save question. Its
            // answer has to be queued before the click.
            till.rec.answers = {platform::Answer::No};
            frame->findChild<QPushButton *>("exitButton")->click();
        });
        till::modifyreport("交班报表");
        EXPECT_TRUE(stillModified) << c.typed;
        ASSERT_FALSE(till.rec.boxes.empty()) << c.typed;
        EXPECT_EQ(till.rec.boxes[0].text, c.message) << c.typed;
        EXPECT_EQ(file(), before) << c.typed;
        EXPECT_TRUE(report::Layout::load(path)) << c.typed;
    }
}

TEST_F(LayoutEditing, LeavingWithChangesAsks)
{
    till.app.uid = 0;
    const QByteArray before = file();
    // Queued before the editor opens, because the exit click in the handler asks at once.
    till.rec.answers = {platform::Answer::No};
    whenModal([&](QWidget *frame) {
        auto *editor = frame->findChild<till::LayoutEditor *>();
        editor->objectTable()->item(0, 6)->setText("\"改\"");
        frame->findChild<QPushButton *>("exitButton")->click();
    });
    till::modifyreport("交班报表");
    EXPECT_EQ(till.rec.texts(), QStringList{"是否保存？"});
    // Answering No closes the editor and drops the change.
    EXPECT_EQ(file(), before);
}

TEST(LayoutExpressions, SyntaxIsCheckedWithoutRunningAnything)
{
    EXPECT_EQ(till::LayoutEditor::expressionError("金额 * 2"), QString());
    // An empty expression counts as valid; an empty result means no error.
    EXPECT_EQ(till::LayoutEditor::expressionError(""), QString());
    EXPECT_NE(till::LayoutEditor::expressionError("(金额"), QString());
    // The text closes a parenthesis it never opened, so it would look complete if it were merely
    // put between a pair of them: (1); while(true){}; (1). It must be refused, and running it
    // would hang the test.
    EXPECT_NE(till::LayoutEditor::expressionError("1); while(true){}; (1"), QString());
    EXPECT_NE(till::LayoutEditor::expressionError("while(true){}"), QString());   // a statement, not an expression
}

} // namespace
