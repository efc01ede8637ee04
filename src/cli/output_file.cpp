// Output files of kesto-cli: the same-file check against the inputs, and the messages of the one writer.
#include "cli/output_file.h"

#include "canvas/qt/qt_canvas.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "core/digest_set.h"
#include "exports/json_string.h"
#include "files/atomic_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <algorithm>
#include <optional>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <system_error>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// As the system says it, with any stray bytes of a name made readable.
std::string Shown(const fs::path& path) {
    std::string shown = "\"";
    shown += ValidUtf8(path.string());
    shown += '"';
    return shown;
}

using Identity = std::pair<std::uintmax_t, std::uintmax_t>;

// The file a path names after every link, as device and file number; nothing when it does not exist.
std::optional<Identity> IdentityOf(const fs::path& path) {
#ifdef _WIN32
    struct _stat64 st {};
    if (_wstat64(path.c_str(), &st) != 0) return std::nullopt;
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
#endif
    return Identity{static_cast<std::uintmax_t>(st.st_dev), static_cast<std::uintmax_t>(st.st_ino)};
}

struct OwnFile {
    fs::path Shown;              // as the command names it
    fs::path Resolved;           // after links, for a file that does not exist yet (the index's -wal)
    std::optional<Identity> Id;  // for a file that exists, so a hard link to it is found too
    std::string What;            // "the settings file"
};
std::vector<OwnFile> OwnFiles;

fs::path Resolved(const fs::path& path) {
    // Made absolute first: a relative name of a file that does not exist would stay relative.
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // A link to a file that is not there yet leads where a write through it would land (the settings
    // file before it is made, the index's -wal), which weakly_canonical leaves unresolved; a loop ends
    // the walk.
    fs::path at = absolute;
    for (int hop = 0; hop < 40; ++hop) {
        if (!fs::is_symlink(fs::symlink_status(at, ec)) || ec) break;
        const fs::path target = fs::read_symlink(at, ec);
        if (ec) break;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    fs::path resolved = fs::weakly_canonical(at, ec);
    return ec ? absolute : resolved;
}

[[noreturn]] void RefuseOver(const fs::path& output, const fs::path& input) {
    throw UsageProblem("the output " + Shown(output) + " is the input " + Shown(input) +
                       ": writing it would destroy the input");
}

// A write that failed, worded for the command (`what`: "Cannot write the PDF file").
OutputFileError WriteFailed(const std::string& what, const fs::path& path, const FileWriteError& e) {
    return OutputFileError(what + " " + Shown(path) + ": " + e.Reason() + ".");
}

}  // namespace

namespace {

std::uint64_t DigestOf(const Identity& id) {
    return MixBits(static_cast<std::uint64_t>(id.first) ^ MixBits(static_cast<std::uint64_t>(id.second)));
}

}  // namespace

void InputFileList::Add(const fs::path& input) {
    if (const std::optional<Identity> id = IdentityOf(input)) {
        digests_.push_back(DigestOf(*id));
        sorted_ = false;
    }
}

void InputFileList::RefuseAsOutput(const fs::path& output, const Revisit& inputs) {
    if (!sorted_) {
        std::sort(digests_.begin(), digests_.end());
        sorted_ = true;
    }
    const std::optional<Identity> id = IdentityOf(output);
    if (!id || !std::binary_search(digests_.begin(), digests_.end(), DigestOf(*id))) return;
    std::optional<fs::path> first;
    inputs([&](const fs::path& input) {
        if (IdentityOf(input) != id) return true;
        first = input;
        return false;
    });
    if (first) RefuseOver(output, *first);
}

void RefuseOutputOverInput(const fs::path& output, const std::vector<fs::path>& inputs) {
    // A few inputs: each looked at once.
    if (const std::optional<Identity> id = IdentityOf(output))
        for (const fs::path& input : inputs)
            if (IdentityOf(input) == id) RefuseOver(output, input);
    RefuseOwnFileAsOutput(output);
}

void UseSettingsFile(const std::string& iniPath) {
    const fs::path ini(iniPath);
    // Where the patient index lives whatever the settings say: beside them (see ReadIndexSettings).
    std::error_code ec;
    const fs::path index = (fs::absolute(ini, ec).parent_path() / "KESTO2.sqlite").lexically_normal();
    OwnFiles.clear();
    OwnFiles.push_back({ini, Resolved(ini), IdentityOf(ini), "the settings file"});
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const fs::path file = index.string() + suffix;
        OwnFiles.push_back({file, Resolved(file), IdentityOf(file), "the patient index"});
    }
}

void RefuseOwnFileAsOutput(const fs::path& output) {
    if (OwnFiles.empty()) UseSettingsFile("KESTO2.INI");
    const std::optional<Identity> id = IdentityOf(output);
    const fs::path resolved = Resolved(output);
    for (const OwnFile& own : OwnFiles) {
        if (resolved == own.Resolved || (id && id == own.Id))
            throw UsageProblem("the output " + Shown(output) + " is " + own.What + " " + Shown(own.Shown) +
                               ": writing it would destroy " + own.What);
    }
}

std::string TabSeparatedField(std::string_view text) {
    std::string field(text);
    for (char& c : field)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return field;
}

void WriteStandardOutput(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        throw OutputFileError(std::string("Cannot write the standard output: ") + std::strerror(errno) + ".");
}

bool FinishStandardOutput() {
    std::cout.flush();
    const bool streamFailed = !std::cout;
    const int streamError = errno;
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0 && !streamFailed) return true;
    const int error = streamFailed ? streamError : errno;
    PrintProblem(std::string("Cannot write the standard output: ") +
                 (error != 0 ? std::strerror(error) : "an output error") + ".");
    return false;
}

void WriteOutputFile(const fs::path& path, std::string_view bytes, const std::string& what) {
    RefuseOwnFileAsOutput(path);
    try {
        WriteFileAtomically(path, bytes);
    } catch (const FileWriteError& e) {
        throw WriteFailed(what, path, e);
    }
}

OutputFileStream::OutputFileStream(const fs::path& path, std::string what)
    : path_(path), what_(std::move(what)) {
    if (path_.empty()) return;
    RefuseOwnFileAsOutput(path_);
    identity_ = IdentityOf(path_);
    try {
        file_.emplace(path_);
    } catch (const FileWriteError& e) {
        throw WriteFailed(what_, path_, e);
    }
}

void OutputFileStream::RefuseAsInput(const fs::path& input) const {
    if (identity_ && IdentityOf(input) == identity_) RefuseOver(path_, input);
}

void OutputFileStream::Write(std::string_view piece) {
    // Standard output gets each piece at once: a reader at the other end of a pipe sees every row
    // as soon as it is made.
    if (!file_) return WriteStandardOutput(piece);
    try {
        file_->Write(piece);
    } catch (const FileWriteError& e) {
        throw WriteFailed(what_, path_, e);
    }
}

void OutputFileStream::Finish() {
    if (!file_) return;
    try {
        file_->Commit();
    } catch (const FileWriteError& e) {
        throw WriteFailed(what_, path_, e);
    }
}

void WritePngFile(const fs::path& path, int width, int height, const std::function<void(Canvas&)>& draw) {
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        throw OutputFileError("cannot make a " + std::to_string(width) + " x " + std::to_string(height) +
                              " image");
    // 96 dots per inch, the screen's resolution; a QImage's default of 72 would shrink every font.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        QtCanvas canvas(painter, width, height);
        draw(canvas);
    }

    // Encoded here and written by our own writer, so the file gets exactly the name given (Qt would
    // re-encode a name that is not UTF-8) and a failed write leaves nothing half done.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        throw OutputFileError("cannot make the PNG image: " + writer.errorString().toStdString());
    WriteOutputFile(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                    "Cannot write the PNG file");
}
