/*
 * Exercises the print90 form: its printer and paper boxes, the sample layout built from its grid,
 * and the preview made by the 刷新 button. The grid's column order and widths feed sampleLayout(),
 * and a refresh leaves a listener with text and pages and a previewform to show them. The
 * FakePrinters list is set up before the form, and when it is empty the form does not open.
 */
#include "dialog_recorder.h"
#include "fake_printers.h"
#include "reportprint90.h"
#include "windows.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace xp;

TEST(Print90, ListsPrintersAndPreviewsTheSample)
{
    testing_support::FakePrinters printers;
    print90 form;
    // The two boxes are told apart only by the order in which findChildren() lists them: printers,
    // then papers.
    auto *combo = form.findChildren<QComboBox *>().at(0);
    auto *papers = form.findChildren<QComboBox *>().at(1);
    EXPECT_EQ(combo->currentText(), "HP-LaserJet");
    bool portShown = false;
    for (QLabel *l : form.findChildren<QLabel *>())
        portShown |= l->text() == "usb://HP/LaserJet";
    EXPECT_TRUE(portShown);
    combo->setCurrentIndex(1);
    EXPECT_EQ(papers->count(), 2);
    EXPECT_EQ(papers->currentText(), "A5");
    EXPECT_EQ(form.grid()->model()->rowCount(), 200);

    // Columns in display order, a narrow one left out; fields from 9000 + 1000, width x 100.
    form.grid()->horizontalHeader()->moveSection(2, 0);
    // Lowered first so that the header can take a section of 8 pixels.
    form.grid()->horizontalHeader()->setMinimumSectionSize(1);
    form.grid()->setColumnWidth(1, 8);
    form.grid()->setColumnWidth(0, 120);
    form.grid()->setColumnWidth(2, 90);
    const report::Layout l = form.sampleLayout();
    QStringList fields;
    for (const report::LayoutObject &o : l.objects)
        if (o.kind == report::ObjectKind::Field && o.top == 17500)
            fields << QString("%1@%2+%3").arg(o.expression).arg(o.left).arg(o.width);
    // Each field is set in by 400 from its column's start: col3 prints at 10000 + 400 with a width
    // of 90 x 100 - 400 = 8600, and col1 at 10000 + 9000 + 400 = 19400.
    EXPECT_EQ(fields, QStringList({"col3@10400+8600", "col1@19400+11600"}));
    ASSERT_TRUE(l.band(report::BandCode::Summary));
    EXPECT_EQ(l.band(report::BandCode::PageFooter)->height, 7000);

    form.show();
    form.resize(1100, 800);
    QPushButton *refresh = nullptr;
    for (QPushButton *b : form.findChildren<QPushButton *>())
        if (b->text() == "刷新")
            refresh = b;
    ASSERT_TRUE(refresh);
    QTest::mouseClick(refresh, Qt::LeftButton);
    ASSERT_TRUE(form.reportform());
    EXPECT_EQ(form.reportform()->paperwidth(), 2100);
    ASSERT_TRUE(form.reportListener());
    const QString text = form.reportListener()->text;
    // The captions and values come in the moved order, col3 before col1, and the narrow column is
    // absent.
    EXPECT_TRUE(text.startsWith(" 汇总报表\r\n英文 行号\r\nTest text 1 第1行\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Test text 200 第200行")) << text.toStdString();
    EXPECT_TRUE(form.reportListener()->hasPages());
    testing_support::screenshot(&form, "print90.png");
    // A second refresh replaces the preview.
    QTest::mouseClick(refresh, Qt::LeftButton);
    // The old preview has to be gone from the form's children by the time the click returns.
    EXPECT_EQ(form.findChildren<previewform *>().size(), 1);
}

TEST(Print90, DoesNotOpenWithoutPrinters)
{
    testing_support::FakePrinters printers;
    printers.list.clear();
    testing_support::RecordingDialogs rec;
    print90 form;
    EXPECT_EQ(form.exec(), QDialog::Rejected);
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.last().text, "没有找到打印机，请先安装打印机再试！");
    EXPECT_EQ(rec.last().title, "错误");
}
