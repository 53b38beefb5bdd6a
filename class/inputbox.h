#pragma once
// A small modal window asking for one value: the typed value on "确定", the default on
// "取消", Esc or the close box.

#include "xpform.h"

#include <QVariant>

namespace xp {

class xplabel;
class xptext;
class over;
class cancel;

class inputbox : public xpform {
    Q_OBJECT
public:
    // title and prompt fall back to "输入" and "输入数据" when they are not texts; a
    // numeric default makes a numeric entry and a numeric result.
    explicit inputbox(const QVariant &title = {}, const QVariant &prompt = {}, const QVariant &defaultValue = QString(),
                      const QString &inputMask = QString(), QWidget *parent = nullptr);

    // Opens the dialog modally and gives back its value.
    static QVariant ask(const QVariant &title = {}, const QVariant &prompt = {}, const QVariant &defaultValue = QString(),
                        const QString &inputMask = QString(), QWidget *parent = nullptr);

    QVariant var() const { return var_; }
    xptext *text() const { return text_; }

protected:
    bool init() override;
    void unload() override {}

private:
    void confirm();

    QVariant title_, prompt_, default_;
    QString mask_;
    QVariant var_;
    xplabel *label_;
    xptext *text_;
    over *ok_;
    cancel *cancel_;
};

} // namespace xp
