#pragma once
// The adapter base classes of the till on the cursor engine's adapter.
//
// ca: bound on creation to the run's connection ODBCConn; a generated cursor name of its
// own; writes back matching rows by key; after each insert it reads back the new row
// (the server's key and defaults). Forms also use a bare ca as a one-shot query:
//     ca q; q.selectText = "select ... where userName = ?"; q.parameters = {name};
//     if (!q.fill()) DataErr(...);   // then read q.cursor() or the cursor by its name
// myCa: configured entirely by its properties and completed by ca_set(); matches rows
// on write-back by key and by the values the changed columns had when read, so an update
// of a row another till changed meanwhile fails; after an insert it takes only its
// insert-refresh columns.

#include "cursoradapter.h"

#include <QString>

class ca : public cursor::Adapter {
public:
    ca();
    ~ca() override;
    // Binds to another connection handle (qmt_sqlcreate's); the default is ODBCConn.
    void setConnection(int handle);
    int connection() const { return handle_; }

private:
    int handle_ = 0;
};

class myCa : public ca {
public:
    myCa();

    int ncon = 0;
    QString ccmd;
    QString cwhere;
    QString cinstcmdreffldlst;
    QString cinstcmdrefcmd;

    // Checks the settings and completes the adapter: true, or shows the message of the
    // first missing setting ("系统提示") and returns false. Never touches the database.
    bool ca_set();
};
