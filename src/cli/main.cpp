// kesto-cli: scores, charts, PDF printouts and the patient index, without a display.
#include "canvas/qt/qt_canvas.h"
#include "cli/commands.h"
#include "cli/output_file.h"
#include "exports/json_string.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <iostream>

namespace {

char* ProgramPath = nullptr;  // argv[0], handed to the application object

struct Command {
    const char* Name;
    int (*Run)(const Args&);
    const char* const* Usage;
    // Plain: no Qt; QtCore: the database drivers need an application object; QtGui: draws text, so
    // needs fonts, on the offscreen platform.
    enum class Runtime { Plain, QtCore, QtGui } Needs;
};

const Command Commands[] = {
    {"score", RunScore, &ScoreUsage, Command::Runtime::Plain},
    {"rescore", RunRescore, &RescoreUsage, Command::Runtime::Plain},
    {"chart", RunChart, &ChartUsage, Command::Runtime::QtGui},
    {"report", RunReport, &ReportUsage, Command::Runtime::QtGui},
    {"questionnaire", RunQuestionnaire, &QuestionnaireUsage, Command::Runtime::QtGui},
    {"index", RunIndex, &IndexUsage, Command::Runtime::QtCore},
    {"search", RunSearch, &SearchUsage, Command::Runtime::QtCore},
    {"history", RunHistory, &HistoryUsage,
     Command::Runtime::Plain},  // draws only with --chart: it starts its own
    {"export", RunExport, &ExportUsage, Command::Runtime::Plain},
    {"versions", RunVersions, &VersionsUsage, Command::Runtime::QtCore},
    {"restore", RunRestore, &RestoreUsage, Command::Runtime::QtCore},
    {"forget", RunForget, &ForgetUsage, Command::Runtime::QtCore},
    {"send", RunSend, &SendUsage, Command::Runtime::Plain},
    {"import", RunImport, &ImportUsage, Command::Runtime::Plain},
    {"tablet", RunTablet, &TabletUsage, Command::Runtime::QtCore},
};

// The syntax a command parses with, as its parser hands it over for --help.
const CommandSyntax* SyntaxOf(const Command& command) {
    try {
        command.Run({"--help"});
    } catch (const HelpRequested& help) {
        return help.Syntax;
    }
    return nullptr;
}

// Each command with its options, from the tables the commands parse with (the man page is made from it).
void PrintHelp() {
    std::cout
        << "kesto-cli: the KESTO questionnaire's scores, charts and printouts from subject files (.KSQ).\n\n"
           "Commands:\n";
    for (const Command& c : Commands) {
        std::cout << "  " << *c.Usage << "\n";
        if (const CommandSyntax* syntax = SyntaxOf(c)) std::cout << OptionsHelp(*syntax, "        ");
    }
    std::cout
        << "\n  kesto-cli --help    this text (kesto-cli COMMAND --help: that command's usage and options)\n";
}

// Runs a command; a mistake in its arguments is reported with its usage line, and anything else that
// stops it (a settings file that cannot be read, memory) as "kesto-cli: MESSAGE" with exit 1, never
// as an abort. Output that could not be written fails the command, whatever it returned.
int Run(const Command& command, const Args& args) {
    int status = 1;
    try {
        status = command.Run(args);
    } catch (const HelpRequested& help) {
        std::cout << "usage: " << *command.Usage << "\n\nOptions:\n" << OptionsHelp(*help.Syntax);
        status = 0;
    } catch (const UsageProblem& problem) {
        status = UsageError(*command.Usage, problem.what());
    } catch (const std::exception& e) {
        PrintProblem(e.what());
        status = 1;
    } catch (...) {
        PrintProblem("stopped by an unexpected error");
        status = 1;
    }
    if (!FinishStandardOutput() && status == 0) status = 1;
    return status;
}

}  // namespace

void PrintProblem(const std::string& text) {
    std::cerr << "kesto-cli: " << ValidUtf8(text) << "\n";
}

int RunWithApplication(bool draws, const std::function<int()>& body) {
    int qtArgc = 1;
    char* qtArgv[] = {ProgramPath, nullptr};
    if (!draws) {
        QCoreApplication app(qtArgc, qtArgv);
        return body();
    }
    // No display is needed: draw on the offscreen platform unless the user chose another.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(qtArgc, qtArgv);
    InstallFontSubstitutions();
    return body();
}

int UsageError(const char* usage, const std::string& problem) {
    if (!problem.empty()) PrintProblem(problem);
    std::cerr << "usage: " << usage << "\n";
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: kesto-cli COMMAND [ARGS...]   (kesto-cli --help lists the commands)\n";
        return 2;
    }
    ProgramPath = argv[0];
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp();
        return 0;
    }
    for (const Command& c : Commands) {
        if (name != c.Name) continue;
        Args args(argv + 2, argv + argc);
        // Help needs no application: the parser answers it before the command does anything.
        const auto end = std::find(args.begin(), args.end(), "--");
        const bool help = std::find_if(args.begin(), end, [](const std::string& a) {
                              return a == "--help" || a == "-h";
                          }) != end;
        if (c.Needs == Command::Runtime::Plain || help) return Run(c, args);
        return RunWithApplication(c.Needs == Command::Runtime::QtGui, [&] { return Run(c, args); });
    }
    PrintProblem("unknown command \"" + name + "\"");
    std::cerr << "usage: kesto-cli COMMAND [ARGS...]   (kesto-cli --help lists the commands)\n";
    return 2;
}
