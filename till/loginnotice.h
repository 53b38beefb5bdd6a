#pragma once
// Small pieces the login, lock and password windows share.

#include <QString>
#include <QValidator>

class QWidget;

namespace till {

// Refuses typing beyond `maxBytes` bytes of GB18030 (the database's widths count those).
class GbWidthValidator : public QValidator {
public:
    GbWidthValidator(int maxBytes, QObject *parent) : QValidator(parent), max_(maxBytes) {}
    State validate(QString &input, int &pos) const override;

private:
    int max_;
};

// The till's date and time as the screens show it: yyyy/MM/dd HH:mm:ss.
QString displayNow();
// A picture of the start folder's pic/ (empty when the file is missing).
QString picturePath(const QString &file);

} // namespace till
