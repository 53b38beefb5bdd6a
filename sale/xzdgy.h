#pragma once
// The salesperson picker: every operator and the built-in "Admin" (id 0), with a quick
// search. Returns the chosen operator's id and name joined by CR LF, "-1" CR LF " " when
// nothing was chosen.

#include "xzsp11.h"

#include <QString>

#include <memory>
#include <optional>

namespace sale {

class xzdgy : public picker::PickerForm {
    Q_OBJECT
    Q_PROPERTY(QString Str READ chosen)

public:
    explicit xzdgy(QWidget *parent = nullptr);
    ~xzdgy() override;

    // "-1" CR LF " " until an operator is chosen.
    QString chosen() const { return result_; }
    static QString nothingChosen();

protected:
    // Reads the operators; a failed query is reported and the picker does not open.
    bool init() override;
    void unload() override;
    void take(qint64 row) override;

private:
    void reportFailure();

    QString result_;
};

// Opens the salesperson picker modally; its result text, or nullopt when it did not open
// (the operators could not be read), so the caller keeps its salesperson.
std::optional<QString> pickSalesperson(QWidget *parent = nullptr);

} // namespace sale
