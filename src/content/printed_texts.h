// The printed questionnaire's own texts, in our own words: instructions, the example and its explanation.
#pragma once

#include <array>
#include <string_view>

// The instruction paragraph of the first page: nine lines, each beginning with one space, the first
// with the heading "INSTRUCTIONS:". Lines 2 to 8 sit beside the answer legend, so they stay short.
const std::array<std::string_view, 9>& InstructionLines();

// The four lines under " EXAMPLE" that explain how the two example items would be answered.
const std::array<std::string_view, 4>& ExampleExplanationLines();

// One example item: a regular first line, then a regular lead-in followed by an italic phrase on the
// second line, and (item (a) only) the rest of the italic phrase on a third line.
struct ExampleItem {
    std::string_view FirstLine;
    std::string_view LeadIn;
    std::string_view ItalicPhrase;
    std::string_view ItalicRest;  // empty when the phrase ends on the second line
};
const ExampleItem& ExampleItemA();
const ExampleItem& ExampleItemB();
