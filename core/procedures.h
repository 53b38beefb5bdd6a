#pragma once
// The procedure library: document numbers, amounts in capitals, pinyin initials and the
// small procedures the screens call by name.

#include "money.h"
#include "result.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QAbstractItemModel;

namespace core {

// --- document numbers ----------------------------------------------------------------------
// The counter width of a prefix: KH 3, every other (LS, XS, XT, BD...) 5.
int counterWidth(const QString &prefix);
// prefix + yymmdd + the day's counter, drawn atomically through GetNextId under the key
// prefix + yymmdd. A counter beyond its width is refused with a message (nullopt), as is
// a failed draw (reported through DataErr).
std::optional<QString> GetCodeNumber(const QSqlDatabase &db, const QString &prefix,
                                     const QDate &day = QDate::currentDate());
std::optional<QString> GetCodeNumber(const QSqlDatabase &db, const QString &prefix, int width,
                                     const QDate &day = QDate::currentDate());
// The same number as a data step that shows nothing, for a draw inside a transaction: the
// draw's error, or the used-up message when the day's counter is past its width.
platform::Result<QString> drawCodeNumber(const QSqlDatabase &db, const QString &prefix,
                                         const QDate &day = QDate::currentDate());
// prefix + till + the last digits of yyyymmdd (the three make 9 characters) + a four-digit
// counter under the key prefix + till.
std::optional<QString> GetCodeNumberOffline(const QSqlDatabase &db, const QString &prefix, const QString &till,
                                            const QDate &day = QDate::currentDate());

// --- amounts in capitals -------------------------------------------------------------------
// 12.34 -> 壹拾贰元叁角肆分; 0 -> empty; a negative amount reads 负 and its magnitude.
QString numtomoney(Money amount);
// A number or a Money value; anything else gives "不是数值！".
QString numtomoney(const QVariant &amount);

// --- pinyin initials -------------------------------------------------------------------------
// Letters and digits as they are, each Chinese character the upper-case initial of its
// pinyin, symbols unchanged.
QString TOPY(const QString &text);

// --- the other procedures ----------------------------------------------------------------------
// A column of an export: its model column, whether the total row sums it.
struct ExcelColumn {
    int column;
    bool totalled = false;
};
// Exports the model's rows (as they stand: sorted and filtered by the grid's proxy) to an
// .xlsx workbook chosen in a save dialog; the first column is written as text. The
// workbook is written to a temporary file and renamed. True when written.
bool toExcel(const QString &fileName, const QAbstractItemModel &model, const QList<ExcelColumn> &columns,
             bool totals);
// Writes the four keys of netConfig.ini in the start folder, the three secret ones scrambled.
bool SaveServerConfig(const QString &server, const QString &user, const QString &password,
                      const QString &database);
// "退出软件" ends the program; any other name runs the program's own command that TabPermit's
// ModelCmd names for it (registered by registerModelCommand). Text from the database is
// only a key into that table. False when the name has no known command.
bool RunModel(const QSqlDatabase &db, const QString &name);
void registerModelCommand(const QString &command, std::function<void()> run);
// The addresses of setup.ini [Installation] WebSite / Forum (http or https only).
bool GoWeb();
bool GoForum();
// Opens help.chm of the working folder with the desktop when it exists.
bool OpenHelp();
// projectcode of the tabproject row whose trimmed projectname equals the trimmed name.
std::optional<QString> PProjectcode(const QSqlDatabase &db, const QString &name);
// Cuts a label-scale code through the device object's reader (installed by the program);
// false and the arguments unchanged when none is installed or the code is no scale code.
bool GetCodeAndHeight(QString &code, Money &value, int &mode);
using CodeAndHeight = std::function<bool(QString &code, Money &value, int &mode)>;
void setCodeAndHeight(CodeAndHeight reader);

} // namespace core
