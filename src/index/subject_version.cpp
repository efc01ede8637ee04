// Stamps of kept versions (user, host, program, time) and their bytes.
#include "index/subject_version.h"

#include "index/patient_index.h"

#include <QString>
#include <QSysInfo>
#include <QtGlobal>

#include <algorithm>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#ifndef KESTO_PROGRAM_VERSION
#error "KESTO_PROGRAM_VERSION is set by src/index/CMakeLists.txt"
#endif

namespace {

// The account the program runs under, as the system names it; the environment only when the system
// cannot say (a user id without an entry, in a container).
std::string UserName() {
#ifdef _WIN32
    return qEnvironmentVariable("USERNAME").toStdString();
#else
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    for (const char* variable : {"USER", "LOGNAME"})
        if (qEnvironmentVariableIsSet(variable)) return qEnvironmentVariable(variable).toStdString();
    return "uid " + std::to_string(geteuid());
#endif
}

}  // namespace

std::string_view VersionKindName(VersionKind kind) {
    switch (kind) {
        case VersionKind::Save:
            return "save";
        case VersionKind::Index:
            return "index";
        case VersionKind::Restore:
            return "restore";
        case VersionKind::Tablet:
            return "tablet";
        case VersionKind::Import:
            return "import";
    }
    return "save";
}

VersionStamp StampAt(VersionKind kind, const std::string& savedAtUtc) {
    static const std::string user = UserName();
    static const std::string host = QSysInfo::machineHostName().toStdString();
    return {savedAtUtc, user, host, KESTO_PROGRAM_VERSION, kind};
}

VersionStamp StampNow(VersionKind kind) {
    return StampAt(kind, UtcTimestampNow());
}

SubjectRecord RecordOfVersion(const SubjectVersion& version) {
    SubjectRecord record{};
    std::memcpy(&record, version.Content.data(), std::min(version.Content.size(), sizeof record));
    return record;
}

std::string BytesOfRecord(const SubjectRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}
