#pragma once
// The earlier form of the list grid: no sorting, no fixed columns, settings in section
// "GridSetting" keyed by the MD5 digest of the grid's identity and the column number,
// saved at destruction even while hidden. Derived classes supply addrec, modirec and delrec.

#include "xpgrid.h"

namespace xp {

class xpgrid1 : public xpgrid {
    Q_OBJECT
public:
    explicit xpgrid1(QWidget *parent = nullptr);
    ~xpgrid1() override;

    void HeaderClick(int) override {}
    bool fixedColumn(int) const override { return false; }
    // Only a tag that begins with T marks a totalled column here.
    bool totalledColumn(int column) const override;
    QString GetId() const override;
    void LoadSetting() override;
    void SaveSetting() override;
    QString settingsMenuText() const override;

    // The command hook: "添加", "编辑", "删除" call the record methods; "字体" opens the
    // font dialog.
    void command(const QString &text);

protected:
    virtual void addrec() {}
    virtual void modirec() {}
    virtual void delrec() {}
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    std::optional<QString> keywordMask(const QString &keyword) const override;

private:
    void writeSettings();
};

} // namespace xp
