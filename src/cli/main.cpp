// kesto-cli: scores, charts, PDF printouts and the patient index, without a display.
#include "cli/commands.h"
#include "cli/json_string.h"

#include <QFont>
#include <QGuiApplication>
#include <QtGlobal>

#include <iostream>

namespace {

struct Command {
    const char* Name;
    int (*Run)(const Args&);
    const char* const* Usage;
    bool NeedsGui;  // draws text, so needs fonts: a QGuiApplication on the offscreen platform
};

const Command Commands[] = {
    {"score", RunScore, &ScoreUsage, false},
    {"rescore", RunRescore, &RescoreUsage, false},
    {"chart", RunChart, &ChartUsage, true},
    {"report", RunReport, &ReportUsage, true},
    {"questionnaire", RunQuestionnaire, &QuestionnaireUsage, true},
    {"index", RunIndex, &IndexUsage, true},
    {"search", RunSearch, &SearchUsage, true},
    {"export", RunExport, &ExportUsage, false},
    {"versions", RunVersions, &VersionsUsage, true},
    {"restore", RunRestore, &RestoreUsage, true},
    {"forget", RunForget, &ForgetUsage, true},
};

void PrintHelp() {
    std::cout
        << "kesto-cli: the KESTO questionnaire's scores, charts and printouts from subject files (.KSQ).\n\n"
           "Commands:\n";
    for (const Command& c : Commands) std::cout << "  " << *c.Usage << "\n";
    std::cout << "\n  kesto-cli --help    this text\n";
}

// Runs a command; a mistake in its arguments is reported with its usage line.
int Run(const Command& command, const Args& args) {
    try {
        return command.Run(args);
    } catch (const UsageProblem& problem) {
        return UsageError(*command.Usage, problem.what());
    }
}

}  // namespace

void PrintProblem(const std::string& text) {
    std::cerr << "kesto-cli: " << ValidUtf8(text) << "\n";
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
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintHelp();
        return 0;
    }
    for (const Command& c : Commands) {
        if (name != c.Name) continue;
        Args args(argv + 2, argv + argc);
        if (!c.NeedsGui) return Run(c, args);
        // No display is needed: draw on the offscreen platform unless the user chose another.
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        int qtArgc = 1;
        QGuiApplication app(qtArgc, argv);
        QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
        QFont::insertSubstitution("System", "Liberation Sans");
        return Run(c, args);
    }
    PrintProblem("unknown command \"" + name + "\"");
    std::cerr << "usage: kesto-cli COMMAND [ARGS...]   (kesto-cli --help lists the commands)\n";
    return 2;
}
