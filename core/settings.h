#pragma once
// The settings store over TabSetting (one text value per key, shared by every till and the
// back office) and the procedures that fill the shared state from it.
//
// Every statement binds the key and the value. The data steps (lower-case names) return
// their error and show nothing; the procedures (GetValue, WriteValue...) report a failed
// step through DataErr and return nullopt / false.

#include "result.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class POS;

namespace core {

class AppState;

// --- data steps ---------------------------------------------------------------------------
// The stored SettingValue as stored; a missing key is inserted with the default (turned
// into text: 99 as "99") and the default returned.
platform::Result<QString> readValue(const QSqlDatabase &db, const QString &key, const QVariant &defaultValue);
// Inserts the key or sets every row of it.
platform::Status writeValue(const QSqlDatabase &db, const QString &key, const QVariant &value);
// The key's whole number plus 1, written back and returned, in one atomic statement:
// two tills never draw the same value. A missing key counts as 0.
platform::Result<qint64> nextId(const QSqlDatabase &db, const QString &key);
// The administrator password in its stored form, trimmed; empty when there is no "ADMIN".
platform::Result<QString> adminPassword(const QSqlDatabase &db);
// Stores a new administrator password in place of `replaced`, only while the setting still
// holds it; fails when it no longer does (set meanwhile on another till).
platform::Status replaceAdminPassword(const QSqlDatabase &db, const QString &stored, const QString &replaced);
// RefreshSettings without its report; the state keeps its earlier values on failure.
platform::Status loadSettings(AppState &s, const QSqlDatabase &db);
platform::Status writeSettings(const AppState &s, const QSqlDatabase &db);

// --- procedures: each reports its failure ---------------------------------------------------
std::optional<QString> GetValue(const QSqlDatabase &db, const QString &key, const QVariant &defaultValue);
// Inserts the key or sets every row of it. False when the write failed (reported).
bool WriteValue(const QSqlDatabase &db, const QString &key, const QVariant &value);
// The key's whole number plus 1, written back and returned, in one atomic statement:
// two tills never draw the same value. A missing key counts as 0.
std::optional<qint64> GetNextId(const QSqlDatabase &db, const QString &key);
// The administrator password in its stored form, trimmed; empty when there is no "ADMIN".
std::optional<QString> GetAdminPwd(const QSqlDatabase &db);

// First values of the settings, the operator and the device object; touches no table.
// The pre-login unlock code comes from setup.ini ([Installation] UnlockCode) of the start
// folder.
void ReadSettings(AppState &s);
// How ReadSettings makes the device object (the program installs the device folder's).
using PosFactory = std::function<std::shared_ptr<POS>(AppState &)>;
void setPosFactory(PosFactory factory);
// Every key of the settings table in order (missing ones inserted with their defaults),
// converted into the state; then the currency sign and the report variables. False
// when a read failed (reported; the state keeps its earlier values).
bool RefreshSettings(AppState &s, const QSqlDatabase &db);
// Writes every settings value back under its key (AutoBackup as "是"/"否").
bool WriteSettings(const AppState &s, const QSqlDatabase &db);
void SaveSettings();
// prefix + number, padded on the left with "0" to 13 characters.
QString GetNumber(const QVariant &prefix, const QVariant &number);

// --- conversions ------------------------------------------------------------------------
// The leading whole number of the text (after blanks), 0 when it does not begin with one.
qint64 wholeNumber(const QString &text);
// Off only when the text begins with "否".
bool yesNo(const QString &text);

// One key of the settings table: its default, conversion and place in the state.
struct SettingKey {
    enum class Conv { AsStored, Text, Whole, YesNo };
    QString key;
    Conv conv;
    QString AppState::*text = nullptr;
    int AppState::*number = nullptr;
    bool AppState::*flag = nullptr;
};
// The keys RefreshSettings reads, in order (积分设置 is read by the start-up alone).
const std::vector<SettingKey> &settingKeys();
// The default inserted for a key of the table.
QString settingDefault(const SettingKey &k, const AppState &s);

// The installation's setup.ini, section Installation.
QString installationSetting(const QString &startFolder, const QString &key);

} // namespace core
