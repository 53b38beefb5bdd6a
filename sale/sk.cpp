#include "sk.h"

#include "appstate.h"
#include "controls.h"
#include "perpos2.h"
#include "pos.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace sale {

const QString &blackWhiteSheet()
{
    static const QString sheet = QStringLiteral(
        "QWidget { color: white; background-color: black; }"
        "QHeaderView::section { color: white; background-color: black; border: 1px solid white; }"
        "QTableView { color: white; background-color: black; gridline-color: white;"
        " selection-color: black; selection-background-color: rgb(180, 180, 180); }"
        "QLineEdit:disabled { color: white; background-color: black; }"
        "QPushButton { border: 1px solid white; padding: 4px; }");
    return sheet;
}

sk::sk(perpos2 &set, QWidget *parent) : QDialog(parent), set_(set)
{
    setObjectName(QStringLiteral("sk"));
    setWindowTitle(QStringLiteral("收款"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    auto *l = new QHBoxLayout(this);
    l->addWidget(new QLabel(QStringLiteral("实收"), this));
    sdje_ = new xp::price(this, 160);
    sdje_->setObjectName(QStringLiteral("sdje"));
    l->addWidget(sdje_);
    resize(480, 320);
}

sk::~sk() = default;

void sk::applyBlackAndWhite()
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setStyleSheet(blackWhiteSheet());
}

void sk::showModal()
{
    sdje_->setValue(set_.bill().total());
    sdje_->setFocus();
    if (core::app().Pos) {
        core::app().Pos->CustMonitor.SetMode(2);
        core::app().Pos->CustMonitor.OutPut(set_.bill().total());
    }
    exec();
}

void sk::closeEvent(QCloseEvent *e)
{
    // Closing it only hides it; the bill stays.
    hide();
    e->ignore();
    done(QDialog::Rejected);
}

} // namespace sale
