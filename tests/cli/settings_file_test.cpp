// kesto-cli's settings file (--ini, or KESTO2.INI in the working folder): only a regular file is read.
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class SettingsFileTest : public CliTest {};

TEST_F(SettingsFileTest, AFifoOrDeviceAsTheIniIsRefusedByNameWithoutWaiting) {
    const std::string fifo = (Dir / "KESTO2.INI").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);  // nobody writes to it
    for (const std::string& ini : {fifo, std::string("/dev/zero")}) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"search", "--ini", ini},
              std::vector<std::string>{"index", "--ini", ini, Dir.string()}}) {
            SCOPED_TRACE(args[0] + " " + ini);
            const ProcessRun run = Cli(args);
            EXPECT_EQ(run.Exit, 1);
            EXPECT_NE(run.Err.find("\"" + ini + "\": it is not a regular file"), std::string::npos)
                << run.Err;
            EXPECT_EQ(run.Out, "");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Dir / "KESTO2.sqlite"));
}

}  // namespace
