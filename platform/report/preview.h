#pragma once
// The engine's preview: a window showing the rendered pages one at a time, with page
// buttons, zoom, and printing on the default printer (or on the printer it was given).

#include "engine.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;

namespace report {

// One page of a document, painted at a zoom (1.0 = the paper's real size on the screen).
class PageView : public QWidget {
    Q_OBJECT
public:
    explicit PageView(const Document *doc, QWidget *parent = nullptr);
    void setPage(int page);
    int page() const { return page_; }
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    const Document *doc_;
    int page_ = 0;
    double zoom_ = 1.0;
};

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    // `printer` (not owned) is used by the print button; without one the default printer.
    explicit PreviewWindow(Document doc, QWidget *parent = nullptr, QPrinter *printer = nullptr);

    int page() const;
    void showPage(int page);
    const Document &document() const { return doc_; }

private:
    void fitZoom();
    void print();
    void updateButtons();

    Document doc_;
    QPrinter *printer_;
    PageView *view_;
    QScrollArea *scroll_;
    QComboBox *zoom_;
    QLabel *pageLabel_;
    QPushButton *first_, *prev_, *next_, *last_, *print_;
};

// Shows the preview modally.
void preview(const Document &doc, QWidget *parent = nullptr, QPrinter *printer = nullptr);

} // namespace report
