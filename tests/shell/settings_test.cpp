// The settings file at start-up when it cannot be read: reported by name, and the start folder serves.
#include "core/subject_record.h"
#include "shell/winmain.h"
#include "support/scripted_prompts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace {

TEST(SettingsTest, AFifoAsTheSettingsFileIsReportedAndStartUpGoesOnWithTheStartFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string start = folder.path().toStdString() + "/";
    const std::string ini = start + "KESTO2.INI";
    ASSERT_EQ(mkfifo(ini.c_str(), 0644), 0);  // a read would wait for a writer that never comes

    ScriptedPrompts prompts;
    TfmWinMain window(prompts, start, "", [] { return CalendarDate{2024, 5, 9}; });
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.Errors.size(), 1u);
    EXPECT_NE(prompts.Errors[0].find("\"" + ini + "\": it is not a regular file"), std::string::npos)
        << prompts.Errors[0];
    EXPECT_EQ(DataPath, start);
    EXPECT_EQ(window.VisiblePage(), Page::Demographics);
    EXPECT_EQ(window.windowTitle(), "KESTO v2.1");

    // Closing cannot write it either: that is said too, the window closes and the FIFO stays.
    EXPECT_TRUE(window.close());
    EXPECT_EQ(prompts.Errors.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_fifo(ini));
}

}  // namespace
