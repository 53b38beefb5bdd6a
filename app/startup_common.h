#pragma once
// What both programs do first: Chinese texts for Qt's own buttons, the start folder and
// the outside function library.

#include "dialogs.h"
#include "jpw.h"
#include "process.h"
#include "translations.h"

#include <QApplication>
#include <QDir>

namespace app {

inline void installChineseTexts(QApplication &a) { platform::installChineseTranslations(a); }

// The library from the start folder; when it is missing the program says so and ends.
inline void requireOutsideLibrary()
{
    if (!jpw::load(QDir::currentPath())) {
        platform::messageBox(QStringLiteral("程序文件JPW.DLL文件损坏或被移除!"), QStringLiteral("错误"),
                             platform::Icon::Stop);
        platform::exitProcess(1);
    }
}

} // namespace app
