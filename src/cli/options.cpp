// One argument parser for every kesto-cli command, so options, values and usage errors behave alike.
#include "cli/options.h"

#include <algorithm>

namespace {

const OptionSpec* FindOption(const CommandSyntax& syntax, std::string_view name) {
    const auto it = std::find_if(syntax.Options.begin(), syntax.Options.end(),
                                 [name](const OptionSpec& o) { return o.Name == name; });
    return it == syntax.Options.end() ? nullptr : &*it;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

std::size_t ParsedArgs::Count(std::string_view option) const {
    return static_cast<std::size_t>(
        std::count_if(given_.begin(), given_.end(), [option](const auto& g) { return g.first == option; }));
}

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

ParsedArgs ParseArgs(const Args& args, const CommandSyntax& syntax) {
    using Operands = CommandSyntax::Operands;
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
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const OptionSpec* option = FindOption(syntax, std::string_view(a).substr(0, equals));
        if (option == nullptr || (equals != std::string::npos && option->ValueNoun.empty()))
            throw UsageProblem(unknown + Quoted(a));
        if (option->ValueNoun.empty()) {
            parsed.given_.emplace_back(option->Name, std::string());
        } else if (equals != std::string::npos) {
            parsed.given_.emplace_back(option->Name, a.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            parsed.given_.emplace_back(option->Name, args[++i]);
        } else {
            throw UsageProblem(a + " needs " + std::string(option->ValueNoun));
        }
    }
    return parsed;
}

NormSet NormsChosen(const ParsedArgs& parsed) {
    const std::optional<std::string> name = parsed.Value(NormsOption);
    if (!name) return NormSet::Linear;
    const auto it = std::find(NormSetNames.begin(), NormSetNames.end(), *name);
    if (it == NormSetNames.end())
        throw UsageProblem("unknown norm set " + Quoted(*name) + " (Linear, Elderly, Young or WDRC)");
    return static_cast<NormSet>(it - NormSetNames.begin());
}
