#pragma once
// The text of a PDF file as pdftotext reads it, for checking rendered reports.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

namespace testing_support {

inline QString pdfText(const QString &pdf)
{
    // TILL_KEEP_OUTPUT=folder keeps the files to look at.
    if (const QString keep = qEnvironmentVariable("TILL_KEEP_OUTPUT"); !keep.isEmpty()) {
        QFile::remove(keep + "/" + QFileInfo(pdf).fileName());
        QFile::copy(pdf, keep + "/" + QFileInfo(pdf).fileName());
    }
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(p.waitForFinished(30000));
    // The CJK fonts map some characters to radical forms: NFKC takes the Kangxi radicals
    // (口, 金) back; the supplement's simplified forms (页) need naming.
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QString("页"));
    return text;
}

} // namespace testing_support
