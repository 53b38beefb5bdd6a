/*
 * Loads a report layout into two tables, lets the user edit the cells, and turns the tables back
 * into a layout for preview and saving. fill() writes the tables and current() reads them, taking
 * from original_ whatever the cells do not show, so original_ must be the layout that was last
 * filled in. A cell edit goes through changed(), which marks the editor modified and starts a
 * timer whose end redraws the preview. filling_ silences that path while code, not the user,
 * writes cells.
 */
#include "layouteditor.h"

#include "appstate.h"
#include "dialogs.h"
#include "engine.h"
#include "output.h"
#include "recordsource.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QJSEngine>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace till {

using report::Layout;
using report::LayoutObject;
using report::ObjectKind;

namespace {

// One table serves both directions: kindName() writes the cell and kindOf() reads it back, so each
// name must be unique.
struct KindName {
    ObjectKind kind;
    const char *name;
};
const KindName kKinds[] = {
    {ObjectKind::Label, "标签"}, {ObjectKind::Field, "字段"}, {ObjectKind::Line, "线"},
    {ObjectKind::Box, "框"}, {ObjectKind::Picture, "图片"},
};

struct BandName {
    int code;
    const char *name;
};
// current() finds the band code by comparing the cell with these names, so they must stay
// distinct. A code without an entry is shown as its number.
const BandName kBands[] = {
    {0, "标题"}, {1, "页头"}, {3, "组头"}, {4, "明细"}, {5, "组尾"}, {7, "页脚"}, {8, "总结"},
};

QString kindName(ObjectKind k)
{
    for (const auto &n : kKinds)
        if (n.kind == k)
            return QString::fromUtf8(n.name);
    return QString::number(int(k));
}

std::optional<ObjectKind> kindOf(const QString &name)
{
    for (const auto &n : kKinds)
        if (name == QString::fromUtf8(n.name))
            return n.kind;
    return std::nullopt;
}

QString bandName(int code)
{
    for (const auto &b : kBands)
        if (b.code == code)
            return QString::fromUtf8(b.name);
    return QString::number(code);
}

// The column order is shared with kHeaders and with the list of default values in addObject(); a
// new column needs its place in all three.
enum Col { CKind, CBand, CLeft, CTop, CWidth, CHeight, CExpr, CWhen, CMask, CFont, CSize, CBold, CCount };
const char *const kHeaders[CCount] = {"类型", "带区", "左", "上(带区内)", "宽", "高", "表达式",
                                      "打印条件", "格式", "字体", "字号", "粗体"};

// Identifiers an expression names, for sample values; the functions it calls (STR, ALLTRIM)
// are not fields.
QStringList namesIn(const QString &expression)
{
    // String literals are emptied first, so that words inside quotes are not taken for fields.
    static const QRegularExpression quoted(QStringLiteral(R"("(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')"));
    // The lookbehind skips members after a dot, and the lookahead skips calls. The lookahead also
    // forbids a following word character, or STR( would backtrack and match as ST. Example:
    // STR(金额) + "元" + a.b gives 金额 and a.
    static const QRegularExpression ident(QStringLiteral(R"((?<![\w.])([A-Za-z_\x{4e00}-\x{9fff}][\w\x{4e00}-\x{9fff}]*)(?![\w\x{4e00}-\x{9fff}]|\s*\())"));
    static const QStringList reserved = {"true", "false", "null", "undefined", "new", "typeof", "Math",
                                         "String", "Number", "Date", "if", "else", "return", "var", "let"};
    QString text = expression;
    text.replace(quoted, QStringLiteral("\"\""));
    QStringList out;
    auto it = ident.globalMatch(text);
    while (it.hasNext()) {
        const QString n = it.next().captured(1);
        if (!reserved.contains(n) && !out.contains(n))
            out << n;
    }
    return out;
}

// Picks a plausible value from the name alone. The Dec test must come first, since nPriceDec also
// contains "price" and would otherwise become an amount.
QVariant sampleValue(const QString &name, int row)
{
    // Decimal places (nAmountDec, nPriceDec) are small numbers.
    if (name.endsWith(QLatin1String("Dec")))
        return 2;
    // Amounts grow with the row: 123400, 246800 and 370200 units for rows 0 to 2. Other names
    // become text, such as 品名1 for 品名 in row 0.
    static const QStringList amounts = {"金额", "价", "数量", "合计", "应收", "实收", "找零", "欠款", "money", "price", "qty"};
    for (const QString &a : amounts)
        if (name.contains(a, Qt::CaseInsensitive))
            return QVariant::fromValue(Money::fromUnits(123400 * (row + 1)));
    return QStringLiteral("%1%2").arg(name).arg(row + 1);
}

} // namespace

// Draws the first page of a rendered document scaled to fit the widget, or the error text when
// there is no page to draw.
class LayoutPreview : public QWidget {
public:
    explicit LayoutPreview(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("preview"));
        setMinimumWidth(260);
    }
    void setDocument(std::optional<report::Document> doc, const QString &error)
    {
        doc_ = std::move(doc);
        error_ = error;
        update();
    }
    std::optional<report::Document> doc_;
    QString error_;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        if (!doc_ || doc_->pageCount == 0) {
            p.setPen(Qt::white);
            p.drawText(rect().adjusted(8, 8, -8, -8), Qt::TextWordWrap, error_);
            return;
        }
        // The lower bound of 1 keeps the divisions below valid for a page without a size.
        const double w = std::max(1, doc_->page.width), h = std::max(1, doc_->page.height);
        // The smaller ratio wins, so the whole page fits with 8 pixels on each side. A page of
        // 8000 by 10000 in a widget of 416 by 816 gives min(0.05, 0.08) = 0.05, a paper of 400 by
        // 500 starting at x = 8.
        const double scale = std::min((width() - 16) / w, (height() - 16) / h);
        const QRectF paper((width() - w * scale) / 2, 8, w * scale, h * scale);
        p.fillRect(paper, Qt::white);
        report::paintPage(p, *doc_, 0, paper);
    }
};

LayoutEditor::LayoutEditor(const QString &path, QWidget *parent)
    : QWidget(parent), path_(path)
{
    setObjectName(QStringLiteral("layoutEditor"));
    bands_ = new QTableWidget(0, 2, this);
    bands_->setObjectName(QStringLiteral("bands"));
    bands_->setHorizontalHeaderLabels({QStringLiteral("带区"), QStringLiteral("高度")});
    bands_->verticalHeader()->hide();
    bands_->setMaximumHeight(180);
    objects_ = new QTableWidget(0, CCount, this);
    objects_->setObjectName(QStringLiteral("objects"));
    QStringList headers;
    for (const char *h : kHeaders)
        headers << QString::fromUtf8(h);
    objects_->setHorizontalHeaderLabels(headers);
    objects_->horizontalHeader()->setSectionResizeMode(CExpr, QHeaderView::Stretch);
    preview_ = new LayoutPreview(this);
    state_ = new QLabel(this);
    state_->setObjectName(QStringLiteral("state"));

    auto *add = new QPushButton(QStringLiteral("增加对象"), this);
    auto *remove = new QPushButton(QStringLiteral("删除对象"), this);
    auto *saveButton = new QPushButton(QStringLiteral("保存(&S)"), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    auto *quit = new QPushButton(QStringLiteral("退出(&X)"), this);
    quit->setObjectName(QStringLiteral("exitButton"));
    connect(add, &QPushButton::clicked, this, &LayoutEditor::addObject);
    connect(remove, &QPushButton::clicked, this, &LayoutEditor::removeObject);
    connect(saveButton, &QPushButton::clicked, this, &LayoutEditor::save);
    connect(quit, &QPushButton::clicked, this, &LayoutEditor::leave);

    auto *left = new QWidget(this);
    auto *lbox = new QVBoxLayout(left);
    lbox->addWidget(new QLabel(QStringLiteral("带区高度（万分之一英寸）")));
    lbox->addWidget(bands_);
    lbox->addWidget(new QLabel(QStringLiteral("对象")));
    lbox->addWidget(objects_);
    auto *row = new QHBoxLayout;
    row->addWidget(add);
    row->addWidget(remove);
    row->addWidget(state_, 1);
    row->addWidget(saveButton);
    row->addWidget(quit);
    lbox->addLayout(row);
    auto *split = new QSplitter(this);
    split->addWidget(left);
    split->addWidget(preview_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto *all = new QVBoxLayout(this);
    all->addWidget(split);

    debounce_ = new QTimer(this);
    debounce_->setSingleShot(true);
    debounce_->setInterval(150);
    connect(debounce_, &QTimer::timeout, this, &LayoutEditor::refreshPreview);
    // cellChanged also fires when code sets an item, which is why fill() and addObject() raise
    // filling_ first.
    connect(bands_, &QTableWidget::cellChanged, this, &LayoutEditor::changed);
    connect(objects_, &QTableWidget::cellChanged, this, &LayoutEditor::changed);

    QString error;
    // After a failed load the tables stay empty and loaded_ stays false, so save() cannot replace
    // the file with an empty layout.
    if (auto layout = Layout::load(path, &error)) {
        loaded_ = true;
        original_ = *layout;
        fill(*layout);
        refreshPreview();
    } else {
        state_->setText(error);
    }
}

LayoutEditor::~LayoutEditor() = default;

// Replaces the contents of both tables. Band rows keep the order of layout.bands() and object rows
// the order of the non-band objects, because current() finds the originals by these positions.
void LayoutEditor::fill(const Layout &layout)
{
    filling_ = true;
    const auto bands = layout.bands();
    bands_->setRowCount(int(bands.size()));
    for (int i = 0; i < int(bands.size()); ++i) {
        auto *name = new QTableWidgetItem(bandName(bands[i]->code));
        // The band name is read-only, as current() takes only the height from this table.
        name->setFlags(name->flags() & ~Qt::ItemIsEditable);
        name->setData(Qt::UserRole, bands[i]->code);
        bands_->setItem(i, 0, name);
        bands_->setItem(i, 1, new QTableWidgetItem(QString::number(bands[i]->height)));
    }
    QList<const LayoutObject *> items;
    for (const auto &o : layout.objects)
        if (!o.isBand())
            items << &o;
    objects_->setRowCount(int(items.size()));
    for (int r = 0; r < int(items.size()); ++r) {
        const LayoutObject &o = *items[r];
        const LayoutObject *band = layout.bandOf(o);
        auto *kind = new QTableWidgetItem(kindName(o.kind));
        // What the table does not show (alignment, pen, picture...) travels with the row.
        kind->setData(Qt::UserRole, QVariant::fromValue(r));
        objects_->setItem(r, CKind, kind);
        objects_->setItem(r, CBand, new QTableWidgetItem(band ? bandName(band->code) : QString()));
        objects_->setItem(r, CLeft, new QTableWidgetItem(QString::number(o.left)));
        // Tops are shown relative to the band: an object at 2300 in a band that starts at 2000
        // shows 300. current() adds the band's new top again, so objects move with their band.
        objects_->setItem(r, CTop, new QTableWidgetItem(QString::number(o.top - (band ? band->top : 0))));
        objects_->setItem(r, CWidth, new QTableWidgetItem(QString::number(o.width)));
        objects_->setItem(r, CHeight, new QTableWidgetItem(QString::number(o.height)));
        objects_->setItem(r, CExpr, new QTableWidgetItem(o.expression));
        objects_->setItem(r, CWhen, new QTableWidgetItem(o.printWhen));
        objects_->setItem(r, CMask, new QTableWidgetItem(o.mask));
        objects_->setItem(r, CFont, new QTableWidgetItem(o.font.name));
        objects_->setItem(r, CSize, new QTableWidgetItem(QString::number(o.font.size)));
        auto *bold = new QTableWidgetItem;
        bold->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        bold->setCheckState(o.font.bold ? Qt::Checked : Qt::Unchecked);
        objects_->setItem(r, CBold, bold);
    }
    filling_ = false;
}

// Starts from copies of the original bands and objects and overwrites what the tables show. The
// bands go first, because the object rows need their new tops, and save() relies on one object per
// table row following in row order.
report::Layout LayoutEditor::current() const
{
    Layout out;
    out.page = original_.page;
    // Bands keep their order and the gaps between them; a taller band moves what follows.
    const auto oldBands = original_.bands();
    QHash<int, int> newTop;   // band code -> top
    int shift = 0;
    for (int i = 0; i < bands_->rowCount() && i < int(oldBands.size()); ++i) {
        LayoutObject b = *oldBands[i];
        // The band moves by the growth of the bands before it, and its own growth counts only for
        // the next ones. With heights 1000 and 2000 from top 0, raising the first to 1500 puts the
        // second at 1500.
        b.top += shift;
        // Text that is not a number reads as 0, and the lines below treat a negative height as 0
        // too.
        const int h = bands_->item(i, 1) ? bands_->item(i, 1)->text().toInt() : b.height;
        shift += std::max(0, h) - b.height;
        b.height = std::max(0, h);
        newTop.insert(b.code, b.top);
        out.objects << b;
    }
    // This list must be built exactly as in fill(), since the index stored in each row points into
    // it.
    QList<const LayoutObject *> items;
    for (const auto &o : original_.objects)
        if (!o.isBand())
            items << &o;
    auto text = [this](int r, int c) { return objects_->item(r, c) ? objects_->item(r, c)->text().trimmed() : QString(); };
    for (int r = 0; r < objects_->rowCount(); ++r) {
        LayoutObject o;
        const QVariant origin = objects_->item(r, CKind) ? objects_->item(r, CKind)->data(Qt::UserRole) : QVariant();
        // The index travels with the row's item, so deleting an earlier row does not shift it. A
        // row added by hand carries -1 and starts from a default object.
        if (origin.isValid() && origin.toInt() >= 0 && origin.toInt() < items.size())
            o = *items[origin.toInt()];
        o.kind = kindOf(text(r, CKind)).value_or(ObjectKind::Field);
        // Band 4, the detail, is used when the cell matches no known band name.
        int bandCode = 4;
        for (const auto &b : kBands)
            if (text(r, CBand) == QString::fromUtf8(b.name))
                bandCode = b.code;
        o.left = text(r, CLeft).toInt();
        o.top = newTop.value(bandCode, 0) + text(r, CTop).toInt();
        o.width = text(r, CWidth).toInt();
        o.height = text(r, CHeight).toInt();
        // The expression is taken untrimmed, unlike the other text cells.
        o.expression = objects_->item(r, CExpr) ? objects_->item(r, CExpr)->text() : QString();
        o.printWhen = text(r, CWhen);
        o.mask = text(r, CMask);
        // An empty font name, or a size that is not a positive number, leaves the value the object
        // already had.
        if (!text(r, CFont).isEmpty())
            o.font.name = text(r, CFont);
        if (const double size = text(r, CSize).toDouble(); size > 0)
            o.font.size = size;
        o.font.bold = objects_->item(r, CBold) && objects_->item(r, CBold)->checkState() == Qt::Checked;
        out.objects << o;
    }
    return out;
}

void LayoutEditor::changed()
{
    if (filling_)
        return;
    modified_ = true;
    state_->setText(QStringLiteral("已修改"));
    // Starting a running timer restarts it, so the preview is redrawn 150 ms after the last edit
    // and not at every change.
    debounce_->start();
}

// Renders what the tables hold now, saved or not, against three invented records.
void LayoutEditor::refreshPreview()
{
    const Layout layout = current();
    // Sample records: every name the text objects use, as a field of three records.
    QStringList fields;
    // Names found in reportVariables are left out of the fields, because their real values are
    // handed to the renderer through the options below.
    for (const auto &o : layout.objects)
        if (o.isText())
            for (const QString &n : namesIn(o.expression) + namesIn(o.printWhen))
                if (!fields.contains(n) && !(core::hasApp() && core::app().reportVariables.contains(n)))
                    fields << n;
    report::TableSource sample(fields, {});
    for (int row = 0; row < 3; ++row) {
        QVariantList values;
        for (const QString &f : fields)
            values << sampleValue(f, row);
        sample.addRow(values);
    }
    report::RenderOptions options;
    if (core::hasApp())
        for (auto it = core::app().reportVariables.cbegin(); it != core::app().reportVariables.cend(); ++it)
            options.variables.insert(it.key(), it.value());
    preview_->setDocument(report::render(layout, sample, options), QString());
}

// Scans the brackets first and then lets the script engine parse the text. The scan is needed
// because the text is compiled inside brackets of its own: "a) + (b" would pair up with them and
// compile, but here its first bracket takes depth to -1 and is refused. An empty text is valid.
QString LayoutEditor::expressionError(const QString &expression)
{
    if (expression.trimmed().isEmpty())
        return {};
    // One expression: brackets never close what they did not open (outside strings).
    int depth = 0;
    // Null means outside a string; otherwise it holds the quote character that will end the
    // string.
    QChar quote;
    for (int i = 0; i < expression.size(); ++i) {
        const QChar c = expression[i];
        if (!quote.isNull()) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == u'\\')
                ++i;
            else if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'' || c == u'`')
            quote = c;
        else if (c == u'(' || c == u'[' || c == u'{')
            ++depth;
        else if ((c == u')' || c == u']' || c == u'}') && --depth < 0)
            return QStringLiteral("括号不匹配");
        else if (c == u';' && depth == 0)
            return QStringLiteral("只能是一个表达式");
    }
    // Compiled inside a function that is never called: a syntax check that runs nothing.
    QJSEngine engine;
    // The newline ends a trailing // comment, which would otherwise swallow the closing brackets.
    const QJSValue v = engine.evaluate(QStringLiteral("(function(){ return (") + expression + QStringLiteral("\n); })"));
    if (v.isError())
        return v.property(QStringLiteral("message")).toString();
    return {};
}

bool LayoutEditor::save()
{
    if (!loaded_)
        return false;
    const Layout layout = current();
    // Counts only the non-band objects, so it equals the row in the objects table and can select
    // the offending cell.
    int row = 0;
    for (const auto &o : layout.objects) {
        if (o.isBand())
            continue;
        // What the layout file cannot hold would leave a file that no print can read.
        const auto refuse = [&](int col, const QString &what) {
            objects_->setCurrentCell(row, col);
            platform::messageBox(QStringLiteral("第%1行的%2").arg(row + 1).arg(what), QStringLiteral("错误"),
                                 platform::Icon::Stop, platform::Buttons::Ok, this);
            return false;
        };
        // Zero is accepted; only negative sizes are refused.
        if (o.width < 0 || o.height < 0)
            return refuse(o.width < 0 ? CWidth : CHeight, QStringLiteral("尺寸是负数"));
        if (o.font.size > 500)
            return refuse(CSize, QStringLiteral("字号不对"));
        if (o.isText()) {
            for (auto [col, text] : {std::pair{int(CExpr), o.expression}, std::pair{int(CWhen), o.printWhen}}) {
                const QString why = expressionError(text);
                if (why.isEmpty())
                    continue;
                objects_->setCurrentCell(row, col);
                // The last three texts go in with a single arg() call, so a %1 or %2 inside the
                // user's expression is not taken for a placeholder.
                platform::messageBox(QStringLiteral("第%1行的%2有错误：\n%3\n%4")
                                         .arg(row + 1)
                                         .arg(col == CExpr ? QStringLiteral("表达式") : QStringLiteral("打印条件"), text, why),
                                     QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
                return false;
            }
        }
        ++row;
    }
    // Saved only as the loader will read it back.
    QString error;
    // The text is parsed back before anything is written, and a failure there skips layout.save(),
    // leaving the file on disk as it was.
    const std::optional<Layout> readBack = Layout::fromJson(layout.toJson(), path_, &error);
    if (!readBack || !layout.save(path_, &error)) {
        platform::messageBox(error, QStringLiteral("错误"), platform::Icon::Stop, platform::Buttons::Ok, this);
        return false;
    }
    // original_ must change before fill(), which numbers the rows anew: added rows get a real
    // index in place of -1, and the indexes left by deleted rows close up.
    original_ = *readBack;
    fill(original_);
    modified_ = false;
    state_->setText(QStringLiteral("已保存"));
    return true;
}

// No discards the edits and lets the editor close. Yes depends on save(), so a refused expression
// keeps the editor open.
bool LayoutEditor::confirmLeave()
{
    if (!modified_)
        return true;
    const auto a = platform::messageBox(QStringLiteral("是否保存？"), QStringLiteral("提示"),
                                        platform::Icon::Question, platform::Buttons::YesNoCancel, this);
    if (a == platform::Answer::Cancel)
        return false;
    if (a == platform::Answer::Yes)
        return save();
    return true;
}

void LayoutEditor::leave()
{
    if (confirmLeave())
        emit finished();
}

void LayoutEditor::addObject()
{
    const int r = objects_->rowCount();
    // Setting twelve cells would report twelve changes; they are silenced, and changed() is called
    // once at the end.
    filling_ = true;
    objects_->insertRow(r);
    const QString values[CCount] = {kindName(ObjectKind::Field), bandName(4), "0", "0", "10000", "1600",
                                    "\"\"", "", "", QStringLiteral("宋体"), "9", ""};
    for (int c = 0; c < CCount; ++c)
        objects_->setItem(r, c, new QTableWidgetItem(values[c]));
    // -1 marks a row with no original object, which current() tests for.
    objects_->item(r, CKind)->setData(Qt::UserRole, -1);
    objects_->item(r, CBold)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    objects_->item(r, CBold)->setCheckState(Qt::Unchecked);
    filling_ = false;
    changed();
    objects_->setCurrentCell(r, CExpr);
}

void LayoutEditor::removeObject()
{
    const int r = objects_->currentRow();
    if (r < 0)
        return;
    // Removing a row does not emit cellChanged, so the change has to be reported by hand.
    objects_->removeRow(r);
    changed();
}

} // namespace till
