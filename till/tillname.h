#pragma once
// Tills that share a server need names of their own: two tills falling back to one
// computer name would share one shift.

#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace till {

// At a till's first start under its default name (setup.ini has no TillName) on a shared
// database: when shifts of that name are there already, another till uses it, and a
// notice says to set TillName. The name this start folder started under is kept in
// Config.ini ([本机] 收银机名称), so the till's own later starts say nothing. True when
// the notice was shown.
bool noticeSharedTillName(const QSqlDatabase &db, const QString &startFolder, QWidget *parent = nullptr);

} // namespace till
