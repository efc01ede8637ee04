// The questionnaire's texts, written for this program: item wordings, short forms, printed lines.
#include "content/item_texts.h"

#include <array>

namespace {

// Printed lines per item table entry: Form A breaks first, then Form B. The line counts follow the
// item pages' fixed layout, so a reworded item must keep its number of lines in each form.
constexpr std::array<std::string_view, 2> LinesA0 = {
    "The wail of a siren passing close by is so",
    "loud that I want to cover my ears.",
};
// The number in the array type is the number of printed lines, and the span in Items takes its
// length from it. With fewer literals than that number the rest would be empty views, which count
// as lines in the span; with more the array does not compile. So the number and the literals
// change together.
constexpr std::array<std::string_view, 2> LinesB0 = {
    "The wail of a siren passing close by is",
    "so loud that I want to cover my ears.",
};
// No line ends in a blank. Joined with one blank between them, the lines of either form give back
// the item's Wording in Items: "of us" and "in a quiet room" become "of us in a quiet room". The
// sentence is stored three times, so a reworded item is changed in LinesA, LinesB and Wording
// alike.
constexpr std::array<std::string_view, 3> LinesA1 = {
    "When one person talks to a small group of us",
    "in a quiet room, I miss some of what is said",
    "and have to ask others to fill me in.",
};
// The breaks are set by hand and do not follow from a character limit. "us" would bring the first
// line here from 41 to 44 characters, a length the second line of LinesB8 has, yet it starts the
// next line.
constexpr std::array<std::string_view, 3> LinesB1 = {
    "When one person talks to a small group of",
    "us in a quiet room, I miss some of what is",
    "said and have to ask others to fill me in.",
};
constexpr std::array<std::string_view, 2> LinesA2 = {
    "At a talk or a service in a large hall, I",
    "strain to make out what is being said.",
};
constexpr std::array<std::string_view, 2> LinesB2 = {
    "At a talk or a service in a large hall,",
    "I strain to make out what is being said.",
};
// Four lines is the most an item takes in either form, here and in entry 4.
constexpr std::array<std::string_view, 4> LinesA3 = {
    "At a crowded dinner table with many",
    "conversations going on around me, I find",
    "it hard to follow the one person who is",
    "speaking to me, even close by.",
};
// Same four lines as Form A, but "find" has moved down from the second line to the third, which
// pushes "who is" into the fourth. One moved word can shift every later break, so the whole array
// is checked after an edit.
constexpr std::array<std::string_view, 4> LinesB3 = {
    "At a crowded dinner table with many",
    "conversations going on around me, I",
    "find it hard to follow the one person",
    "who is speaking to me, even close by.",
};
// This statement is worded the other way round from its neighbours: "always true" means that the
// patient hears well, where in entry 3 it means trouble. Entries 9, 18, 19, 20 and 23 are turned
// the same way. A new wording has to keep the direction, or the same answer would say the
// opposite.
constexpr std::array<std::string_view, 4> LinesA4 = {
    "In a cinema or theatre, I can still follow",
    "what the actors are saying even when people",
    "near me are murmuring or rustling wrappers",
    "during the show.",
};
constexpr std::array<std::string_view, 4> LinesB4 = {
    "In a cinema or theatre, I can still",
    "follow what the actors are saying even",
    "when people near me are murmuring or",
    "rustling wrappers during the show.",
};
constexpr std::array<std::string_view, 3> LinesA5 = {
    "When I talk with my doctor in the quiet of",
    "the consulting room, I have trouble catching",
    "everything that is explained to me.",
};
// The last line is longer than Form A's because "catching" has moved down to it, and at 44
// characters it equals the longest line of LinesA5.
constexpr std::array<std::string_view, 3> LinesB5 = {
    "When I talk with my doctor in the quiet",
    "of the consulting room, I have trouble",
    "catching everything that is explained to me.",
};
constexpr std::array<std::string_view, 3> LinesA6 = {
    "In the car, I struggle to follow the news on",
    "the radio when the people travelling with me",
    "are chatting at the same time.",
};
constexpr std::array<std::string_view, 3> LinesB6 = {
    "In the car, I struggle to follow the news",
    "on the radio when the people travelling",
    "with me are chatting at the same time.",
};
constexpr std::array<std::string_view, 2> LinesA7 = {
    "The splash of running water, from a tap or a",
    "shower, sounds harsh and unpleasant to me.",
};
// Equal to LinesA7, yet an array of its own, so that one form can be broken anew without moving
// the other. Entries 9, 10, 11, 13, 15, 17, 18, 22 and 23 also have the same breaks in both forms.
constexpr std::array<std::string_view, 2> LinesB7 = {
    "The splash of running water, from a tap or a",
    "shower, sounds harsh and unpleasant to me.",
};
// Three lines in Form A but two in Form B: "again." stands alone here and ends the second line
// there. The two spans of an entry can therefore differ in length, and a loop over one must not
// take its count from the other.
constexpr std::array<std::string_view, 3> LinesA8 = {
    "Talking quietly with a friend in a calm",
    "room, I still miss words and must ask",
    "again.",
};
constexpr std::array<std::string_view, 2> LinesB8 = {
    "Talking quietly with a friend in a calm",
    "room, I still miss words and must ask again.",
};
constexpr std::array<std::string_view, 2> LinesA9 = {
    "I can keep up with a conversation when",
    "several people are talking in turn around me.",
};
constexpr std::array<std::string_view, 2> LinesB9 = {
    "I can keep up with a conversation when",
    "several people are talking in turn around me.",
};
constexpr std::array<std::string_view, 2> LinesA10 = {
    "The din of building work or roadworks",
    "nearby is more than I can comfortably bear.",
};
constexpr std::array<std::string_view, 2> LinesB10 = {
    "The din of building work or roadworks",
    "nearby is more than I can comfortably bear.",
};
// The first line has 45 characters, the longest length in these tables, shared with a line each in
// entries 9 and 12. A reworded line beyond that is wider than anything the tables hold now.
constexpr std::array<std::string_view, 2> LinesA11 = {
    "I find it hard to follow what someone says to",
    "me when a fan or air conditioner is running.",
};
constexpr std::array<std::string_view, 2> LinesB11 = {
    "I find it hard to follow what someone says to",
    "me when a fan or air conditioner is running.",
};
// Close to entry 4 in its setting but opposite in sense: there the patient can follow the actors,
// here the thread is lost. The two are separate items and their texts are not interchangeable.
constexpr std::array<std::string_view, 2> LinesA12 = {
    "At the cinema or a theatre, I lose the thread",
    "because I cannot make out the lines.",
};
constexpr std::array<std::string_view, 2> LinesB12 = {
    "At the cinema or a theatre, I lose the",
    "thread because I cannot make out the lines.",
};
// A single line still goes in an array, so that its span is read like that of a longer item. The
// sentence is short enough that its ShortWording in Items is the whole text, without the closing
// dots.
constexpr std::array<std::string_view, 1> LinesA13 = {
    "The roar of busy traffic bothers me.",
};
constexpr std::array<std::string_view, 1> LinesB13 = {
    "The roar of busy traffic bothers me.",
};
constexpr std::array<std::string_view, 3> LinesA14 = {
    "Sitting across a desk from someone in a",
    "small office, as at an interview, I find it",
    "hard to follow what they say.",
};
constexpr std::array<std::string_view, 3> LinesB14 = {
    "Sitting across a desk from someone in",
    "a small office, as at an interview, I",
    "find it hard to follow what they say.",
};
constexpr std::array<std::string_view, 2> LinesA15 = {
    "When I attend a lecture or a talk, I miss",
    "parts of it because I cannot hear it well.",
};
constexpr std::array<std::string_view, 2> LinesB15 = {
    "When I attend a lecture or a talk, I miss",
    "parts of it because I cannot hear it well.",
};
constexpr std::array<std::string_view, 3> LinesA16 = {
    "Alone in a quiet room with one other",
    "person, I have to ask them to repeat",
    "themselves.",
};
// The second entry, after entry 8, whose forms differ in line count: "person," fits on the first
// line here, which saves the third line that Form A needs for "themselves."
constexpr std::array<std::string_view, 2> LinesB16 = {
    "Alone in a quiet room with one other person,",
    "I have to ask them to repeat themselves.",
};
constexpr std::array<std::string_view, 2> LinesA17 = {
    "A sudden alarm, such as a smoke detector or",
    "an alarm clock, startles me by its loudness.",
};
constexpr std::array<std::string_view, 2> LinesB17 = {
    "A sudden alarm, such as a smoke detector or",
    "an alarm clock, startles me by its loudness.",
};
constexpr std::array<std::string_view, 2> LinesA18 = {
    "At a place of worship, I can follow the",
    "sermon or the readings without difficulty.",
};
constexpr std::array<std::string_view, 2> LinesB18 = {
    "At a place of worship, I can follow the",
    "sermon or the readings without difficulty.",
};
constexpr std::array<std::string_view, 3> LinesA19 = {
    "In a busy shop with many customers around",
    "me, I can understand the cashier at the till",
    "when we talk about my purchase.",
};
constexpr std::array<std::string_view, 3> LinesB19 = {
    "In a busy shop with many customers around",
    "me, I can understand the cashier at the",
    "till when we talk about my purchase.",
};
constexpr std::array<std::string_view, 2> LinesA20 = {
    "Even in the middle of a crowd, I can get my",
    "meaning across and follow the replies.",
};
constexpr std::array<std::string_view, 2> LinesB20 = {
    "Even in the middle of a crowd, I can get",
    "my meaning across and follow the replies.",
};
constexpr std::array<std::string_view, 2> LinesA21 = {
    "The shriek of tyres as a car brakes hard is",
    "painfully loud to me.",
};
// "hard is" moves down from the first line, so the count stays at two.
constexpr std::array<std::string_view, 2> LinesB21 = {
    "The shriek of tyres as a car brakes",
    "hard is painfully loud to me.",
};
constexpr std::array<std::string_view, 2> LinesA22 = {
    "At home, I miss parts of what my family",
    "says when we are all talking together.",
};
constexpr std::array<std::string_view, 2> LinesB22 = {
    "At home, I miss parts of what my family",
    "says when we are all talking together.",
};
constexpr std::array<std::string_view, 2> LinesA23 = {
    "I can understand someone who speaks to me",
    "from the far side of a large, empty room.",
};
// Entry 23, the last: its arrays belong to Form B item 24.
constexpr std::array<std::string_view, 2> LinesB23 = {
    "I can understand someone who speaks to me",
    "from the far side of a large, empty room.",
};

// Entry k is Form B item k + 1; the topic of each is in the item table.
const std::array<ItemTexts, 24> Items = {{
    {"The wail of a siren passing close by is so loud that I want to cover my ears.",
     "The wail of a siren passing close by...", LinesA0, LinesB0},
    {"When one person talks to a small group of us in a quiet room, I miss some of what is said and have to "
     "ask others to fill me in.",
     "When one person talks to a small group...", LinesA1, LinesB1},
    {"At a talk or a service in a large hall, I strain to make out what is being said.",
     "At a talk or a service in a large hall...", LinesA2, LinesB2},
    {"At a crowded dinner table with many conversations going on around me, I find it hard to follow the one "
     "person who is speaking to me, even close by.",
     "At a crowded dinner table with many...", LinesA3, LinesB3},
    {"In a cinema or theatre, I can still follow what the actors are saying even when people near me are "
     "murmuring or rustling wrappers during the show.",
     "In a cinema or theatre, I can still follow...", LinesA4, LinesB4},
    {"When I talk with my doctor in the quiet of the consulting room, I have trouble catching everything "
     "that is explained to me.",
     "When I talk with my doctor in the quiet...", LinesA5, LinesB5},
    {"In the car, I struggle to follow the news on the radio when the people travelling with me are chatting "
     "at the same time.",
     "In the car, I struggle to follow the news...", LinesA6, LinesB6},
    {"The splash of running water, from a tap or a shower, sounds harsh and unpleasant to me.",
     "The splash of running water, from a tap...", LinesA7, LinesB7},
    {"Talking quietly with a friend in a calm room, I still miss words and must ask again.",
     "Talking quietly with a friend in a calm...", LinesA8, LinesB8},
    {"I can keep up with a conversation when several people are talking in turn around me.",
     "I can keep up with a conversation...", LinesA9, LinesB9},
    {"The din of building work or roadworks nearby is more than I can comfortably bear.",
     "The din of building work or roadworks...", LinesA10, LinesB10},
    {"I find it hard to follow what someone says to me when a fan or air conditioner is running.",
     "I find it hard to follow what someone says...", LinesA11, LinesB11},
    {"At the cinema or a theatre, I lose the thread because I cannot make out the lines.",
     "At the cinema or a theatre, I lose...", LinesA12, LinesB12},
    {"The roar of busy traffic bothers me.", "The roar of busy traffic bothers me.", LinesA13, LinesB13},
    {"Sitting across a desk from someone in a small office, as at an interview, I find it hard to follow "
     "what they say.",
     "Sitting across a desk from someone...", LinesA14, LinesB14},
    {"When I attend a lecture or a talk, I miss parts of it because I cannot hear it well.",
     "When I attend a lecture or a talk, I miss...", LinesA15, LinesB15},
    {"Alone in a quiet room with one other person, I have to ask them to repeat themselves.",
     "Alone in a quiet room with one other...", LinesA16, LinesB16},
    {"A sudden alarm, such as a smoke detector or an alarm clock, startles me by its loudness.",
     "A sudden alarm, such as a smoke...", LinesA17, LinesB17},
    {"At a place of worship, I can follow the sermon or the readings without difficulty.",
     "At a place of worship, I can follow...", LinesA18, LinesB18},
    {"In a busy shop with many customers around me, I can understand the cashier at the till when we talk "
     "about my purchase.",
     "In a busy shop with many customers...", LinesA19, LinesB19},
    {"Even in the middle of a crowd, I can get my meaning across and follow the replies.",
     "Even in the middle of a crowd, I can get...", LinesA20, LinesB20},
    {"The shriek of tyres as a car brakes hard is painfully loud to me.",
     "The shriek of tyres as a car brakes hard...", LinesA21, LinesB21},
    {"At home, I miss parts of what my family says when we are all talking together.",
     "At home, I miss parts of what my family...", LinesA22, LinesB22},
    {"I can understand someone who speaks to me from the far side of a large, empty room.",
     "I can understand someone who speaks...", LinesA23, LinesB23},
}};

}  // namespace

// The index follows Form B's order for both forms: Form B item 9 is entry 8, and PrintedLinesA of
// that entry holds the same statement broken for Form A, not Form A's own item 9. The reference
// and the views in it point to static data, so callers may keep them while the program runs.
const ItemTexts& ItemContent(int entry) {
    // at() checks the range: 24 throws std::out_of_range. So does a negative entry, since the cast
    // turns -1 into the largest std::size_t.
    return Items.at(static_cast<std::size_t>(entry));
}

// The view is of a string literal, so it stays valid after the call.
std::string_view PatientInstruction() {
    // The compiler joins the three literals into one text without line breaks, so each piece but
    // the last ends in a blank; without it "two" and "listening" would run together.
    return "Please read each statement and choose how often it is true for you, once for each of the two "
           "listening conditions named beside the answers. If you have not been in a situation lately, "
           "answer for the nearest situation you can think of.";
}
