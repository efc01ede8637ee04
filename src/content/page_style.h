// The look of the pages in one place: font faces and sizes, background and text colours of the
// demographics, clinician entry, patient entry and graph pages and of the patient history window.
// Plain values (colours 0xRRGGBB), so the graph painters, which have no Qt, start from the same font as
// the graph page's widget.
#pragma once

#include <cstdint>

// The faces the layouts name; InstallFontSubstitutions maps both to Liberation Sans.
inline constexpr const char* PageFontFace = "MS Sans Serif";
inline constexpr const char* CaptionFontFace = "System";  // the patient entry's bold texts

// Sizes in points.
inline constexpr int PageFontSize = 8;  // every page's own font, where the graph page's paint starts too
inline constexpr int DemographicsTitleFontSize = 12;
inline constexpr int DemographicsFieldFontSize = 10;      // labels, fields, groups and the notice
inline constexpr int ClinicianEntryPatientFontSize = 12;  // the "Patient:" line
inline constexpr int ClinicianEntryItemFontSize = 10;     // item texts and condition captions
inline constexpr int ClinicianEntryLetterFontSize = 9;    // the A to G buttons
inline constexpr int HistoryPatientFontSize = 10;

// Sizes in pixels: the patient entry and the graph page's buttons are laid out in pixels.
inline constexpr int PatientEntryFontPixels = 16;  // title, question, answers and buttons
inline constexpr int PatientEntryInstructionPixels = 13;
inline constexpr int GraphPageButtonPixels = 13;

// Colours.
inline constexpr std::uint32_t DemographicsBackground = 0xA6CAF0;
inline constexpr std::uint32_t DemographicsNoticeText = 0xA00000;
inline constexpr std::uint32_t ClinicianEntryBackground = 0xDFFFF0;
inline constexpr std::uint32_t ClinicianEntryCursor = 0x005AC8;
inline constexpr std::uint32_t PatientEntryBackground = 0x008080;
inline constexpr std::uint32_t PatientEntryPanelFace = 0xF0F0F0;
// Greyed captions keep 3:1 against the teal page; the chosen answer is black on a yellow band (17:1,
// the band 3.8:1 against the page), dark grey on it when greyed.
inline constexpr std::uint32_t PatientEntryDisabledCaption = 0xC0DCDC;
inline constexpr std::uint32_t PatientEntryChosenFill = 0xFFE600;
inline constexpr std::uint32_t PatientEntryChosenText = 0x000000;
inline constexpr std::uint32_t PatientEntryChosenDisabledText = 0x404040;
inline constexpr std::uint32_t GraphPageBackground = 0xFFFFFF;
inline constexpr std::uint32_t HistoryWarningText = 0xC00000;
inline constexpr std::uint32_t HistoryMissingText = 0x808080;
