// What the main window's tests share: the test's "today" and a counter of modified notices.
#pragma once

#include "shell/winmain.h"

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

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
