// Reading typed dates: numeric and month-name forms, two-digit years in the light of today, partial dates.
#include "core/real_date.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// Reads typed dates into year, month and day, and writes them as ISO text. The text is trimmed,
// split by Tokens, matched by FieldsOf against a fixed set of shapes and range-checked by Checked;
// a failure at one of these steps gives nullopt. ReadTypedDate accepts partial dates and places
// two-digit years by the caller's idea of today, while ParseRealDate takes only complete dates
// with a four-digit year. No state is kept between calls.
bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1..12, since it indexes the array unchecked; Checked tests it before calling.
int DaysInMonth(int year, int month) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes ASCII letters only, so the result does not depend on the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// One run of digits or of letters, and the separator that follows it (0 at the end of the text).
struct Token {
    // Letters are stored in lower case, as MonthNamed expects.
    std::string Text;
    bool Number = false;
    // Also 0 where digits and letters touch: "5mar2022" gives the tokens 5, mar and 2022.
    char After = 0;
};

// Splits at "/", ".", "-", ",", blanks; a letter run may end in "." ("Mar.").  Nothing when the text
// holds anything else, or two separators in a row other than ", ".
std::optional<std::vector<Token>> Tokens(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        Token token;
        token.Number = IsDigit(text[pos]);
        while (pos < text.size() && (token.Number ? IsDigit(text[pos]) : IsLetter(text[pos])))
            token.Text += Lower(text[pos++]);
        // Only a text that starts with a separator or other foreign character gets here, because
        // the loop below consumes everything up to the next digit or letter.
        if (token.Text.empty()) return std::nullopt;
        // A single separator is kept as typed, so that FieldsOf can tell "/" from "-". The
        // accepted pairs become a blank: "Mar. 5, 2022" gives mar, 5 and 2022 with blanks between
        // them.
        std::string separators;
        while (pos < text.size() && !IsDigit(text[pos]) && !IsLetter(text[pos])) separators += text[pos++];
        if (separators == "/" || separators == "-" || separators == "." || separators == " " ||
            separators == ",")
            token.After = separators[0];
        else if (separators == ", " || (!token.Number && (separators == ". " || separators == ".-")))
            token.After = ' ';
        else if (!separators.empty())
            return std::nullopt;
        tokens.push_back(token);
    }
    // A separator after the last token means an unfinished date, such as "3/4/". An empty text
    // passes with no tokens and is turned down by FieldsOf.
    if (!tokens.empty() && tokens.back().After != 0) return std::nullopt;
    return tokens;
}

// 1..12 for an English month name, in full or its first three letters ("sept" too), else 0.
int MonthNamed(const std::string& lower) {
    static constexpr std::array<const char*, 12> names = {"january",   "february", "march",    "april",
                                                          "may",       "june",     "july",     "august",
                                                          "september", "october",  "november", "december"};
    for (std::size_t m = 0; m < names.size(); ++m) {
        const std::string full = names[m];
        if (lower == full || lower == full.substr(0, 3) || (m == 8 && lower == "sept"))
            return static_cast<int>(m) + 1;
    }
    return 0;
}

// FieldsOf checks the length first, at most four digits, so the value cannot overflow an int.
int Number(const Token& token) {
    int value = 0;
    for (char c : token.Text) value = value * 10 + (c - '0');
    return value;
}

// The fields as typed; YearDigits tells a two-digit year (to be placed by today) from a full one.
struct Fields {
    int Year = 0;
    std::size_t YearDigits = 0;
    int Month = 0;
    int Day = 0;
};

// Counts characters, not value, so "03" has two digits.
bool Digits(const Token& token, std::size_t low, std::size_t high) {
    return token.Number && token.Text.size() >= low && token.Text.size() <= high;
}

bool YearToken(const Token& token, bool twoDigitsToo) {
    return token.Number && (token.Text.size() == 4 || (twoDigitsToo && token.Text.size() == 2));
}

// Tries the shapes in turn and leaves 0 for a part the shape lacks. All-numeric dates with the
// year last are read month first: "3/4/2022" is March 4. Ranges are not tested here, so
// "13/45/2022" yields fields that Checked then refuses.
std::optional<Fields> FieldsOf(const std::vector<Token>& t) {
    // Gives 0 for a number or an unknown word, so it serves both as the test and as the month's
    // value.
    const auto named = [&](std::size_t i) { return !t[i].Number ? MonthNamed(t[i].Text) : 0; };
    if (t.size() == 1 && YearToken(t[0], false)) return Fields{Number(t[0]), 4, 0, 0};
    if (t.size() == 2) {
        // "March 2022", "Mar 2021"; "2021-03" and "03/2021" with a four-digit year.
        if (named(0) && YearToken(t[1], false)) return Fields{Number(t[1]), 4, named(0), 0};
        if (YearToken(t[0], false) && t[0].After == '-' && Digits(t[1], 2, 2))
            return Fields{Number(t[0]), 4, Number(t[1]), 0};
        if (Digits(t[0], 1, 2) && t[0].After == '/' && YearToken(t[1], false))
            return Fields{Number(t[1]), 4, Number(t[0]), 0};
        return std::nullopt;
    }
    // The shapes below index t[0] to t[2], so exactly three tokens must be present.
    if (t.size() != 3) return std::nullopt;
    // "yyyy-mm-dd"
    if (YearToken(t[0], false) && t[0].After == '-' && t[1].After == '-' && Digits(t[1], 2, 2) &&
        Digits(t[2], 2, 2))
        return Fields{Number(t[0]), 4, Number(t[1]), Number(t[2])};
    // "m/d/yy" or "mm.dd.yyyy": one separator throughout.
    if (Digits(t[0], 1, 2) && Digits(t[1], 1, 2) && YearToken(t[2], true) && t[0].After == t[1].After &&
        (t[0].After == '/' || t[0].After == '.' || t[0].After == '-'))
        return Fields{Number(t[2]), t[2].Text.size(), Number(t[0]), Number(t[1])};
    // "5 Mar 2022", "5-Mar-22"
    if (Digits(t[0], 1, 2) && named(1) && YearToken(t[2], true))
        return Fields{Number(t[2]), t[2].Text.size(), named(1), Number(t[0])};
    // "Mar 5 2022", "Mar 5, 2022"
    if (named(0) && Digits(t[1], 1, 2) && YearToken(t[2], true))
        return Fields{Number(t[2]), t[2].Text.size(), named(0), Number(t[1])};
    return std::nullopt;
}

// Earlier when the date, a partial one taken at the start of its month or year, lies before the day.
bool After(int year, int month, int day, CalendarDate today) {
    // Missing parts are 0 and so compare below real ones. The order is strict: today itself does
    // not count as after today.
    if (year != today.Year) return year > today.Year;
    if (month != today.Month) return month > today.Month;
    return day > today.Day;
}

// A two-digit birth year is the latest one not after today: with today 2024-05-10, "5/10/24" stays
// 2024 and "5/11/24" becomes 1924. For another role the year falls between 50 years back and 49
// ahead: in 2024, "73" is 2073 and "74" is 1974. Near the end of a century the last branch moves
// forward: in 2080, "10" is 2110.
int FullYear(const Fields& f, DateRole role, CalendarDate today) {
    if (f.YearDigits != 2) return f.Year;
    const int century = today.Year - today.Year % 100;
    int year = century + f.Year;
    if (role == DateRole::Birth) {
        if (After(year, f.Month, f.Day, today)) year -= 100;
    } else if (year - today.Year >= 50) {
        year -= 100;
    } else if (today.Year - year > 50) {
        year += 100;
    }
    return year;
}

// Month 0 stands for a year alone and day 0 for a month without a day, so both pass, but a day
// without a month does not.
std::optional<TypedDate> Checked(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 0 || month > 12 || day < 0) return std::nullopt;
    if (month == 0 && day != 0) return std::nullopt;
    // The month is known to be 1..12 by now, as DaysInMonth requires. February 29 passes for 2024
    // and fails for 2023.
    if (month != 0 && day > DaysInMonth(year, month)) return std::nullopt;
    return TypedDate{year, month, day};
}

}  // namespace

std::optional<TypedDate> ReadTypedDate(std::string_view text, DateRole role, CalendarDate today) {
    const auto tokens = Tokens(Trimmed(text));
    if (!tokens) return std::nullopt;
    const auto fields = FieldsOf(*tokens);
    if (!fields) return std::nullopt;
    // A typed zero month or day names nothing; only a form without them makes a partial date.
    if ((tokens->size() == 3 && (fields->Month == 0 || fields->Day == 0)) ||
        (tokens->size() == 2 && fields->Month == 0))
        return std::nullopt;
    // The century has to be settled before the check, because the length of February depends on
    // it: February 29 exists in 2000 but not in 1900.
    return Checked(FullYear(*fields, role, today), fields->Month, fields->Day);
}

// Writes only the parts that are present: year 2022 and month 3 with day 0 give "2022-03".
std::string IsoDateText(TypedDate date) {
    char text[16];
    if (date.Month == 0)
        std::snprintf(text, sizeof text, "%04d", date.Year);
    else if (date.Day == 0)
        std::snprintf(text, sizeof text, "%04d-%02d", date.Year, date.Month);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
    return text;
}

std::optional<std::string> IsoDateOf(std::string_view typed, DateRole role, CalendarDate today) {
    if (const auto date = ReadTypedDate(typed, role, today)) return IsoDateText(*date);
    return std::nullopt;
}

CalendarDate LocalToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The two platform functions take their arguments in opposite order; both fill the caller's
    // struct rather than a shared one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_year counts from 1900 and tm_mon from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::optional<CalendarDate> ParseRealDate(std::string_view text) {
    const auto tokens = Tokens(Trimmed(text));
    if (!tokens) return std::nullopt;
    const auto fields = FieldsOf(*tokens);
    // There is no today to place a two-digit year by, so "3/4/22" is refused here, as is "March
    // 2022", which has no day. A typed month of 0 is left to Checked, which refuses it beside a
    // day.
    if (!fields || fields->YearDigits != 4 || fields->Day == 0) return std::nullopt;
    const auto date = Checked(fields->Year, fields->Month, fields->Day);
    if (!date) return std::nullopt;
    return CalendarDate{date->Year, date->Month, date->Day};
}

std::string IsoDateText(CalendarDate date) {
    // A CalendarDate with all its parts set gets the full yyyy-mm-dd form.
    return IsoDateText(TypedDate{date.Year, date.Month, date.Day});
}

std::optional<std::string> IsoDateOf(std::string_view typed) {
    if (const auto date = ParseRealDate(typed)) return IsoDateText(*date);
    return std::nullopt;
}
