/*
 * Checks the places where the platform layer can be replaced or watched: message boxes, the file
 * dialog, translations, process exit, the private PostgreSQL server and the window that covers the
 * screen. The recorder and the exit trap work by scope, taking over when built, so each test
 * creates its own before the call it watches. The window and dialog tests run on real Qt widgets
 * and therefore wait for events instead of assuming that a change is there at once.
 */
#include "dialog_recorder.h"
#include "dialogs.h"
#include "database.h"
#include "process.h"
#include "screencover.h"
#include "translations.h"
#include "windows.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <gtest/gtest.h>

using namespace platform;
using testing_support::ExitTrap;
using testing_support::RecordingDialogs;

TEST(DialogSeam, RecordsEveryBoxAndAnswersFromTheScript)
{
    RecordingDialogs rec;
    // One answer is given for two boxes, so the test covers both a scripted reply and what happens
    // after the script.
    rec.answers = {Answer::No};
    EXPECT_EQ(messageBox("要删除吗?", "提示", Icon::Question, Buttons::YesNo), Answer::No);
    // Script used up: the default button answers.
    EXPECT_EQ(messageBox("保存成功!", "提示", Icon::Information), Answer::Ok);
    ASSERT_EQ(rec.boxes.size(), 2u);
    EXPECT_EQ(rec.boxes[0].title, "提示");
    EXPECT_EQ(rec.boxes[0].icon, Icon::Question);
    EXPECT_EQ(rec.last().text, "保存成功!");
}

TEST(DialogSeam, DefaultAnswerFollowsTheDefaultButton)
{
    EXPECT_EQ(defaultAnswer(Buttons::YesNo, 1), Answer::Yes);
    EXPECT_EQ(defaultAnswer(Buttons::YesNo, 2), Answer::No);
    EXPECT_EQ(defaultAnswer(Buttons::YesNoCancel, 3), Answer::Cancel);
    // An Ok box has no third button, so the number 3 still has to give Ok.
    EXPECT_EQ(defaultAnswer(Buttons::Ok, 3), Answer::Ok);
}

TEST(DialogSeam, RecorderRestoresTheServiceItReplaced)
{
    // The address is compared, not the behaviour: the very same service object must be back after
    // the inner scope.
    DialogService *outer = &dialogs();
    {
        RecordingDialogs rec;
        EXPECT_EQ(&dialogs(), &rec);
    }
    EXPECT_EQ(&dialogs(), outer);
}

TEST(FileDialogSeam, FileTypesAreShownByTheirOwnNames)
{
    // Entries are split at the semicolon and extensions at the comma, so 图片:jpg,bmp becomes 图片
    // (*.jpg *.bmp). Brackets that belong to a name, as in 命令(COM), stay in it.
    EXPECT_EQ(fileTypesFilter("可执行程序(EXE):exe;命令(COM):com"), "可执行程序(EXE) (*.exe);;命令(COM) (*.com)");
    EXPECT_EQ(fileTypesFilter("图片:jpg,bmp;所有文件:*"), "图片 (*.jpg *.bmp);;所有文件 (*)");
}

TEST(FileDialogSeam, QtsDialogShowsTheCaptionButtonAndTypesAndReturnsTheChoice)
{
    installChineseTranslations(*qApp);
    QTemporaryDir dir;
    for (const char *name : {"open.exe", "open.com", "opendrawer"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    FileRequest r;
    r.title = "选择钱箱驱动文件";
    r.folder = dir.path();
    r.filter = fileTypesFilter("可执行程序(EXE):exe;命令(COM):com;所有文件:*");
    r.caption = "驱动文件";
    r.acceptText = "选择";
    QString title, caption, accept, cancel, nameLabel;
    QStringList types;
    int dateWidth = 0, dateNeeds = 0;
    // openFile blocks until the dialog closes, so the inspection is registered first and runs
    // while the dialog is up. Texts are copied to locals and compared afterwards. A failed ASSERT
    // in here leaves only the lambda, not the test.
    testing_support::whenModal([&](QWidget *modal) {
        auto *d = qobject_cast<QFileDialog *>(modal);
        ASSERT_NE(d, nullptr);
        // Whatever fails below, the dialog does not stay open.
        QTimer::singleShot(10000, d, &QDialog::reject);
        title = d->windowTitle();
        caption = d->labelText(QFileDialog::FileName);
        nameLabel = d->findChild<QLabel *>("fileNameLabel")->text();
        auto *box = d->findChild<QDialogButtonBox *>("buttonBox");
        accept = box->button(QDialogButtonBox::Open)->text();
        cancel = box->button(QDialogButtonBox::Cancel)->text();
        auto *combo = d->findChild<QComboBox *>("fileTypeCombo");
        for (int i = 0; i < combo->count(); ++i)
            types << combo->itemText(i);
        auto *tree = d->findChild<QTreeView *>("treeView");
        // Column 3 of Qt's file model is the modification date; a full date and time has to fit
        // into it.
        dateWidth = tree->columnWidth(3);
        dateNeeds = tree->fontMetrics().horizontalAdvance("2026/12/31 23:59");
        // The last type is the one for all files, which is needed because opendrawer has no
        // extension.
        d->selectNameFilter(types.last());
        d->findChild<QLineEdit *>("fileNameEdit")->setText("opendrawer");
        testing_support::screenshot(d, "file-dialog.png");
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(d, "accept");
    });
    const QString chosen = dialogs().openFile(r);
    EXPECT_EQ(title, "选择钱箱驱动文件");
    EXPECT_EQ(caption, "驱动文件");
    EXPECT_EQ(nameLabel, "驱动文件");
    EXPECT_EQ(accept, "选择");
    EXPECT_EQ(cancel, "取消");   // Qt's own word, translated
    EXPECT_EQ(types, QStringList({"可执行程序(EXE) (*.exe)", "命令(COM) (*.com)", "所有文件 (*)"}));
    EXPECT_GT(dateWidth, dateNeeds);
    // Comparing QFileInfo objects asks whether both name the same file, not whether the path texts
    // are equal.
    EXPECT_EQ(QFileInfo(chosen), QFileInfo(dir.filePath("opendrawer")));
}

TEST(Translations, QtsOwnTextsAreChinese)
{
    // The file dialog test above installs the translations too, so a repeated installation must
    // also report success.
    EXPECT_TRUE(installChineseTranslations(*qApp));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), "打开(&O)");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "取消");
    // What qtbase's file lacks: the file dialog's type of a folder.
    QTemporaryDir dir;
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(dir.path())), "文件夹");
    EXPECT_EQ(QLocale().language(), QLocale::Chinese);
}

TEST(ExitSeam, TrapObservesTheCodeAndStopsTheCaller)
{
    ExitTrap trap;
    bool after = false;
    try {
        // With the trap in place this throws ProcessExit, so the assignment below must not be
        // reached.
        exitProcess(3);
        after = true;
    } catch (const ProcessExit &e) {
        EXPECT_EQ(e.code, 3);
    }
    EXPECT_FALSE(after);
    EXPECT_EQ(trap.codes, std::vector<int>{3});
}

TEST(PrivatePostgres, ServesADatabaseOfItsOwnOverScram)
{
    const testing_support::Database d(platform::Engine::Postgres, "seam");
    ASSERT_TRUE(d.isOpen());
    QSqlQuery q(d.db());
    ASSERT_TRUE(q.exec("SELECT current_setting('server_encoding'), current_setting('password_encryption')"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "UTF8");
    EXPECT_EQ(q.value(1).toString(), "scram-sha-256");
    {
        // The clone differs from the working connection in its password alone, so its failure
        // shows that the server really checks it. The block drops the handle before
        // removeDatabase, since Qt warns about a connection still in use.
        QSqlDatabase wrong = QSqlDatabase::cloneDatabase(d.connectionName(), "seam-wrong");
        wrong.setPassword("wrong");
        EXPECT_FALSE(wrong.open());
    }
    QSqlDatabase::removeDatabase("seam-wrong");
}

// A till's window meant to cover the screen: the platform's own late answers to its show and
// its maximising (sizes of their own, delivered after ours) must not leave it short of the
// work area; once hidden it is left where it is put.
TEST(ScreenCover, AWindowCoversTheWorkAreaForGoodUntilItIsHidden)
{
    QWidget window;
    window.resize(650, 494);
    window.show();
    platform::coverScreen(&window);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == area; }, 10000)) << window.width() << 'x' << window.height();

    window.hide();
    window.setGeometry(10, 10, 300, 200);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Pending events are handled first, so that a late resize would show up in the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.geometry(), QRect(10, 10, 300, 200));
}
