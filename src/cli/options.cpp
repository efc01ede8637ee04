// One argument parser for every kesto-cli command, so options, values and usage errors behave alike.
#include "cli/options.h"

#include <algorithm>
#include <iterator>

namespace {

// The match is exact, so abbreviations and other letter case are not found. The pointer leads into
// syntax.Options and holds as long as that vector lives unchanged; nullptr means the command
// doesn't take the option.
const OptionSpec* FindOption(const CommandSyntax& syntax, std::string_view name) {
    const auto it = std::find_if(syntax.Options.begin(), syntax.Options.end(),
                                 [name](const OptionSpec& o) { return o.Name == name; });
    return it == syntax.Options.end() ? nullptr : &*it;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// How the help names an option's value and says what the option does; an option missing here is
// described by its value's noun from the syntax.
struct OptionText {
    std::string_view Name, Value, Description;
};
// This table feeds the help text alone: an option is accepted because a command's syntax lists it,
// not because it stands here. Names must be spelled exactly as in the syntaxes to be found.
constexpr OptionText OptionTexts[] = {
    {"--json", "", "JSON instead of text"},
    {"--csv", "", "comma-separated values with a header row instead of tab-separated text"},
    {"--norms", "SET", "the norm set: Linear (the default), Elderly, Young or WDRC"},
    {"--files-from", "LIST", "also the files and folders named in LIST, one a line (- reads standard input)"},
    {"--files-from0", "LIST", "the same with names ended by NUL bytes, as find -print0 writes them"},
    {"--ini", "FILE", "the settings file (KESTO2.INI in the working folder when not given)"},
    {"-o", "OUT", "the file to write"},
    {"--view", "VIEW", "the view to draw: First, Second or Change"},
    {"--size", "WxH", "the picture's width and height in pixels"},
    {"--form", "FORM", "a blank form, A or B"},
    {"--subject", "FILE", "the form of a subject file, with its answers filled in"},
    {"--id", "ID", "the patient ID to look for"},
    {"--name", "TEXT", "the last name to look for"},
    {"--date", "TEXT", "the test date to look for"},
    {"--chart", "VIEW", "also draw the history chart of a view (First, Second or Change) as the PNG file -o"},
    {"--format", "FORMAT", "fhir (one bundle per subject file) or csv (one table, a row per file)"},
    {"--bundle", "TYPE", "the bundle's type: collection (the default) or transaction"},
    {"--bom", "",
     "start the table with a byte order mark and keep text cells from being run as formulas, for "
     "spreadsheet programs"},
    {"--questionnaire", "FORM", "the questionnaire of form A or B itself instead of subject files"},
    {"--definitions", "", "our Questionnaires, code systems and value sets instead of subject files"},
    {"--server", "URL", "the FHIR server's base URL (else [Fhir] ServerUrl of the settings file)"},
    {"--since", "TIME", "only responses the server changed after this date and time"},
    {"--listen", "ADDRESS:PORT", "where the tablet's page is served (else [Tablet] Listen)"},
    {"--timeout", "MINUTES", "end the session after this many minutes (the answers so far are kept)"},
    {"--version", "ID", "the version to restore, as kesto-cli versions lists it"},
    {"--in-place", "", "restore the file itself; what it holds now is kept as a version first"},
    {"--yes", "", "confirm: every version of the file is deleted for good"},
};

}  // namespace

// Repeats count separately, and flags count too, since the parser stores them with an empty value.
std::size_t ParsedArgs::Count(std::string_view option) const {
    return static_cast<std::size_t>(
        std::count_if(given_.begin(), given_.end(), [option](const auto& g) { return g.first == option; }));
}

// Searching from the back makes a later option override an earlier one: "--norms Young --norms
// WDRC" gives WDRC. A flag that was given returns an empty string, not nullopt.
std::optional<std::string> ParsedArgs::Value(std::string_view option) const {
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == option) return it->second;
    return std::nullopt;
}

std::vector<std::string> ParsedArgs::Values(std::string_view option) const {
    std::vector<std::string> values;
    for (const auto& [name, value] : given_)
        if (name == option) values.push_back(value);
    return values;
}

std::string OptionsHelp(const CommandSyntax& syntax, std::string_view indent) {
    std::string help;
    for (const OptionSpec& option : syntax.Options) {
        const auto known = std::find_if(std::begin(OptionTexts), std::end(OptionTexts),
                                        [&](const OptionText& t) { return t.Name == option.Name; });
        const bool described = known != std::end(OptionTexts);
        std::string term(option.Name);
        if (!option.ValueNoun.empty()) term += " " + std::string(described ? known->Value : "VALUE");
        // The command's own description goes before the common text; the value's noun is the last
        // resort, so a flag with neither gets a blank description.
        std::string description(!option.Description.empty() ? option.Description
                                : described                 ? known->Description
                                                            : std::string_view());
        if (description.empty()) description = option.ValueNoun;
        // Descriptions start 20 columns after the indent: "--ini FILE" has 10 characters and gets
        // 10 spaces. A term of 20 or more, such as "--listen ADDRESS:PORT" with 21, gets two; the
        // size test also keeps the unsigned subtraction from wrapping.
        help += std::string(indent) + term + std::string(term.size() < 20 ? 20 - term.size() : 2, ' ') +
                description + "\n";
    }
    return help;
}

ParsedArgs ParseArgs(const Args& args, const CommandSyntax& syntax) {
    using Operands = CommandSyntax::Operands;
    // A pass of its own lets help win over mistakes that stand before it, as in "--bogus --help".
    // It doesn't tell values from options, so "--ini --help" asks for help too.
    for (const std::string& a : args) {
        if (a == "--") break;
        // A syntax that declares "-h" or "--help" itself keeps it as an ordinary option. The
        // exception carries a pointer that is read after the command has unwound, so the syntax
        // must outlive the command's call.
        if ((a == "--help" || a == "-h") && FindOption(syntax, a) == nullptr) throw HelpRequested{&syntax};
    }
    // A command without operands has only options, so anything else is just an unknown argument.
    const char* const unknown = syntax.Takes == Operands::None ? "unknown argument " : "unknown option ";
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" is an operand: the usual name of standard input.
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            if (syntax.Takes == Operands::None) throw UsageProblem(unknown + Quoted(a));
            if (syntax.Takes == Operands::One && !parsed.Operands.empty())
                throw UsageProblem(std::string(syntax.SecondOperand));
            parsed.Operands.push_back(a);
            continue;
        }
        // Just the first "--" is dropped; a second one is already past optionsEnded and becomes an
        // operand.
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Long options split at the first '=', so "--ini=a=b" has the value "a=b". For the rest
        // npos makes substr keep the whole argument, and "-o=x" is looked up under that full text.
        const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const OptionSpec* option = FindOption(syntax, std::string_view(a).substr(0, equals));
        // A flag with a value attached, such as "--json=1", is refused like an unknown option.
        if (option == nullptr || (equals != std::string::npos && option->ValueNoun.empty()))
            throw UsageProblem(unknown + Quoted(a));
        if (option->ValueNoun.empty()) {
            // given_ keeps a view of the syntax's name, not of the argument, so the name's
            // characters must outlive the ParsedArgs.
            parsed.given_.emplace_back(option->Name, std::string());
        } else if (equals != std::string::npos) {
            // "--ini=" counts as given, with an empty value.
            parsed.given_.emplace_back(option->Name, a.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken whatever it looks like, so "--files-from -" works and "-o
            // --json" names a file "--json". Advancing i keeps it from being parsed again.
            parsed.given_.emplace_back(option->Name, args[++i]);
        } else {
            throw UsageProblem(a + " needs " + std::string(option->ValueNoun));
        }
    }
    return parsed;
}

// The last --norms decides, and an unknown name in an earlier one goes unnoticed.
NormSet NormsChosen(const ParsedArgs& parsed) {
    const std::optional<std::string> name = parsed.Value(NormsOption);
    if (!name) return NormSet::Linear;
    const auto it = std::find(NormSetNames.begin(), NormSetNames.end(), *name);
    if (it == NormSetNames.end())
        throw UsageProblem("unknown norm set " + Quoted(*name) + " (Linear, Elderly, Young or WDRC)");
    // The name's position becomes the enum value, so NormSetNames must keep the order of NormSet,
    // counted from 0.
    return static_cast<NormSet>(it - NormSetNames.begin());
}
