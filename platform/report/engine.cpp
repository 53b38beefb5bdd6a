/*
 * Turns a layout and a record source into a Document of positioned items. A Renderer sorts the
 * layout's objects by band, then run walks the records once, moving y_ down the page as bands
 * print and breaking the page before a detail band would reach the footer. Each record feeds the
 * totals before its band prints, and each printed object is appended to the document and passed to
 * the listener. When a layout mentions the page total, render runs two Renderers, the first one
 * only to count pages. The renderer keeps pointers into the layout, so the layout must stay alive
 * and unchanged meanwhile.
 */
#include "engine.h"

#include "evaluator.h"
#include "mask.h"
#include "money.h"
#include "recordsource.h"

#include <QHash>
#include <QMap>

#include <algorithm>

namespace report {

namespace {

// Looks at the opening quote and the length only; the closing quote is not compared.
bool isQuoted(const QString &s)
{
    return s.size() >= 2 && (s.front() == QLatin1Char('"') || s.front() == QLatin1Char('\''));
}

// A running total of one field.
class Accumulator {
public:
    explicit Accumulator(Total kind) : kind_(kind) {}

    void reset() { *this = Accumulator(kind_); }

    void add(const QVariant &v)
    {
        // Nulls are skipped before counting, so 10, null, 20 gives a count of 2 and an average of
        // 15.
        if (!v.isValid() || v.isNull())
            return;
        ++count_;
        if (kind_ == Total::Min || kind_ == Total::Max) {
            // The first value is taken as it is; later ones replace it only when strictly beyond
            // it, so among equals the earliest stays.
            if (!extreme_.isValid() || (kind_ == Total::Min ? less(v, extreme_) : less(extreme_, v)))
                extreme_ = v;
            return;
        }
        // Money, whole numbers and text that parses as money add up exactly. Anything else goes to
        // a separate double, and from then on the result is reported as a double: 1.10 as Money
        // plus 2.5 as a double yields the double 3.6.
        if (v.metaType() == QMetaType::fromType<Money>())
            exact_ += v.value<Money>();
        else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong)
            exact_ += Money::fromInt(v.toLongLong());
        else if (auto m = v.metaType().id() == QMetaType::QString ? Money::parse(v.toString())
                                                                  : std::nullopt)
            exact_ += *m;
        else {
            inexact_ += v.toDouble();
            isExact_ = false;
        }
    }

    QVariant value() const
    {
        switch (kind_) {
        case Total::Count:
            return count_;
        case Total::Min:
        case Total::Max:
            return extreme_;
        case Total::Sum:
            return isExact_ ? QVariant::fromValue(exact_) : QVariant(exact_.toDouble() + inexact_);
        case Total::Average:
            // Without values the average is zero money, which avoids dividing by zero.
            if (count_ == 0)
                return QVariant::fromValue(Money());
            if (isExact_)
                return QVariant::fromValue(exact_ / Money::fromInt(count_));
            return (exact_.toDouble() + inexact_) / count_;
        case Total::None:
            break;
        }
        return {};
    }

private:
    static bool less(const QVariant &a, const QVariant &b)
    {
        // Two Money values compare exactly and other number pairs as doubles. Non-numbers use
        // QVariant's own order; values that cannot be ordered count as not less, so the current
        // extreme stays.
        if (isNumber(a) && isNumber(b)) {
            if (a.metaType() == QMetaType::fromType<Money>() && b.metaType() == a.metaType())
                return a.value<Money>() < b.value<Money>();
            auto num = [](const QVariant &v) {
                return v.metaType() == QMetaType::fromType<Money>() ? v.value<Money>().toDouble()
                                                                    : v.toDouble();
            };
            return num(a) < num(b);
        }
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    }

    Total kind_;
    Money exact_;
    double inexact_ = 0;
    bool isExact_ = true;
    int count_ = 0;
    QVariant extreme_;
};

// A plain text search, so the name inside a quoted label counts as well; that costs a second pass
// but does not change the output.
bool mentionsPageTotal(const Layout &layout)
{
    for (const LayoutObject &o : layout.objects)
        if (o.expression.contains(QLatin1String("_PAGETOTAL"), Qt::CaseInsensitive)
            || o.printWhen.contains(QLatin1String("_PAGETOTAL"), Qt::CaseInsensitive))
            return true;
    return false;
}

class Renderer {
public:
    Renderer(const Layout &layout, RecordSource &source, const RenderOptions &options,
             int pageTotal)
        : layout_(layout), source_(source), options_(options),
          evaluator_(options.timeLimitMs > 0 ? options.timeLimitMs : Evaluator::DefaultTimeLimitMs)
    {
        evaluator_.setVariables(options.variables);
        // Set after setVariables, which empties the evaluator's variables first. It also wins over
        // a variable of the same name in the options.
        evaluator_.setVariable(QStringLiteral("_PAGETOTAL"), pageTotal);
        for (const LayoutObject *b : layout.bands())
            bandOf_.insert(b->code, b);
        for (const LayoutObject &o : layout.objects) {
            if (o.isBand())
                continue;
            if (const LayoutObject *b = layout.bandOf(o))
                members_[b].append(&o);
            // Keyed by the object's address, which printObject looks up again. The entry is made
            // even for a field that belongs to no band, and the key requires that layout.objects
            // is not copied or reallocated during the run.
            if (o.kind == ObjectKind::Field && o.total != Total::None)
                totals_.insert(&o, Accumulator(o.total));
        }
        doc_.page = layout.page;
    }

    Document run()
    {
        if (options_.listener)
            options_.listener->beforeReport();
        // With a page height of 1000, a bottom margin of 50 and a footer of 100, footerTop is 850.
        // A detail band of 50 at y 800 still fits; one of 60 would end at 860 and starts a new
        // page.
        const int detailH = height(BandCode::Detail);
        const int footerTop = layout_.page.height - layout_.page.marginBottom
                              - height(BandCode::PageFooter);
        source_.rewind();
        bool more = source_.next();
        // The first record is loaded before the first page starts, so the title and page header
        // can show its fields. With no records at all, one page still comes out with title,
        // header, summary and footer.
        refreshRecord(more);
        startPage();
        while (more) {
            // A band too tall for any page prints on a fresh one regardless; without the
            // freshPage_ test each such record would leave an empty page before it.
            if (y_ + detailH > footerTop && !freshPage_)
                newPage();
            // Added after a possible page break and before printing. The old page's footer
            // therefore leaves this record out of its page totals, while a running total in the
            // detail band already includes it.
            for (auto it = totals_.begin(); it != totals_.end(); ++it)
                it.value().add(evaluator_.evaluate(it.key()->expression).value);
            printBand(BandCode::Detail);
            more = source_.next();
            refreshRecord(more);
        }
        if (const LayoutObject *summary = bandOf_.value(int(BandCode::Summary))) {
            if (y_ + summary->height > footerTop && !freshPage_)
                newPage();
            printBand(BandCode::Summary);
        }
        endPage();
        doc_.pageCount = page_ + 1;
        if (options_.listener)
            options_.listener->afterReport();
        return doc_;
    }

private:
    int height(BandCode code) const
    {
        const LayoutObject *b = bandOf_.value(int(code));
        return b ? b->height : 0;
    }

    // Keeps the last record's fields for the summary and the last footer.
    void refreshRecord(bool onRecord)
    {
        if (onRecord)
            evaluator_.setRecord(source_);
    }

    // The page number is set before any band prints, so the title and header can use it.
    void startPage()
    {
        evaluator_.setVariable(QStringLiteral("_PAGENO"), page_ + 1);
        y_ = layout_.page.marginTop;
        if (page_ == 0)
            printBand(BandCode::Title);
        printBand(BandCode::PageHeader);
        // Set last, because printBand clears the flag for each band it prints; title and header do
        // not count as content here.
        freshPage_ = true;
    }

    void endPage()
    {
        const LayoutObject *footer = bandOf_.value(int(BandCode::PageFooter));
        if (footer) {
            // The footer has a fixed place, so y_ jumps there however far the details reached.
            y_ = layout_.page.height - layout_.page.marginBottom - footer->height;
            printBand(BandCode::PageFooter);
        }
        // Page totals are cleared only after the footer has printed them. Other totals run on to
        // the end of the report.
        for (auto it = totals_.begin(); it != totals_.end(); ++it)
            if (it.key()->reset == TotalReset::Page)
                it.value().reset();
    }

    void newPage()
    {
        // The footer has to print before page_ moves on, since its items carry page_ and its
        // objects may depend on it.
        endPage();
        ++page_;
        startPage();
    }

    void printBand(BandCode code)
    {
        const LayoutObject *band = bandOf_.value(int(code));
        // A band the layout lacks takes no space, sends no event and leaves freshPage_ as it is.
        if (!band)
            return;
        if (options_.listener)
            options_.listener->beforeBand(band->code);
        for (const LayoutObject *o : members_.value(band))
            printObject(*band, *o);
        // The full height is used up even when no object prints. Page breaks thus do not depend on
        // print conditions, which the counting pass relies on.
        y_ += band->height;
        freshPage_ = false;
    }

    void printObject(const LayoutObject &band, const LayoutObject &o)
    {
        if (o.firstPageOnly && page_ > 0)
            return;
        DisplayItem item;
        item.page = page_;
        item.bandCode = band.code;
        // Moves the object from its place in the layout to the band's place on the page: an object
        // at 215 in a band at 200 lies 15 down, so with y_ at 500 it lands at 515.
        item.rect = QRect(o.left, y_ + o.top - band.top, o.width, o.height);
        item.font = o.font;
        item.opaque = !o.transparent;
        item.penWidth = o.penWidth;
        item.penStyle = o.penStyle;
        switch (o.kind) {
        case ObjectKind::Line:
            item.kind = DisplayItem::Kind::Line;
            if (!evaluator_.condition(o.printWhen))
                return;
            break;
        case ObjectKind::Box:
            item.kind = DisplayItem::Kind::Box;
            if (!evaluator_.condition(o.printWhen))
                return;
            break;
        case ObjectKind::Picture:
            item.kind = DisplayItem::Kind::Picture;
            item.text = o.picture;
            if (!evaluator_.condition(o.printWhen))
                return;
            break;
        case ObjectKind::Label:
        case ObjectKind::Field: {
            if (!evaluator_.condition(o.printWhen))
                return;
            QVariant value;
            // The total comes first, so a totalled field shows its running value instead of the
            // current record's. An unquoted label is its own text; quoted labels and other fields
            // are evaluated.
            if (auto t = totals_.find(&o); t != totals_.end())
                value = t->value();
            else if (o.kind == ObjectKind::Label && !isQuoted(o.expression.trimmed()))
                value = o.expression;
            else
                value = evaluator_.evaluate(o.expression).value;
            const Formatted f = formatValue(value, o.mask.trimmed());
            item.text = f.text;
            // An alignment from the mask outranks the object's own. If both are Auto, numbers go
            // right and everything else left, so the item does not keep Auto.
            Align a = f.align != Align::Auto ? f.align : o.align;
            if (a == Align::Auto)
                a = isNumber(value) ? Align::Right : Align::Left;
            item.align = a;
            break;
        }
        case ObjectKind::Band:
            return;
        }
        doc_.items.append(item);
        if (options_.listener)
            options_.listener->render(item);
    }

    const Layout &layout_;
    RecordSource &source_;
    const RenderOptions &options_;
    Evaluator evaluator_;
    QHash<int, const LayoutObject *> bandOf_;
    QHash<const LayoutObject *, QList<const LayoutObject *>> members_;
    QMap<const LayoutObject *, Accumulator> totals_;
    Document doc_;
    int page_ = 0;
    int y_ = 0;
    bool freshPage_ = true;
};

} // namespace

QList<DisplayItem> Document::pageItems(int p) const
{
    QList<DisplayItem> out;
    for (const DisplayItem &i : items)
        if (i.page == p)
            out.append(i);
    return out;
}

QString Document::text(int p) const
{
    QList<const DisplayItem *> texts;
    for (const DisplayItem &i : items)
        if (i.kind == DisplayItem::Kind::Text && (p < 0 || i.page == p) && !i.text.trimmed().isEmpty())
            texts.append(&i);
    // Exact tops decide the row: texts at tops 10, 10 and 20 give two lines, and a difference of
    // one unit already starts a new line. Stable sorting keeps items at the same spot in rendering
    // order.
    std::stable_sort(texts.begin(), texts.end(), [](const DisplayItem *a, const DisplayItem *b) {
        if (a->page != b->page)
            return a->page < b->page;
        if (a->rect.top() != b->rect.top())
            return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QString out;
    const DisplayItem *prev = nullptr;
    for (const DisplayItem *i : texts) {
        if (prev)
            out += (prev->page != i->page || prev->rect.top() != i->rect.top()) ? QLatin1Char('\n')
                                                                                 : QLatin1Char(' ');
        out += i->text.trimmed();
        prev = i;
    }
    return out;
}

Document render(const Layout &layout, RecordSource &source, const RenderOptions &options)
{
    if (!mentionsPageTotal(layout))
        return Renderer(layout, source, options, 0).run();
    // The page count is known only after a first pass; heights do not depend on values,
    // so the second pass breaks pages the same way.
    RenderOptions counting = options;
    // The counting pass stays silent, otherwise the listener would hear the whole report twice.
    counting.listener = nullptr;
    const int pages = Renderer(layout, source, counting, 0).run().pageCount;
    // run rewinds the source again, so it must deliver as many records the second time for the
    // page total to be right.
    return Renderer(layout, source, options, pages).run();
}

std::optional<Document> renderFile(const QString &path, RecordSource &source,
                                   const RenderOptions &options, QString *error)
{
    const auto layout = Layout::load(path, error);
    if (!layout)
        return std::nullopt;
    return render(*layout, source, options);
}

// Totals play no part here: a totalled field gives its value on the current record. A label that
// is not quoted keeps its untrimmed text, while the trimmed form serves the quote test and the
// evaluation.
std::optional<QString> evaluateItem(Evaluator &evaluator, const LayoutObject &item)
{
    if (!evaluator.condition(item.printWhen))
        return std::nullopt;
    const QString expr = item.expression.trimmed();
    const QVariant value = item.kind == ObjectKind::Label && !isQuoted(expr)
                               ? QVariant(item.expression)
                               : evaluator.evaluate(expr).value;
    return itemText(value, item.mask);
}

} // namespace report
