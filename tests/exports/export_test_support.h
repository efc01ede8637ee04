// What the export tests share: invented subjects beside the examples, and the FHIR validator run.
#pragma once

#include "core/subject_record.h"
#include "files/subject_file.h"
#include "support/process_run.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using Json = nlohmann::ordered_json;

// An invented subject; answers by position in its form, 24 bytes per condition.
struct TestSubject {
    std::string FileName;
    std::string LastName = "Tester", FirstName = "Tove", MiddleInitial = "K";
    std::string BirthDate = "04/05/1960", SubjectId = "T-1", Clinician = "Dr. Invented";
    std::string TestDate = "05/09/2024";
    std::string Comments = "Invented for a test.";
    int TestType = 0, FirstEnabled = 1, SecondEnabled = 1, FormA = 1;
    std::string First = "ABCDEFGABCDEFGABCDEFGABC", Second = "GFEDCBAGFEDCBAGFEDCBAGFE";
    int Experience = 1, DailyUse = 2, Difficulty = 3;

    SubjectRecord Record() const {
        ResetSubjectRecord({2024, 5, 9});
        SubjectRecord r = CurrentSubjectRecord;
        WriteTextField(r.LastName, LastName);
        WriteTextField(r.FirstName, FirstName);
        WriteTextField(r.MiddleInitial, MiddleInitial);
        WriteTextField(r.BirthDate, BirthDate);
        WriteTextField(r.SubjectId, SubjectId);
        WriteTextField(r.Clinician, Clinician);
        WriteTextField(r.TestDate, TestDate);
        WriteTextField(r.Comments, Comments);
        r.TestType = TestType;
        r.FirstEnabled = FirstEnabled;
        r.SecondEnabled = SecondEnabled;
        r.FormA = FormA;
        r.Experience = Experience;
        r.DailyUse = DailyUse;
        r.Difficulty = Difficulty;
        std::memcpy(r.Responses[0], First.data(), 24);
        std::memcpy(r.Responses[1], Second.data(), 24);
        return r;  // Scores left zero: the exports must score for themselves
    }
    std::string WriteInto(const std::filesystem::path& folder) const {
        const std::string path = (folder / FileName).string();
        WriteSubjectFile(path, Record());
        return path;
    }
};

// Subjects beside the examples, each for a case the examples do not have.
inline std::vector<TestSubject> CraftedSubjects() {
    std::vector<TestSubject> subjects(6);
    subjects[0].FileName = "BirthDateNotADate.KSQ";
    subjects[0].BirthDate = "spring 1950";
    subjects[1].FileName = "FirstDisabledFormB.KSQ";
    subjects[1].FirstEnabled = 0;
    subjects[1].FormA = 0;
    subjects[1].First = std::string(24, 'N');
    subjects[2].FileName = "DamagedAnswersNoId.KSQ";
    subjects[2].SubjectId = "";
    subjects[2].MiddleInitial = "";
    subjects[2].First = std::string("a\x01 Z", 4) + std::string(20, 'B');  // bytes that are no answers
    subjects[2].TestDate = "sometime";
    subjects[3].FileName = "NoAnswersAidCompare.KSQ";
    subjects[3].TestType = 1;
    subjects[3].First = std::string(24, 'N');
    subjects[3].Second = std::string(24, 'N');
    subjects[4].FileName = "Punctuation.KSQ";
    subjects[4].LastName = "O\"Neil, Jr";
    subjects[4].FirstName = " Ann\x01";  // a blank and a control byte a damaged file may hold
    subjects[4].Comments = "Line one, with \"quotes\"\r\nLine two\r\n\x81 unassigned byte";
    subjects[4].SubjectId = "A|B&C 1";
    subjects[4].TestDate = "2024-02-29";
    subjects[5].FileName = "NothingEnabled.KSQ";
    subjects[5].FirstEnabled = 0;
    subjects[5].SecondEnabled = 0;
    return subjects;
}

inline Json ParseJson(const std::string& text) {
    Json json = Json::parse(text, nullptr, false);
    EXPECT_FALSE(json.is_discarded()) << text.substr(0, 500);
    return json;
}

// Runs the FHIR validator over files; its output, and whether it found nothing to say.
struct ValidatorRun {
    bool Clean = false;
    std::string Output;
};
inline ValidatorRun Validate(const std::vector<std::string>& files) {
    std::vector<std::string> args = {std::string(KESTO_SOURCE_DIR) + "/tools/fhir-validator/validate.mjs"};
    args.insert(args.end(), files.begin(), files.end());
    const ProcessRun run = RunProgram("node", args);
    return {run.Exit == 0, run.Out + run.Err};
}
