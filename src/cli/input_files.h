// The subject files a command works through: files and folders named as operands or listed in files.
#pragma once

#include "index/file_stamp.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct InputSources {
    std::vector<std::string> Operands;       // files and folders, as given
    std::vector<std::string> Lists;          // --files-from: one path a line; "-" is standard input
    std::vector<std::string> NulLists = {};  // --files-from0: each path ended by a NUL byte (find -print0)

    bool Empty() const { return Operands.empty() && Lists.empty() && NulLists.empty(); }
};

// What could not be used: a folder that cannot be listed, a list that cannot be read. Names are bytes
// as the file system gave them; the text is for a person and names what it is about.
using InputProblem = std::string;

// Hands each subject file to onFile as it is found, in order: the operands first, then each list's
// lines. A file is given as named (whatever its extension; reading it is the command's business); a
// folder gives its subject files (".KSQ" in any case), sorted by path, recursively, without following
// links to folders. Only the names of the folders being walked are held, and a list is read as it goes,
// so any number of files can be visited. A problem goes to onProblem and the walk goes on; a folder
// named by the user that holds no subject file at all is such a problem ("no subject files in ...").
void VisitInputFiles(const InputSources& sources,
                     const std::function<void(const std::filesystem::path&)>& onFile,
                     const std::function<void(const InputProblem&)>& onProblem);

// Every subject file of the sources in that order, and every problem, for commands that need the whole
// list before they start.
struct InputFiles {
    std::vector<std::filesystem::path> Files;
    std::vector<InputProblem> Problems;
};
InputFiles CollectInputFiles(const InputSources& sources);
// VisitInputFiles, but a name that names nothing at all goes to onMissing instead of onFile.
void VisitExistingInputFiles(const InputSources& sources,
                             const std::function<void(const std::filesystem::path&)>& onFile,
                             const std::function<void(const std::filesystem::path&)>& onMissing,
                             const std::function<void(const InputProblem&)>& onProblem);
// What the walk of a folder learnt of one of its subject files from the folder itself, without a lookup
// of the file's whole path: its stamp (of the file a link leads to), and whether its entry is a symbolic
// link. Known is false where the walk could not tell (a file named by the user or a list, a platform
// without it, a file that vanished meanwhile).
struct WalkedFile {
    bool Known = false;
    bool Link = false;
    FileStamp Stamp;
};
// VisitExistingInputFiles, with what the walk learnt of each file; a file it knows is not looked up
// again, so a folder's file costs one look at its folder's entry.
void VisitExistingInputFilesWithStatus(
    const InputSources& sources,
    const std::function<void(const std::filesystem::path&, const WalkedFile&)>& onFile,
    const std::function<void(const std::filesystem::path&)>& onMissing,
    const std::function<void(const InputProblem&)>& onProblem);
// CollectInputFiles, but a name that names nothing at all goes to onMissing at once and is not kept: an
// endless list of such names (a device read as a list) then costs no memory however long it runs.
InputFiles CollectInputFiles(const InputSources& sources,
                             const std::function<void(const std::filesystem::path&)>& onMissing);

// Whether a name ends in ".KSQ", in any case.
bool IsSubjectFileName(const std::filesystem::path& path);
