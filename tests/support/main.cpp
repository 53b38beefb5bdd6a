// GoogleTest's main with a Qt application on the offscreen platform.
#include <QApplication>
#include <QLocale>
#include <gtest/gtest.h>

namespace {
// An empty value counts as unset, so a variable exported as empty still gets the default, while a
// non-empty one from the caller's environment wins.
void defaultEnv(const char *name, const char *value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}
} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, because Qt chooses its platform plugin and event
    // dispatcher there.
    defaultEnv("QT_QPA_PLATFORM", "offscreen");
    defaultEnv("QT_NO_GLIB", "1");
    defaultEnv("TILL_STAGE_DIR", TILL_STAGE_DIR_DEFAULT);
    defaultEnv("TILL_SOURCE_DIR", TILL_SOURCE_DIR_DEFAULT);
    defaultEnv("TILL_PG_CONF", TILL_PG_CONF_DEFAULT);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    return RUN_ALL_TESTS();
}
