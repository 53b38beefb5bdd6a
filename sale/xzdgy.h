#pragma once
// The salesperson picker: every operator and the built-in "Admin" (id 0), with a quick
// search. Returns the chosen operator's id and name joined by CR LF, "-1" CR LF " " when
// nothing was chosen.

#include "xpform.h"

#include <QString>

#include <memory>
#include <optional>

class QLineEdit;

namespace cursor {
class Cursor;
}
namespace xp {
class xpgrid;
}

namespace sale {

class xzdgy : public xp::xpform {
    Q_OBJECT
    Q_PROPERTY(QString Str READ chosen)

public:
    explicit xzdgy(QWidget *parent = nullptr);
    ~xzdgy() override;

    // "-1" CR LF " " until an operator is chosen.
    QString chosen() const { return result_; }
    static QString nothingChosen();

    // The button "选择(\<S)": with no current row asks whether to leave without one.
    void choose();

    cursor::Cursor *list() const;
    xp::xpgrid *grid() const { return grid_; }
    QLineEdit *searchBox() const { return search_; }

protected:
    // Reads the operators; a failed query is reported and the picker does not open.
    bool init() override;
    void unload() override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void reportFailure();

    QString result_;
    std::unique_ptr<cursor::Cursor> list_;
    xp::xpgrid *grid_ = nullptr;
    QLineEdit *search_ = nullptr;
};

// Opens the salesperson picker modally; its result text, or nullopt when it did not open
// (the operators could not be read), so the caller keeps its salesperson.
std::optional<QString> pickSalesperson(QWidget *parent = nullptr);

} // namespace sale
