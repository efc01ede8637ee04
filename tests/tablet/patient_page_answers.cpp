// tablet_patient_page_answers IN OUT ROW0 ROW1: answers the subject IN on the real patient entry page
// (offscreen) with the letters of ROW0 and ROW1 and writes the record to OUT; the browser test's
// reference for the tablet's file.
#include "canvas/qt/qt_canvas.h"
#include "files/subject_file.h"
#include "tablet/patient_page_driver.h"

#include <QApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[3]).size() != ItemCount || std::string(argv[4]).size() != ItemCount) {
        std::cerr << "usage: tablet_patient_page_answers IN OUT ROW0 ROW1\n";
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallFontSubstitutions();
    try {
        ReadSubjectFile(argv[1]);
        TfmClientEdit page;
        AnswerOnPatientPage(page, {argv[3], argv[4]});
        WriteSubjectFile(argv[2]);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
