// Answers a whole subject on the real patient entry page, as a patient would: the reference the
// tablet's record must equal byte for byte.
#pragma once

#include "core/questionnaire.h"
#include "core/subject_record.h"
#include "pages/clntedit.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <array>
#include <string>

// letters[c][p]: the answer of condition c at position p ('A'..'G'); only enabled conditions are
// clicked. The page shows CurrentSubjectRecord; it is hidden at the end, which stores and rescores.
inline void AnswerOnPatientPage(TfmClientEdit& page, const std::array<std::string, 2>& letters) {
    page.FormShow();
    page.show();
    const bool enabled[2] = {CurrentSubjectRecord.FirstEnabled == 1, CurrentSubjectRecord.SecondEnabled == 1};
    for (int p = 0; p < ItemCount; ++p) {
        for (int c = 0; c < 2; ++c)
            if (enabled[c])
                QTest::mouseClick(page.AnswerButton(c, letters[c][p] - 'A'), Qt::LeftButton, {},
                                  QPoint(8, 8));
        QTest::mouseClick(page.NextButton, Qt::LeftButton);
    }
    page.hide();
    page.FormHide();
}
