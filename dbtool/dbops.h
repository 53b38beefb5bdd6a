#pragma once
// The three operations of the tool, without their window: create the database from the
// shipped backup, back it up to a file, restore it from one. Progress lines go to a sink;
// boxes and file dialogs go through platform::dialogs(). Every connection an operation
// opens is closed when it ends.

#include "result.h"
#include "toolsettings.h"
#include "userpw.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace dbtool {

class ProgressList {
public:
    virtual ~ProgressList() = default;
    virtual void append(const QString &line) = 0;
    virtual void clear() = 0;
    void appendPath(const QString &path);   // wrapped at the line width
};

struct OperationHooks {
    // The connection settings form in start-up mode (saving or closing it ends the tool).
    std::function<void()> openSettingsAtStart;
    // The administrator password dialog; true when accepted.
    std::function<bool(AdminPasswordReader)> askAdminPassword;
    QWidget *parent = nullptr;
};

class Operations {
public:
    Operations(ToolSettings settings, ProgressList &list, OperationHooks hooks);
    ~Operations();

    const ToolSettings &settings() const { return s_; }

    void createDatabase();   // "自动创建数据库"
    void backupDatabase();   // "数据库备份"
    void restoreDatabase();  // "数据库恢复"

    struct Server;

private:
    enum class Purpose { Create, Restore };
    // The step of a replacement that failed; each operation words it its own way.
    enum class Step { DatabaseList, Lock, LoginLookup, NoAdmPassword, LoginCreate, NewDatabase, DataPath, Sessions,
                      EndSession, Refill };
    struct Failure {
        Step step;
        platform::DbError error;
    };
    // What a replacement did: the database's data path (create), or where it stopped.
    struct Replaced {
        QString dataPath;
        std::optional<Failure> failure;
    };

    // `writes`: the operation writes the shop database, so a server other than the one
    // netConfig.ini names is used only when the user says so.
    std::unique_ptr<Server> connectServer(bool writes = false);
    // Whether the tool reached another server than the one of netConfig.ini's Server.
    bool isOtherThanTheTills(const Server &server) const;
    // After a create: whether the tills' login reaches the database, at both addresses.
    void checkTillLogin(Server &server);
    // Whether the shop database is there (kept in the server).
    platform::Status lookUpDatabase(Server &server);
    // The rebuild question and the administrator password; true to go on.
    bool confirmReplace(Server &server, Purpose purpose);
    // The data steps of putting a backup in place of the shop database; they show nothing.
    Replaced replaceDatabase(Server &server, const QString &backupFile, Purpose purpose);
    Replaced replaceEmbedded(Server &server, const QString &backupFile);
    Replaced replacePostgres(Server &server, const QString &backupFile, Purpose purpose);
    // The list lines and boxes of a failed step.
    void reportFailure(Purpose purpose, const Failure &failure);
    AdminPasswordReader adminReader(Server &server);

    ToolSettings s_;
    ProgressList &list_;
    OperationHooks hooks_;
};

// The embedded database of a new installation from its shipped backup (./run): the same
// restore routine as the create operation. Fails with the reason; an existing database
// file is left alone and counts as done.
platform::Status createEmbeddedDatabase(const QString &startFolder);

} // namespace dbtool
