// What the main window's tests share: the test's "today" and a counter of modified notices.
#pragma once

#include "shell/winmain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <fstream>
#include <iterator>
#include <string>

inline constexpr CalendarDate Today{2024, 5, 9};

// Counts the modified notices that reach the window.
class ModifiedCounter : public QObject {
  public:
    int Count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == TfmWinMain::ModifiedEventType) ++Count;
        return false;
    }
};

// A control of the main window (or any window) by its object name; a failure when there is none.
template <typename Widget>
Widget* Control(const QObject& window, const char* name) {
    auto* control = window.findChild<Widget*>(name);
    if (!control) ADD_FAILURE() << "no control named " << name;
    return control;
}

// Runs a menu command as a click would, and the events it posts.
inline void Trigger(QAction* action) {
    action->trigger();
    QCoreApplication::processEvents();
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
