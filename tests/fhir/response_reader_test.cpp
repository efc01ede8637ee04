// Reading a QuestionnaireResponse back: today's bundles round-trip their fields, faults are refused by item.
#include "fhir/response_reader.h"

#include "core/questionnaire.h"
#include "core/scoring.h"
#include "exports/export_test_support.h"
#include "exports/export_texts.h"
#include "exports/fhir_bundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Writes subject records as FHIR bundles and reads them back with RecordFromResponseJson. The
// first test compares the fields of the record that comes back with the original's, the second
// changes one thing at a time in a good bundle and looks for the matching refusal, and the third
// reads a response on top of an existing subject. Changes are made through references: ResponseOf
// finds the response inside a bundle and Item finds an entry in one of its lists, so an edit lands
// in the JSON that is then dumped and read. Writer and reader share these settings, from which the
// questionnaire addresses are built.
const FhirSettings Settings;

// Norm set and bundle type are the same for every bundle made here, so two bundles differ by their
// records alone.
std::string Bundle(const SubjectRecord& record) {
    return FhirBundleJson(record, NormSet::Linear, BundleType::Collection, Settings);
}

// The response entry of a bundle and the whole bundle, for a case to change.
Json& ResponseOf(Json& bundle) {
    // The reference points into the caller's bundle, so it is valid only as long as that bundle
    // is, and what is changed through it shows in the bundle's dump. With several responses the
    // first one is returned.
    for (Json& entry : bundle["entry"])
        if (entry["resource"]["resourceType"] == "QuestionnaireResponse") return entry["resource"];
    // Throwing ends the test with an error; a case whose target is absent cannot pass unnoticed.
    throw std::runtime_error("no response");
}

// The item of a list with the linkId given.
Json& Item(Json& items, const std::string& linkId) {
    // Looks through the given list alone and does not go down into groups. A question is therefore
    // reached through its condition's group: Item(r["item"], "1")["item"][0] is item 1.1.
    for (Json& item : items)
        if (item["linkId"] == linkId) return item;
    throw std::runtime_error("no item " + linkId);
}

// Gives the refusal's message, or an empty string when the text is accepted, so one helper serves
// both kinds of check. Other exception types are not caught and fail the test. With a base the
// response is merged into that subject; without one it makes a new record.
std::string RefusalOf(const std::string& text, const SubjectRecord* base = nullptr) {
    try {
        RecordFromResponseJson(text, Settings, base);
    } catch (const ResponseImportError& e) {
        return e.what();
    }
    return {};
}

// The flag counts as set at exactly 1; another value is taken as not tested.
bool Tested(const SubjectRecord& r, int c) {
    return (c == First ? r.FirstEnabled : r.SecondEnabled) == 1;
}

// Bytes outside 'A' to 'G', such as the 'N' of an unanswered position, do not count as answers.
bool AnyAnswer(const SubjectRecord& r, int c) {
    for (const char b : r.Responses[c])
        if (b >= 'A' && b <= 'G') return true;
    return false;
}

// Every field a response and its Patient carry comes back as it was; the others are the README's list.
TEST(ResponseReaderTest, TodaysBundlesComeBackFieldByField) {
    std::vector<SubjectRecord> records;
    for (const char* name : {"FormA_SecondDisabled.KSQ", "FormA_UnaidedAided.KSQ", "FormA_Unanswered.KSQ",
                             "FormB_AidCompare.KSQ", "FormB_FirstAllA.KSQ"})
        records.push_back(LoadSubjectFile(std::string(KESTO_SOURCE_DIR) + "/examples/" + name));
    const std::vector<TestSubject> crafted = CraftedSubjects();
    for (std::size_t i = 0; i < crafted.size(); ++i)
        if (i != 4) records.push_back(crafted[i].Record());  // 4's control byte is refused below
    for (const SubjectRecord& original : records) {
        SCOPED_TRACE(ReadTextField(original.LastName) + " " + ReadTextField(original.SubjectId));
        // No base subject is passed, so whatever the record holds came out of the bundle or is the
        // reader's default.
        const SubjectRecord back = RecordFromResponseJson(Bundle(original), Settings, nullptr).Record;
        EXPECT_EQ(ReadTextField(back.Signature), "KESTO2");
        // Each pair is a field's offset in the record and its width in bytes, which lets one loop
        // read fields of different sizes. The width must match the field's declaration, or
        // ReadTextField would be given a neighbouring field's bytes or too few of its own.
        for (const auto& [field, width] :
             std::vector<std::pair<std::size_t, std::size_t>>{{offsetof(SubjectRecord, LastName), 18},
                                                              {offsetof(SubjectRecord, FirstName), 18},
                                                              {offsetof(SubjectRecord, MiddleInitial), 2},
                                                              {offsetof(SubjectRecord, BirthDate), 11},
                                                              {offsetof(SubjectRecord, SubjectId), 11},
                                                              {offsetof(SubjectRecord, Clinician), 25},
                                                              {offsetof(SubjectRecord, Comments), 256}}) {
            const char* a = reinterpret_cast<const char*>(&original) + field;
            const char* b = reinterpret_cast<const char*>(&back) + field;
            EXPECT_EQ(ReadTextField(b, width), ReadTextField(a, width)) << "field at " << field;
        }
        // Three outcomes are expected: a date written with slashes comes back unchanged,
        // "2024-02-29" comes back as "02/29/2024", and other text comes back empty.
        const std::string testDate = ReadTextField(original.TestDate);
        EXPECT_EQ(ReadTextField(back.TestDate),
                  testDate == "05/09/2024" || testDate.find('/') != std::string::npos ? testDate
                  : testDate == "2024-02-29"                                          ? "02/29/2024"
                                                                                      : "");
        EXPECT_EQ(back.FormA, original.FormA);
        bool anyAnswered = false;
        for (int c = 0; c < 2; ++c) {
            // A condition survives the trip if it was tested and has at least one letter. One that
            // is enabled but wholly unanswered comes back as not tested, and letters left in a
            // disabled condition come back as NoAnswer.
            const bool carried = Tested(original, c) && AnyAnswer(original, c);
            anyAnswered = anyAnswered || carried;
            EXPECT_EQ(Tested(back, c), carried) << "condition " << c;
            for (int p = 0; p < ItemCount; ++p)
                EXPECT_EQ(back.Responses[c][p], carried ? AnswerLetter(original.Responses[c][p]) : NoAnswer)
                    << "condition " << c << " position " << p;
        }
        EXPECT_TRUE(anyAnswered || !Tested(back, First));
        EXPECT_EQ(back.TestType, original.TestType);
        EXPECT_EQ(back.Experience, original.Experience);
        EXPECT_EQ(back.DailyUse, original.DailyUse);
        EXPECT_EQ(back.Difficulty, original.Difficulty);
        // The expected table is computed from the record that came back, not from the original,
        // whose dropped conditions may still hold letters. The whole tables are then compared byte
        // for byte.
        const ScoreTable expected = ComputeScores(back);
        EXPECT_EQ(std::memcmp(&back.Scores, &expected, sizeof expected), 0);
        // With both conditions tested, the four change means are also computed from the original,
        // so an answer altered on the way would show here even though the table above agrees with
        // itself.
        if (Tested(original, First) && Tested(original, Second)) {
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(back.Scores(ScoreChange, s).Mean, ComputeScores(original)(ScoreChange, s).Mean);
        }
    }
}

TEST(ResponseReaderTest, FaultsAreRefusedNamingTheItem) {
    const SubjectRecord record = CraftedSubjects()[0].Record();
    // Stays unchanged throughout: each case edits its own copy, so faults do not add up from one
    // case to the next.
    const Json bundle = ParseJson(Bundle(record));
    using Change = std::function<void(Json & bundle, Json & response)>;
    // Named is a piece of text the refusal must contain, and it also labels the case in a failure.
    // Apply gets the whole bundle beside the response because some faults lie in the Patient,
    // which is entry 0 of the bundle and outside the response.
    struct Case {
        const char* Named;
        Change Apply;
    } cases[] = {
        {"the Questionnaire \"https://elsewhere.example/Questionnaire/x|1.0\", which is not one of ours",
         [](Json&, Json& r) { r["questionnaire"] = "https://elsewhere.example/Questionnaire/x|1.0"; }},
        {"which is not one of ours",
         [](Json&, Json& r) { r["questionnaire"] = QuestionnaireUrl(Settings, true) + "|9.9"; }},
        {"unknown item weather",
         [](Json&, Json& r) {
             r["item"].push_back({{"linkId", "weather"}});
         }},
        {"unknown item 1.25 in the group 1",
         [](Json&, Json& r) { Item(r["item"], "1")["item"][0]["linkId"] = "1.25"; }},
        {"unknown item 2.3 in the group 1",
         [](Json&, Json& r) { Item(r["item"], "1")["item"][0]["linkId"] = "2.3"; }},
        {"item 1.1: unknown code \"H\"",
         [](Json&, Json& r) { Item(r["item"], "1")["item"][0]["answer"][0]["valueCoding"]["code"] = "H"; }},
        {"item 1.1: the code system \"http://loinc.org\" is not the answer scale's",
         [](Json&, Json& r) {
             // The code itself stays a valid letter, so the refusal has to come from the check of
             // the code system.
             Item(r["item"], "1")["item"][0]["answer"][0]["valueCoding"]["system"] = "http://loinc.org";
         }},
        {"item 1.1: the answer is not a coding",
         [](Json&, Json& r) {
             // Replaces the whole answer, so no valueCoding is left beside the text for the reader
             // to use.
             Item(r["item"], "1")["item"][0]["answer"][0] = {{"valueString", "A"}};
         }},
        {"item 1.1 is answered 2 times",
         [](Json&, Json& r) {
             // One item with two answers. The next case is the other kind of repetition: item 1.1
             // is renamed 1.2, so two items share one linkId.
             Item(r["item"], "1")["item"][0]["answer"].push_back(
                 Item(r["item"], "1")["item"][0]["answer"][0]);
         }},
        {"item 1.2 is answered twice",
         [](Json&, Json& r) { Item(r["item"], "1")["item"][0]["linkId"] = "1.2"; }},
        {"item 1 is answered twice", [](Json&, Json& r) { Item(r["item"], "2")["linkId"] = "1"; }},
        {"item 1.4 stands outside its condition's group",
         [](Json&, Json& r) {
             // Index 3 is item 1.4, as positions count from 1. It is copied to the top level
             // before it is erased from its group, so it occurs once, in the wrong place, and is
             // not a repeated item.
             r["item"].push_back(Item(r["item"], "1")["item"][3]);
             Item(r["item"], "1")["item"].erase(3);
         }},
        {"item experience: unknown code \"7\"",
         [](Json&, Json& r) { Item(r["item"], "experience")["answer"][0]["valueCoding"]["code"] = "7"; }},
        {"item test-type: unknown code \"mild\"",
         [](Json&, Json& r) { Item(r["item"], "test-type")["answer"][0]["valueCoding"]["code"] = "mild"; }},
        {"item clinician: the answer is not a text",
         [](Json&, Json& r) {
             Item(r["item"], "clinician")["answer"][0] = {{"valueInteger", 3}};
         }},
        {"item comments is 260 characters long; a subject file holds 256",
         [](Json&, Json& r) {
             // Four characters more than the field's 256, so the text must be refused and not cut
             // short.
             Item(r["item"], "comments")["answer"][0]["valueString"] = std::string(260, 'c');
         }},
        {"Patient.name.family holds the character U+0141, which a subject file cannot hold",
         [](Json& b, Json&) { b["entry"][0]["resource"]["name"][0]["family"] = "\xC5\x81ukasz"; }},
        {"Patient.name.family is 19 characters long; a subject file holds 18",
         [](Json& b, Json&) { b["entry"][0]["resource"]["name"][0]["family"] = std::string(19, 'x'); }},
        {"Patient.identifier (the ID#) is 12 characters long; a subject file holds 11",
         [](Json& b, Json&) { b["entry"][0]["resource"]["identifier"][0]["value"] = "ID-123456789"; }},
        {"the Bundle holds no QuestionnaireResponse",
         [](Json&, Json& r) { r["resourceType"] = "Observation"; }},
        {"the Bundle holds more than one QuestionnaireResponse",
         [](Json& b, Json& r) {
             // r lives in this same array; the new entry holds a copy of it, which makes two
             // responses in one bundle.
             b["entry"].push_back({{"resource", r}});
         }},
        {"entered-in-error", [](Json&, Json& r) { r["status"] = "entered-in-error"; }},
        {"item 1.1: its answer holds items",
         [](Json&, Json& r) {
             // The answer keeps its valid coding, so the nested items are the one thing there is
             // to refuse.
             Item(r["item"], "1")["item"][0]["answer"][0]["item"] = Json::array({{{"linkId", "x"}}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Named);
        // Both arguments of Apply refer to this copy, the response being a part of it, so a change
        // through either one is in the dump that is read.
        Json changed = bundle;
        c.Apply(changed, ResponseOf(changed));
        const std::string refusal = RefusalOf(changed.dump());
        // A part of the message is enough: the words around it may change without breaking the
        // case.
        EXPECT_NE(refusal.find(c.Named), std::string::npos) << refusal;
    }
    // Without this check the cases above would prove little, since a bundle refused for some other
    // reason could not be told from one refused for its change.
    EXPECT_EQ(RefusalOf(bundle.dump()), "");  // the unchanged bundle is taken
    // A form renderer's response holds the scores it computed: passed over, ours are computed.
    Json scored = bundle;
    // Builds a group "score" holding one decimal item with the given linkId, such as score.1.ec
    // with 50.5.
    const auto scoreGroup = [](const char* linkId) {
        return Json{{"linkId", "score"},
                    {"item", {{{"linkId", linkId}, {"answer", {{{"valueDecimal", 50.5}}}}}}}};
    };
    ResponseOf(scored)["item"].push_back(scoreGroup("score.1.ec"));
    EXPECT_EQ(RefusalOf(scored.dump()), "");
    // back() is the group added above, so this replaces it and leaves one score group. Its inner
    // id is not a known score, which shows that score items are checked before they are passed
    // over.
    ResponseOf(scored)["item"].back() = scoreGroup("score.1.zz");
    EXPECT_NE(RefusalOf(scored.dump()).find("unknown item score"), std::string::npos);
    // The closing brace is missing, so the text fails as JSON before its resource type matters.
    EXPECT_NE(RefusalOf("{\"resourceType\": \"Bundle\"").find("it is not JSON"), std::string::npos);
    Json copy = bundle;
    EXPECT_EQ(RefusalOf(ResponseOf(copy).dump()), "");  // a response alone, without its Patient
    EXPECT_NE(RefusalOf("{\"resourceType\": \"Observation\"}").find("it is a resource of type Observation"),
              std::string::npos);
    // This is the subject left out of the round trip above. The control byte in its given name is
    // reported as U+FFFD, the replacement character, and the reader refuses the name instead of
    // storing something else.
    EXPECT_NE(RefusalOf(Bundle(CraftedSubjects()[4].Record()))
                  .find("Patient.name.given holds the character U+FFFD"),
              std::string::npos);
}

TEST(ResponseReaderTest, WithASubjectOnlyItsAnswersChangeAndItsConditionsHold) {
    // The subject file of this test: first condition tested, second one off with all 24 positions
    // at 'N'. The later variants are copies of it with one aspect changed, so each refusal has a
    // single cause.
    TestSubject subject = CraftedSubjects()[0];
    subject.SecondEnabled = 0;
    subject.Second = std::string(24, 'N');
    const SubjectRecord base = subject.Record();

    TestSubject answered = subject;  // another visit's answers, and other names
    // The name differs but the ID# stays T-1, since a different ID# is refused, as shown further
    // down. The merged record must keep the subject's own name.
    answered.LastName = "Other";
    answered.First = "GGGGGGGGGGGGGGGGGGGGGGGG";
    Json bundle = ParseJson(Bundle(answered.Record()));
    Item(ResponseOf(bundle)["item"], "1")["item"].erase(5);  // position 6 not answered: the subject's stays
    const SubjectRecord merged = RecordFromResponseJson(bundle.dump(), Settings, &base).Record;
    EXPECT_EQ(ReadTextField(merged.LastName), "Tester");
    EXPECT_EQ(ReadTextField(merged.SubjectId), "T-1");
    EXPECT_EQ(ReadTextField(merged.Clinician), "Dr. Invented");
    // Position 6 was erased from the response and keeps the subject's F, while the other 23 take
    // the response's G. The length is given because 24 answers fill the condition's part of the
    // array, with no terminator to rely on.
    EXPECT_EQ(std::string(merged.Responses[0], 24), "GGGGGFGGGGGGGGGGGGGGGGGG");
    EXPECT_EQ(merged.SecondEnabled, 0);
    // The scores must belong to the merged answers; scores left over from the base would differ
    // from this table.
    const ScoreTable scores = ComputeScores(merged);
    EXPECT_EQ(std::memcmp(&merged.Scores, &scores, sizeof scores), 0);

    // An answer for the condition the subject does not test; a response on the other form.
    TestSubject both = subject;
    both.SecondEnabled = 1;
    // The response now answers a condition that base has switched off. The refusal names item 2.1,
    // the first such answer, and the condition is not switched on silently.
    both.Second = std::string(24, 'C');
    EXPECT_NE(RefusalOf(Bundle(both.Record()), &base)
                  .find("item 2.1 answers the second condition, which the subject file does not test"),
              std::string::npos);
    TestSubject otherPatient = subject;
    // Everything but the ID# equals the subject, so matching names and answers do not make up for
    // another ID#.
    otherPatient.SubjectId = "T-2";
    EXPECT_NE(RefusalOf(Bundle(otherPatient.Record()), &base)
                  .find("the response is about the patient with ID# T-2, and the subject file's ID# is T-1"),
              std::string::npos);
    TestSubject formB = subject;
    // The answers are the same letters, but they belong to another form's items, so they may not
    // be merged into a Form A subject.
    formB.FormA = 0;
    EXPECT_NE(RefusalOf(Bundle(formB.Record()), &base)
                  .find("the response is on Form B and the subject file's answers are on Form A"),
              std::string::npos);
}

}  // namespace
