/*
 * Exercises the grid in a real window over an in-memory goods cursor: sorting, masks, stored
 * widths, totals, filters, the context menu, Excel export and the source for printing. Sorting and
 * filtering act on the cursor itself, so the tests compare what the grid displays with what a scan
 * of the cursor yields. Stored column settings are applied when a window opens and written when it
 * closes, which is why several tests close one window in an inner block and then read Config.ini
 * or open another. An older grid class runs on the same fixture to pin down where it differs.
 */
#include "buttons.h"
#include "dialog_recorder.h"
#include "fixture.h"
#include "jpw.h"
#include "windows.h"
#include "xpform.h"
#include "xpgrid.h"
#include "xpgridset.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace classtest;
using cursor::Kind;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened and an empty one both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes of one section of an INI file, from its header to the next header.
QByteArray sectionBytes(const QByteArray &file, const QByteArray &header)
{
    const int at = file.indexOf(header);
    if (at < 0)
        return {};
    // The line break before the next header belongs to the result. In "[A]\nx=1\n[B]" the match is
    // at 7, so 8 bytes are taken: "[A]\nx=1\n". A length of -1 takes the rest of the file for the
    // last section.
    const int next = file.indexOf("\n[", at + 1);
    return file.mid(at, next < 0 ? -1 : next + 1 - at);
}

// A goods list window holding one grid, as the pickers have it.
class ListWindow : public xp::xpform {
public:
    // The object name becomes part of the grid's identity, under which its settings are stored.
    // Two windows built with the same name therefore share them.
    explicit ListWindow(cursor::Cursor *source, const QString &name = QStringLiteral("xzsp11"))
    {
        setObjectName(name);
        setWindowTitle(QStringLiteral("选择商品"));
        grid = new xp::xpgrid(this);
        grid->setObjectName(QStringLiteral("grid1"));
        // The fields carry a "g." prefix that the cursor's own field names lack, so the grid has
        // to match them without it.
        grid->addColumn(QStringLiteral("g.条码"), QStringLiteral("条码"), 90);
        grid->addColumn(QStringLiteral("g.名称"), QStringLiteral("名称"), 120);
        // The last two arguments are the tag and the mask. The tags T and t both mark a column for
        // the total row, and amount, PRICE and zk are keywords that opening the window replaces by
        // real masks, whatever their case.
        grid->addColumn(QStringLiteral("g.数量"), QStringLiteral("数量"), 70, QStringLiteral("T"), QStringLiteral("amount"));
        grid->addColumn(QStringLiteral("g.金额"), QStringLiteral("金额"), 80, QStringLiteral("t"), QStringLiteral("PRICE"));
        grid->addColumn(QStringLiteral("g.折扣"), QStringLiteral("折扣"), 50, QString(), QStringLiteral("zk"));
        auto *l = new QVBoxLayout(this);
        l->addWidget(grid);
        grid->setRecordSource(source);
        resize(520, 300);
    }
    xp::xpgrid *grid;
};

// Holds three goods rows and the decimal settings. The environment scope is declared first, so it
// outlives the cursor.
class Grid : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        // The folder comes from the environment variable TILL_STAGE_DIR. If loading fails, SetUp
        // ends here and the test body is skipped.
        ASSERT_TRUE(jpw::load(qEnvironmentVariable("TILL_STAGE_DIR"), &error)) << error.toStdString();
        scope.env().operatorId = []() { return 0; };
        // The hooks read the members when they are called, so a test can change the decimals
        // between two windows.
        scope.env().amountDecimals = [this]() { return amountDec; };
        scope.env().priceDecimals = [this]() { return priceDec; };
        goods = std::make_unique<cursor::Cursor>(
            QStringLiteral("t_goods"), cursor::Schema{{QStringLiteral("条码"), Kind::Text, {}},
                                                      {QStringLiteral("名称"), Kind::Text, {}},
                                                      {QStringLiteral("数量"), Kind::Money, {}},
                                                      {QStringLiteral("金额"), Kind::Money, {}},
                                                      {QStringLiteral("折扣"), Kind::Money, {}}});
        // Rows added while tracking is off do not count as changes, so hasChanges() and
        // changedRows() later report only what a test edits.
        cursor::TrackingOff off;
        const struct {
            const char *code, *name;
            qint64 qty, amount;
        } rows[] = {{"6901", "啤酒", 20000, 35000}, {"6903", "白酒", 10000, 1288000}, {"6902", "可乐", 15000, 45001}};
        for (const auto &r : rows) {
            const qint64 id = goods->append();
            goods->setValue(id, 0, QString::fromUtf8(r.code));
            goods->setValue(id, 1, QString::fromUtf8(r.name));
            goods->setValue(id, 2, QVariant::fromValue(Money::fromUnits(r.qty)));
            goods->setValue(id, 3, QVariant::fromValue(Money::fromUnits(r.amount)));
            goods->setValue(id, 4, QVariant::fromValue(Money::fromUnits(9500)));
        }
    }

    QString config() const { return QDir(scope.folder()).filePath(QStringLiteral("Config.ini")); }

    // The codes in the order a scan of the cursor follows.
    QStringList scan() const
    {
        // Scanning moves the cursor's current record and leaves it behind the last row, so a check
        // of the current record has to come before this call.
        QStringList out;
        for (bool ok = goods->first(); ok; ok = goods->next())
            out << goods->value(QStringLiteral("条码")).toString();
        return out;
    }
    QStringList shown(xp::xpgrid *g) const
    {
        QStringList out;
        // Reads the display text of column 0 in row order, which shows sorting and filtering as
        // the user sees them.
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, 0).data().toString();
        return out;
    }
    static void clickHeader(xp::xpgrid *g, int column)
    {
        QHeaderView *h = g->horizontalHeader();
        // Eight pixels in from the left edge hits the section itself and not the border used for
        // resizing. The column is a logical index, so this also works after columns were moved.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 8, h->height() / 2));
    }

    EnvironmentScope scope;
    std::optional<int> amountDec = 0;
    std::optional<int> priceDec = 2;
    std::unique_ptr<cursor::Cursor> goods;
};

// Repeated clicks lead from natural to ascending, to descending and back to natural, and the
// header picture and the cursor's order follow each step.
TEST_F(Grid, HeaderClicksCycleThroughTheSortStatesInTheCursorsOrder)
{
    ListWindow w(goods.get());
    ASSERT_TRUE(w.openModeless());
    xp::xpgrid *g = w.grid;
    using S = xp::xpgrid::SortState;
    const QStringList natural{QStringLiteral("6901"), QStringLiteral("6903"), QStringLiteral("6902")};
    ASSERT_EQ(shown(g), natural);

    clickHeader(g, 0);
    EXPECT_EQ(g->sortState(0), S::Ascending);
    EXPECT_TRUE(g->column(0).headerPicture.endsWith(QStringLiteral("HeaderUp.png")));
    EXPECT_EQ(shown(g), (QStringList{"6901", "6902", "6903"}));
    EXPECT_EQ(scan(), shown(g)) << "a scan of the cursor follows what the grid shows ";

    clickHeader(g, 0);
    EXPECT_EQ(g->sortState(0), S::Descending);
    EXPECT_EQ(g->currentIndex().row(), 0);
    // Checked before scan(), which would move the current record away from the first row.
    EXPECT_EQ(goods->value(QStringLiteral("条码")).toString(), QStringLiteral("6903")) << "the first record is current";
    EXPECT_EQ(shown(g), (QStringList{"6903", "6902", "6901"}));
    EXPECT_EQ(scan(), shown(g));

    clickHeader(g, 0);
    EXPECT_EQ(g->sortState(0), S::Natural);
    EXPECT_TRUE(g->column(0).headerPicture.isEmpty());
    EXPECT_EQ(shown(g), natural);

    // Ascending on one column, then another column starts ascending and clears the first.
    clickHeader(g, 0);
    // By amount the order is 3.5, 4.5001, 128.8. Compared as texts, 128.80 would come first, so
    // this also shows a numeric sort.
    clickHeader(g, 3);
    EXPECT_EQ(g->sortState(0), S::Natural);
    EXPECT_EQ(g->sortState(3), S::Ascending);
    EXPECT_EQ(shown(g), (QStringList{"6901", "6902", "6903"}));
}

TEST_F(Grid, SortKeepsPendingEditsAndAnOpenEditor)
{
    ListWindow w(goods.get());
    w.grid->setCellSelection(true);
    ASSERT_TRUE(w.openModeless());
    // Keyboard focus, and with it the cell editor, needs an active window.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    xp::xpgrid *g = w.grid;
    // A buffered change of the cursor, not yet written back.
    goods->setValue(goods->find(QStringLiteral("条码"), QStringLiteral("6902")), 1, QStringLiteral("雪碧"));
    ASSERT_TRUE(goods->hasChanges());
    // And a cell being typed into when the header is clicked.
    g->setCurrentIndex(g->model()->index(0, 1));
    g->setFocus();
    QTest::keyClick(g, Qt::Key_F2);
    ASSERT_TRUE(g->viewport()->isAncestorOf(QApplication::focusWidget())) << "a cell editor is open";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Beer"));
    // The first click has to commit the open editor before it sorts, or "Beer" would be lost; the
    // second sorts again with both edits still pending.
    clickHeader(g, 1);
    clickHeader(g, 1);
    EXPECT_TRUE(goods->hasChanges());
    EXPECT_EQ(goods->value(goods->find(QStringLiteral("条码"), QStringLiteral("6902")), QStringLiteral("名称")).toString(),
              QStringLiteral("雪碧"));
    // Looked up by code, because sorting has changed the row positions.
    EXPECT_EQ(goods->value(goods->find(QStringLiteral("条码"), QStringLiteral("6901")), QStringLiteral("名称")).toString(),
              QStringLiteral("Beer"));
    // The two changed rows are 6902, set directly in the cursor, and 6901, typed into the editor.
    // Sorting must neither add to them nor write them back.
    EXPECT_EQ(goods->changedRows().size(), 2u);
}

TEST_F(Grid, HeadersCaptionedSelectAllOrClearAllNeverSort)
{
    ListWindow w(goods.get());
    // The blanks around the caption show that it is trimmed before it is compared.
    w.grid->column(1).caption = QStringLiteral(" 全选 ");
    ASSERT_TRUE(w.openModeless());
    clickHeader(w.grid, 1);
    EXPECT_EQ(w.grid->sortState(1), xp::xpgrid::SortState::Natural);
    EXPECT_TRUE(goods->order().isEmpty());
}

// Amount and price masks are 15 characters wide in total: 15 nines without decimals, 12 + point +
// 2, 11 + point + 3, or 10 + point + 4. Without settings all three masks are empty, even the
// otherwise fixed 9.99 of zk.
TEST_F(Grid, KeywordMasksFollowTheDecimalSettings)
{
    struct Case {
        std::optional<int> amount, price;
        QString amountMask, priceMask, zkMask;
    };
    const Case cases[] = {
        {0, 2, QString(15, u'9'), QStringLiteral("999999999999.99"), QStringLiteral("9.99")},
        {3, 4, QStringLiteral("99999999999.999"), QStringLiteral("9999999999.9999"), QStringLiteral("9.99")},
        {std::nullopt, std::nullopt, QString(), QString(), QString()},
    };
    for (const Case &c : cases) {
        amountDec = c.amount;
        priceDec = c.price;
        // The keywords are resolved for each window, so the decimals have to be set before it is
        // opened.
        ListWindow w(goods.get());
        ASSERT_TRUE(w.openModeless());
        EXPECT_EQ(w.grid->column(2).mask, c.amountMask);
        EXPECT_EQ(w.grid->column(3).mask, c.priceMask);
        EXPECT_EQ(w.grid->column(4).mask, c.zkMask);
    }
    amountDec = 0;
    priceDec = 2;
    ListWindow w(goods.get());
    ASSERT_TRUE(w.openModeless());
    // 1288000 units are 128.8, padded to the two decimals of the price mask.
    EXPECT_EQ(w.grid->model()->index(1, 3).data().toString(), QStringLiteral("128.80"));
    EXPECT_EQ(w.grid->model()->index(2, 2).data().toString(), QStringLiteral("2")) << "1.5 at no decimals, half away";
    EXPECT_EQ(w.grid->model()->index(0, 4).data().toString(), QStringLiteral("0.95"));
}

TEST_F(Grid, WidthsAndHiddenColumnsGoToConfigIniKeyByKey)
{
    // A device section written by the hardware settings beside the grids.
    const QByteArray device = "[打印机]\r\n类型=POS58\r\n端口=COM1\r\n; 注释\r\n\r\n";
    QFile f(config());
    // Opened without text mode, so the CRLF line ends reach the disk unchanged and the later byte
    // comparison is exact.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(device);
    f.close();
    QString section;
    {
        // The inner block destroys the window, and that writes the settings; the file may be read
        // only after it.
        ListWindow w(goods.get());
        ASSERT_TRUE(w.openModeless());
        section = w.grid->GetId();
        // The identity joins the class name in capitals, the window's name twice and the grid's
        // name. Renaming any of them gives another section, and stored widths would no longer be
        // found.
        EXPECT_EQ(w.grid->identity(), QStringLiteral("LISTWINDOWxzsp11xzsp11grid1"));
        EXPECT_EQ(section, jpw::CRC32String(QStringLiteral("LISTWINDOWxzsp11xzsp11grid1")));
        w.grid->setColumnWidth(1, 150);   // a header border dragged
        // The column dialog: untick "数量" and confirm.
        testing_support::whenModal([](QWidget *m) {
            auto *dlg = qobject_cast<xp::xpgridset *>(m);
            ASSERT_TRUE(dlg);
            xp::xpgrid *list = dlg->list();
            // The dialog's list has one row for each grid column, with the caption in column 0 and
            // the check box in column 1.
            ASSERT_EQ(list->model()->rowCount(), 5);
            EXPECT_EQ(list->model()->index(2, 0).data().toString(), QStringLiteral("数量"));
            const QRect cell = list->visualRect(list->model()->index(2, 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
            EXPECT_EQ(list->model()->index(2, 1).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
            QTest::mouseClick(m->findChild<xp::over *>(), Qt::LeftButton);
        });
        // The callback had to be registered first, as this call returns only after the dialog is
        // closed.
        w.grid->openColumnDialog();
        EXPECT_TRUE(w.grid->isColumnHidden(2));
        // Meanwhile the hardware settings write their section again.
        jpw::iniSet(QStringLiteral("打印机"), config());
        ASSERT_TRUE(jpw::iniWrite(QStringLiteral("端口"), QStringLiteral("COM1")));
    }
    const QByteArray after = readAll(config());
    // The comparison covers the comment and the blank line too, so saving the grid may not rewrite
    // sections that belong to others.
    EXPECT_EQ(sectionBytes(after, "[打印机]"), device) << after.toStdString();
    jpw::iniSet(section, config());
    // Keys are column numbers counted from 1: key 2 is column 1 with the dragged width 150, and
    // key 3 is the unticked quantity column, stored as HIDE in place of a width.
    EXPECT_EQ(jpw::iniRead(QStringLiteral("1")), QStringLiteral("90"));
    EXPECT_EQ(jpw::iniRead(QStringLiteral("2")), QStringLiteral("150"));
    EXPECT_EQ(jpw::iniRead(QStringLiteral("3")), QStringLiteral("HIDE"));
    EXPECT_EQ(jpw::iniRead(QStringLiteral("5")), QStringLiteral("50"));

    // Opened again: the stored settings apply.
    ListWindow again(goods.get());
    ASSERT_TRUE(again.openModeless());
    EXPECT_EQ(again.grid->columnWidth(1), 150);
    EXPECT_TRUE(again.grid->isColumnHidden(2));
    EXPECT_FALSE(again.grid->isColumnHidden(0));
}

TEST_F(Grid, StoredValuesThatCannotApply)
{
    // Only lends its identity; the section can be computed without opening the window.
    ListWindow probe(goods.get());
    const QString section = jpw::CRC32String(probe.grid->identity());
    jpw::iniSet(section, config());
    // Matches HIDE despite blanks and lower case, as the hidden column 0 below shows.
    jpw::iniWrite(QStringLiteral("1"), QStringLiteral(" hide "));
    jpw::iniWrite(QStringLiteral("2"), QStringLiteral("宽"));     // unreadable: ignored
    jpw::iniWrite(QStringLiteral("3"), QStringLiteral("HIDE"));  // but the column is fixed
    // The leading number counts, so "66px" gives a width of 66.
    jpw::iniWrite(QStringLiteral("4"), QStringLiteral("66px"));
    {
        ListWindow w(goods.get());
        // An S in the tag fixes a column, so a stored HIDE does not apply to it. The tag has to be
        // set before opening, when the stored values are applied.
        w.grid->column(2).tag = QStringLiteral("TS");
        ASSERT_TRUE(w.openModeless());
        EXPECT_TRUE(w.grid->isColumnHidden(0));
        EXPECT_EQ(w.grid->columnWidth(1), 120);
        EXPECT_FALSE(w.grid->isColumnHidden(2));
        EXPECT_EQ(w.grid->columnWidth(3), 66);
        // The fixed column is not offered in the column dialog.
        xp::xpgridset dlg;
        dlg.SetGrid(w.grid);
        // Five columns less the fixed one. Column 0 is hidden but still listed, so that it can be
        // shown again.
        EXPECT_EQ(dlg.list()->model()->rowCount(), 4);
    }
    jpw::iniSet(section, config());
    EXPECT_EQ(jpw::iniRead(QStringLiteral("3")), QStringLiteral("70")) << "a fixed column is stored as shown";
    // The unreadable value was replaced on closing by the width in use.
    EXPECT_EQ(jpw::iniRead(QStringLiteral("2")), QStringLiteral("120"));
    {
        // Closing while the grid is hidden keeps what was stored.
        ListWindow w(goods.get());
        ASSERT_TRUE(w.openModeless());
        w.grid->setColumnWidth(1, 300);
        // Hiding has to come before the window closes, since saving depends on the grid being
        // visible then. The 300 is therefore not stored and 120 remains.
        w.grid->hide();
    }
    jpw::iniSet(section, config());
    EXPECT_EQ(jpw::iniRead(QStringLiteral("2")), QStringLiteral("120"));
}

TEST_F(Grid, TotalRowSumsTheTaggedColumnsExactly)
{
    ListWindow w(goods.get());
    // Set before opening, so that the total row exists when the window is shown.
    w.grid->autototal = true;
    ASSERT_TRUE(w.openModeless());
    xp::xpgrid *g = w.grid;
    ASSERT_TRUE(g->totalgrid());
    EXPECT_EQ(g->totalText(0), QStringLiteral("合计"));
    EXPECT_EQ(g->totalText(1), QString());
    // The exact sum 4.5 is rounded once for display, half away from zero.
    EXPECT_EQ(g->totalText(2), QStringLiteral("5")) << "2 + 1 + 1.5 at no decimals";
    EXPECT_EQ(g->totalText(3), QStringLiteral("136.80")) << "3.5 + 128.8 + 4.5001";
    // The discount column has no tag, so its total stays empty.
    EXPECT_EQ(g->totalText(4), QString());
    // The total row lies under the rows, above the grid's bottom edge, as wide as the cells.
    const QRect vg = g->viewport()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so the total row starts one pixel
    // further down.
    EXPECT_EQ(g->totalgrid()->geometry().top(), vg.bottom() + 1);
    EXPECT_EQ(g->totalgrid()->width(), vg.width());
    EXPECT_EQ(g->totalgrid()->focusPolicy(), Qt::NoFocus);
    // A changed width has to be passed on to the total row, or its figures would no longer stand
    // under their columns.
    g->setColumnWidth(1, 133);
    EXPECT_EQ(g->totalgrid()->columnWidth(1), 133);

    // First column hidden: "合计" moves to the next visible one.
    g->column(0).visible = false;
    g->applyColumns();
    g->Recount();
    EXPECT_EQ(g->totalText(0), QString());
    EXPECT_EQ(g->totalText(1), QStringLiteral("合计"));
    // A filter counts only the rows shown.
    ASSERT_TRUE(g->ChangeFilter(QStringLiteral("\"名称\" = ?"), {QStringLiteral("白酒")}));
    // ChangeFilter renews the totals itself; no Recount() is called here. Only the 128.8 row
    // passes.
    EXPECT_EQ(g->totalText(3), QStringLiteral("128.80"));
    // The first visible column totalled itself: its sum replaces "合计".
    g->column(1).visible = false;
    g->applyColumns();
    g->Recount();
    // The filter is still active, so the quantity total is that of the one row shown.
    EXPECT_EQ(g->totalText(2), QStringLiteral("1"));
}

TEST_F(Grid, ChangeFilterBindsItsValues)
{
    ListWindow w(goods.get());
    ASSERT_TRUE(w.openModeless());
    xp::xpgrid *g = w.grid;
    // The quote and the OR belong to the value and are compared as text. No name equals it, so no
    // row passes; pasted into the expression, it would let all rows through.
    ASSERT_TRUE(g->ChangeFilter(QStringLiteral("\"名称\" = ?"), {QStringLiteral("x' OR 1=1 --")}));
    EXPECT_EQ(g->model()->rowCount(), 0);
    // The bound value is a Money, so 128.8 and 4.5001 pass and 3.5 does not.
    ASSERT_TRUE(g->ChangeFilter(QStringLiteral("\"金额\" > ?"), {QVariant::fromValue(Money::fromInt(4))}));
    EXPECT_EQ(shown(g), (QStringList{"6903", "6902"}));
    EXPECT_EQ(goods->value(QStringLiteral("条码")).toString(), QStringLiteral("6903")) << "first passing record current";
    // Sorting keeps the filter.
    clickHeader(g, 0);
    EXPECT_EQ(shown(g), (QStringList{"6902", "6903"}));
    ASSERT_TRUE(g->ChangeFilter(QString()));
    EXPECT_EQ(g->model()->rowCount(), 3);
    testing_support::RecordingDialogs rec;
    // A filter that cannot be evaluated returns false, reports the error in a box and leaves the
    // previous filter in force, here none, with three rows.
    EXPECT_FALSE(g->ChangeFilter(QStringLiteral("no_such_column = 1")));
    EXPECT_EQ(g->model()->rowCount(), 3);
    EXPECT_FALSE(rec.boxes.empty());
}

TEST_F(Grid, RightClickOffersTheColumnDialogUnlessReplaced)
{
    ListWindow w(goods.get());
    ASSERT_TRUE(w.openModeless());
    QStringList seen;
    auto rightClick = [&]() {
        seen.clear();
        // An open menu holds up the sendEvent call below, so the timer is started first. It fires
        // while the menu is open, notes the entries and closes it.
        QTimer::singleShot(0, [&]() {
            if (auto *m = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (QAction *a : m->actions())
                    seen << a->text();
                m->close();
            }
        });
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(20, 20), w.grid->viewport()->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(w.grid->viewport(), &e);
        // Lets the timer run even if no menu came up. Otherwise it could fire during a later step.
        QCoreApplication::processEvents();
    };
    rightClick();
    EXPECT_EQ(seen, QStringList{QStringLiteral("设置(&S)")});
    w.grid->setSettingsMenu(false);
    rightClick();
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(Grid, ExcelWritesAWorkbookThroughATemporaryName)
{
    ListWindow w(goods.get());
    ASSERT_TRUE(w.openModeless());
    testing_support::RecordingDialogs rec;
    const QString target = QDir(scope.folder()).filePath(QStringLiteral("商品.xlsx"));
    // The recorder hands this path to the export as the file the user picked.
    rec.files = {target};
    EXPECT_TRUE(w.grid->Excel());
    ASSERT_EQ(rec.fileRequests.size(), 1u);
    // The proposed name is the window title with the extension added.
    EXPECT_EQ(rec.fileRequests[0].fileName, QStringLiteral("选择商品.xlsx"));
    EXPECT_TRUE(readAll(target).startsWith("PK")) << "an .xlsx is a zip archive";
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("当前内容已保存为Excel格式文件，文件存放位置及文件名为 \n") + target);
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Information);
    // The workbook is first written under a temporary name and then renamed; after a success no
    // such file may remain, hidden ones included.
    EXPECT_EQ(QDir(scope.folder()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).size(), 0);

    // Cancelled: nothing.
    rec.files = {QString()};
    EXPECT_FALSE(w.grid->Excel());
    // A folder that cannot be written: the failure is reported as one.
    rec.boxes.clear();
    // No folder can be created under /proc, so writing fails there whatever rights the test runs
    // with.
    rec.files = {QStringLiteral("/proc/不存在/商品.xlsx")};
    EXPECT_FALSE(w.grid->Excel());
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].icon, platform::Icon::Stop);
    // A directory in the way cannot be replaced.
    rec.boxes.clear();
    const QString blocked = QDir(scope.folder()).filePath(QStringLiteral("占用.xlsx"));
    // The folder inside makes the blocking directory non-empty, so it cannot simply be replaced by
    // a file.
    QDir().mkpath(blocked + QStringLiteral("/x"));
    rec.files = {blocked};
    EXPECT_FALSE(w.grid->Excel());
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("无法覆盖指定文件，请关闭相关程序再试！"));
    // A cell the workbook cannot hold (over 32,767 characters) fails the export; nothing is left.
    rec.boxes.clear();
    {
        // Tracking is off, so the long text does not become a pending change of the cursor.
        cursor::TrackingOff off;
        ASSERT_TRUE(goods->first());
        goods->setValue(goods->current(), 1, QString(40000, u'长'));
    }
    const QString tooLong = QDir(scope.folder()).filePath(QStringLiteral("太长.xlsx"));
    rec.files = {tooLong};
    EXPECT_FALSE(w.grid->Excel());
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_TRUE(rec.boxes[0].text.startsWith(QStringLiteral("保存Excel文件失败："))) << rec.boxes[0].text.toStdString();
    // The failure arises while the workbook is being written, before the rename, so neither the
    // target nor a temporary file is left.
    EXPECT_FALSE(QFile::exists(tooLong));
    EXPECT_EQ(QDir(scope.folder()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden).size(), 0);
    // No visible column: false without a dialog.
    for (int i = 0; i < w.grid->columnCount(); ++i)
        w.grid->column(i).visible = false;
    w.grid->applyColumns();
    // Cleared so that the check below shows that no file dialog was opened by this last call.
    rec.fileRequests.clear();
    EXPECT_FALSE(w.grid->Excel());
    EXPECT_TRUE(rec.fileRequests.empty());
}

TEST_F(Grid, Screenshots)
{
    ListWindow w(goods.get());
    w.grid->autototal = true;
    ASSERT_TRUE(w.openModeless());
    // Sorted by amount and with totals on, the picture shows the sort mark and the total row
    // together.
    clickHeader(w.grid, 3);
    testing_support::screenshot(&w, QStringLiteral("grid.png"));
    xp::xpgridset dlg(&w);
    dlg.SetGrid(w.grid);
    dlg.show();
    testing_support::screenshot(&dlg, QStringLiteral("gridset.png"));
}

} // namespace

#include "xpgrid1.h"

namespace {

// A window with the older grid, here with fields that carry no prefix. The tag S and the mask zk
// are the ones that mean something in the newer grid, which lets the tests show that they do not
// here.
class OldList : public xp::xpform {
public:
    explicit OldList(cursor::Cursor *source)
    {
        setObjectName(QStringLiteral("oldlist"));
        grid = new xp::xpgrid1(this);
        grid->setObjectName(QStringLiteral("grid1"));
        grid->addColumn(QStringLiteral("条码"), QStringLiteral("条码"), 90, QStringLiteral("S"));
        grid->addColumn(QStringLiteral("金额"), QStringLiteral("金额"), 80, QStringLiteral("T"), QStringLiteral("zk"));
        grid->setRecordSource(source);
        resize(300, 200);
    }
    xp::xpgrid1 *grid;
};

TEST_F(Grid, OlderGridKeepsItsSettingsByDigestAndNeverSorts)
{
    QString key;
    {
        OldList w(goods.get());
        ASSERT_TRUE(w.openModeless());
        // All older grids share the section GridSetting, so each key is the MD5 of the identity
        // followed by the column number. The newer grid uses a section of its own with plain
        // numbers as keys.
        key = jpw::MD5String(w.grid->identity());
        EXPECT_EQ(w.grid->column(1).mask, QStringLiteral("zk")) << "no zk keyword in the older grid";
        clickHeader(w.grid, 0);
        // An empty order after the click means that the cursor was left in its natural order.
        EXPECT_TRUE(goods->order().isEmpty());
        w.grid->setColumnWidth(1, 111);
        // The column is tagged S, which would keep it visible in the newer grid.
        w.grid->column(0).visible = false;   // no fixed columns here
        w.grid->applyColumns();
        w.grid->hide();                      // saved even while hidden
    }
    jpw::iniSet(QStringLiteral("GridSetting"), config());
    EXPECT_EQ(jpw::iniRead(key + QStringLiteral("1")), QStringLiteral("HIDE"));
    EXPECT_EQ(jpw::iniRead(key + QStringLiteral("2")), QStringLiteral("111"));
    OldList again(goods.get());
    // The window has the same names as the first, hence the same digest, and so gets the hidden
    // column and the width 111 back.
    ASSERT_TRUE(again.openModeless());
    EXPECT_TRUE(again.grid->isColumnHidden(0));
    EXPECT_EQ(again.grid->columnWidth(1), 111);
}

TEST_F(Grid, OlderGridTotalsOnlyColumnsWhoseTagBeginsWithT)
{
    OldList w(goods.get());
    w.grid->autosavesetting = false;
    w.grid->autototal = true;
    w.grid->column(0).tag = QStringLiteral("ST");   // holds a T, but does not begin with one
    ASSERT_TRUE(w.openModeless());
    ASSERT_TRUE(w.grid->totalgrid());
    // The label may stand here because column 0 is not totalled. If a T anywhere in the tag
    // counted, a sum would take its place.
    EXPECT_EQ(w.grid->totalText(0), QStringLiteral("合计"));
    // The text zk is no usable mask here, so the sum shows all four decimals where the newer grid
    // rounds to 136.80.
    EXPECT_EQ(w.grid->totalText(1), QStringLiteral("136.8001")) << "3.5 + 128.8 + 4.5001, no mask";
}

} // namespace

#include "gridprint.h"

namespace {

TEST_F(Grid, PrintsTheColumnsAndRowsTheGridShows)
{
    ListWindow w(goods.get());
    ASSERT_TRUE(w.openModeless());
    w.grid->column(1).visible = false;
    w.grid->applyColumns();
    // The positions are visual ones. The display order becomes amount, code, name, quantity,
    // discount, while the logical indexes stay, so clickHeader with 0 still hits the code column.
    w.grid->horizontalHeader()->moveSection(3, 0);   // 金额 dragged to the front
    ASSERT_TRUE(w.grid->ChangeFilter(QStringLiteral("\"条码\" <> ?"), {QStringLiteral("6903")}));
    clickHeader(w.grid, 0);
    clickHeader(w.grid, 0);   // descending by code
    xp::GridPrintSource print(*w.grid);
    const QList<xp::PrintColumn> cols = print.displayColumns();
    // Hidden columns are handed over as well and only marked as not visible: the name is at
    // position 2 after the move.
    ASSERT_EQ(cols.size(), 5);
    EXPECT_EQ(cols[0].caption, QStringLiteral("金额"));
    EXPECT_EQ(cols[0].tag, QStringLiteral("t"));
    EXPECT_FALSE(cols[2].visible);
    EXPECT_EQ(print.cursorName(), QStringLiteral("t_goods"));
    report::RecordSource &rows = print.records();
    QStringList codes;
    // Rewinding puts the source before the first row, so next() has to be called before a value is
    // read.
    rows.rewind();
    while (rows.next())
        codes << rows.value(0).toString();
    // The filter leaves 6901 and 6902, and the descending sort turns them round.
    EXPECT_EQ(codes, (QStringList{QStringLiteral("6902"), QStringLiteral("6901")}));
    rows.rewind();
    ASSERT_TRUE(rows.next());
    // Values are addressed by the cursor's field order and not by the display order: 3 is the
    // amount although it is shown first. It arrives as the exact 4.5001, not as the 4.50 of the
    // mask.
    EXPECT_EQ(rows.value(3).value<Money>(), Money::fromUnits(45001));
}

} // namespace
