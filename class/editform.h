#pragma once
// The generic list-editing window: a grid over an adapter's cursor with add, edit, delete,
// save and discard. Its buttons carry the names the rights check enables by right.

#include "xpform.h"

namespace cursor { class Adapter; }

namespace xp {

class xpgrid;
class xplabel;
class xpbutton;

class editform : public xpform {
    Q_OBJECT
public:
    explicit editform(cursor::Adapter *source = nullptr, QWidget *parent = nullptr);

    void setRecordSource(cursor::Adapter *source);
    cursor::Adapter *recordSource() const { return source_; }
    bool editing() const { return editing_; }

    xpgrid *grid1() const { return grid_; }
    QPushButton *button(const char *name) const;

    // The buttons' actions; each does nothing while its button is disabled.
    void Edit();
    void Add();
    // Writes every pending change in one transaction. A row another till changed since
    // it was read is not overwritten: the save fails, is rolled back and stays editable.
    void Over();
    void Cancel();
    void Delete();
    void Exit();

protected:
    void load() override;
    bool init() override;
    void unload() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void browseMode(bool touchEdit);
    void editMode();
    bool enabled(const char *name) const;

    cursor::Adapter *source_ = nullptr;
    xpgrid *grid_;
    bool editing_ = false;
};

} // namespace xp
