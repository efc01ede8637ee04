// Typed dates as clinicians type them: "mm/dd/yyyy", "m/d/yy" (separator "/", "." or "-"),
// "yyyy-mm-dd", month names ("5 Mar 2022", "Mar 5 2022", "March 2022") and a year alone ("2021").
// The history, the exports and the patient index share this one reading.
#pragma once

#include "core/subject_record.h"

#include <optional>
#include <string>
#include <string_view>

// Who a date belongs to decides how a two-digit year is read: a birth date takes the latest such year
// not after today ("45" is 1945), a test date the one nearest to today.
enum class DateRole { Birth, Test };

// A date as typed: a whole day, a month (Day 0) or a year alone (Month and Day 0).
struct TypedDate {
    int Year = 0;
    int Month = 0;
    int Day = 0;
};

// The date a typed text names, or nothing when it is none of the forms above or names no day, month
// or year of the calendar (02/30/2024, 13/01/2024). Blanks around the text are ignored; month names
// are English, in full or their first three letters, in any case.
std::optional<TypedDate> ReadTypedDate(std::string_view text, DateRole role, CalendarDate today);

// "yyyy-mm-dd", "yyyy-mm" or "yyyy": the ISO form, which sorts a partial date at the start of its
// month or year.
std::string IsoDateText(TypedDate date);

// The ISO form of a typed date when it names one, else nothing.
std::optional<std::string> IsoDateOf(std::string_view typed, DateRole role, CalendarDate today);

// The computer's local date, for callers that are handed no today of their own.
CalendarDate LocalToday();

// The whole day a typed date names when its year has four digits (no today is needed to read it),
// else nothing.
std::optional<CalendarDate> ParseRealDate(std::string_view text);

// "yyyy-mm-dd".
std::string IsoDateText(CalendarDate date);

// The ISO form of a typed date when ParseRealDate reads it as a day, else nothing.
std::optional<std::string> IsoDateOf(std::string_view typed);
