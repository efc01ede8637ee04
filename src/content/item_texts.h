// The item texts of the questionnaire, in our own words: full wording, short form and printed lines.
#pragma once

#include <span>
#include <string_view>

struct ItemTexts {
    std::string_view Wording;                         // one line, 28 to 152 characters
    std::string_view ShortWording;                    // clinician entry page: opening words + "..."
    std::span<const std::string_view> PrintedLinesA;  // the printed questionnaire's lines, Form A
    std::span<const std::string_view> PrintedLinesB;  // the same for Form B
};

// Texts of item table entry k (Form B item k + 1), k = 0..23.
const ItemTexts& ItemContent(int entry);

// The short instruction the patient entry page shows above every item.
std::string_view PatientInstruction();
