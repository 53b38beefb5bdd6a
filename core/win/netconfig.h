#pragma once
// The connection settings form: server, user, password and database, a connection test
// and the save into netConfig.ini. The till opens it at start-up when no connection can
// be made (mode 1: closing ends the program) and from the login's link (normal mode);
// saving ends the program in either mode. The database tool has its own copy (Variant::
// DbTool): no "(local)" entry of its own, defaults for empty fields, a 10-second test that
// becomes the tool's time-out, and a save that closes every connection first.

#include "xpform.h"

class QComboBox;
class QLineEdit;

namespace core::win {

class netconfig : public xp::xpform {
    Q_OBJECT
public:
    enum class Variant { Till, DbTool };
    // mode 1: start-up mode; any other: normal mode.
    explicit netconfig(int mode = 0, Variant variant = Variant::Till, QWidget *parent = nullptr);

    bool startupMode() const { return startup_; }
    // The time-out of the database tool's connection attempts (5, or 10 after a test).
    static int dbToolTimeout();
    // The database tool's database name.
    static QString dbName() { return QStringLiteral("KRNPOSCS"); }

    void test();
    void save();

protected:
    void load() override {}              // works without a connection: no settings refresh
    bool init() override { return true; }   // and no rights check
    void done(int r) override;
    void showEvent(QShowEvent *e) override;

private:
    void fillFromFile();
    QString startFolder() const;

    bool startup_;
    Variant variant_;
    QComboBox *server_;
    QLineEdit *uid_;
    QLineEdit *pwd_;
    QLineEdit *database_;
    QString storedDriver_;
};

// Registers the window "netconfig" (arguments: the mode, and "dbkeeper" for the database
// tool's copy) in the table of windows.
void registerNetconfigWindow(netconfig::Variant variant = netconfig::Variant::Till);

} // namespace core::win
