/*
 * Asks for one value in a modal window and returns it in the type family of the default. The
 * constructor only stores the arguments and builds the controls; init() puts title, prompt,
 * validator and starting text in place. The result is preset to the default and replaced only by
 * confirm(), so leaving the window any other way yields the default.
 */
#include "inputbox.h"

#include "buttons.h"
#include "controls.h"
#include "money.h"
#include "numericmask.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace xp {

namespace {
// Decides by the variant's type, not its content: the text "12" is not a number here.
bool isNumber(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return true;
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString shown(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toPlainString();
    return v.toString();
}
} // namespace

inputbox::inputbox(const QVariant &title, const QVariant &prompt, const QVariant &defaultValue,
                   const QString &inputMask, QWidget *parent)
    : xpform(parent), title_(title), prompt_(prompt), default_(defaultValue), mask_(inputMask),
      label_(new xplabel(QStringLiteral("输入数据"), this)), text_(new xptext(this)), ok_(new over(this)),
      cancel_(new cancel(this))
{
    setWindowTitle(QStringLiteral("输入"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    ok_->setCaption(QStringLiteral("确定"));
    cancel_->setCaption(QStringLiteral("取消"));
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(text_);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &inputbox::confirm);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    resize(320, 130);
}

bool inputbox::init()
{
    // Only a real QString counts as a title; a number or an empty variant gets the fallback.
    setWindowTitle(title_.typeId() == QMetaType::QString ? title_.toString() : QStringLiteral("输入"));
    label_->setText(prompt_.typeId() == QMetaType::QString ? prompt_.toString() : QStringLiteral("输入数据"));
    // Set before the user can act, because cancelling only closes the window and never touches
    // var_.
    var_ = default_;
    // A numeric mask wins over the type of the default. A mask that does not parse as numeric and
    // comes with a text default only limits the length: "AAAA" allows four characters.
    if (const auto m = NumericMask::parse(mask_)) {
        text_->setValidator(new NumericValidator(*m, text_));
    } else if (isNumber(default_)) {
        // A numeric default takes numbers only.
        text_->setValidator(new NumericValidator(NumericMask{15, 4}, text_));
    } else if (!mask_.isEmpty()) {
        text_->setMaxLength(mask_.size());
    }
    text_->setText(shown(default_));
    text_->selectAll();
    return true;
}

void inputbox::confirm()
{
    const QString typed = text_->text().trimmed();
    // The default's type picks the result's type, even when the box was left empty: text that is
    // no number counts as 0. For whole-number types the entry is rounded first, so 2.6 gives 3;
    // Int returns an int, the other integer types a qlonglong.
    if (isNumber(default_)) {
        const Money m = Money::parse(typed).value_or(Money());
        if (default_.metaType() == QMetaType::fromType<Money>())
            var_ = QVariant::fromValue(m);
        else if (default_.typeId() == QMetaType::Double || default_.typeId() == QMetaType::Float)
            var_ = m.toDouble();
        else if (default_.typeId() == QMetaType::Int)
            var_ = int(m.rounded(0).units() / Money::Scale);
        else
            var_ = qlonglong(m.rounded(0).units() / Money::Scale);
    } else {
        // Text is returned as typed, with its outer blanks.
        var_ = text_->text();
    }
    accept();
}

QVariant inputbox::ask(const QVariant &title, const QVariant &prompt, const QVariant &defaultValue,
                       const QString &inputMask, QWidget *parent)
{
    inputbox box(title, prompt, defaultValue, inputMask, parent);
    box.openModal();
    return box.var();
}

} // namespace xp
