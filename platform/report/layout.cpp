#include "layout.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

// The stored form:
// {
//   "format": "till-report-layout", "version": 1,
//   "page": {"width": 82677, "height": 116929, "landscape": false, "paper": "A4",
//            "marginTop": 0, "marginBottom": 0},
//   "font": {"name": "宋体", "size": 9},                      default font of the layout
//   "objects": [
//     {"kind": "band", "code": 4, "top": 17100, "height": 2500},
//     {"kind": "label", "expr": "\"合计\"", "top": .., "left": .., "width": .., "height": ..,
//      "font": {"name": "黑体", "size": 22, "bold": true}, "firstPageOnly": true},
//     {"kind": "field", "expr": "goodsName", "when": "", "mask": "@B", "align": "left",
//      "total": "sum", "reset": "report", "transparent": true},
//     {"kind": "line", "pen": 1.0, "penStyle": "solid"}, {"kind": "box"}, {"kind": "picture", "file": ""}
//   ]
// }
// "kind" may also be given as its number (9 band, 5 label, 8 field, 6 line, 7 box, 17 picture).
// Attributes left out take their defaults and are not written back.

namespace report {

namespace {

const char *const FormatTag = "till-report-layout";
constexpr int FormatVersion = 1;

struct Named { const char *name; int value; };

const Named Kinds[] = {{"band", 9}, {"label", 5}, {"field", 8}, {"line", 6}, {"box", 7},
                       {"picture", 17}};
const Named Aligns[] = {{"auto", int(Align::Auto)}, {"left", int(Align::Left)},
                        {"center", int(Align::Center)}, {"right", int(Align::Right)}};
const Named PenStyles[] = {{"solid", int(PenStyle::Solid)}, {"dash", int(PenStyle::Dash)},
                           {"dot", int(PenStyle::Dot)}};
const Named Totals[] = {{"none", int(Total::None)}, {"sum", int(Total::Sum)},
                        {"count", int(Total::Count)}, {"avg", int(Total::Average)},
                        {"min", int(Total::Min)}, {"max", int(Total::Max)}};
const Named Resets[] = {{"report", int(TotalReset::Report)}, {"page", int(TotalReset::Page)}};

template <size_t N>
std::optional<int> byName(const Named (&table)[N], const QString &name)
{
    for (const Named &n : table)
        if (name.compare(QLatin1String(n.name), Qt::CaseInsensitive) == 0)
            return n.value;
    return std::nullopt;
}

template <size_t N>
QString nameOf(const Named (&table)[N], int value)
{
    for (const Named &n : table)
        if (n.value == value)
            return QString::fromLatin1(n.name);
    return {};
}

// Collects the first fault found while reading, with where it was.
struct Reader {
    QString fault;

    void fail(const QString &what)
    {
        if (fault.isEmpty())
            fault = what;
    }

    int integer(const QJsonObject &o, const char *key, int def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isDouble()) {
            fail(QStringLiteral("%1的“%2”不是数字").arg(where, QLatin1String(key)));
            return def;
        }
        const double d = v.toDouble();
        if (d < -1e9 || d > 1e9) {
            fail(QStringLiteral("%1的“%2”超出范围").arg(where, QLatin1String(key)));
            return def;
        }
        return int(d < 0 ? d - 0.5 : d + 0.5);
    }

    double number(const QJsonObject &o, const char *key, double def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isDouble()) {
            fail(QStringLiteral("%1的“%2”不是数字").arg(where, QLatin1String(key)));
            return def;
        }
        return v.toDouble();
    }

    QString text(const QJsonObject &o, const char *key, const QString &def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isString()) {
            fail(QStringLiteral("%1的“%2”不是文字").arg(where, QLatin1String(key)));
            return def;
        }
        return v.toString();
    }

    bool flag(const QJsonObject &o, const char *key, bool def, const QString &where)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isBool()) {
            fail(QStringLiteral("%1的“%2”不是 true 或 false").arg(where, QLatin1String(key)));
            return def;
        }
        return v.toBool();
    }

    template <size_t N>
    int choice(const QJsonObject &o, const char *key, const Named (&table)[N], int def,
               const QString &where)
    {
        const QString s = text(o, key, QString(), where);
        if (s.isEmpty())
            return def;
        if (auto v = byName(table, s))
            return *v;
        fail(QStringLiteral("%1的“%2”不认识：%3").arg(where, QLatin1String(key), s));
        return def;
    }

    Font font(const QJsonValue &v, const Font &def, const QString &where)
    {
        if (v.isUndefined() || v.isNull())
            return def;
        if (!v.isObject()) {
            fail(QStringLiteral("%1的字体不是对象").arg(where));
            return def;
        }
        const QJsonObject o = v.toObject();
        Font f;
        f.name = text(o, "name", def.name, where);
        f.size = number(o, "size", def.size, where);
        if (f.size <= 0 || f.size > 500)
            fail(QStringLiteral("%1的字号不对").arg(where));
        f.bold = flag(o, "bold", false, where);
        f.italic = flag(o, "italic", false, where);
        f.underline = flag(o, "underline", false, where);
        return f;
    }
};

QJsonObject fontJson(const Font &f)
{
    QJsonObject o{{"name", f.name}, {"size", f.size}};
    if (f.bold)
        o.insert("bold", true);
    if (f.italic)
        o.insert("italic", true);
    if (f.underline)
        o.insert("underline", true);
    return o;
}

} // namespace

QString layoutFilePath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (p.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) || QFileInfo(p).isFile())
        return p;
    return p + QLatin1String(".json");
}

QList<const LayoutObject *> Layout::bands() const
{
    QList<const LayoutObject *> out;
    for (const LayoutObject &o : objects)
        if (o.isBand())
            out.append(&o);
    std::stable_sort(out.begin(), out.end(),
                     [](const LayoutObject *a, const LayoutObject *b) { return a->top < b->top; });
    return out;
}

const LayoutObject *Layout::band(BandCode code) const
{
    for (const LayoutObject &o : objects)
        if (o.isBand() && o.code == int(code))
            return &o;
    return nullptr;
}

const LayoutObject *Layout::bandOf(const LayoutObject &obj) const
{
    const auto all = bands();
    for (const LayoutObject *b : all)
        if (obj.top < b->top + b->height)
            return b;
    return all.isEmpty() ? nullptr : all.last();
}

std::optional<Layout> Layout::load(const QString &path, QString *error)
{
    const QString file = layoutFilePath(path);
    QFile f(file);
    if (!f.exists()) {
        if (error)
            *error = QStringLiteral("报表文件%1不存在!").arg(file);
        return std::nullopt;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("报表文件%1无法打开：%2").arg(file, f.errorString());
        return std::nullopt;
    }
    return fromJson(f.readAll(), file, error);
}

std::optional<Layout> Layout::fromJson(const QByteArray &json, const QString &source,
                                       QString *error)
{
    auto failed = [&](const QString &why) -> std::optional<Layout> {
        if (error)
            *error = QStringLiteral("报表文件%1已损坏：%2").arg(source, why);
        return std::nullopt;
    };

    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError)
        return failed(QStringLiteral("第%1个字节处%2").arg(pe.offset).arg(pe.errorString()));
    if (!doc.isObject())
        return failed(QStringLiteral("不是报表格式"));
    const QJsonObject root = doc.object();
    if (root.value("format").toString() != QLatin1String(FormatTag))
        return failed(QStringLiteral("不是报表格式"));
    if (root.value("version").toInt(0) > FormatVersion)
        return failed(QStringLiteral("格式版本%1太新").arg(root.value("version").toInt()));

    Reader r;
    Layout layout;
    const QJsonObject page = root.value("page").toObject();
    const QString pw = QStringLiteral("页面设置");
    layout.page.width = r.integer(page, "width", layout.page.width, pw);
    layout.page.height = r.integer(page, "height", layout.page.height, pw);
    layout.page.landscape = r.flag(page, "landscape", false, pw);
    layout.page.paperName = r.text(page, "paper", layout.page.paperName, pw);
    layout.page.marginTop = r.integer(page, "marginTop", 0, pw);
    layout.page.marginBottom = r.integer(page, "marginBottom", 0, pw);
    if (layout.page.width <= 0 || layout.page.height <= 0)
        r.fail(QStringLiteral("页面尺寸不对"));
    const Font baseFont = r.font(root.value("font"), Font(), QStringLiteral("报表"));

    const QJsonValue objs = root.value("objects");
    if (!objs.isArray())
        return failed(QStringLiteral("没有对象列表"));
    const QJsonArray arr = objs.toArray();
    int n = 0;
    for (const QJsonValue &v : arr) {
        ++n;
        const QString where = QStringLiteral("第%1个对象").arg(n);
        if (!v.isObject()) {
            r.fail(QStringLiteral("%1不是对象").arg(where));
            break;
        }
        const QJsonObject o = v.toObject();
        LayoutObject obj;
        const QJsonValue kind = o.value("kind");
        std::optional<int> k;
        if (kind.isDouble())
            k = kind.toInt();
        else if (kind.isString())
            k = byName(Kinds, kind.toString());
        if (!k || nameOf(Kinds, *k).isEmpty()) {
            r.fail(QStringLiteral("%1的种类不认识").arg(where));
            break;
        }
        obj.kind = ObjectKind(*k);
        obj.code = r.integer(o, "code", 0, where);
        obj.expression = r.text(o, "expr", QString(), where);
        obj.printWhen = r.text(o, "when", QString(), where);
        obj.top = r.integer(o, "top", 0, where);
        obj.left = r.integer(o, "left", 0, where);
        obj.height = r.integer(o, "height", 0, where);
        obj.width = r.integer(o, "width", 0, where);
        obj.mask = r.text(o, "mask", QString(), where);
        obj.font = r.font(o.value("font"), baseFont, where);
        obj.align = Align(r.choice(o, "align", Aligns, int(Align::Auto), where));
        obj.transparent = r.flag(o, "transparent", true, where);
        obj.firstPageOnly = r.flag(o, "firstPageOnly", false, where);
        obj.total = Total(r.choice(o, "total", Totals, int(Total::None), where));
        obj.reset = TotalReset(r.choice(o, "reset", Resets, int(TotalReset::Report), where));
        obj.penWidth = r.number(o, "pen", 1.0, where);
        obj.penStyle = PenStyle(r.choice(o, "penStyle", PenStyles, int(PenStyle::Solid), where));
        obj.picture = r.text(o, "file", QString(), where);
        if (obj.height < 0 || obj.width < 0)
            r.fail(QStringLiteral("%1的尺寸是负数").arg(where));
        if (!r.fault.isEmpty())
            break;
        layout.objects.append(obj);
    }
    if (!r.fault.isEmpty())
        return failed(r.fault);
    return layout;
}

QByteArray Layout::toJson() const
{
    QJsonObject root{{"format", FormatTag}, {"version", FormatVersion}};
    QJsonObject pg{{"width", page.width}, {"height", page.height}, {"paper", page.paperName}};
    if (page.landscape)
        pg.insert("landscape", true);
    if (page.marginTop)
        pg.insert("marginTop", page.marginTop);
    if (page.marginBottom)
        pg.insert("marginBottom", page.marginBottom);
    root.insert("page", pg);
    root.insert("font", fontJson(Font()));

    const LayoutObject def;
    QJsonArray arr;
    for (const LayoutObject &o : objects) {
        QJsonObject j{{"kind", nameOf(Kinds, int(o.kind))}};
        if (o.isBand())
            j.insert("code", o.code);
        if (!o.expression.isEmpty())
            j.insert("expr", o.expression);
        if (!o.printWhen.isEmpty())
            j.insert("when", o.printWhen);
        j.insert("top", o.top);
        if (!o.isBand())
            j.insert("left", o.left);
        j.insert("height", o.height);
        if (!o.isBand())
            j.insert("width", o.width);
        if (!o.mask.isEmpty())
            j.insert("mask", o.mask);
        if (o.isText()) {
            j.insert("font", fontJson(o.font));
            if (o.align != def.align)
                j.insert("align", nameOf(Aligns, int(o.align)));
            if (o.total != def.total)
                j.insert("total", nameOf(Totals, int(o.total)));
            if (o.reset != def.reset)
                j.insert("reset", nameOf(Resets, int(o.reset)));
        }
        if (o.transparent != def.transparent)
            j.insert("transparent", o.transparent);
        if (o.firstPageOnly)
            j.insert("firstPageOnly", true);
        if (o.kind == ObjectKind::Line || o.kind == ObjectKind::Box) {
            j.insert("pen", o.penWidth);
            if (o.penStyle != def.penStyle)
                j.insert("penStyle", nameOf(PenStyles, int(o.penStyle)));
        }
        if (!o.picture.isEmpty())
            j.insert("file", o.picture);
        arr.append(j);
    }
    root.insert("objects", arr);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool Layout::save(const QString &path, QString *error) const
{
    const QString file = layoutFilePath(path);
    // QSaveFile writes a temporary file in the same folder and renames it on commit.
    QSaveFile f(file);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("报表文件%1无法保存：%2").arg(file, f.errorString());
        return false;
    }
    const QByteArray data = toJson();
    if (f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("报表文件%1无法保存：%2").arg(file, f.errorString());
        f.cancelWriting();
        return false;
    }
    return true;
}

} // namespace report
