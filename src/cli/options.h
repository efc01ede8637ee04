// The kesto-cli commands' arguments: one parser for the options, their values and the operands.
#pragma once

#include "core/norms.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using Args = std::vector<std::string>;

// A mistake in a command's arguments: main prints it with the command's usage line and exits with 2.
class UsageProblem : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct OptionSpec {
    std::string_view Name;  // "--norms", "-o"
    std::string_view
        ValueNoun;  // what its value is ("a norm set"), for "--norms needs a norm set"; empty: a flag
    // What the option does for this command, where that differs from the help's common text.
    std::string_view Description = {};
};

// What a command accepts. An argument that starts with '-' and is longer than that is an option;
// "--" ends the options; a long option's value may also be given as "--name=value".
struct CommandSyntax {
    enum class Operands { None, One, Many };
    std::vector<OptionSpec> Options;
    Operands Takes = Operands::Many;
    // For Operands::One: the complaint about a second operand ("one subject file only").
    std::string_view SecondOperand = {};
};

// "--help" (or "-h") among a command's arguments: main prints the command's usage and options from its
// syntax and exits with 0, so the help can never list other options than the parser takes.
struct HelpRequested {
    const CommandSyntax* Syntax;
};

// The options of a syntax for a person, one a line: "  --ini FILE          the settings file ...".
std::string OptionsHelp(const CommandSyntax& syntax, std::string_view indent = "  ");

class ParsedArgs {
  public:
    std::vector<std::string> Operands;

    std::size_t Count(std::string_view option) const;
    bool Has(std::string_view option) const { return Count(option) > 0; }
    // The value given last, or nothing when the option was not given.
    std::optional<std::string> Value(std::string_view option) const;
    // Every value of the option, in the order given.
    std::vector<std::string> Values(std::string_view option) const;

  private:
    friend ParsedArgs ParseArgs(const Args& args, const CommandSyntax& syntax);
    std::vector<std::pair<std::string_view, std::string>> given_;  // option name (from the syntax), value
};

// Splits a command's arguments into options and operands; throws UsageProblem for an unknown option,
// a missing value or an operand too many, and HelpRequested for --help before any of that.
ParsedArgs ParseArgs(const Args& args, const CommandSyntax& syntax);

// The option every scoring command shares: its value names a norm set.
inline constexpr std::string_view NormsOption = "--norms";
// The norm set of --norms, Linear when it is not given; throws UsageProblem for an unknown name.
NormSet NormsChosen(const ParsedArgs& parsed);
