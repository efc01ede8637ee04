// Typed dates that are real calendar days: "mm/dd/yyyy", "m/d/yyyy" (separator "/", "." or "-") or
// "yyyy-mm-dd". The exports and the patient index share this one reading.
#pragma once

#include "core/subject_record.h"

#include <optional>
#include <string>
#include <string_view>

// The day a typed date names, or nothing when the text is not one of the forms above or names no day
// of the calendar (02/30/2024, 13/01/2024). Blanks around the text are ignored.
std::optional<CalendarDate> ParseRealDate(std::string_view text);

// "yyyy-mm-dd".
std::string IsoDateText(CalendarDate date);

// The ISO form of a typed date when it is a real date, else nothing.
std::optional<std::string> IsoDateOf(std::string_view typed);
