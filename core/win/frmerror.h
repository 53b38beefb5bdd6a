#pragma once
// The fatal-error screen: shows the report (also appended to Err.txt) and offers one way
// out, "退出系统", which discards unsaved work and ends the program without the backup.

#include "errors.h"

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace core::win {

class frmerror : public QDialog {
    Q_OBJECT
public:
    frmerror(const core::RuntimeError &error, QWidget *parent = nullptr);
    ~frmerror() override;

    QString report() const { return report_; }
    QPushButton *exitButton() const { return exit_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QString report_;
    QPlainTextEdit *text_;
    QPushButton *exit_;
};

// Registers "frmerror" (line number, message, statement) in the window table.
void registerErrorWindow();

} // namespace core::win
