// Running a real program from a test through QProcess: exact argument bytes (no shell), both streams
// captured, and a scratch folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#ifndef _WIN32
#include <QStandardPaths>

#include <unistd.h>
#endif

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

// The locale every program runs in.
inline constexpr const char* TestLocaleVariable = "LC_ALL";
inline constexpr const char* TestLocale = "C.UTF-8";

#ifndef _WIN32
// A POSIX argument may hold any bytes, and a QString would turn the ones that are not UTF-8 into U+FFFD.
// So QProcess sets up the child (streams, waiting), and the child runs the exact bytes itself: this
// argv and environment are built before the fork, so the child only calls execve, as it must.
class ExactExec {
  public:
    ExactExec(const std::string& program, const std::vector<std::string>& args) : path_(program) {
        if (program.find('/') == std::string::npos) {
            const QString found = QStandardPaths::findExecutable(QString::fromLocal8Bit(program.c_str()));
            if (!found.isEmpty()) path_ = found.toLocal8Bit().toStdString();
        }
        strings_.push_back(program);
        strings_.insert(strings_.end(), args.begin(), args.end());
        const std::string locale = std::string(TestLocaleVariable) + "=";
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string(*entry).rfind(locale, 0) != 0) environment_.push_back(*entry);
        environment_.push_back(locale + TestLocale);
        for (std::string& s : strings_) argv_.push_back(s.data());
        argv_.push_back(nullptr);
        for (std::string& s : environment_) envp_.push_back(s.data());
        envp_.push_back(nullptr);
    }
    [[noreturn]] void operator()() const {
        ::execve(path_.c_str(), argv_.data(), envp_.data());
        ::_exit(127);
    }

  private:
    std::string path_;
    std::vector<std::string> strings_, environment_;
    std::vector<char*> argv_, envp_;
};
#endif

// Runs `program` (looked up on PATH when it has no slash) with `args`, exact bytes and no shell, standard
// input empty, and returns both output streams. The locale is fixed, so decimal separators and month
// names do not depend on the host.
inline ProcessRun RunProgram(const std::string& program, const std::vector<std::string>& args) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    QStringList arguments;
    for (const std::string& a : args)
        arguments.append(QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size())));
#ifndef _WIN32
    const ExactExec exec(program, args);
    process.setChildProcessModifier([&exec] { exec(); });
#else
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(TestLocaleVariable, TestLocale);
    process.setProcessEnvironment(environment);
#endif
    process.start(QString::fromUtf8(program.data(), static_cast<qsizetype>(program.size())), arguments);
    ProcessRun run;
    if (!process.waitForStarted(-1)) {
        run.Exit = 127;  // as a shell reports a program it cannot run
        return run;
    }
    process.waitForFinished(-1);
    run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}

// A fixture with an empty folder of the test's own under the system's temporary folder, removed
// afterwards, and programs run from it. Cli() is there for the tests that run kesto-cli
// (kesto_add_test ... RUNS kesto-cli, which defines KESTO_CLI_PATH).
class CliTest : public ::testing::Test {
  protected:
    std::filesystem::path Dir;
    const std::filesystem::path Examples = std::filesystem::path(KESTO_SOURCE_DIR) / "examples";

    void SetUp() override {
        Dir = std::filesystem::temp_directory_path() /
              ("kesto-test-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir / "out");
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }

    ProcessRun Exec(const std::string& program, const std::vector<std::string>& args) const {
        return RunProgram(program, args);
    }
    std::string Example(const std::string& name) const { return (Examples / name).string(); }
    // A path in the test's empty output folder.
    std::string Out(const std::string& name) const { return (Dir / "out" / name).string(); }

#ifdef KESTO_CLI_PATH
    ProcessRun Cli(const std::vector<std::string>& args) const {
        return Exec(KESTO_CLI_PATH, args);
    }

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
        EXPECT_TRUE(std::filesystem::is_empty(Dir / "out"))
            << std::filesystem::directory_iterator(Dir / "out")->path();
    }
#endif
};
