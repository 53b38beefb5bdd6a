#pragma once
// The administrator password dialog: asked before an existing database is rebuilt or
// restored over. The stored "ADMIN" setting is read from the database being replaced.

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace dbtool {

// Reads the stored value of "ADMIN" (empty when the row is missing or empty); nullopt
// when the database cannot be reached or read. Called once per "确定", and closes what it
// opened before it returns.
using AdminPasswordReader = std::function<std::optional<QString>()>;

class userpw : public QDialog {
    Q_OBJECT
public:
    explicit userpw(AdminPasswordReader reader, QWidget *parent = nullptr);

    // Opens the dialog modally: true when the password was accepted, false when it was
    // cancelled or closed.
    static bool ask(AdminPasswordReader reader, QWidget *parent = nullptr);

    QLineEdit *passwordField() const { return password_; }

private:
    void confirm();

    AdminPasswordReader reader_;
    QLineEdit *user_ = nullptr;
    QLineEdit *password_ = nullptr;
    QPushButton *ok_ = nullptr;
    QPushButton *cancel_ = nullptr;
};

} // namespace dbtool
