#pragma once
// The report classes of the library: the grid description (gridinfo, columninfo), the
// text-capturing report listener, and the preview surface previewform.

#include "engine.h"

#include <QList>
#include <QPushButton>
#include <QScrollArea>
#include <QString>

#include <memory>
#include <optional>

namespace cursor { class Cursor; }
namespace report { class RecordSource; struct Layout; }

namespace xp {

struct columninfo {
    QString field;            // without the cursor's name
    QString fieldcaption;
    int fieldwidth = 0;       // pixels
    QString fieldinputmask;   // print mask
    bool fieldautototal = false;
};

class gridinfo {
public:
    void additem(const QString &field, const QString &caption, int width,
                 const QString &inputMask, bool autoTotal);
    const QList<columninfo> &items() const { return items_; }
    int count() const { return int(items_.size()); }
    const columninfo &item(int i) const { return items_.at(i); }

private:
    QList<columninfo> items_;
};

// Captures a rendered report as text and keeps its pages for a preview. Positions are in
// the listener units of the platform, 960 to the inch; two items whose tops lie within 40
// units (1/24 inch) of each other share a line of the text.
class listener : public report::RenderListener {
public:
    static constexpr int UnitsPerInch = 960;

    listener();
    ~listener() override;

    // Renders the layout over the records into this listener; the pages stay buffered.
    report::Document run(const report::Layout &layout, report::RecordSource &records,
                         const report::RenderOptions &options = {});

    QString cursor;           // the capture cursor's name while a report renders
    int bandobjcode = 0;
    QString text;

    void beforeReport() override;
    void beforeBand(int bandCode) override;
    void render(const report::DisplayItem &item) override;
    void afterReport() override;

    // The buffered pages.
    bool hasPages() const { return doc_.pageCount > 0; }
    const report::Document &document() const { return doc_; }
    void drawPage(QPainter &painter, int page, const QRectF &target) const;
    // The preview that showed the pages closed; they are let go.
    void previewClosed(bool cancelled);

    // The text of captured rows ordered by top then left: CR LF before an item more than
    // 40 units below the one before it, one blank otherwise; five CR, "." and CR at the end.
    struct Row { int left, top, width, height; QString text; int bandCode; };
    static QString captureText(QList<Row> rows);

private:
    std::unique_ptr<cursor::Cursor> capture_;
    report::Document doc_;
};

// The page shape of a preview: paints page 1 of its form's listener.
class previewpage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    listener *source = nullptr;

protected:
    void paintEvent(QPaintEvent *) override;
};

// The preview surface: a scrolling form with a page shape laid out at three pixels per
// millimetre (paper sizes in tenths of a millimetre).
class previewform : public QScrollArea {
    Q_OBJECT
public:
    explicit previewform(QWidget *parent = nullptr);
    ~previewform() override;

    void setreport(listener *l);
    listener *reportListener() const { return listener_; }

    int paperwidth() const { return paperWidth_; }
    int paperheight() const { return paperHeight_; }
    void setPaperwidth(int tenthsMm);
    void setPaperheight(int tenthsMm);

    previewpage *pageShape() const { return shape_; }
    QPushButton *button() const { return button_; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void layoutPage();
    void letGo();

    QWidget *canvas_;
    previewpage *shape_;
    QPushButton *button_;
    listener *listener_ = nullptr;
    int paperWidth_ = 2100;    // 210 by 290 mm, as the platform's preview had it
    int paperHeight_ = 2900;
};

} // namespace xp
