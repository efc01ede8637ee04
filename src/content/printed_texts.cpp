// The printed questionnaire's own texts, written for this program.
#include "content/printed_texts.h"

namespace {

// Holds the wording of the instructions and of the worked example as views over string literals,
// and hands each block out by const reference. The data is constexpr at namespace scope, so the
// references stay valid for the whole run and may be used during static initialization. The array
// sizes also stand in the header's signatures, so adding or dropping a line means changing both.
constexpr std::array<std::string_view, 9> Instructions = {
    " INSTRUCTIONS: Each numbered item on the next pages",
    " describes a listening situation. Decide how",
    " often the statement is true for you, using the",
    " scale at the right, and circle one letter in",
    " each column. Answer the \"Without\" column for",
    " listening without hearing aids and the \"With\"",
    " column for listening with your hearing aids. If",
    " you have not been in a situation, think of a similar",
    " one you know well. Please answer every item.",
};

constexpr std::array<std::string_view, 4> Explanation = {
    " The two items below show how to answer. Someone who seldom hears the kettle",
    " from the next room without hearing aids would circle F in the \"Without\" column;",
    " if with the aids they heard it about half the time, they would circle D in the",
    " \"With\" column. Item (b) would be answered in the same way, once for each column.",
};

// The lead-in ends in a space because the italic phrase follows it on the same printed line.
constexpr ExampleItem ItemA = {
    "I can hear the kettle starting to",
    "whistle ",
    "when I am in the next",
    "room with the door open.",
};

constexpr ExampleItem ItemB = {
    "I find it tiring to listen to a friend",
    "who ",
    "speaks quickly and softly.",
    "",
};

}  // namespace

const std::array<std::string_view, 9>& InstructionLines() {
    return Instructions;
}
const std::array<std::string_view, 4>& ExampleExplanationLines() {
    return Explanation;
}
const ExampleItem& ExampleItemA() {
    return ItemA;
}
const ExampleItem& ExampleItemB() {
    return ItemB;
}
