// Subject file reading and writing (first cut; see subject_file.h for the contract).
#include "files/subject_file.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

SubjectRecord LoadSubjectFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SubjectFileError("Cannot open file \"" + path + "\".");
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != SubjectRecordSize)
        throw SubjectFileError("\"" + path + "\" is not a subject file: it holds " + std::to_string(bytes.size()) +
                               " bytes, a subject file 592.");
    SubjectRecord record;
    std::memcpy(&record, bytes.data(), sizeof record);
    return record;
}

void ReadSubjectFile(const std::string& path) { CurrentSubjectRecord = LoadSubjectFile(path); }

void WriteSubjectFile(const std::string& path, const SubjectRecord& record) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
    if (!out) throw SubjectFileError("Cannot write file \"" + path + "\".");
}

void WriteSubjectFile(const std::string& path) { WriteSubjectFile(path, CurrentSubjectRecord); }
