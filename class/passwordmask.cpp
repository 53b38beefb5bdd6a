/*
 * Gives a line edit a style of its own that answers two password hints and leaves the rest to the
 * proxied style.
 */
#include "passwordmask.h"

#include <QLineEdit>
#include <QProxyStyle>

namespace xp {

namespace {

class EqualsMaskStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '=';
        // Without a delay the last typed character is never shown in clear.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

} // namespace

void maskWithEquals(QLineEdit *edit)
{
    auto *style = new EqualsMaskStyle;
    // QWidget::setStyle does not take ownership, so the edit is made the parent and deletes the
    // style with itself.
    style->setParent(edit);
    edit->setStyle(style);
    edit->setEchoMode(QLineEdit::Password);
}

} // namespace xp
