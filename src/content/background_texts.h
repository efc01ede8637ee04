// The three background questions (experience, daily use, difficulty) and the wording of their answers.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// One background question: its title, and its answers for the values 0..3 the record stores.
struct BackgroundQuestion {
    std::string_view Title;                          // "Hearing Aid Experience"
    std::array<std::string_view, 4> Answers;         // as the demographics page and the exports give them
    std::array<std::string_view, 4> ReportAnswers;   // as the score report prints them
    std::array<std::string_view, 4> PrintedAnswers;  // as the paper questionnaire's check boxes print them
};

const BackgroundQuestion& ExperienceQuestion();  // the record's Experience
const BackgroundQuestion& DailyUseQuestion();    // the record's DailyUse
const BackgroundQuestion& DifficultyQuestion();  // the record's Difficulty

// The answer of a stored value, or an empty text for a value outside 0..3 (only a damaged file has one).
std::string_view AnswerText(const std::array<std::string_view, 4>& answers, std::int32_t value);
