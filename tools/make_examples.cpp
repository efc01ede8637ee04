// kesto-make-examples OUTDIR: writes the synthetic example subject files of examples/, byte for byte.
#include "core/scoring.h"
#include "core/subject_record.h"
#include "files/subject_file.h"

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

namespace {

// One invented subject. Answers are given by position in the subject's form, 24 letters per condition.
struct Example {
    const char* FileName;
    CalendarDate TestDate;
    const char* LastName;
    const char* FirstName;
    const char* MiddleInitial;
    // Month comes first, as 12/24/1961 shows, while TestDate is given as year, month, day. An
    // empty string is allowed and is written like any other text.
    const char* BirthDate;
    const char* SubjectId;
    const char* Clinician;
    // A hex escape takes in every hex digit that follows it, so in "Caf\xE9 noise" the space is
    // what ends \xE9.
    const char* Comments;  // Windows-1252 bytes; line breaks are CR LF as the comments field stores them
    int Experience, DailyUse, Difficulty;
    // The last three are flags held as 0 or 1. FormA is 1 for form A and 0 for form B.
    int TestType, FirstEnabled, SecondEnabled, FormA;
    // N marks an item left unanswered. A disabled condition still needs its full string, so the
    // entry with SecondEnabled 0 carries 24 N's.
    const char* FirstAnswers;
    const char* SecondAnswers;
};

// Entries are filled in by position, so two swapped integers would still compile and give a wrong
// example file.
const std::vector<Example> Examples = {
    {"FormA_UnaidedAided.KSQ",
     {2024, 3, 14},
     "Example",
     "Ada",
     "Q",
     "01/02/1950",
     "EX-0001",
     "Dr. Imaginary",
     "Invented subject for trying the program.\r\nNot a real person.",
     2,
     3,
     1,
     0,
     1,
     1,
     1,
     "BCBCABDBCAEBCBABCDBCBCAB",
     "EFDEDFEDEEGEDFEDEFDEFDEE"},
    {"FormB_FirstAllA.KSQ",
     {2024, 5, 2},
     "Sample",
     "Sam",
     "",
     "12/24/1961",
     "EX-0002",
     "Dr. Imaginary",
     "Every First answer is A, every Second answer G.",
     1,
     2,
     2,
     0,
     1,
     1,
     0,
     "AAAAAAAAAAAAAAAAAAAAAAAA",
     "GGGGGGGGGGGGGGGGGGGGGGGG"},
    {"FormB_AidCompare.KSQ",
     {2024, 9, 30},
     "Demo",
     "Dora",
     "J",
     "07/07/1944",
     "EX-0003",
     "Clinician Fictitious",
     "Comparing two hearing aids.\r\nCaf\xE9 noise was her main complaint.",
     3,
     3,
     2,
     1,
     1,
     1,
     0,
     "DEDCDFEDEDCEDEFDCDEDDEDC",
     "EFEDEGFEFEDFEFGEDEFEEFED"},
    {"FormA_Unanswered.KSQ",
     {2025, 1, 20},
     "Placeholder",
     "Pat",
     "",
     "",
     "EX-0004",
     "Dr. Imaginary",
     "Several items were left unanswered.",
     0,
     1,
     0,
     0,
     1,
     1,
     1,
     "BNCBANNBCADBNBCBANDBCNAB",
     "DNEDCNNDEDFDNDEDCNFDENCD"},
    {"FormA_SecondDisabled.KSQ",
     {2025, 6, 11},
     "Imaginary",
     "Ivo",
     "T",
     "03/15/1958",
     "EX-0005",
     "Clinician Fictitious",
     "Unaided condition only.",
     0,
     0,
     3,
     0,
     1,
     0,
     1,
     "ABACBABBACCBABABCBBACBAB",
     "NNNNNNNNNNNNNNNNNNNNNNNN"},
};

// Builds the example in the shared CurrentSubjectRecord. Scoring comes last because it needs the
// answers and settings in place, and main writes the file only after this returns.
void Fill(const Example& e) {
    ResetSubjectRecord(e.TestDate);
    SubjectRecord& r = CurrentSubjectRecord;
    WriteTextField(r.LastName, e.LastName);
    WriteTextField(r.FirstName, e.FirstName);
    WriteTextField(r.MiddleInitial, e.MiddleInitial);
    WriteTextField(r.BirthDate, e.BirthDate);
    WriteTextField(r.SubjectId, e.SubjectId);
    WriteTextField(r.Clinician, e.Clinician);
    WriteTextField(r.Comments, e.Comments);
    r.Experience = e.Experience;
    r.DailyUse = e.DailyUse;
    r.Difficulty = e.Difficulty;
    r.TestType = e.TestType;
    r.FirstEnabled = e.FirstEnabled;
    r.SecondEnabled = e.SecondEnabled;
    r.FormA = e.FormA;
    // Copies the letters without the terminating zero; row 0 is the first condition, row 1 the
    // second. The length is not checked here: main must have done so, or a shorter string would be
    // read past its end.
    std::memcpy(r.Responses[0], e.FirstAnswers, 24);
    std::memcpy(r.Responses[1], e.SecondAnswers, 24);
    // Saved as the program saves: with the scores of the answers.
    ScoreSubject();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kesto-make-examples OUTDIR\n";
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code ec;
    // Missing parent folders are created too, and a folder that already exists is no error, so the
    // tool can be run again on the same OUTDIR.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::cerr << "kesto-make-examples: cannot create \"" << folder << "\": " << ec.message() << "\n";
        return 1;
    }
    for (const Example& e : Examples) {
        // Must run before Fill, which copies 24 bytes blindly. A bad entry stops the run at that
        // point: if the third were short, the first two files would already be written and would
        // stay.
        for (const char* answers : {e.FirstAnswers, e.SecondAnswers})
            if (std::strlen(answers) != 24) {
                std::cerr << "kesto-make-examples: " << e.FileName << " needs 24 answers per condition\n";
                return 1;
            }
        Fill(e);
        try {
            WriteSubjectFile((std::filesystem::path(folder) / e.FileName).string());
        } catch (const SubjectFileError& error) {
            std::cerr << "kesto-make-examples: " << error.what() << "\n";
            return 1;
        }
        // Reached only after the write returned without an error, so the printed names are those
        // of finished files.
        std::cout << e.FileName << "\n";
    }
    return 0;
}
