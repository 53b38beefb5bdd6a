#include "xpgrid1.h"

#include "editmenu.h"
#include "formenv.h"
#include "jpw.h"

#include <QFontDialog>
#include <QHeaderView>

namespace xp {

namespace {
const QString kSection = QStringLiteral("GridSetting");
}

xpgrid1::xpgrid1(QWidget *parent) : xpgrid(parent)
{
    setRecordMark(false);
    setCellSelection(false);
}

xpgrid1::~xpgrid1()
{
    if (autosavesetting && started())
        writeSettings();
    // The settings are written; the base must not write them again.
    autosavesetting = false;
}

std::optional<QString> xpgrid1::keywordMask(const QString &keyword) const
{
    if (keyword.trimmed().compare(QLatin1String("zk"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return xpgrid::keywordMask(keyword);
}

bool xpgrid1::totalledColumn(int i) const
{
    return column(i).tag.startsWith(u'T', Qt::CaseInsensitive);
}

QString xpgrid1::GetId() const
{
    return jpw::isLoaded() ? jpw::MD5String(identity()) : QString();
}

void xpgrid1::LoadSetting()
{
    const QString id = GetId();
    if (id.isEmpty())
        return;
    jpw::iniSet(kSection, startPath(QStringLiteral("Config.ini")));
    for (int i = 0; i < columnCount(); ++i) {
        Column &c = column(i);
        const QString v = jpw::iniRead(id + QString::number(i + 1), QString()).trimmed().toUpper();
        if (v.isEmpty())
            continue;
        if (v == QLatin1String("HIDE")) {
            c.visible = false;
        } else {
            bool ok = false;
            const int w = v.toInt(&ok);
            if (ok && w > 0)
                c.width = w;
        }
    }
    applyColumns();
}

void xpgrid1::SaveSetting()
{
    writeSettings();
}

void xpgrid1::writeSettings()
{
    const QString id = GetId();
    if (id.isEmpty())
        return;
    jpw::iniSet(kSection, startPath(QStringLiteral("Config.ini")));
    for (int i = 0; i < columnCount(); ++i) {
        const Column &c = column(i);
        jpw::iniWrite(id + QString::number(i + 1), c.visible ? QString::number(c.width) : QStringLiteral("HIDE"));
    }
}

QString xpgrid1::settingsMenuText() const
{
    return QStringLiteral("设置表格");
}

void xpgrid1::command(const QString &text)
{
    const QString t = text.trimmed();
    if (t == QStringLiteral("添加"))
        addrec();
    else if (t == QStringLiteral("编辑"))
        modirec();
    else if (t == QStringLiteral("删除"))
        delrec();
    else if (t == QStringLiteral("字体")) {
        bool ok = false;
        const QFont f = QFontDialog::getFont(&ok, font(), this);
        if (ok) {
            QFont mine = font();
            mine.setFamily(f.family());
            mine.setPointSizeF(f.pointSizeF());
            setFont(mine);
        }
    }
}

void xpgrid1::mouseDoubleClickEvent(QMouseEvent *e)
{
    xpgrid::mouseDoubleClickEvent(e);
    modirec();
}

} // namespace xp
