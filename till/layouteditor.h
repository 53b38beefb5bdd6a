#pragma once
// The editor of the JSON report layouts that stands in for a report designer: band
// heights, a table of the objects (kind, band, position, size, expression, condition,
// mask, font) and a live preview over sample data. Every expression is checked before a
// save; the file is written to a temporary name and renamed over the old one.

#include "layout.h"

#include <QWidget>

class QLabel;
class QTableWidget;
class QTimer;

namespace till {

class LayoutPreview;

class LayoutEditor : public QWidget {
    Q_OBJECT
public:
    explicit LayoutEditor(const QString &path, QWidget *parent = nullptr);
    ~LayoutEditor() override;

    bool isLoaded() const { return loaded_; }
    bool isModified() const { return modified_; }
    // The layout as the tables now describe it.
    report::Layout current() const;
    // Checks every expression and print condition, then saves; false after a message.
    bool save();
    // Asks about unsaved changes; false when the editor should stay open.
    bool confirmLeave();

    // The objects' table (for the keys of a test).
    QTableWidget *objectTable() const { return objects_; }
    QTableWidget *bandTable() const { return bands_; }

    // Why an expression cannot run (a syntax error), or empty.
    static QString expressionError(const QString &expression);

signals:
    void finished();

private:
    void fill(const report::Layout &layout);
    void changed();
    void refreshPreview();
    void addObject();
    void removeObject();
    void leave();

    QString path_;
    bool loaded_ = false;
    bool modified_ = false;
    bool filling_ = false;
    report::Layout original_;
    QTableWidget *bands_ = nullptr;
    QTableWidget *objects_ = nullptr;
    LayoutPreview *preview_ = nullptr;
    QLabel *state_ = nullptr;
    QTimer *debounce_ = nullptr;
};

} // namespace till
