// kesto-cli versions, restore and forget: the versions the patient index keeps of a subject file.
#include "cli/commands.h"
#include "cli/output_file.h"
#include "exports/json_string.h"

#include "files/file_system.h"
#include "files/subject_file.h"
#include "index/index_file_path.h"
#include "index/patient_index.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Lists, restores and deletes the versions the patient index holds of one subject file. The three
// commands follow one path: arguments are parsed and wrong usage is thrown before the index is
// opened, then the work runs in a try block that turns an error into a message and exit code 1.
// The IDs that the listing prints are what restore takes. Restoring writes a version's stored
// content either to another file or, through the index, over the subject file itself.
const char* const VersionsUsage = "kesto-cli versions FILE [--ini FILE] [--json]";
const char* const RestoreUsage = "kesto-cli restore FILE --version ID (-o OUT | --in-place) [--ini FILE]";
const char* const ForgetUsage = "kesto-cli forget FILE --yes [--ini FILE]";

namespace fs = std::filesystem;

namespace {

// "--ini FILE" names the settings file; the default is the working folder's "KESTO2.INI".
constexpr OptionSpec IniOption{"--ini", "a file name"};
// Looks the value up by the name in IniOption, which each syntax table here also holds, so parsing
// and look-up cannot disagree.
std::string IniChosen(const ParsedArgs& parsed) {
    return parsed.Value(IniOption.Name).value_or("KESTO2.INI");
}

// The one subject file every command here names; it need not exist any more (its versions do).
std::string SubjectFileOperand(const ParsedArgs& parsed) {
    if (parsed.Operands.empty()) throw UsageProblem("name the subject file");
    return parsed.Operands[0];
}

long long VersionIdChosen(const ParsedArgs& parsed) {
    const std::optional<std::string> text = parsed.Value("--version");
    if (!text) throw UsageProblem("no --version (kesto-cli versions FILE lists their IDs)");
    long long id = 0;
    // The whole text must be the number: "12a" stops at the "a" and is refused, as is a number too
    // large for long long. A minus sign is read, so zero and negative values need the test of
    // their own.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), id);
    if (error != std::errc() || end != text->data() + text->size() || id <= 0)
        throw UsageProblem("--version needs a version ID, a number that kesto-cli versions lists, not \"" +
                           ValidUtf8(*text) + "\"");
    return id;
}

std::string Shown(const std::string& path) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string when optimising.
    std::string quoted = "\"";
    quoted += PathForDisplay(path);
    quoted += '"';
    return quoted;
}

void PrintJson(const std::vector<SubjectVersion>& versions) {
    std::string out = "[";
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const SubjectVersion& v = versions[i];
        // The separator goes before each item, so no comma trails the last one. Two versions give
        // "[", a line each with a comma after the first, then "]"; no versions give "[]".
        out += i == 0 ? "\n" : ",\n";
        out += " {\"id\": " + std::to_string(v.Id) + ", \"file\": " + JsonString(v.FilePath) +
               ", \"savedAt\": " + JsonString(v.SavedAt) + ", \"savedBy\": " + JsonString(v.SavedBy) +
               ", \"savedOn\": " + JsonString(v.SavedOn) +
               ", \"programVersion\": " + JsonString(v.ProgramVersion) + ", \"kind\": " + JsonString(v.Kind) +
               ", \"contentHash\": " + JsonString(v.ContentHash) + ", \"changes\": " + JsonString(v.Changes) +
               "}";
    }
    out += versions.empty() ? "]\n" : "\n]\n";
    std::cout << out;
}

// The same file: the same absolute, clean path, or the same file after links.
bool SameFile(const std::string& a, const std::string& b) {
    // Comparing the paths first also works when the file does not exist any more, a case in which
    // equivalent reports an error.
    if (AbsoluteCleanPath(a) == AbsoluteCleanPath(b)) return true;
    std::error_code ec;
    // Finds one file under two names, such as a symbolic or hard link. An error counts as not the
    // same.
    return fs::equivalent(PathFromUtf8(a), PathFromUtf8(b), ec) && !ec;
}

}  // namespace

int RunVersions(const Args& args) {
    static const CommandSyntax syntax{
        {IniOption, {"--json", ""}}, CommandSyntax::Operands::One, "one subject file only"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::string file = SubjectFileOperand(parsed);
    try {
        const PatientIndex index(ReadIndexSettings(IniChosen(parsed)));
        const std::vector<SubjectVersion> versions = index.Versions(file);
        // A file without versions is no error: this prints "[]", the plain listing prints nothing,
        // and both return 0.
        if (parsed.Has("--json")) {
            PrintJson(versions);
            return 0;
        }
        // One line a version, the ID first as restore's --version takes it. The file path and the
        // program version are only in the JSON form.
        for (const SubjectVersion& v : versions)
            std::cout << v.Id << '\t' << TabSeparatedField(v.SavedAt) << '\t'
                      << TabSeparatedField(ValidUtf8(v.SavedBy)) << '\t'
                      << TabSeparatedField(ValidUtf8(v.SavedOn)) << '\t' << TabSeparatedField(v.Kind) << '\t'
                      << TabSeparatedField(v.ContentHash) << '\t' << TabSeparatedField(ValidUtf8(v.Changes))
                      << '\n';
    } catch (const std::exception& e) {
        PrintProblem(PathForDisplay(e.what()));
        return 1;
    }
    return 0;
}

int RunRestore(const Args& args) {
    static const CommandSyntax syntax{
        {IniOption, {"--version", "a version ID"}, {"-o", "an output file"}, {"--in-place", ""}},
        CommandSyntax::Operands::One,
        "one subject file only"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::string file = SubjectFileOperand(parsed);
    const long long id = VersionIdChosen(parsed);
    // Refused outright, so that no -o is silently dropped in favour of another.
    if (parsed.Count("-o") > 1) throw UsageProblem("more than one output file");
    const bool inPlace = parsed.Has("--in-place");
    if (!inPlace && !parsed.Has("-o"))
        throw UsageProblem("no output file: -o OUT, or --in-place to restore the file itself");
    // Falls back to the file itself only with --in-place, since the check above has refused a call
    // with neither option.
    const std::string out = parsed.Value("-o").value_or(file);
    // Giving both options is accepted when -o names the subject file itself. The next check is the
    // reverse: -o alone may not reach that file, even through a link, because the plain write
    // further down keeps no version of what it replaces.
    if (inPlace && !SameFile(out, file))
        throw UsageProblem("--in-place restores " + Shown(file) + " itself, but -o names " + Shown(out));
    if (!inPlace && SameFile(out, file))
        throw UsageProblem("the output " + Shown(out) + " is the subject file itself: give --in-place to " +
                           "restore it (its current content is kept as a version first)");
    UseSettingsFile(IniChosen(parsed));
    // Done before the index is opened and before anything is written, so a refused output leaves
    // everything as it was.
    RefuseOwnFileAsOutput(PathFromUtf8(out));

    try {
        PatientIndex index(ReadIndexSettings(IniChosen(parsed)));
        const std::optional<SubjectVersion> version = index.VersionWithId(id);
        // The look-up goes by ID alone, so an ID that belongs to another file is found too. The
        // path comparison keeps that file's content from being restored here, and both cases get
        // the same message.
        if (!version || version->FilePath != CanonicalPath(file)) {
            PrintProblem("there is no version " + std::to_string(id) + " of " + Shown(file) +
                         " (kesto-cli versions lists them)");
            return 1;
        }
        if (inPlace) {
            // What the file holds now is kept first, in the transaction that records the restore, so
            // restoring loses nothing. A file that is not a subject file any more cannot be kept, and
            // is not overwritten either.
            try {
                // The write is handed over as a callback, so that RestoreInPlace decides when it
                // runs relative to keeping the current content. Only a SubjectFileError is handled
                // here; other errors reach the outer handler.
                index.RestoreInPlace(file, *version, [&] {
                    WriteOutputFile(PathFromUtf8(out), version->Content, "Cannot write the subject file");
                });
            } catch (const SubjectFileError& e) {
                PrintProblem(std::string(e.what()) +
                             "; its content cannot be kept as a version, so it is left as it is "
                             "(restore to another file with -o)");
                return 1;
            }
        } else {
            // Written directly, with no version recorded: the subject file itself is not the
            // output here.
            WriteOutputFile(PathFromUtf8(out), version->Content, "Cannot write the subject file");
        }
        std::cout << "restored version " << id << " of " << PathForDisplay(file) << " (" << version->SavedAt
                  << ", " << ValidUtf8(version->SavedBy) << " on " << ValidUtf8(version->SavedOn) << ") to "
                  << PathForDisplay(out) << "\n";
    } catch (const std::exception& e) {
        PrintProblem(PathForDisplay(e.what()));
        return 1;
    }
    return 0;
}

int RunForget(const Args& args) {
    static const CommandSyntax syntax{
        {IniOption, {"--yes", ""}}, CommandSyntax::Operands::One, "one subject file only"};
    const ParsedArgs parsed = ParseArgs(args, syntax);
    const std::string file = SubjectFileOperand(parsed);
    // Checked before the index is opened, so a call without --yes deletes nothing.
    if (!parsed.Has("--yes"))
        throw UsageProblem("forget deletes every version of " + Shown(file) + " for good: give --yes");
    try {
        PatientIndex index(ReadIndexSettings(IniChosen(parsed)));
        const PatientIndex::Forgotten forgotten = index.Forget(file);
        const std::size_t deleted = forgotten.Deleted;
        // Names the canonical path, the form in which restore compares a version's path too.
        // Nothing to delete prints "deleted 0 versions" and still returns 0.
        std::cout << "deleted " << deleted << (deleted == 1 ? " version" : " versions") << " of "
                  << PathForDisplay(CanonicalPath(file)) << "\n";
        // A warning only: the deletion has been reported by now, and the exit code stays 0.
        if (!forgotten.Lingering.empty()) PrintProblem(PathForDisplay(forgotten.Lingering));
    } catch (const std::exception& e) {
        PrintProblem(PathForDisplay(e.what()));
        return 1;
    }
    return 0;
}
