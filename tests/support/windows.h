#pragma once
// Driving real windows on the offscreen platform with key and mouse events.

#include <QString>
#include <QWidget>
#include <functional>

#include <gtest/gtest.h>

namespace testing_support {

// Runs `driver` on the next modal window that opens (polled from the event loop), so a
// test can open a modal dialog with exec() and type into it. The driver runs once.
void whenModal(std::function<void(QWidget *modal)> driver, int timeoutMs = 5000);

// Types text into the widget with focus (or the given widget) as key events, in any script.
void typeText(QWidget *w, const QString &text);
void pressKey(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// The widget of that object name below the root, or nullptr.
template <class T = QWidget>
T *findChildNamed(QWidget *root, const QString &name) { return root->findChild<T *>(name); }

// The same, as a test failure when there is none.
template <class T = QWidget>
T *child(QWidget *root, const char *name)
{
    T *w = root ? root->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    EXPECT_NE(w, nullptr) << name << " in " << (root ? root->objectName().toStdString() : "nothing");
    return w;
}

// Saves a picture of the window (for looking at what was built); returns the path.
QString screenshot(QWidget *w, const QString &fileName);

} // namespace testing_support
