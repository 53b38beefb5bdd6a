#pragma once
// The base window of the program's forms.
//
// Three steps of its own: load (the shop settings are read afresh), initialisation (the
// operator's right to the window, looked up by its rights key) and unload (one waiting
// keystroke is discarded). A derived window decides per step:
//   takes    - does not override the step; the base step runs;
//   extends  - overrides it and calls xpform::<step>() first, then goes on;
//   replaces - overrides it without calling the base step.
// For initialisation, "extends" means: call xpform::init(), and when it returned false
// (iserr set) refuse itself by returning false too.
//
//   window                 load                     init                unload
//   form1                  takes                    takes               takes
//   yjsz                   takes                    extends             takes
//   perpos2 scan window    takes                    extends             replaces
//   perpos scan window     takes                    extends             replaces
//   editform               replaces (same refresh)  extends (check last) replaces (same discard)
//   lock, sprmain, czy     takes                    replaces            takes
//   sprlogin               replaces                 replaces            takes
//   netconfig              replaces with nothing    replaces            takes
//   sprsyrb, xzsp11, xzdgy, spzl, khzl, xzsp, inputbox
//                          takes                    replaces            replaces
//   xzkh                   takes                    replaces            extends

#include <QDialog>
#include <QString>

#include "formenv.h"

#include <optional>
#include <vector>

namespace xp {

// The five button rights of one operator for one function (tabTouchPermit).
struct Rights {
    bool add = false;
    bool modify = false;
    bool remove = false;
    bool excel = false;
    bool print = false;
};

enum class RightsAnswer { Allowed, Refused, QueryFailed };

struct RightsCheck {
    RightsAnswer answer = RightsAnswer::Allowed;
    std::optional<Rights> rights;   // set when a rights row was found
};

// The cached function list (cursor "tabPermit") in the order of its id.
std::vector<PermitFunction> cachedPermitFunctions();

// The rights question without a window: operator `uid`, function name `key`. Allowed for
// the administrator (0) and for names that are not under rights control; refused for an
// operator id below 0 (nobody logged in) and for a missing rights row.
RightsCheck lookUpRights(const QString &key, int uid);

class xpform : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool iserr READ iserr WRITE setIserr)

public:
    explicit xpform(QWidget *parent = nullptr);
    ~xpform() override;

    // Runs load and initialisation. False when the window refused itself; it is then
    // never shown and the caller drops it.
    bool start();
    // start(), then the window's own event loop; false when it refused itself.
    bool openModal();
    // start(), then shown without waiting; false when it refused itself.
    bool openModeless();

    // The refusal mark, set by the rights check and by the database error report.
    bool iserr() const { return iserr_; }
    void setIserr(bool on) { iserr_ = on; }

    // The function name the rights are stored under: the caption unless set, so a window
    // that changes its title for a mode ("新增…") keeps its right.
    QString rightsKey() const;
    void setRightsKey(const QString &key) { rightsKey_ = key; }

    // The rights found by the last check (none when no row was read).
    std::optional<Rights> rights() const { return rights_; }

protected:
    virtual void load();
    virtual bool init();
    virtual void unload();

    // The rights check of the base initialisation: true lets the window open.
    bool checkRights();

    void done(int r) override;

private:
    void applyButtonRights(const Rights &r);

    bool iserr_ = false;
    bool unloaded_ = false;
    std::optional<QString> rightsKey_;
    std::optional<Rights> rights_;
};

} // namespace xp
