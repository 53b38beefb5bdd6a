/*
 * Sets Chinese as the default locale and gives the application two translators, both owned by it:
 * a small built-in table for file-type names and Qt's qtbase file. The locale is changed before
 * the file is looked for, so it stays changed when loading fails.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace platform {

namespace {

// Texts of Qt's file-type names that qtbase_zh_CN does not carry.
class Supplement final : public QTranslator {
public:
    using QTranslator::QTranslator;
    // The base class would report empty, since no translation file is loaded into this object.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        static const QHash<QByteArray, QString> iconProvider = {
            {"Folder", QStringLiteral("文件夹")},
            {"File Folder", QStringLiteral("文件夹")},
            {"Drive", QStringLiteral("驱动器")},
            {"Shortcut", QStringLiteral("快捷方式")},
            {"Alias", QStringLiteral("替身")},
            {"Unknown", QStringLiteral("未知")},
        };
        // A null string means not found, for another context or a source missing from the table;
        // Qt then goes on to the next translator or the source text.
        if (qstrcmp(context, "QAbstractFileIconProvider") == 0 || qstrcmp(context, "QFileIconProvider") == 0)
            return iconProvider.value(QByteArray(source));
        return {};
    }
};

} // namespace

bool installChineseTranslations(QCoreApplication &app)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Installed first, so it is asked last: Qt's own file wins where it has the text.
    QCoreApplication::installTranslator(new Supplement(&app));
    auto *qt = new QTranslator(&app);
    if (!qt->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                  QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}

} // namespace platform
