#pragma once
// Loads the staged "JPW.DLL" and runs each test in a fresh working folder.

#include "jpw.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace jpwtest {

inline QString stageDir() { return qEnvironmentVariable("TILL_STAGE_DIR"); }

inline QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A fresh working folder for each test, the previous one back afterwards.
class WorkFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    void TearDown() override { QDir::setCurrent(previous); }

    QString file(const QString &name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString previous;
};

// ... with the staged library loaded.
class InWorkFolder : public WorkFolder {
protected:
    void SetUp() override
    {
        WorkFolder::SetUp();
        QString error;
        ASSERT_TRUE(jpw::load(stageDir(), &error)) << error.toStdString();
    }
};

} // namespace jpwtest
