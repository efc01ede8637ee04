// The save dialog's rules, apart from the dialog so they can be tested.
#include "shell/save_name.h"

// Settles the name a file is saved under. ResolveSaveName first completes the typed name through
// WithDefaultExtension and only then checks for an existing file, so the question concerns the
// file really written; both checks are passed in as functions, which keeps dialogs and disk access
// out.
std::string DefaultExtension(FileKind kind) {
    switch (kind) {
        case FileKind::Subject:
            return "KSQ";
        case FileKind::Pdf:
            return "pdf";
        case FileKind::Json:
            return "json";
        case FileKind::Csv:
            return "csv";
    }
    return "";
}

std::string WithDefaultExtension(const std::string& typed, FileKind kind) {
    const auto slash = typed.find_last_of("/\\");
    // Only the part after the last separator is searched, so the dot in "a.b/smith" is ignored and
    // the result is "a.b/smith.KSQ".
    const std::string name = slash == std::string::npos ? typed : typed.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    // "name." counts as typed without an extension, as does ".hidden".
    if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) return typed;
    std::string result = typed;
    // Drops the final dot so that "smith." becomes "smith.KSQ" and not "smith..KSQ".
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result + "." + DefaultExtension(kind);
}

std::optional<std::string> ResolveSaveName(const std::string& typed, FileKind kind,
                                           const std::function<bool(const std::string&)>& fileExists,
                                           const std::function<bool(const std::string&)>& askOverwrite) {
    const std::string name = WithDefaultExtension(typed, kind);
    if (fileExists(name) && !askOverwrite(name)) return std::nullopt;
    return name;
}
