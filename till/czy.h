#pragma once
// The operator form: -2 changes the logged-in operator's own password, -1 adds an
// operator, a positive id edits that operator.

#include "xpform.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <optional>

class QLabel;
class QLineEdit;

namespace till {

class czy : public xp::xpform {
    Q_OBJECT
public:
    // A missing or non-numeric argument means -1.
    explicit czy(const QVariant &argument = {}, QWidget *parent = nullptr);

    int userid = -1;

    // The button "完成(\<O)": false when a check stopped it (the window stays open).
    bool save();

protected:
    bool init() override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool write(const QString &name, const QString &stored, const QString &memo);

    QLabel *nameLabel_ = nullptr;
    QLineEdit *name_ = nullptr;
    QLineEdit *password1_ = nullptr;
    QLineEdit *password2_ = nullptr;
    QLineEdit *memo_ = nullptr;
    bool closing_ = false;
};

// Operators in TabUser, as the form reads and writes them.
struct OperatorRecord {
    QString name;
    QString memo;
};
std::optional<OperatorRecord> operatorById(const QSqlDatabase &db, int userId, QSqlError *error = nullptr);

} // namespace till
