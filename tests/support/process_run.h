// Running a real program from a test: exact argument bytes (no shell), both streams captured, and a
// scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct ProcessRun {
    int Exit = -1;  // -1 when the program did not end normally
    std::string Out, Err;
};

inline std::string FileContents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `program` (looked up on PATH when it has no slash) with `args`. The streams go through files
// in `scratch`, which are removed afterwards. The locale is fixed, so decimal separators and month
// names do not depend on the host.
inline ProcessRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / ".stdout", err = scratch / ".stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProcessRun run;
    run.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Out = FileContents(out);
    run.Err = FileContents(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// A fixture with an empty folder of the test's own under the system's temporary folder, removed
// afterwards, and kesto-cli run with the streams kept out of it.
class CliTest : public ::testing::Test {
protected:
    std::filesystem::path Dir;
    const std::filesystem::path Examples = std::filesystem::path(KESTO_SOURCE_DIR) / "examples";

    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() /
              ("kesto-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir / "out");
        scratch_ = Dir.string() + ".run";
        std::filesystem::create_directories(scratch_);
    }
    void TearDown() override {
        std::filesystem::remove_all(Dir);
        std::filesystem::remove_all(scratch_);
    }

    ProcessRun Exec(const std::string& program, const std::vector<std::string>& args) const {
        return RunProgram(program, args, scratch_);
    }
    std::string Example(const std::string& name) const { return (Examples / name).string(); }
    // A path in the test's empty output folder.
    std::string Out(const std::string& name) const { return (Dir / "out" / name).string(); }

    // For the tests that run kesto-cli (kesto_add_test ... RUNS kesto-cli, which defines KESTO_CLI_PATH).
#ifdef KESTO_CLI_PATH
    ProcessRun Cli(const std::vector<std::string>& args) const { return Exec(KESTO_CLI_PATH, args); }

    // A refused command: the exit code, a message naming `named`, nothing on stdout, and nothing
    // written to the output folder, not even a temporary file.
    struct Refusal {
        std::vector<std::string> Args;
        int Exit;
        std::string Named;
    };
    void ExpectRefused(const Refusal& c) const {
        std::string shown;
        for (const std::string& a : c.Args) shown += a + " ";
        SCOPED_TRACE(shown);
        const ProcessRun run = Cli(c.Args);
        EXPECT_EQ(run.Exit, c.Exit);
        EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(std::filesystem::is_empty(Dir / "out")) << std::filesystem::directory_iterator(Dir / "out")->path();
    }
#endif

private:
    std::filesystem::path scratch_;
};
