/*
 * Runs an edit window over a two-column table on each configured database engine and checks the
 * buttons, the cursor's buffered changes and the rows on the server. Typed values stay in the
 * cursor until Over writes them together, while a confirmed Delete goes to the server at once.
 * RecordingDialogs takes the place of the message boxes, keeps their texts and gives the queued
 * answers. The fixture creates the tables, fills the adapter and then builds the window on it, and
 * the tests only open and operate that window.
 */
#include "adapter.h"
#include "dialog_recorder.h"
#include "editform.h"
#include "fixture.h"
#include "xpgrid.h"

#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using namespace classtest;
using platform::Answer;
using testing_support::RecordingDialogs;

namespace {

// The member order matters: members are destroyed in reverse, so the window goes before the
// adapter it points to, and the adapter before the database.
class EditForm : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        data = std::make_unique<TestDatabase>(GetParam());
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // works on a missing window.
        ASSERT_TRUE(data->isOpen());
        // The engines differ in how they number rows and in their boolean type, so table
        // definitions and the true and false literals come in two forms.
        const bool pg = GetParam() == Engine::Postgres;
        data->exec(pg ? QStringLiteral("create table tabkind (kindId serial primary key, kindName varchar(20))")
                      : QStringLiteral("create table tabkind (kindId integer primary key autoincrement, kindName text)"));
        // The generated keys are 1 and 2 in this order. The tests address rows by these numbers
        // and expect 3 for the next one.
        data->exec(QStringLiteral("insert into tabkind (kindName) values ('饮料'), ('零食')"));
        data->exec(pg ? QStringLiteral("create table tabTouchPermit (PermitId int, UserId int, PermitAdd boolean, PermitModi boolean, "
                                       "PermitDelete boolean, PermitExcel boolean, PermitPrint boolean)")
                      : QStringLiteral("create table tabTouchPermit (PermitId int, UserId int, PermitAdd int, PermitModi int, "
                                       "PermitDelete int, PermitExcel int, PermitPrint int)"));
        const QString t = pg ? QStringLiteral("true") : QStringLiteral("1"), f = pg ? QStringLiteral("false") : QStringLiteral("0");
        // Operator 5 may add but not edit.
        data->exec(QStringLiteral("insert into tabTouchPermit values (20, 5, %1, %2, %1, %2, %2)").arg(t, f));
        // The hook reads uid when it is called, so a test can switch operator after SetUp as long
        // as it does so before opening the window.
        scope.env().operatorId = [this]() { return uid; };
        scope.env().connection = [this]() { return data->db(); };
        // The number 20 equals the PermitId inserted above, and the text equals the window title
        // set below. Keep the three in step, since the test for operator 5 relies on that row
        // applying to this window.
        scope.env().permitFunctions = []() { return std::vector<xp::PermitFunction>{{20, QStringLiteral("商品类别")}}; };

        adapter.connectionName = data->connectionName();
        adapter.cursorName = QStringLiteral("kinds");
        adapter.selectText = QStringLiteral("select kindId, kindName from tabkind order by kindId");
        adapter.tables = QStringLiteral("tabkind");
        adapter.keyFieldList = QStringLiteral("kindId");
        // Only the name is written back; the key is left to the database.
        adapter.updatableFieldList = QStringLiteral("kindName");
        ASSERT_TRUE(adapter.fill()) << adapter.lastError().text().toStdString();

        form = std::make_unique<xp::editform>(&adapter);
        form->setWindowTitle(QStringLiteral("商品类别"));
        form->grid1()->addColumn(QStringLiteral("kindId"), QStringLiteral("编号"), 60);
        form->grid1()->addColumn(QStringLiteral("kindName"), QStringLiteral("类别名称"), 150);
    }

    QString serverName(int id)
    {
        QSqlQuery q(data->db());
        q.prepare(QStringLiteral("select kindName from tabkind where kindId = ?"));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<none>");
    }
    void typeIntoRow(int row, const QString &text)
    {
        xp::xpgrid *g = form->grid1();
        // Column 1 is the name. The value goes through the model, as an editor would deliver it,
        // but no editor is opened.
        ASSERT_TRUE(g->model()->setData(g->model()->index(row, 1), text));
    }
    bool on(const char *b) { return form->button(b)->isEnabled(); }

    EnvironmentScope scope;
    std::unique_ptr<TestDatabase> data;
    cursor::Adapter adapter;
    std::unique_ptr<xp::editform> form;
    int uid = 0;
};

TEST_P(EditForm, ModesAndASaveWrittenInOneGo)
{
    RecordingDialogs rec;
    ASSERT_TRUE(form->openModeless());
    EXPECT_TRUE(on("Edit"));
    EXPECT_FALSE(on("Over"));
    EXPECT_FALSE(on("Cancel"));
    EXPECT_TRUE(on("Exit"));
    QTest::mouseClick(form->button("Edit"), Qt::LeftButton);
    EXPECT_TRUE(form->editing());
    EXPECT_FALSE(on("Edit"));
    EXPECT_FALSE(on("Exit"));
    EXPECT_TRUE(form->grid1()->cellSelection());
    typeIntoRow(0, QStringLiteral("饮品"));
    QTest::mouseClick(form->button("Add"), Qt::LeftButton);
    // The new row is appended, so it has index 2 and can be filled like the others.
    EXPECT_EQ(form->grid1()->model()->rowCount(), 3);
    typeIntoRow(2, QStringLiteral("日用"));
    QTest::mouseClick(form->button("Over"), Qt::LeftButton);
    EXPECT_TRUE(rec.boxes.empty()) << rec.texts().join(u'|').toStdString();
    EXPECT_FALSE(form->editing());
    EXPECT_EQ(serverName(1), QStringLiteral("饮品"));
    // One press of Over wrote an update and an insert; key 3 was given by the database.
    EXPECT_EQ(serverName(3), QStringLiteral("日用"));
    EXPECT_FALSE(adapter.cursor()->hasChanges());
}

TEST_P(EditForm, SaveFailsOnARowAnotherTillChangedMeanwhile)
{
    RecordingDialogs rec;
    ASSERT_TRUE(form->openModeless());
    form->Edit();
    typeIntoRow(1, QStringLiteral("糖果"));
    typeIntoRow(0, QStringLiteral("饮品"));
    // This goes past the cursor, which still holds the old name 零食 for row 2, so its update no
    // longer finds the row as it was read.
    data->exec(QStringLiteral("update tabkind set kindName = '休闲食品' where kindId = 2"));   // another till
    form->Over();
    EXPECT_EQ(rec.boxes.size(), 2u) << "the database error's two messages";
    EXPECT_TRUE(form->editing()) << "the window stays in edit mode";
    EXPECT_EQ(serverName(2), QStringLiteral("休闲食品")) << "the other till's change is not overwritten";
    // The change to row 1 had no conflict of its own. That it is missing on the server shows that
    // the save is one transaction, while the cursor keeps both edits.
    EXPECT_EQ(serverName(1), QStringLiteral("饮料")) << "nothing of the failed save is kept";
    EXPECT_TRUE(adapter.cursor()->hasChanges());
}

TEST_P(EditForm, AddWithoutTheEditRightIsRefused)
{
    uid = 5;
    RecordingDialogs rec;
    ASSERT_TRUE(form->openModeless());
    EXPECT_TRUE(on("Add"));
    EXPECT_FALSE(on("Edit"));
    EXPECT_TRUE(on("Delete"));
    EXPECT_FALSE(on("Excel"));
    // The button is enabled by the add right alone, but the click is refused before a row is
    // appended: two rows remain and nothing is buffered.
    QTest::mouseClick(form->button("Add"), Qt::LeftButton);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("你没有此权限!"));
    EXPECT_EQ(rec.boxes[0].title, QStringLiteral("错误"));
    EXPECT_EQ(form->grid1()->model()->rowCount(), 2);
    EXPECT_FALSE(adapter.cursor()->hasChanges());
}

TEST_P(EditForm, ClosingWhileEditingDiscardsTheChanges)
{
    ASSERT_TRUE(form->openModeless());
    form->Edit();
    typeIntoRow(0, QStringLiteral("饮品"));
    // Closing puts the cursor back to the values it read, so the adapter can be used again without
    // leftovers.
    form->close();
    EXPECT_FALSE(adapter.cursor()->hasChanges());
    EXPECT_EQ(adapter.cursor()->value(adapter.cursor()->find(QStringLiteral("kindId"), 1), QStringLiteral("kindName")).toString(),
              QStringLiteral("饮料"));
    EXPECT_EQ(serverName(1), QStringLiteral("饮料"));
}

TEST_P(EditForm, DeleteAsksFirst)
{
    RecordingDialogs rec;
    ASSERT_TRUE(form->openModeless());
    form->grid1()->setCurrentIndex(form->grid1()->model()->index(1, 0));
    // The answer has to be queued before Delete(), which asks and reads it within the same call.
    rec.answers = {Answer::No};
    form->Delete();
    EXPECT_EQ(rec.boxes.at(0).text, QStringLiteral("确认要删除此记录吗？"));
    EXPECT_EQ(serverName(2), QStringLiteral("零食"));
    rec.answers = {Answer::Yes};
    form->Delete();
    // The row is gone from the server without any call to Over.
    EXPECT_EQ(serverName(2), QStringLiteral("<none>"));
    EXPECT_EQ(form->grid1()->model()->rowCount(), 1);
    // A delete the server refuses: the row comes back.
    data->exec(QStringLiteral("delete from tabkind where kindId = 1"));
    rec.answers = {Answer::Yes};
    form->grid1()->setCurrentIndex(form->grid1()->model()->index(0, 0));
    // The row was already removed behind the cursor, so the delete affects nothing on the server
    // and counts as a failure. The last box is therefore the error and not the question.
    form->Delete();
    EXPECT_EQ(rec.last().text, QStringLiteral("删除失败！"));
    EXPECT_EQ(form->grid1()->model()->rowCount(), 1);
}

// Supplies the engines as parameters; the TEST_P bodies above run only for values instantiated
// here.
INSTANTIATE_FOR_DRIVERS(EditForm);

} // namespace
