// kesto-save-loop FILE [COUNT]: saves two alternating subjects to FILE, COUNT times (for ever without
// COUNT), for tools/save_kill_loop to kill at random moments. The first save writes subject A, the
// second subject B, and so on.
#include "core/subject_record.h"
#include "files/subject_file.h"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: kesto-save-loop FILE [COUNT]\n";
        return 2;
    }
    const std::string path = argv[1];
    const long count = argc == 3 ? std::atol(argv[2]) : -1;
    ResetSubjectRecord({2024, 5, 9});
    SubjectRecord subjects[2] = {CurrentSubjectRecord, CurrentSubjectRecord};
    WriteTextField(subjects[0].LastName, "Subject A");
    WriteTextField(subjects[1].LastName, "Subject B");
    subjects[1].Responses[0][0] = 'C';
    try {
        for (long i = 0; count < 0 || i < count; ++i) WriteSubjectFile(path, subjects[i % 2]);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
