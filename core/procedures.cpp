#include "procedures.h"

#include "connection.h"
#include "errors.h"
#include "process.h"
#include "settings.h"
#include "dialogs.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <xlsxwriter.h>

#include <memory>
#include <mutex>

namespace core {

// --- document numbers ------------------------------------------------------------------------

int counterWidth(const QString &prefix) { return prefix == QLatin1String("KH") ? 3 : 5; }

std::optional<QString> GetCodeNumber(const QSqlDatabase &db, const QString &prefix, const QDate &day)
{
    return GetCodeNumber(db, prefix, counterWidth(prefix), day);
}

namespace {
QString usedUp(const QString &prefix, int width)
{
    return QStringLiteral("今日%1单据编号已用完（最多%2个），无法生成新的单据编号！")
        .arg(prefix, QString(width, QLatin1Char('9')));
}

std::optional<QString> padded(qint64 n, int width, const QString &prefix)
{
    const QString digits = QString::number(n);
    if (digits.size() > width) {
        platform::messageBox(usedUp(prefix, width), QStringLiteral("错误"), platform::Icon::Stop);
        return std::nullopt;
    }
    return digits.rightJustified(width, QLatin1Char('0'));
}
} // namespace

platform::Result<QString> drawCodeNumber(const QSqlDatabase &db, const QString &prefix, const QDate &day)
{
    const int width = counterWidth(prefix);
    const QString key = prefix + day.toString(QStringLiteral("yyMMdd"));
    const platform::Result<qint64> n = nextId(db, key);
    if (!n)
        return n.error();
    const QString digits = QString::number(n.value());
    if (digits.size() > width)
        return platform::DbError::message(usedUp(prefix, width));
    return key + digits.rightJustified(width, QLatin1Char('0'));
}

std::optional<QString> GetCodeNumber(const QSqlDatabase &db, const QString &prefix, int width, const QDate &day)
{
    const QString key = prefix + day.toString(QStringLiteral("yyMMdd"));
    const auto n = GetNextId(db, key);
    if (!n)
        return std::nullopt;
    const auto counter = padded(*n, width, prefix);
    if (!counter)
        return std::nullopt;
    return key + *counter;
}

std::optional<QString> GetCodeNumberOffline(const QSqlDatabase &db, const QString &prefix, const QString &till,
                                            const QDate &day)
{
    const QString date = day.toString(QStringLiteral("yyyyMMdd"));
    const int keep = qBound(0, 9 - int(prefix.size() + till.size()), 8);
    const auto n = GetNextId(db, prefix + till);
    if (!n)
        return std::nullopt;
    const auto counter = padded(*n, 4, prefix);
    if (!counter)
        return std::nullopt;
    return prefix + till + date.right(keep) + *counter;
}

// --- amounts in capitals -------------------------------------------------------------------------

QString numtomoney(Money amount)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    const Money r = amount.rounded(2);
    if (r.isNegative())
        return QStringLiteral("负") + numtomoney(-r);

    const int64_t cents = r.units() / 100;
    const QString whole = QString::number(cents / 100);
    const int jiao = int(cents / 10 % 10), fen = int(cents % 10);

    QString t;
    const int len = int(whole.size());
    for (int p = 1; p <= len; ++p) {
        QString piece = digits[whole[len - p].unicode() - '0'];
        switch (p % 4) {
        case 2: piece += QStringLiteral("拾"); break;
        case 3: piece += QStringLiteral("佰"); break;
        case 0: piece += QStringLiteral("仟"); break;
        default: break;
        }
        if (p % 9 == 0)
            piece += QStringLiteral("亿");
        else if (p == 5 || p == 13)   // 万 and 万亿
            piece += QStringLiteral("万");
        t.prepend(piece);
    }
    const QString ling = QStringLiteral("零");
    if (t.endsWith(ling))
        t.chop(1);
    t.replace(QStringLiteral("零仟"), ling).replace(QStringLiteral("零佰"), ling).replace(QStringLiteral("零拾"), ling);
    while (t.contains(QStringLiteral("零零")))
        t.replace(QStringLiteral("零零"), ling);
    t.replace(QStringLiteral("零万"), QStringLiteral("万")).replace(QStringLiteral("零亿"), QStringLiteral("亿"));
    // A 万 group of zeros under 亿 says nothing.
    t.replace(QStringLiteral("亿万"), QStringLiteral("亿"));
    if (t.endsWith(ling))
        t.chop(1);
    if (!t.isEmpty())
        t += QStringLiteral("元");
    t += jiao ? digits[jiao] + QStringLiteral("角") : ling;
    t += fen ? digits[fen] + QStringLiteral("分") : ling;
    for (int i = 0; i < 2; ++i)
        if (t.endsWith(ling))
            t.chop(1);
    return t;
}

QString numtomoney(const QVariant &amount)
{
    if (amount.metaType() == QMetaType::fromType<Money>())
        return numtomoney(amount.value<Money>());
    switch (amount.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        return numtomoney(Money::fromInt(amount.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return numtomoney(Money::fromDouble(amount.toDouble()));
    default:
        return QStringLiteral("不是数值！");
    }
}

// --- pinyin initials --------------------------------------------------------------------------------

namespace {

// The first character of each letter in the first level of GB2312, which is ordered by
// pinyin: every character from one boundary up to the next has that letter.
struct Boundary {
    uint16_t code;
    char letter;
};
constexpr Boundary kFirstLevel[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'},
};
constexpr uint16_t kFirstLevelEnd = 0xD7F9;

class PinyinTable {
public:
    PinyinTable()
    {
        UErrorCode err = U_ZERO_ERROR;
        UConverter *cnv = ucnv_open("GB18030", &err);
        if (U_SUCCESS(err)) {
            for (const Boundary *b = std::begin(kFirstLevel); b != std::end(kFirstLevel); ++b) {
                const uint16_t end = (b + 1 == std::end(kFirstLevel)) ? kFirstLevelEnd + 1 : (b + 1)->code;
                for (uint16_t code = b->code; code < end; ++code) {
                    if ((code & 0xFF) < 0xA1 || (code & 0xFF) > 0xFE)
                        continue;
                    const char bytes[2] = {char(code >> 8), char(code & 0xFF)};
                    UChar out[4];
                    err = U_ZERO_ERROR;
                    const int32_t n = ucnv_toUChars(cnv, out, 4, bytes, 2, &err);
                    if (U_SUCCESS(err) && n == 1)
                        first_.insert(char16_t(out[0]), QLatin1Char(b->letter));
                }
            }
            ucnv_close(cnv);
        }
        err = U_ZERO_ERROR;
        translit_.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, err));
        if (U_FAILURE(err))
            translit_.reset();
    }

    // The initial of a Chinese character, or a null QChar when it has none.
    QChar initial(char32_t cp)
    {
        if (cp <= 0xFFFF) {
            auto it = first_.constFind(char16_t(cp));
            if (it != first_.constEnd())
                return *it;
        }
        UErrorCode err = U_ZERO_ERROR;
        if (uscript_getScript(UChar32(cp), &err) != USCRIPT_HAN || !translit_)
            return {};
        auto cached = others_.constFind(cp);
        if (cached != others_.constEnd())
            return *cached;
        icu::UnicodeString s{UChar32(cp)};
        translit_->transliterate(s);
        QChar letter;
        for (int32_t i = 0; i < s.length(); ++i) {
            const UChar c = s.charAt(i);
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                letter = QChar(c).toUpper();
                break;
            }
        }
        others_.insert(cp, letter);
        return letter;
    }

private:
    QHash<char16_t, QChar> first_;
    QHash<char32_t, QChar> others_;
    std::unique_ptr<icu::Transliterator> translit_;
};

PinyinTable &pinyin()
{
    static PinyinTable t;
    return t;
}

} // namespace

QString TOPY(const QString &text)
{
    static std::mutex m;
    std::lock_guard lock(m);
    PinyinTable &t = pinyin();
    QString out;
    out.reserve(text.size());
    for (char32_t cp : text.toUcs4()) {
        if (cp < 0x80) {
            out += QChar(char16_t(cp));
            continue;
        }
        const QChar letter = t.initial(cp);
        if (!letter.isNull())
            out += letter;
        else
            out += QString::fromUcs4(&cp, 1);   // symbols and what has no reading
    }
    return out;
}

// --- the other procedures ---------------------------------------------------------------------------

bool toExcel(const QString &fileName, const QAbstractItemModel &model, const QList<ExcelColumn> &columns, bool totals)
{
    platform::FileRequest req;
    req.title = QStringLiteral("保存为Excel文件");
    req.fileName = fileName + QStringLiteral(".xlsx");
    req.filter = QStringLiteral("Excel 文件 (*.xlsx)");
    const QString path = platform::dialogs().saveFile(req);
    if (path.isEmpty())
        return false;
    const QFileInfo target(path);
    if (target.exists() && !QFileInfo(target.absolutePath()).isWritable()) {
        platform::messageBox(QStringLiteral("无法覆盖指定文件，请关闭相关程序再试！"), QStringLiteral("错误"),
                             platform::Icon::Stop);
        return false;
    }
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".part");
    const QByteArray tempName = QFile::encodeName(temp);

    lxw_workbook *wb = workbook_new(tempName.constData());
    bool ok = wb != nullptr;
    if (ok) {
        lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
        ok = ws != nullptr;
        for (int c = 0; ok && c < columns.size(); ++c) {
            const QByteArray h = model.headerData(columns[c].column, Qt::Horizontal).toString().toUtf8();
            ok = worksheet_write_string(ws, 0, lxw_col_t(c), h.constData(), nullptr) == LXW_NO_ERROR;
        }
        std::vector<Money> sums(size_t(columns.size()));
        const int rows = model.rowCount();
        for (int r = 0; ok && r < rows; ++r) {
            for (int c = 0; ok && c < columns.size(); ++c) {
                const QVariant v = model.index(r, columns[c].column).data();
                std::optional<Money> n;
                if (c > 0) {
                    if (v.metaType() == QMetaType::fromType<Money>())
                        n = v.value<Money>();
                    else if (v.canConvert<double>() && v.metaType().id() != QMetaType::QString
                             && v.metaType().id() != QMetaType::QDateTime && v.metaType().id() != QMetaType::QDate)
                        n = Money::parse(v.toString());
                }
                if (n) {
                    sums[size_t(c)] += *n;
                    ok = worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), n->toDouble(), nullptr)
                         == LXW_NO_ERROR;
                } else {
                    const QByteArray s = v.toString().toUtf8();
                    ok = worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), s.constData(), nullptr)
                         == LXW_NO_ERROR;
                }
            }
        }
        if (ok && totals) {
            ok = worksheet_write_string(ws, lxw_row_t(rows + 1), 0, "合计", nullptr) == LXW_NO_ERROR;
            for (int c = 1; ok && c < columns.size(); ++c)
                if (columns[c].totalled)
                    ok = worksheet_write_number(ws, lxw_row_t(rows + 1), lxw_col_t(c), sums[size_t(c)].toDouble(),
                                                nullptr)
                         == LXW_NO_ERROR;
        }
        ok = (workbook_close(wb) == LXW_NO_ERROR) && ok;
    }
    if (ok) {
        // rename(2) replaces the old file in one step.
        ok = ::rename(tempName.constData(), QFile::encodeName(path).constData()) == 0;
        if (!ok) {
            QFile::remove(temp);
            platform::messageBox(QStringLiteral("无法覆盖指定文件，请关闭相关程序再试！"), QStringLiteral("错误"),
                                 platform::Icon::Stop);
            return false;
        }
    }
    if (!ok) {
        QFile::remove(temp);
        platform::messageBox(QStringLiteral("导出Excel文件失败！"), QStringLiteral("错误"), platform::Icon::Stop);
        return false;
    }
    platform::messageBox(QStringLiteral("当前内容已保存为Excel格式文件，文件存放位置及文件名为 \n") + path,
                         QStringLiteral("提示"), platform::Icon::Information);
    return true;
}

bool SaveServerConfig(const QString &server, const QString &user, const QString &password, const QString &database)
{
    NetConfig cfg;
    cfg.server = server;
    cfg.uid = user;
    cfg.pwd = password;
    cfg.database = database;
    return writeNetConfig(QDir::currentPath(), cfg);
}

namespace {
QHash<QString, std::function<void()>> &modelCommands()
{
    static QHash<QString, std::function<void()>> t;
    return t;
}
} // namespace

void registerModelCommand(const QString &command, std::function<void()> run)
{
    modelCommands().insert(command.trimmed().toLower(), std::move(run));
}

bool RunModel(const QSqlDatabase &db, const QString &name)
{
    if (name == QStringLiteral("退出软件"))
        platform::exitProcess(0);
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT ModelCmd FROM TabPermit WHERE ModelName = ? AND ModelType = 'C'"))) {
        DataErr(q.lastError());
        return false;
    }
    q.addBindValue(name);
    if (!q.exec()) {
        DataErr(q.lastError());
        return false;
    }
    if (!q.next())
        return false;
    const QString cmd = q.value(0).toString().trimmed().toLower();
    q.finish();
    auto it = modelCommands().constFind(cmd);
    if (it == modelCommands().constEnd()) {
        platform::messageBox(QStringLiteral("此功能在本系统中不可用！"), QStringLiteral("提示"),
                             platform::Icon::Information);
        return false;
    }
    (*it)();
    return true;
}

namespace {
bool openAddress(const QString &key)
{
    const QUrl url(installationSetting(QDir::currentPath(), key).trimmed());
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return platform::openWithDesktop(url.toString());
}
} // namespace

bool GoWeb() { return openAddress(QStringLiteral("WebSite")); }
bool GoForum() { return openAddress(QStringLiteral("Forum")); }

bool OpenHelp()
{
    const QString help = QDir::current().absoluteFilePath(QStringLiteral("help.chm"));
    return QFileInfo::exists(help) && platform::openWithDesktop(help);
}

std::optional<QString> PProjectcode(const QSqlDatabase &db, const QString &name)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("SELECT projectcode FROM tabproject WHERE TRIM(projectname) = ?")) ) {
        platform::messageBox(q.lastError().text(), QStringLiteral("错误"), platform::Icon::Stop);
        return std::nullopt;
    }
    q.addBindValue(name.trimmed());
    if (!q.exec()) {
        platform::messageBox(q.lastError().text(), QStringLiteral("错误"), platform::Icon::Stop);
        return std::nullopt;
    }
    return q.next() ? q.value(0).toString() : QString();
}

namespace {
CodeAndHeight g_codeAndHeight;
}

void setCodeAndHeight(CodeAndHeight reader) { g_codeAndHeight = std::move(reader); }

bool GetCodeAndHeight(QString &code, Money &value, int &mode)
{
    return g_codeAndHeight ? g_codeAndHeight(code, value, mode) : false;
}

} // namespace core
