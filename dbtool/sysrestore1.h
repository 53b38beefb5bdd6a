#pragma once
// The tool's only window: create, back up and restore the shop database, with the
// progress list and the link to the connection settings.

#include "dbops.h"

#include <QDialog>

#include <functional>
#include <memory>

class QListWidget;
class QPushButton;

namespace xp {
class xplabelhyperlink;
}

namespace dbtool {

class sysrestore1 : public QDialog, private ProgressList {
    Q_OBJECT
public:
    // `openSettings` opens the tool's connection settings form: 1 start-up mode (saving or
    // closing it ends the tool), 0 normal mode.
    using SettingsOpener = std::function<void(QWidget *parent, int mode)>;
    explicit sysrestore1(const QString &startFolder, SettingsOpener openSettings, QWidget *parent = nullptr);
    ~sysrestore1() override;

    // The settings read when the window loaded (tests adjust them before pressing).
    ToolSettings &settings() { return settings_; }
    // What an operation runs with: the settings read at load, waiting as long as the
    // settings form's test did once it has tested a connection.
    ToolSettings operationSettings() const;
    QStringList lines() const;

    QPushButton *createButton() const { return create_; }
    QPushButton *backupButton() const { return backup_; }
    QPushButton *restoreButton() const { return restore_; }
    QPushButton *exitButton() const { return exit_; }
    xp::xplabelhyperlink *settingsLink() const { return link_; }

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void append(const QString &line) override;
    void clear() override;
    template <class Op>
    void run(Op op);
    void leave();

    ToolSettings settings_;
    SettingsOpener openSettings_;
    QListWidget *list_ = nullptr;
    QPushButton *create_ = nullptr;
    QPushButton *backup_ = nullptr;
    QPushButton *restore_ = nullptr;
    QPushButton *exit_ = nullptr;
    xp::xplabelhyperlink *link_ = nullptr;
};

// The tool's copy of the connection settings form, in start-up (1) or normal (0) mode.
void openToolSettings(QWidget *parent, int mode);

} // namespace dbtool
