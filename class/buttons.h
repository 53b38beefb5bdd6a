#pragma once
// The command buttons: fixed captions with access keys, pictures and tool tips. The window
// supplies what a click does, except `exit`, which closes its window.

#include <QPushButton>

namespace xp {

class xpbutton : public QPushButton {
    Q_OBJECT
public:
    // caption may carry "\<X" for the access key.
    xpbutton(const QString &caption, const QString &picture, const QString &toolTip, QWidget *parent);
    // A window's own caption, with the same access-key marker.
    void setCaption(const QString &caption);
};

class over : public xpbutton {
    Q_OBJECT
public:
    explicit over(QWidget *parent = nullptr);
};

// Discards one waiting keystroke when it is destroyed.
class cancel : public xpbutton {
    Q_OBJECT
public:
    explicit cancel(QWidget *parent = nullptr);
    ~cancel() override;
};

class add : public xpbutton {
    Q_OBJECT
public:
    explicit add(QWidget *parent = nullptr);
};

class edit : public xpbutton {
    Q_OBJECT
public:
    explicit edit(QWidget *parent = nullptr);
};

class delete_ : public xpbutton {
    Q_OBJECT
public:
    explicit delete_(QWidget *parent = nullptr);
};

// Closes the window that holds it, after the window's own click handlers have run.
class exit : public xpbutton {
    Q_OBJECT
public:
    explicit exit(QWidget *parent = nullptr);
};

class printer : public xpbutton {
    Q_OBJECT
public:
    explicit printer(QWidget *parent = nullptr);
};

class excel : public xpbutton {
    Q_OBJECT
public:
    explicit excel(QWidget *parent = nullptr);
};

class help : public xpbutton {
    Q_OBJECT
public:
    explicit help(QWidget *parent = nullptr);
};

class total : public xpbutton {
    Q_OBJECT
public:
    explicit total(QWidget *parent = nullptr);
};

} // namespace xp
