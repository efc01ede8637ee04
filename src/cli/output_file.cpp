// Output files of kesto-cli: the same-file check against the inputs, and the messages of the one writer.
#include "cli/output_file.h"

#include "cli/json_string.h"
#include "cli/options.h"
#include "files/atomic_file.h"

#include <system_error>

namespace fs = std::filesystem;

namespace {

// As the system says it, with any stray bytes of a name made readable.
std::string Shown(const fs::path& path) {
    return "\"" + ValidUtf8(path.string()) + "\"";
}

}  // namespace

void RefuseOutputOverInput(const fs::path& output, const std::vector<fs::path>& inputs) {
    for (const fs::path& input : inputs) {
        std::error_code ec;
        if (fs::equivalent(output, input, ec) && !ec)
            throw UsageProblem("the output " + Shown(output) + " is the input " + Shown(input) +
                               ": writing it would destroy the input");
    }
}

void WriteOutputFile(const fs::path& path, std::string_view bytes, const std::string& what) {
    try {
        WriteFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        throw OutputFileError(what + " " + Shown(path) + ": " + e.Reason() + ".");
    }
}
