// The background questions' titles and answers, one table for the demographics page, report and exports.
#include "content/background_texts.h"

namespace {

constexpr BackgroundQuestion Experience{
    "Hearing Aid Experience",
    {"Less than 6 weeks", "6 weeks to 11 months", "1 to 10 years", "Over 10 years"},
    {"Less than 6 weeks", "6 weeks to 11 months", "1 to 10 years", "Over 10 years"},
    {"__ Less than 6 weeks", "__ 6 weeks to 11 months", "__ 1 to 10 years", "__ Over 10 years"}};

// The score report has always printed the middle two without "per day"; printed pages stay as they are.
constexpr BackgroundQuestion DailyUse{
    "Daily Hearing Aid Use",
    {"Less than 1 hour per day", "1 to 4 hours per day", "4 to 8 hours per day", "8 to 16 hours per day"},
    {"Less than 1 hour per day", "1 to 4 hours", "4 to 8 hours", "8 to 16 hours per day"},
    {"__ Less than 1 hour per day", "__ 1 to 4 hours per day", "__ 4 to 8 hours per day",
     "__ 8 to 16 hours per day"}};

// The paper form has always printed its last box one blank further right.
constexpr BackgroundQuestion Difficulty{"Degree of Hearing Difficulty",
                                        {"Mild", "Moderate", "Moderately-Severe", "Severe"},
                                        {"Mild", "Moderate", "Moderately-Severe", "Severe"},
                                        {"__ Mild", "__ Moderate", "__ Moderately-Severe", " __ Severe"}};

}  // namespace

const BackgroundQuestion& ExperienceQuestion() {
    return Experience;
}
const BackgroundQuestion& DailyUseQuestion() {
    return DailyUse;
}
const BackgroundQuestion& DifficultyQuestion() {
    return Difficulty;
}

std::string_view AnswerText(const std::array<std::string_view, 4>& answers, std::int32_t value) {
    return value >= 0 && value < 4 ? answers[static_cast<std::size_t>(value)] : std::string_view{};
}
