// Reading typed dates as calendar days (month/day/year as the program writes them, or ISO).
#include "core/real_date.h"

#include <cstdio>

namespace {

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Reads between minDigits and maxDigits decimal digits at pos; advances pos.
std::optional<int> Digits(std::string_view text, std::size_t& pos, std::size_t minDigits,
                          std::size_t maxDigits) {
    int value = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    if (count < minDigits) return std::nullopt;
    return value;
}

std::optional<CalendarDate> Checked(int year, int month, int day) {
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
    return CalendarDate{year, month, day};
}

std::optional<CalendarDate> IsoForm(std::string_view text) {
    std::size_t pos = 0;
    const auto year = Digits(text, pos, 4, 4);
    if (!year || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    const auto month = Digits(text, pos, 2, 2);
    if (!month || pos >= text.size() || text[pos++] != '-') return std::nullopt;
    const auto day = Digits(text, pos, 2, 2);
    if (!day || pos != text.size()) return std::nullopt;
    return Checked(*year, *month, *day);
}

std::optional<CalendarDate> MonthDayYearForm(std::string_view text) {
    std::size_t pos = 0;
    const auto month = Digits(text, pos, 1, 2);
    if (!month || pos >= text.size()) return std::nullopt;
    const char separator = text[pos++];
    if (separator != '/' && separator != '.' && separator != '-') return std::nullopt;
    const auto day = Digits(text, pos, 1, 2);
    if (!day || pos >= text.size() || text[pos++] != separator) return std::nullopt;
    const auto year = Digits(text, pos, 4, 4);
    if (!year || pos != text.size()) return std::nullopt;
    return Checked(*year, *month, *day);
}

}  // namespace

std::optional<CalendarDate> ParseRealDate(std::string_view text) {
    text = Trimmed(text);
    if (auto iso = IsoForm(text)) return iso;
    return MonthDayYearForm(text);
}

std::string IsoDateText(CalendarDate date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return text;
}

std::optional<std::string> IsoDateOf(std::string_view typed) {
    if (const auto date = ParseRealDate(typed)) return IsoDateText(*date);
    return std::nullopt;
}
