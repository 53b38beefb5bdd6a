/*
 * Shows a cursor's rows in a table and keeps view, cursor and stored column settings in step. The
 * column list is shared with GridModel by pointer, so header pictures, widths and masks changed
 * here are what the model works from. A window adds its columns first, then startup() reads the
 * stored widths, turns mask keywords into masks, builds the total row and selects the first row.
 * From then on a moved selection moves the cursor, a header click changes the cursor's order, and
 * a model reset brings the selection back from the cursor. The total row is a second table laid
 * over a strip kept free below the viewport. Settings are written back when a started grid is
 * destroyed.
 */
#include "xpgrid.h"

#include "dialogs.h"
#include "editmenu.h"
#include "formenv.h"
#include "jpw.h"
#include "pictures.h"
#include "sqlite_util.h"
#include "xpgridset.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QUuid>

#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace xp {

namespace {

// Edits masked columns through their validator and draws logical columns as a centred
// check box that a click toggles.
class GridDelegate final : public QStyledItemDelegate {
public:
    // The grid is also the QObject parent, so the delegate is deleted with it and grid_ is a
    // plain, unowned pointer.
    explicit GridDelegate(xpgrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class picks the editor by value type; only a line edit in a column with a
        // numeric mask gets a validator. The validator is a child of the editor and goes away with
        // it.
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *line = qobject_cast<QLineEdit *>(w)) {
            if (const auto m = grid_->column(index.column()).numericMask()) {
                line->setValidator(new NumericValidator(*m, line));
                line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
        }
        return w;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (!grid_->column(index.column()).checkBox) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        // The style would otherwise draw its own indicator at its usual place, next to the centred
        // one. The item is still drawn first, for its background and selection colour.
        o.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        QStyle *style = o.widget ? o.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, p, o.widget);
        QStyleOptionButton box;
        box.rect = checkRect(option);
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, p, o.widget);
    }

    bool editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        if (!grid_->column(index.column()).checkBox)
            return QStyledItemDelegate::editorEvent(e, model, option, index);
        // Without the user-checkable flag the cell is read-only and the event counts as not
        // handled.
        if (!(index.flags() & Qt::ItemIsUserCheckable))
            return false;
        const bool click = e->type() == QEvent::MouseButtonRelease;
        const bool key = e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space;
        // Press and double-click are reported as handled, so the view opens no editor over the
        // box; the toggle itself waits for the button's release. Other events are passed back as
        // not handled.
        if (!click && !key)
            return e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
        const bool on = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // The position of the click is not looked at, so the whole cell toggles. Any state other
        // than checked becomes checked. The result is the model's, so a refused write is reported
        // as not handled.
        return model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

private:
    // Centres a 13 pixel square. For a cell at x 100, 75 wide and 22 high from y 0, the centre is
    // (137, 10) and the square starts at (131, 4), leaving 31 pixels on both sides.
    static QRect checkRect(const QStyleOptionViewItem &option)
    {
        const int s = 13;
        return QRect(option.rect.center().x() - s / 2, option.rect.center().y() - s / 2, s, s);
    }
    xpgrid *grid_;
};

// Only the file name is compared, in lower case, so the folder cannot cause a match and the ending
// must be given in lower case: "HeaderUp.png" matches "up.png".
bool endsWith(const QString &path, const char *ending)
{
    return QFileInfo(path).fileName().toLower().endsWith(QLatin1String(ending));
}

} // namespace

// Searches the children at any depth. A grid that was already started is skipped, and one started
// here does not start again in its showEvent. The window pointer must not be null.
void startControls(QWidget *window)
{
    for (xpgrid *g : window->findChildren<xpgrid *>())
        if (!g->started())
            g->startup();
}

xpgrid::xpgrid(QWidget *parent) : QTableView(parent), model_(new GridModel(&columns_, this))
{
    // The model must be set before the connections below: setModel links the view's own reset to
    // modelReset first, so the handler at the end of this constructor runs after the view has
    // dropped its selection.
    setModel(model_);
    setItemDelegate(new GridDelegate(this));
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDefaultRowHeight(22);
    setRecordMark(true);
    setCellSelection(false);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setHighlightSections(false);
    // autosort is read at the click, so a window can switch it at any time.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (autosort)
            HeaderClick(s);
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int s, int, int w) {
        // Hiding a section reports a resize to 0. The test for w > 0 keeps that 0 out of the
        // column's width, which SaveSetting later writes.
        if (s >= 0 && s < columnCount() && w > 0)
            columns_[size_t(s)].width = w;
        HeaderResize(s, w);
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this]() {
        applyColumns();
        syncCurrent();
    });
}

xpgrid::~xpgrid()
{
    // A grid that never started has not read its stored widths and would overwrite them with the
    // defaults. SaveSetting and the virtual calls inside it resolve to this class here, because a
    // derived part is already destroyed; an override in a derived grid is not reached.
    if (autosavesetting && started_)
        SaveSetting();
}

// Returns the new column's index. The vector may move its elements when it grows, so a reference
// taken from column() must not be kept across this call.
int xpgrid::addColumn(const QString &source, const QString &cap, int width, const QString &tag, const QString &mask)
{
    Column c;
    c.source = source;
    c.caption = cap;
    c.width = width;
    c.tag = tag;
    c.mask = mask;
    columns_.push_back(c);
    model_->columnsChanged();
    return int(columns_.size()) - 1;
}

void xpgrid::applyColumns()
{
    for (int i = 0; i < columnCount(); ++i) {
        const Column &c = columns_[size_t(i)];
        setColumnHidden(i, !c.visible);
        if (c.visible && horizontalHeader()->sectionSize(i) != c.width && c.width > 0)
            setColumnWidth(i, c.width);
    }
    ReDrawTotalGrid();
}

void xpgrid::setDefaultRowHeight(int h)
{
    rowHeight_ = h;
    // The minimum follows small rows down but stays at 16 for larger ones: a height of 22 gives
    // 16, a height of 12 gives 12. The stored height also sets the size of the total row.
    verticalHeader()->setMinimumSectionSize(std::min(h, 16));
    verticalHeader()->setDefaultSectionSize(h);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
}

void xpgrid::setRecordMark(bool on)
{
    verticalHeader()->setVisible(on);
    verticalHeader()->setFixedWidth(14);
}

// The model's editable flag and the view's edit triggers change together; with only one of them
// set, cells would not open for editing from the keyboard or mouse.
void xpgrid::setCellSelection(bool on)
{
    cellSelection_ = on;
    setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    model_->setEditable(on);
    setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                       : QAbstractItemView::NoEditTriggers);
}

void xpgrid::setRecordSource(cursor::Cursor *c)
{
    if (!c) {
        // An empty source forgets the sort state.
        for (Column &col : columns_)
            col.headerPicture.clear();
    }
    model_->setSource(c);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    if (total_)
        Recount();
}

// Three outcomes: no value means the text is not a keyword and the mask stays as written; an empty
// text means a keyword whose decimal setting is off, so the column ends up without a mask;
// otherwise the mask itself. Case and outer blanks do not matter. For "zk" one of the two settings
// is enough.
std::optional<QString> xpgrid::keywordMask(const QString &keyword) const
{
    const QString k = keyword.trimmed().toLower();
    if (k == QLatin1String("amount") || k == QLatin1String("price")) {
        const auto d = k == QLatin1String("amount") ? amountDecimals() : priceDecimals();
        return d ? NumericMask::ofPlaces(15, d).text() : QString();
    }
    if (k == QLatin1String("zk"))
        return amountDecimals() || priceDecimals() ? QStringLiteral("9.99") : QString();
    return std::nullopt;
}

void xpgrid::startup()
{
    if (started_)
        return;
    // Set before the work starts, so a nested call, for example through showEvent, returns at
    // once. Columns, object names, autosavesetting and autototal have to be in place by now.
    started_ = true;
    // Must come before LoadSetting, whose section name is built from this text.
    identity_ = identity();
    if (autosavesetting)
        LoadSetting();
    indexfile = QDir(QDir::tempPath()).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".idx"));
    // The keyword is overwritten by the mask, so a later change of the shop's decimal settings
    // does not reach a started grid, and a column added later keeps its keyword untranslated. This
    // has to precede the total row, which formats its sums with these masks.
    for (Column &c : columns_)
        if (const auto m = keywordMask(c.mask))
            c.mask = *m;
    if (autototal)
        createTotalRow();
    // The caption is the file name Excel() offers when it is called without one.
    if (caption.isEmpty() && window())
        caption = window()->windowTitle();
    applyColumns();
    model_->columnsChanged();
    applyColumns();
    makeFirstCurrent();
}

void xpgrid::showEvent(QShowEvent *e)
{
    // Catches grids that were not started by their window.
    if (!started_)
        startup();
    QTableView::showEvent(e);
}

// ---- sorting

xpgrid::SortState xpgrid::sortState(int column) const
{
    // The sort state has no field of its own; it is read back from the picture's file name.
    // Clearing the picture therefore means natural order, and so does an unknown picture. The
    // index is not checked here.
    const QString &p = columns_[size_t(column)].headerPicture;
    if (p.isEmpty())
        return SortState::Natural;
    if (endsWith(p, "up.png"))
        return SortState::Ascending;
    if (endsWith(p, "down.png"))
        return SortState::Descending;
    return SortState::Natural;
}

void xpgrid::commitPendingEdit()
{
    // An open cell editor is written into the cursor first, so a sort never loses it.
    if (state() != QAbstractItemView::EditingState)
        return;
    // The open editor is found through the keyboard focus and must lie inside the viewport. Its
    // value is committed before it is closed, since closing alone would drop the text; NoHint
    // keeps the view from opening the next cell.
    QWidget *editor = QApplication::focusWidget();
    if (editor && viewport()->isAncestorOf(editor)) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void xpgrid::HeaderClick(int column)
{
    if (column < 0 || column >= columnCount())
        return;
    // Columns with these two captions, "select all" and "clear all", never sort, and a click on
    // them leaves the present sort and a pending edit alone.
    const QString cap = columns_[size_t(column)].caption.trimmed();
    if (cap == QStringLiteral("全选") || cap == QStringLiteral("全清"))
        return;
    commitPendingEdit();
    const SortState before = sortState(column);
    // Painting is held back until the pictures, the order and the current row agree, and is
    // switched on again at the end.
    setUpdatesEnabled(false);
    for (int i = 0; i < columnCount(); ++i)
        if (i != column)
            columns_[size_t(i)].headerPicture.clear();
    cursor::Cursor *c = recordSource();
    const QString field = columns_[size_t(column)].field();
    const int sc = c ? c->columnIndex(field) : -1;
    if (c && sc >= 0) {
        // Built from the cursor's own column name, so the same text can be compared with order()
        // on the next click. For a column a, three clicks give a ASC, a DESC (both with the name
        // quoted) and then an empty order, the natural one.
        const QString key = cursor::sqlite::quote(c->columns().at(sc).name);
        switch (before) {
        case SortState::Natural:
            columns_[size_t(column)].headerPicture = headerImagePath(QStringLiteral("HeaderUp"));
            c->setOrder(key + QStringLiteral(" ASC"));
            break;
        case SortState::Ascending:
            columns_[size_t(column)].headerPicture = headerImagePath(QStringLiteral("HeaderDown"));
            // Descending only on the order that is still this column's.
            if (c->order() == key + QStringLiteral(" ASC"))
                c->setOrder(key + QStringLiteral(" DESC"));
            break;
        case SortState::Descending:
            columns_[size_t(column)].headerPicture.clear();
            c->setOrder(QString());
            break;
        }
    }
    // Covers the whole header, because the other columns may just have lost their picture.
    emit model_->headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    makeFirstCurrent();
    setFocus();
    setUpdatesEnabled(true);
}

void xpgrid::makeFirstCurrent()
{
    // With no rows the current index and the cursor stay as they are.
    if (model_->rowCount() == 0)
        return;
    int first = 0;
    while (first < columnCount() && isColumnHidden(first))
        ++first;
    // When all columns are hidden the search runs off the end and the last one is taken: with 3
    // columns, first becomes 3 and is cut to 2.
    setCurrentIndex(model_->index(0, std::min(first, columnCount() - 1)));
    // Needed beside currentChanged: after a sort the index of row 0 may be current already, Qt
    // then reports no change, and the cursor would stay on the record that used to be there.
    if (cursor::Cursor *c = recordSource())
        c->goTo(model_->rowId(0));
}

void xpgrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // An invalid index clears the model's marked row but leaves the cursor where it is.
    model_->setCurrentRow(current.isValid() ? current.row() : -1);
    // The cursor's current row follows the grid.
    if (current.isValid())
        if (cursor::Cursor *c = recordSource())
            c->goTo(model_->rowId(current.row()));
}

// The opposite direction of currentChanged: the grid follows the cursor, as after a model reset.
// If the cursor's record is not among the rows shown, the view's current index is left and the
// model marks no row.
void xpgrid::syncCurrent()
{
    cursor::Cursor *c = recordSource();
    const int row = c ? model_->rowOf(c->current()) : -1;
    // Keeps the column the user was in; without a current index the column is -1 and becomes 0.
    if (row >= 0)
        setCurrentIndex(model_->index(row, std::max(0, currentIndex().column())));
    // Set here as well, because setCurrentIndex does not lead to currentChanged when the index
    // stays the same.
    model_->setCurrentRow(row);
}

// ---- settings

QString xpgrid::identity() const
{
    // Taken once the grid has started, so the save at destruction (when the window is no
    // longer its own class) uses the section the settings were read from.
    if (!identity_.isEmpty())
        return identity_;
    QWidget *w = window();
    QString definition;
    if (w) {
        // The window's own class stands for the file of its definition.
        int status = 0;
        // The demangled name is allocated with malloc and belongs to the caller, hence the free
        // below; free also accepts null when demangling failed.
        char *name = abi::__cxa_demangle(typeid(*w).name(), nullptr, nullptr, &status);
        definition = QString::fromLatin1(status == 0 && name ? name : typeid(*w).name());
        std::free(name);
        // Drops the namespace: "xp::yjsz" becomes "YJSZ". Without a colon lastIndexOf gives -1 and
        // the whole name is kept.
        definition = definition.mid(definition.lastIndexOf(u':') + 1).toUpper();
    }
    const QString parentName = parentWidget() ? parentWidget()->objectName() : QString();
    // The parts are joined without separators: class YJSZ, window "w", parent "p" and grid "g"
    // give "YJSZwpg". Renaming the class or one of these objects changes the section, and the
    // stored widths are no longer found; two grids with the same text share one section.
    return definition + (w ? w->objectName() : QString()) + parentName + objectName();
}

QString xpgrid::GetId() const
{
    // An empty id tells LoadSetting and SaveSetting to do nothing.
    return jpw::isLoaded() ? jpw::CRC32String(identity()) : QString();
}

void xpgrid::LoadSetting()
{
    const QString section = GetId();
    if (section.isEmpty())
        return;
    jpw::iniSet(section, startPath(QStringLiteral("Config.ini")));
    for (int i = 0; i < columnCount(); ++i) {
        Column &c = columns_[size_t(i)];
        if (fixedColumn(i))
            continue;
        // Keys count from 1 and go by position, so a column inserted in the middle takes over the
        // width stored for its neighbour. Blanks and case in the stored text are ignored.
        QString v = jpw::iniRead(QString::number(i + 1), QString());
        v.remove(u' ');
        v = v.toUpper();
        if (v.isEmpty())
            continue;
        // Only the visibility changes; the width stays the one given by the window.
        if (v == QLatin1String("HIDE")) {
            c.visible = false;
            continue;
        }
        // A width that cannot be read (no leading number, or none above 0) is ignored.
        int digits = 0;
        while (digits < v.size() && v[digits].isDigit())
            ++digits;
        // "120px" is read as 120, while "-5" has no leading digit and is ignored. A number too
        // large for an int converts to 0 and is ignored too.
        const int width = v.left(digits).toInt();
        if (digits > 0 && width > 0) {
            c.width = width;
            c.visible = true;
        }
    }
    applyColumns();
}

void xpgrid::SaveSetting()
{
    // A hidden grid keeps the settings stored before.
    if (isHidden())
        return;
    const QString section = GetId();
    if (section.isEmpty())
        return;
    jpw::iniSet(section, startPath(QStringLiteral("Config.ini")));
    for (int i = 0; i < columnCount(); ++i) {
        Column &c = columns_[size_t(i)];
        // A fixed column is made visible first, so its key gets a width and not HIDE. LoadSetting
        // passes over that key.
        if (fixedColumn(i))
            c.visible = true;
        // HIDE takes the place of the width, so a hidden column's width is not remembered across
        // runs.
        jpw::iniWrite(QString::number(i + 1), c.visible ? QString::number(c.width) : QStringLiteral("HIDE"));
    }
}

// ---- the column dialog and the right-click menu

void xpgrid::openColumnDialog()
{
    xpgridset dialog(window());
    dialog.SetGrid(this);
    // Blocks until the dialog is closed. Its result is not looked at: the total row is laid out
    // and counted again in any case, since another column may now be the first visible one that
    // carries the label.
    dialog.exec();
    ReDrawTotalGrid();
    Recount();
}

QString xpgrid::settingsMenuText() const
{
    return accessText(QStringLiteral("设置(\\<S)"));
}

void xpgrid::contextMenuEvent(QContextMenuEvent *e)
{
    if (!settingsMenu_) {
        // Accepting the event keeps it from going on to the parent, which might show a menu of its
        // own.
        e->accept();
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("GirdSettings"));
    QAction *a = menu.addAction(settingsMenuText());
    // A dismissed menu returns null, which differs from the action, so nothing opens.
    if (menu.exec(e->globalPos()) == a)
        openColumnDialog();
}

// ---- total row

void xpgrid::createTotalRow()
{
    if (total_)
        return;
    // A child of the grid itself and not of the viewport, so it does not scroll with the rows.
    // Mouse and focus are turned off below, which leaves it a display only.
    total_ = new QTableView(this);
    total_->setObjectName(QStringLiteral("totalgrid"));
    totalModel_ = new QStandardItemModel(1, columnCount(), total_);
    total_->setModel(totalModel_);
    total_->horizontalHeader()->hide();
    total_->verticalHeader()->hide();
    total_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    total_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    total_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    total_->setShowGrid(true);
    total_->setFrameShape(QFrame::NoFrame);
    total_->setFocusPolicy(Qt::NoFocus);
    total_->setAttribute(Qt::WA_TransparentForMouseEvents);
    total_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    total_->setSelectionMode(QAbstractItemView::NoSelection);
    total_->verticalHeader()->setDefaultSectionSize(rowHeight_);
    // The two colours are read once, here; setting them after start-up does not change an existing
    // total row.
    total_->setStyleSheet(QStringLiteral("QTableView { background-color: %1; color: %2; gridline-color: #c0c0c0; "
                                         "border-top: 1px solid #808080; }")
                              .arg(totalbackcolor.name(), totalforecolor.name()));
    // One way only: the total row follows the grid. Its own scroll bar is hidden but still holds
    // the position.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, total_->horizontalScrollBar(), &QScrollBar::setValue);
    ReDrawTotalGrid();
    Recount();
    updateGeometries();
    total_->show();
    total_->raise();
}

void xpgrid::updateGeometries()
{
    // The base layout sets the margins for the headers alone, without a bottom strip, so the total
    // row has to be placed again after each pass.
    QTableView::updateGeometries();
    placeTotalRow();
}

void xpgrid::placeTotalRow()
{
    if (!total_)
        return;
    // One pixel more than a row for the line drawn on top: rows of 22 give a strip of 23.
    const int h = rowHeight_ + 1;
    const QMargins m = viewportMargins();
    // Changing the margin can lead to another layout pass and back into this method. The
    // comparison ends that: the second time the margin already fits.
    if (m.bottom() != h)
        setViewportMargins(m.left(), m.top(), m.right(), h);
    const QRect vg = viewport()->geometry();
    // The base class sized the row header for the taller viewport, so without this it would reach
    // down beside the total row.
    if (verticalHeader()->isVisible())
        verticalHeader()->setGeometry(vg.left() - verticalHeader()->width(), vg.top(), verticalHeader()->width(), vg.height());
    // bottom() is the last pixel inside the rectangle: a viewport from y 24 with height 200 ends
    // at 223, and the total row starts at 224.
    total_->setGeometry(vg.left(), vg.bottom() + 1, vg.width(), h);
    total_->horizontalScrollBar()->setValue(horizontalScrollBar()->value());
}

void xpgrid::ReDrawTotalGrid()
{
    if (!total_)
        return;
    // Picks up columns added after the total row was created.
    if (totalModel_->columnCount() != columnCount())
        totalModel_->setColumnCount(columnCount());
    for (int i = 0; i < columnCount(); ++i) {
        const Column &c = columns_[size_t(i)];
        total_->setColumnHidden(i, !c.visible || fixedColumn(i));
        // The header's present size wins, as the user may have dragged it; a section of size 0
        // falls back to the column's width.
        total_->setColumnWidth(i, horizontalHeader()->sectionSize(i) > 0 ? horizontalHeader()->sectionSize(i) : c.width);
    }
    placeTotalRow();
}

void xpgrid::HeaderResize(int column, int width)
{
    // Checked against the total row's own column count, which can lag behind the grid's until the
    // next ReDrawTotalGrid.
    if (total_ && column >= 0 && column < totalModel_->columnCount())
        total_->setColumnWidth(column, width);
}

void xpgrid::Recount()
{
    if (!total_)
        return;
    // Every totalled field summed in one pass over the rows.
    std::vector<Money> sums(static_cast<size_t>(columnCount()));
    std::vector<int> totalled;
    for (int i = 0; i < columnCount(); ++i)
        if (totalledColumn(i))
            totalled.push_back(i);
    // Only rows the model shows are counted, so under a filter the totals are those of the
    // filtered rows.
    for (int r = 0; r < model_->rowCount(); ++r)
        for (int i : totalled)
            sums[size_t(i)] += model_->number(r, i);

    // The label goes to the first visible column that is not fixed and is wider than 2 pixels; if
    // there is none, no label is shown.
    int label = -1;
    for (int i = 0; i < columnCount(); ++i) {
        const Column &c = columns_[size_t(i)];
        if (label < 0 && c.visible && !fixedColumn(i) && horizontalHeader()->sectionSize(i) > 2)
            label = i;
    }
    for (int i = 0; i < columnCount(); ++i) {
        auto *item = new QStandardItem(i == label ? QStringLiteral("合计") : QString());
        // The model takes ownership of the new item and deletes the one it replaces.
        item->setTextAlignment(Qt::AlignCenter);
        totalModel_->setItem(0, i, item);
    }
    // Runs after the labels are set, so a column that is both first and totalled shows its sum
    // instead of the label.
    for (int i : totalled) {
        const auto m = columns_[size_t(i)].numericMask();
        const QString text = (m ? m->format(sums[size_t(i)]) : sums[size_t(i)].toPlainString()).trimmed();
        totalModel_->item(0, i)->setText(text);
    }
    ReDrawTotalGrid();
    total_->viewport()->update();
    viewport()->update();
}

QString xpgrid::totalText(int column) const
{
    // Gives an empty text without a total row or for a column outside it.
    if (!totalModel_ || column < 0 || column >= totalModel_->columnCount() || !totalModel_->item(0, column))
        return QString();
    return totalModel_->item(0, column)->text();
}

// ---- export

bool xpgrid::Excel(const QString &fileNameArg)
{
    cursor::Cursor *c = recordSource();
    if (!c)
        return false;
    std::vector<int> cols;
    // Takes what the user sees; a column squeezed to width 0 is left out like a hidden one.
    for (int i = 0; i < columnCount(); ++i)
        if (!isColumnHidden(i) && columnWidth(i) > 0 && columns_[size_t(i)].visible)
            cols.push_back(i);
    if (cols.empty())
        return false;
    const QString base = fileNameArg.isEmpty() ? caption : fileNameArg;
    platform::FileRequest req;
    req.title = QStringLiteral("文件名：");
    req.fileName = base + QStringLiteral(".xlsx");
    req.filter = QStringLiteral("Excel 文件 (*.xlsx)");
    req.parent = this;
    QString target = platform::dialogs().saveFile(req);
    if (target.trimmed().isEmpty())
        return false;
    // Added only when there is no suffix at all: "report" becomes "report.xlsx", but "report.v2"
    // is kept because "v2" counts as its suffix.
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".xlsx");
    target = QFileInfo(target).absoluteFilePath();

    // Written whole to a temporary name beside the target, then renamed over it.
    const QString temp = QFileInfo(target).dir().filePath(
        QStringLiteral(".%1.%2.tmp").arg(QFileInfo(target).fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook *wb = workbook_new(tempName.constData());
    // Starts as a failure, so a workbook that could not be created takes the error path below.
    lxw_error err = LXW_ERROR_CREATING_XLSX_FILE;
    // A cell the library refused (a text over Excel's limit, say) fails the whole export.
    lxw_error cellErr = LXW_NO_ERROR;
    // Keeps the first error only; later cells are still written but cannot hide it.
    const auto keep = [&cellErr](lxw_error e) {
        if (cellErr == LXW_NO_ERROR)
            cellErr = e;
    };
    if (wb) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        lxw_format *bold = workbook_add_format(wb);
        format_set_bold(bold);
        for (size_t j = 0; j < cols.size(); ++j) {
            keep(worksheet_write_string(ws, 0, lxw_col_t(j), columns_[size_t(cols[j])].caption.toUtf8().constData(), bold));
            // Pixels to character widths at about 7 pixels each, with a floor of 8: 75 pixels give
            // about 10.7, 40 pixels would give 5.7 and become 8.
            worksheet_set_column(ws, lxw_col_t(j), lxw_col_t(j), std::max(8.0, columnWidth(cols[j]) / 7.0), nullptr);
        }
        for (int r = 0; r < model_->rowCount(); ++r) {
            const qint64 id = model_->rowId(r);
            for (size_t j = 0; j < cols.size(); ++j) {
                const int sc = model_->sourceColumn(cols[j]);
                // A column without a field in the cursor keeps its heading and has empty cells.
                if (sc < 0)
                    continue;
                const QVariant v = c->value(id, sc);
                if (!v.isValid())
                    continue;
                const lxw_row_t row = lxw_row_t(r + 1);
                const lxw_col_t col = lxw_col_t(j);
                // Numbers are written as numbers from the cursor's value, so the sheet can
                // calculate with them. Everything else is written as the text the grid displays.
                switch (c->kind(sc)) {
                case cursor::Kind::Money: keep(worksheet_write_number(ws, row, col, v.value<Money>().toDouble(), nullptr)); break;
                case cursor::Kind::Integer:
                case cursor::Kind::Real: keep(worksheet_write_number(ws, row, col, v.toDouble(), nullptr)); break;
                default: {
                    const QString text = model_->data(model_->index(r, cols[j]), Qt::DisplayRole).toString();
                    keep(worksheet_write_string(ws, row, col, text.toUtf8().constData(), nullptr));
                }
                }
            }
        }
        // Must run even after a cell error: it writes the file and frees the workbook with its
        // sheet and format, which are not to be used afterwards. A failure here takes precedence
        // over a cell error.
        err = workbook_close(wb);
        if (err == LXW_NO_ERROR)
            err = cellErr;
    }
    if (err != LXW_NO_ERROR) {
        QFile::remove(temp);
        platform::messageBox(QStringLiteral("保存Excel文件失败：%1").arg(QString::fromUtf8(lxw_strerror(err))),
                             QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }
    // The temporary file lies in the target's folder, so this stays within one file system. Until
    // here an existing target has not been touched; when the rename fails, only the temporary file
    // is removed.
    if (std::rename(tempName.constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(temp);
        platform::messageBox(QStringLiteral("无法覆盖指定文件，请关闭相关程序再试！"), QStringLiteral("错误"),
                             platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }
    platform::messageBox(QStringLiteral("当前内容已保存为Excel格式文件，文件存放位置及文件名为 \n") + target,
                         QStringLiteral("提示"), platform::Icon::Information, platform::Buttons::Ok, this);
    return true;
}

bool xpgrid::ChangeFilter(const QString &condition, const QVariantList &values)
{
    QSqlError error;
    const bool ok = model_->setFilter(condition, values, &error);
    // On failure the error is reported and the current row and totals are left alone.
    if (!ok) {
        reportDataError(error);
        return false;
    }
    // Moves grid and cursor to the first row that passes; with no such row nothing moves.
    makeFirstCurrent();
    viewport()->update();
    if (total_)
        Recount();
    return true;
}

} // namespace xp
