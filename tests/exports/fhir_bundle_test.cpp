// The FHIR bundle of a visit: its resources, the answers and scores it carries, what it leaves out,
// the transaction form, the visit's identity, our definitions, and the settings from the INI file.
#include "exports/fhir_bundle.h"

#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "core/text_encoding.h"
#include "exports/export_test_support.h"
#include "exports/export_texts.h"
#include "exports/fhir_definitions.h"
#include "exports/fhir_identity.h"
#include "exports/fhir_settings.h"

#include <gtest/gtest.h>

#include <QString>

#include <fstream>
#include <map>
#include <set>

namespace {

// Record() resets the process-wide CurrentSubjectRecord before it copies it, so each call here
// overwrites whatever record was loaded. A refusal thrown by FhirBundleJson passes straight
// through to the caller, while text that is no JSON is recorded as a test failure by ParseJson.
Json Bundle(const TestSubject& s, BundleType type = BundleType::Collection, NormSet norms = NormSet::Linear) {
    return ParseJson(FhirBundleJson(s.Record(), norms, type, FhirSettings{}));
}

// Copies the matching resources in entry order and returns an empty vector when there are none.
// Callers that take element [0] at once rely on the bundle holding at least one resource of that
// type.
std::vector<Json> Resources(const Json& bundle, const std::string& type) {
    std::vector<Json> found;
    for (const Json& e : bundle["entry"])
        if (e["resource"]["resourceType"] == type) found.push_back(e["resource"]);
    return found;
}

// Observations by their code.
std::map<std::string, Json> Observations(const Json& bundle) {
    // The key is the code of the first coding. Two observations with the same code would collapse
    // into one here, so the number of entries has to be checked on the bundle itself, as the full
    // subject's test does.
    std::map<std::string, Json> byCode;
    for (const Json& o : Resources(bundle, "Observation")) byCode[o["code"]["coding"][0]["code"]] = o;
    return byCode;
}

// The items of a Questionnaire or response, groups and all, by linkId.
void CollectItems(const Json& node, std::map<std::string, Json>& into) {
    // A node without "item" is a leaf and ends the recursion.
    if (!node.contains("item")) return;
    for (const Json& item : node["item"]) {
        // The count is taken before the insert, so a linkId used twice anywhere in the tree is
        // reported, even when the two stand in different groups. The later item then replaces the
        // earlier one.
        EXPECT_EQ(into.count(item["linkId"]), 0u) << item["linkId"] << " twice";
        into[item["linkId"]] = item;
        // Children go into the same flat map as their group, so "1" and "1.1" are both keys of it.
        CollectItems(item, into);
    }
}
std::map<std::string, Json> Items(const Json& resource) {
    std::map<std::string, Json> items;
    CollectItems(resource, items);
    return items;
}

// linkId -> answer letter of the response's two condition groups.
std::map<std::string, std::string> Answers(const Json& response) {
    // Meant for a response, not a Questionnaire: there the calculated items, such as "score.1.ec",
    // have dots in their linkIds too and carry no answer.
    std::map<std::string, std::string> answers;
    // The dot tells an answered item such as "1.5" from its group "1" and from background items
    // such as "test-type".
    for (const auto& [linkId, item] : Items(response))
        if (linkId.find('.') != std::string::npos) answers[linkId] = item["answer"][0]["valueCoding"]["code"];
    return answers;
}

// Looks a crafted subject up by its file name and returns a copy that the caller may change. An
// unknown name marks the test as failed but still yields a default subject, so the caller runs on.
TestSubject Named(const std::string& name) {
    for (const TestSubject& s : CraftedSubjects())
        if (s.FileName == name) return s;
    ADD_FAILURE() << name;
    return TestSubject{};
}

TEST(FhirBundleTest, AFullSubjectCarriesPatientQuestionnaireAnswersAndScores) {
    TestSubject s;
    s.FileName = "full.KSQ";
    const Json bundle = Bundle(s);
    EXPECT_EQ(bundle["resourceType"], "Bundle");
    EXPECT_EQ(bundle["type"], "collection");
    std::vector<std::string> types;
    for (const Json& e : bundle["entry"]) types.push_back(e["resource"]["resourceType"]);
    // Stops the test before begin() + 3 could run past the end of a shorter list. The order
    // checked next matters further down, where entry 0 is taken as the Patient and entry 2 as the
    // response.
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 3),
              (std::vector<std::string>{"Patient", "Questionnaire", "QuestionnaireResponse"}));
    // A panel, four subscales and a global score for each condition and for the change between them.
    EXPECT_EQ(types.size(), 3u + 3 * 6);

    const Json patient = Resources(bundle, "Patient")[0];
    EXPECT_EQ(patient["identifier"][0]["system"], DefaultIdentifierSystem);
    EXPECT_EQ(patient["identifier"][0]["value"], "T-1");
    EXPECT_EQ(patient["name"][0]["family"], "Tester");
    // The middle initial is sent as a second given name after the first name.
    EXPECT_EQ(patient["name"][0]["given"], Json::array({"Tove", "K"}));
    // The typed date is read month first: 04/05/1960 is the fifth of April.
    EXPECT_EQ(patient["birthDate"], "1960-04-05");
    // The extension is for a birth date that could not be read, so a readable one must not bring
    // it along.
    EXPECT_FALSE(patient.contains("extension"));

    const Json response = Resources(bundle, "QuestionnaireResponse")[0];
    EXPECT_EQ(response["questionnaire"],
              std::string(DefaultCanonicalBase) + "/Questionnaire/kesto-form-a|2.0");
    EXPECT_EQ(response["identifier"]["system"], DefaultVisitIdentifierSystem);
    // The visit's identifier joins the case-folded subject ID, the test date in ISO form, the
    // form's letter and the test type with slashes. T-1 becomes t-1 here, while the Patient's own
    // identifier above keeps the ID as typed.
    EXPECT_EQ(response["identifier"]["value"], "t-1/2024-05-09/A/unaided-aided");
    EXPECT_EQ(response["status"], "completed");
    EXPECT_EQ(response["authored"], "2024-05-09");
    EXPECT_EQ(response["author"]["display"], "Dr. Invented");
    // References inside the bundle resolve through fullUrl, so the subject must repeat the Patient
    // entry's fullUrl exactly.
    EXPECT_EQ(response["subject"]["reference"], bundle["entry"][0]["fullUrl"]);
    const auto answers = Answers(response);
    // Two enabled conditions of 24 answers each, none of them missing.
    EXPECT_EQ(answers.size(), 48u);
    EXPECT_EQ(answers.at("1.1"), "A");
    // The first condition's letters repeat A to G, so position 24 has index 23, and 23 mod 7 is 2,
    // which is C. The second condition runs from G down to A, so its seventh answer is A.
    EXPECT_EQ(answers.at("1.24"), "C");
    EXPECT_EQ(answers.at("2.7"), "A");

    // What the two conditions were, and the rest of the paper form, as items of their own.
    const auto items = Items(response);
    // items.at throws when the linkId is missing, which ends the test instead of reading an item
    // that is not there.
    const auto coded = [&](const char* linkId) {
        return items.at(linkId)["answer"][0]["valueCoding"]["code"];
    };
    EXPECT_EQ(coded("test-type"), "unaided-aided");
    // The record holds these three as numbers counted from 0: Experience 1, DailyUse 2 and
    // Difficulty 3 come out as the codes below. Difficulty 3 is the fourth answer option of the
    // Questionnaire, "Severe".
    EXPECT_EQ(coded("experience"), "6-weeks-to-11-months");
    EXPECT_EQ(coded("daily-use"), "4-to-8-hours");
    EXPECT_EQ(coded("difficulty"), "severe");
    EXPECT_EQ(items.at("clinician")["answer"][0]["valueString"], "Dr. Invented");
    EXPECT_EQ(items.at("comments")["answer"][0]["valueString"], "Invented for a test.");

    // Every score equals the core's scoring of the same answers, one decimal as the report prints it,
    // under a code that names the condition.
    const ScoreTable table = ComputeScores(s.Record());
    const auto observations = Observations(bundle);
    // The prefixes stand in the row order of the score table: first condition, second condition,
    // then the change between them. They hold for the unaided and aided test type; a hearing-aid
    // comparison uses other prefixes.
    const char* rows[3] = {"unaided-", "aided-", "benefit-"};
    for (int row = 0; row < 3; ++row) {
        for (int sub = 0; sub < 4; ++sub) {
            std::string code = rows[row] + std::string(SubscaleNames[static_cast<std::size_t>(sub)]);
            // Codes are lower case, so the subscale EC in row 0 gives "unaided-ec". The cast to
            // unsigned char is needed because std::tolower is undefined for a negative char.
            for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            SCOPED_TRACE(code);
            const Json& o = observations.at(code);
            EXPECT_EQ(o["status"], "final");
            EXPECT_EQ(o["category"][0]["coding"][0]["code"], "survey");
            EXPECT_EQ(o["effectiveDateTime"], "2024-05-09");
            EXPECT_EQ(o["performer"][0]["display"], "Dr. Invented");
            // The score's code is appended to the visit's identifier, which gives each observation
            // of a visit an identifier of its own that stays the same when the visit is exported
            // again.
            EXPECT_EQ(o["identifier"][0]["value"], "t-1/2024-05-09/A/unaided-aided/" + code);
            EXPECT_EQ(o["valueQuantity"]["code"], "%");
            // The number is compared as JSON text, not as a double, so a mean sent as 50 instead
            // of 50.0 would fail.
            EXPECT_EQ(o["valueQuantity"]["value"].dump(), FormatOneDecimal(table(row, sub).Mean));
            // Entry 2 is the QuestionnaireResponse, the source the scores were computed from.
            EXPECT_EQ(o["derivedFrom"][0]["reference"], bundle["entry"][2]["fullUrl"]);
            EXPECT_EQ(o.contains("component"), row < 2);  // the change row has no percentile norms here
        }
        const Json& panel = observations.at(std::string(rows[row]) + "panel");
        // Four subscales and the global score. The panel only groups them and has no value of its
        // own.
        EXPECT_EQ(panel["hasMember"].size(), 5u);
        EXPECT_FALSE(panel.contains("valueQuantity"));
    }
    const Json& ec = observations.at("unaided-ec");
    // The components have a fixed order: the name of the norms first, then the percentage with
    // fewer problems, then the percentage with more.
    EXPECT_EQ(ec["component"][0]["valueCodeableConcept"]["coding"][0]["code"], "Linear");
    EXPECT_EQ(ec["component"][1]["code"]["coding"][0]["code"], "percent-fewer-problems");
    EXPECT_EQ(ec["component"][1]["code"]["text"], "% reporting fewer problems, Linear norms");
    EXPECT_EQ(ec["component"][2]["code"]["coding"][0]["code"], "percent-more-problems");
    EXPECT_EQ(ec["component"][2]["valueQuantity"]["unit"], "%");
}

TEST(FhirBundleTest, TheResponsesTextsAreThoseOfItsQuestionnaire) {
    // The three subjects cover both test types and both forms, as well as a response with hardly
    // any items.
    for (const TestSubject& s :
         {TestSubject{}, Named("NoAnswersAidCompare.KSQ"), Named("FirstDisabledFormB.KSQ")}) {
        SCOPED_TRACE(s.FileName);
        const Json bundle = Bundle(s);
        const auto asked = Items(Resources(bundle, "Questionnaire")[0]);
        const auto given = Items(Resources(bundle, "QuestionnaireResponse")[0]);
        // With no items at all the loop below would pass without comparing anything.
        ASSERT_FALSE(given.empty());
        for (const auto& [linkId, item] : given) {
            // An assertion rather than an expectation, since asked.at would throw for an unknown
            // linkId.
            ASSERT_EQ(asked.count(linkId), 1u) << linkId << " is not an item of the Questionnaire";
            EXPECT_EQ(item["text"], asked.at(linkId)["text"]) << linkId;
        }
    }
}

TEST(FhirBundleTest, WhatIsLeftOutOrKeptAside) {
    {
        SCOPED_TRACE("birth date that is not a date: kept as typed in our extension");
        // A birth date that cannot be read must not reach birthDate, which FHIR types as a date;
        // the text goes into the extension so that nothing typed is lost.
        const Json patient = Resources(Bundle(Named("BirthDateNotADate.KSQ")), "Patient")[0];
        EXPECT_FALSE(patient.contains("birthDate"));
        EXPECT_EQ(patient["extension"][0]["url"], BirthDateTextExtension);
        EXPECT_EQ(patient["extension"][0]["valueString"], "spring 1950");
    }
    {
        SCOPED_TRACE("first condition disabled, Form B");
        const Json bundle = Bundle(Named("FirstDisabledFormB.KSQ"));
        const Json response = Resources(bundle, "QuestionnaireResponse")[0];
        EXPECT_EQ(response["questionnaire"],
                  std::string(DefaultCanonicalBase) + "/Questionnaire/kesto-form-b|2.0");
        EXPECT_EQ(response["status"], "completed");  // the one enabled condition is complete
        const auto items = Items(response);
        EXPECT_EQ(items.count("2"), 1u);
        EXPECT_EQ(items.count("1"), 0u);
        const auto observations = Observations(bundle);
        EXPECT_EQ(observations.count("aided-panel"), 1u);
        // The change row needs both conditions, so disabling one removes the benefit scores as
        // well as that condition's own.
        for (const char* absent :
             {"unaided-panel", "unaided-ec", "unaided-global", "benefit-ec", "benefit-panel"})
            EXPECT_EQ(observations.count(absent), 0u) << absent;
    }
    {
        SCOPED_TRACE("bytes that are no answers, no subject ID, a test date that is not a date");
        const Json bundle = Bundle(Named("DamagedAnswersNoId.KSQ"));
        const Json response = Resources(bundle, "QuestionnaireResponse")[0];
        // Four of the first condition's answers cannot be used, and one incomplete enabled
        // condition is enough to keep the response from being completed.
        EXPECT_EQ(response["status"], "in-progress");
        EXPECT_FALSE(response.contains("authored"));
        // An empty ID leaves its part empty, so the value starts with the slash, and a date that
        // cannot be read goes in as typed.
        EXPECT_EQ(response["identifier"]["value"], "/sometime/A/unaided-aided");
        const auto answers = Answers(response);
        // The first four bytes are a lower-case a, a control byte, a blank and Z. None counts as
        // an answer, not even the lower-case letter. That leaves 20 answers in the first condition
        // and 24 in the second, 44 together.
        for (const char* left : {"1.1", "1.2", "1.3", "1.4"}) EXPECT_EQ(answers.count(left), 0u) << left;
        EXPECT_EQ(answers.count("1.5"), 1u);
        EXPECT_EQ(answers.size(), 44u);
        EXPECT_FALSE(Resources(bundle, "Patient")[0].contains("identifier"));
        // An empty middle initial is dropped, not sent as an empty given name.
        EXPECT_EQ(Resources(bundle, "Patient")[0]["name"][0]["given"], Json::array({"Tove"}));
        for (const auto& [code, o] : Observations(bundle))
            EXPECT_FALSE(o.contains("effectiveDateTime")) << code;
    }
    {
        SCOPED_TRACE("no answers at all, hearing-aid comparison");
        const Json bundle = Bundle(Named("NoAnswersAidCompare.KSQ"));
        const Json response = Resources(bundle, "QuestionnaireResponse")[0];
        EXPECT_EQ(response["status"], "in-progress");
        EXPECT_EQ(Items(response).count("1"), 0u);  // no group without answers
        EXPECT_EQ(Items(response).at("test-type")["answer"][0]["valueCoding"]["code"], "aid-compare");
        const auto observations = Observations(bundle);
        for (const char* code :
             {"aid1-ec", "aid2-av", "aid1-global", "aid-difference-bn", "aid-difference-global"}) {
            SCOPED_TRACE(code);
            const Json& o = observations.at(code);
            // A score that cannot be computed for an enabled condition is still sent, with a
            // reason in place of the value. A disabled condition's scores are left out altogether.
            EXPECT_FALSE(o.contains("valueQuantity"));
            EXPECT_EQ(o["dataAbsentReason"]["coding"][0]["code"], "unknown");
            EXPECT_FALSE(o.contains("component"));
        }
        EXPECT_EQ(observations.at("aid1-ec")["code"]["text"], "EC, With Hearing Aid 1");
        // In a hearing-aid comparison the prefixes aid1, aid2 and aid-difference replace unaided,
        // aided and benefit.
        EXPECT_EQ(observations.count("unaided-ec"), 0u);
    }
    {
        SCOPED_TRACE("nothing enabled: nothing completed, no scores");
        const Json bundle = Bundle(Named("NothingEnabled.KSQ"));
        // The subject still holds 24 letters per condition, but with both conditions disabled they
        // do not make the response complete.
        EXPECT_EQ(Resources(bundle, "QuestionnaireResponse")[0]["status"], "in-progress");
        EXPECT_TRUE(Observations(bundle).empty());
    }
    {
        SCOPED_TRACE("punctuation, blanks and a control byte in the texts");
        const Json bundle = Bundle(Named("Punctuation.KSQ"));
        const Json patient = Resources(bundle, "Patient")[0];
        EXPECT_EQ(patient["name"][0]["family"], "O\"Neil, Jr");
        // The leading blank is trimmed, and the control byte becomes U+FFFD, the replacement
        // character, which is EF BF BD in UTF-8.
        EXPECT_EQ(patient["name"][0]["given"][0], "Ann\xEF\xBF\xBD");
        const Json transaction = Bundle(Named("Punctuation.KSQ"), BundleType::Transaction);
        // The ID A|B&C 1 is first escaped for FHIR, giving A\|B&C 1, then percent-encoded for the
        // URL, giving A%5C%7CB%26C%201. The bare bar before it separates the system from the value
        // and must stay as it is.
        EXPECT_EQ(transaction["entry"][0]["request"]["ifNoneExist"],
                  "identifier=urn:kesto:subject-id|A%5C%7CB%26C%201");
        // Line breaks inside a comment are kept. Byte 0x81 has no character in Windows-1252 and
        // comes through as U+0081, which is C2 81 in UTF-8.
        EXPECT_EQ(
            Items(Resources(bundle, "QuestionnaireResponse")[0]).at("comments")["answer"][0]["valueString"],
            "Line one, with \"quotes\"\r\nLine two\r\n\xC2\x81 unassigned byte");
    }
}

TEST(FhirBundleTest, ATransactionRefusesASubjectWithoutAnId) {
    // An ID of blanks counts as none. The Patient would then have no identifier for the server to
    // match on, and a transaction depends on that match to create the Patient once.
    for (const std::string id : {"", "   "}) {
        TestSubject s;
        s.SubjectId = id;
        // The refusal can be asked for beforehand, and the export throws by itself as well; both
        // must agree.
        EXPECT_TRUE(TransactionRefusal(s.Record()).has_value());
        EXPECT_THROW(FhirBundleJson(s.Record(), NormSet::Linear, BundleType::Transaction, FhirSettings{}),
                     FhirBundleRefused);
        EXPECT_EQ(Bundle(s)["type"], "collection");  // a file for a person to read still has it
    }
    EXPECT_FALSE(TransactionRefusal(TestSubject{}.Record()).has_value());
}

TEST(FhirBundleTest, TransactionCreatesThePatientOnceAndReplacesTheVisitsResources) {
    TestSubject s;
    const Json collection = Bundle(s), transaction = Bundle(s, BundleType::Transaction);
    EXPECT_EQ(transaction["type"], "transaction");
    // The same resources but the Questionnaire, which a server gets from the definitions bundle.
    ASSERT_EQ(transaction["entry"].size() + 1, collection["entry"].size());
    EXPECT_EQ(collection["entry"][1]["resource"]["resourceType"], "Questionnaire");
    for (std::size_t k = 0; k < transaction["entry"].size(); ++k) {
        const Json& e = transaction["entry"][k];
        // Entry 1 of the collection, the Questionnaire, is skipped: transaction entries 0, 1, 2
        // pair with collection entries 0, 2, 3.
        const Json& c = collection["entry"][k == 0 ? 0 : k + 1];
        SCOPED_TRACE(e["fullUrl"]);
        EXPECT_EQ(e["fullUrl"], c["fullUrl"]);
        EXPECT_EQ(e["resource"], c["resource"]);
        // Requests belong to a transaction; in a collection there is nothing for a server to carry
        // out.
        EXPECT_FALSE(c.contains("request"));
        const Json& r = e["resource"];
        if (k == 0) {
            // A conditional create: the server adds the Patient only if none has this identifier,
            // so a Patient it already holds is not overwritten by what the file says.
            EXPECT_EQ(e["request"], (Json{{"method", "POST"},
                                          {"url", "Patient"},
                                          {"ifNoneExist", "identifier=urn:kesto:subject-id|T-1"}}));
            continue;
        }
        // FHIR gives a QuestionnaireResponse a single identifier but an Observation a list of
        // them.
        const std::string value = r["resourceType"] == "QuestionnaireResponse" ? r["identifier"]["value"]
                                                                               : r["identifier"][0]["value"];
        // A conditional update: the server replaces the resource with this identifier or creates
        // it if there is none, so sending a visit again leaves no duplicates.
        EXPECT_EQ(e["request"]["method"], "PUT");
        EXPECT_EQ(e["request"]["url"],
                  r["resourceType"].get<std::string>() + "?identifier=urn:kesto:visit|" + QueryText(value));
        EXPECT_FALSE(e["request"].contains("ifNoneExist"));
    }
}

TEST(FhirBundleTest, TheVisitNotTheFilesBytesGivesTheIdentifiersAndReferences) {
    const TestSubject base;
    // Returns the fullUrls in entry order, so that two exports can be compared position by
    // position.
    const auto references = [](const TestSubject& s) {
        std::vector<std::string> urls;
        const Json bundle = Bundle(s);
        for (const Json& e : bundle["entry"]) urls.push_back(e["fullUrl"]);
        return urls;
    };
    const std::vector<std::string> original = references(base);
    // The set drops duplicates, so equal sizes mean that no two entries share a fullUrl.
    EXPECT_EQ(std::set<std::string>(original.begin(), original.end()).size(), original.size());
    EXPECT_EQ(original[0].rfind("urn:uuid:", 0), 0u);

    struct Change {
        const char* Name;
        // A plain function pointer is enough because the lambdas below capture nothing. Each one
        // changes a fresh copy of base, so the changes do not add up.
        void (*Apply)(TestSubject&);
        bool SameVisit;
    } changes[] = {
        {"an answer mended (a rescore)", [](TestSubject& s) { s.Second[0] = 'B'; }, true},
        {"a name mended", [](TestSubject& s) { s.LastName = "Mended"; }, true},
        {"comments, clinician, background",
         [](TestSubject& s) {
             s.Comments = "x";
             s.Clinician = "y";
             s.DailyUse = 0;
         },
         true},
        {"the ID in other case", [](TestSubject& s) { s.SubjectId = "t-1"; }, true},
        {"the test date typed as ISO", [](TestSubject& s) { s.TestDate = "2024-05-09"; }, true},
        {"another ID", [](TestSubject& s) { s.SubjectId = "T-2"; }, false},
        {"another test date", [](TestSubject& s) { s.TestDate = "05/10/2024"; }, false},
        {"the other form", [](TestSubject& s) { s.FormA = 0; }, false},
        {"the other test type", [](TestSubject& s) { s.TestType = 1; }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.Name);
        TestSubject changed = base;
        c.Apply(changed);
        const std::vector<std::string> urls = references(changed);
        // None of the changes disables a condition, so the number of entries stays the same. The
        // comparisons by index below depend on that.
        ASSERT_EQ(urls.size(), original.size());
        EXPECT_EQ(urls[1] == original[1], changed.FormA == base.FormA);  // the form's Questionnaire
        // Entry 2 is the response and the last entry an observation. Both must keep their fullUrl
        // exactly when the visit's identifier is unchanged: T-1 and t-1 fold to the same ID, and
        // 05/09/2024 and 2024-05-09 give the same date.
        EXPECT_EQ(urls[2] == original[2], c.SameVisit);
        EXPECT_EQ(urls.back() == original.back(), c.SameVisit);
        EXPECT_EQ(VisitIdentifierValue(changed.Record()) == VisitIdentifierValue(base.Record()), c.SameVisit);
    }
    // The Patient is named by its identifier, so two visits of one patient share it.
    TestSubject later = base;
    later.TestDate = "06/01/2024";
    EXPECT_EQ(references(later)[0], original[0]);
}

TEST(FhirBundleTest, TheSameFileGivesTheSameBytesAndTheProcessStateStays) {
    // This must come before the state below is set up, because Record() resets
    // CurrentSubjectRecord and would wipe the name written there.
    const SubjectRecord record = TestSubject{}.Record();
    ResetSubjectRecord({2000, 1, 1});
    WriteTextField(CurrentSubjectRecord.LastName, "OnScreen");
    const SubjectRecord onScreen = CurrentSubjectRecord;
    // A marker in the shared norm table: an export that loads the WDRC curves into this table
    // without restoring it would overwrite the value.
    NormCurveTable[3][2] = 42.5f;
    const std::string first = FhirBundleJson(record, NormSet::WDRC, BundleType::Collection, FhirSettings{});
    EXPECT_EQ(FhirBundleJson(record, NormSet::WDRC, BundleType::Collection, FhirSettings{}), first);
    // Comparing the whole record as bytes catches a change in any field, not just in the name.
    EXPECT_EQ(std::memcmp(&CurrentSubjectRecord, &onScreen, sizeof onScreen), 0);
    // 42.5 has an exact binary form, so plain equality is sound here.
    EXPECT_EQ(NormCurveTable[3][2], 42.5f);
}

TEST(FhirBundleTest, VisitIdentifierValuesAndTheirSearches) {
    struct Case {
        std::string SubjectId, TestDate;
        int FormA, TestType;
        std::string Value, Search;
    } cases[] = {
        {"EX-0001", "03/14/2024", 1, 0, "ex-0001/2024-03-14/A/unaided-aided",
         "identifier=urn:kesto:visit|ex-0001/2024-03-14/A/unaided-aided"},
        {"Ab\xC4\xD6", "spring", 0, 1, "ab\xC3\xA4\xC3\xB6/spring/B/aid-compare",
         "identifier=urn:kesto:visit|ab%C3%A4%C3%B6/spring/B/aid-compare"},
        // The separator, "%" and FHIR's search escapes inside a part are percent-encoded in the value, so
        // the value needs no FHIR escape at all.
        {"A|B/C", "1/2 3", 1, 0, "a%7Cb%2Fc/1%2F2 3/A/unaided-aided",
         "identifier=urn:kesto:visit|a%257Cb%252Fc/1%252F2%203/A/unaided-aided"},
        {"x,y$z\\%", "2024-02-29", 1, 0, "x%2Cy%24z%5C%25/2024-02-29/A/unaided-aided",
         "identifier=urn:kesto:visit|x%252Cy%2524z%255C%2525/2024-02-29/A/unaided-aided"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SubjectId);
        TestSubject s;
        s.SubjectId = c.SubjectId;
        s.TestDate = c.TestDate;
        s.FormA = c.FormA;
        s.TestType = c.TestType;
        // Traced for A|B/C with the date 1/2 3: the bar and the slashes inside the parts become
        // %7C and %2F, so the bare slashes left are the separators. The date cannot be read and
        // stays as typed, blank included.
        EXPECT_EQ(VisitIdentifierValue(s.Record()), c.Value);
        // The search encodes the value once more, so each % becomes %25: a%7Cb%2Fc turns into
        // a%257Cb%252Fc, and the blank becomes %20. The slashes between the parts stay bare.
        EXPECT_EQ(IdentifierSearch(DefaultVisitIdentifierSystem, c.Value), c.Search);
    }
    // A token search escapes what FHIR's syntax reads, then encodes for the URL.
    const std::pair<std::string, std::string> searches[] = {
        {"A|B", "identifier=urn:oid:1.2|A%5C%7CB"},
        {"a\\b", "identifier=urn:oid:1.2|a%5C%5Cb"},
        {"a,b$c", "identifier=urn:oid:1.2|a%5C%2Cb%5C%24c"},
        {"a&b c=d", "identifier=urn:oid:1.2|a%26b%20c%3Dd"},
    };
    // Backslash, bar, comma and dollar sign get a backslash first, which itself becomes %5C. The
    // ampersand, blank and equals sign mean nothing to FHIR's syntax and are just percent-encoded.
    for (const auto& [value, search] : searches)
        EXPECT_EQ(IdentifierSearch("urn:oid:1.2", value), search) << value;
    // The system is escaped like the value, so the one bare bar left is the separator between the
    // two.
    EXPECT_EQ(IdentifierSearch("urn:x|y", "v"), "identifier=urn:x%5C%7Cy|v");
}

TEST(FhirBundleTest, TheSubjectIdIsFoldedAsTheIndexFoldsIt) {
    // Goes through the Windows-1252 bytes from 1 to 255 one at a time and takes Qt's case folding
    // as the reference. If the two differed, one subject ID could have two spellings, one in the
    // index and another in the exported identifiers.
    for (int b = 1; b < 256; ++b) {
        const std::string utf8 = Utf8FromWindows1252(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(FoldedSubjectId(utf8), QString::fromStdString(utf8).toCaseFolded().toStdString()) << b;
    }
}

TEST(FhirBundleTest, PercentileTextsBecomeQuantities) {
    // The value is kept as text so that "5.0" does not lose its decimal. When nothing is present,
    // both value and comparator must be empty.
    struct Case {
        const char* Text;
        bool Present;
        const char* Value;
        const char* Comparator;
    } cases[] = {
        {"< 5", true, "5", "<"},  {"> 95", true, "95", ">"}, {"88.3", true, "88.3", ""},
        {"5.0", true, "5.0", ""}, {"Err", false, "", ""},    {"", false, "", ""},
        {"< ", false, "", ""},    {"nan", false, "", ""},    {"1e5", false, "", ""},
        {"-3", false, "", ""},    {"5.", false, "", ""},     {"1.2.3", false, "", ""},
    };
    // The accepted form is narrow: digits, optionally a point with digits after it, and optionally
    // a leading < or >. A general number parser would also take "nan", "1e5", "-3" and "5.", which
    // are refused here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        const PercentileQuantity q = PercentileQuantityOf(c.Text);
        EXPECT_EQ(q.Present, c.Present);
        EXPECT_EQ(q.Value, c.Value);
        EXPECT_EQ(q.Comparator, c.Comparator);
    }
}

TEST(FhirBundleTest, TextsAreTrimmedOfUnicodeSpaceAndHoldNoOddSpaceInside) {
    // Some literals are split in two because a hex escape takes in every hex digit that follows:
    // without the break, the A of Ann would become part of the escape before it.
    const std::pair<std::string, std::string> cases[] = {
        {"\xC2\xA0"
         "Ann\xC2\xA0Lee\xE2\x80\x83",
         "Ann Lee"},                           // no-break and em spaces
        {" \t\r\nAnn\tLee\r\n ", "Ann\tLee"},  // tab and line breaks kept inside
        {"a\x0B"
         "b\x0C"
         "c",
         "a b c"},  // vertical tab and form feed are spaces
        {"a\x01"
         "b",
         "a\xEF\xBF\xBD"
         "b"},                             // other control characters replaced
        {"\xE3\x80\x80", ""},              // nothing but an ideographic space
        {"\xE2\x80\xA6", "\xE2\x80\xA6"},  // an ellipsis is no space
    };
    for (const auto& [text, fhir] : cases) EXPECT_EQ(FhirText(text), fhir) << text;
    TestSubject s;
    // Tests the same rule from the record onwards: byte A0 becomes U+00A0 on conversion to UTF-8,
    // is trimmed at both ends and turns into a plain space in the middle.
    s.LastName = "\xA0Tester\xA0Jr\xA0";  // Windows-1252 no-break spaces, as a paste leaves them
    EXPECT_EQ(Resources(Bundle(s), "Patient")[0]["name"][0]["family"], "Tester Jr");
}

TEST(FhirBundleTest, QuestionnaireOfEachFormHoldsOurWordingScoresAndItemsOfTheVisit) {
    for (const bool formA : {true, false}) {
        SCOPED_TRACE(formA ? "Form A" : "Form B");
        // Built directly, without a subject, so what is checked here depends on the form and the
        // settings alone.
        const Json q = ParseJson(FhirQuestionnaireJson(formA, FhirSettings{}));
        EXPECT_EQ(q["url"], QuestionnaireUrl(FhirSettings{}, formA));
        EXPECT_EQ(q["version"], QuestionnaireVersion);
        EXPECT_EQ(q["title"], FormTitle(formA));
        const auto items = Items(q);
        for (const char* linkId :
             {"test-type", "experience", "daily-use", "difficulty", "clinician", "comments"})
            EXPECT_EQ(items.count(linkId), 1u) << linkId;
        EXPECT_EQ(items.at("test-type")["answerOption"].size(), 2u);
        EXPECT_EQ(items.at("difficulty")["answerOption"][3]["valueCoding"]["display"], "Severe");
        for (int c = 0; c < 2; ++c) {
            const Json& group = items.at(std::to_string(c + 1));
            EXPECT_EQ(group["type"], "group");
            ASSERT_EQ(group["item"].size(), 24u);
            for (int p = 0; p < 24; ++p) {
                const Json& item = group["item"][static_cast<std::size_t>(p)];
                SCOPED_TRACE(item["linkId"]);
                // Positions count from 0 in the code and from 1 in the linkIds, so position 0 of
                // the second condition is "2.1".
                EXPECT_EQ(item["linkId"], std::to_string(c + 1) + "." + std::to_string(p + 1));
                EXPECT_EQ(item["text"], ItemAtPosition(formA, p).Wording);
                // One option for each of the letters A to G; the last one, G, is "Never (1%)".
                ASSERT_EQ(item["answerOption"].size(), 7u);
                EXPECT_EQ(item["answerOption"][6]["valueCoding"]["display"], "Never (1%)");
                // Each option's ordinal is the points the scoring gives that answer to that item alone.
                for (std::size_t k = 0; k < 7; ++k) {
                    const Json& option = item["answerOption"][k];
                    TestSubject one;
                    one.FormA = formA ? 1 : 0;
                    // N stands for no answer. With a single letter set at position p, the sum of
                    // the item's subscale is the points of that one answer, so an item whose
                    // points run the other way must show it in its ordinals too. Row 0 serves for
                    // both groups, as the points belong to the item and not to the condition.
                    one.First = std::string(24, 'N');
                    one.First[static_cast<std::size_t>(p)] = static_cast<char>('A' + k);
                    const int sub = SubscaleIndex(ItemAtPosition(formA, p));
                    EXPECT_EQ(option["extension"][0]["url"],
                              "http://hl7.org/fhir/StructureDefinition/ordinalValue");
                    EXPECT_EQ(option["extension"][0]["valueDecimal"],
                              ComputeScores(one.Record())(0, sub).Sum);
                }
            }
        }
        // Read-only calculated means of both conditions.
        for (const char* linkId : {"score.1.ec", "score.1.av", "score.2.bn", "score.2.global"}) {
            // A form filler computes these from the answers by a FHIRPath expression, so they are
            // read-only and not asked.
            const Json& item = items.at(linkId);
            EXPECT_EQ(item["type"], "decimal");
            EXPECT_EQ(item["readOnly"], true);
            EXPECT_EQ(item["extension"][0]["valueExpression"]["language"], "text/fhirpath");
        }
    }
}

// Every code a visit sends is in our CodeSystems, and the definitions bundle creates each only once.
TEST(FhirBundleTest, TheDefinitionsHoldEveryCodeWeSend) {
    const Json definitions = ParseJson(FhirDefinitionsJson(FhirSettings{}, BundleType::Transaction));
    EXPECT_EQ(definitions["type"], "transaction");
    std::map<std::string, std::set<std::string>> codes;  // system -> codes
    std::map<std::string, int> types;
    for (const Json& e : definitions["entry"]) {
        const Json& r = e["resource"];
        ++types[r["resourceType"]];
        EXPECT_EQ(e["request"]["method"], "POST");
        EXPECT_EQ(e["request"]["url"], r["resourceType"]);
        // The search names both url and version, so a server that holds another version of a
        // definition still gets this one.
        EXPECT_EQ(e["request"]["ifNoneExist"],
                  "url=" + QueryText(r["url"].get<std::string>()) + "&version=2.0");
        if (r["resourceType"] == "CodeSystem")
            for (const Json& c : r["concept"]) codes[r["url"]].insert(c["code"]);
    }
    EXPECT_EQ(types, (std::map<std::string, int>{{"CodeSystem", 7}, {"Questionnaire", 2}, {"ValueSet", 7}}));
    const std::vector<FhirDefinition> listed = FhirDefinitions(FhirSettings{});
    // The listing and the bundle must have the same length and order, since the loop below pairs
    // them by index.
    ASSERT_EQ(listed.size(), definitions["entry"].size());
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const Json& e = definitions["entry"][k];
        EXPECT_EQ(listed[k].ResourceType, e["resource"]["resourceType"]);
        EXPECT_EQ(listed[k].Url, e["resource"]["url"]);
        EXPECT_EQ(DefinitionSearch(listed[k]), e["request"]["ifNoneExist"]);
    }
    // Each of the two test types has three rows, which makes six prefixes, and each prefix has six
    // codes: a panel, four subscales and a global score. With the three further codes that is 39.
    EXPECT_EQ(codes[ScoreCodeSystem].size(), 6u * 6 + 3);

    std::vector<TestSubject> subjects = CraftedSubjects();
    // The crafted hearing-aid comparison has no answers, so this subject adds one that has them,
    // and with them the codes that come with computed scores.
    subjects.emplace_back();
    subjects.back().TestType = 1;
    for (const TestSubject& s : subjects) {
        // Walks the whole JSON tree with a stack of its own instead of recursion, so codes are
        // found wherever they stand.
        std::vector<Json> todo = {Bundle(s)};
        std::size_t checked = 0;
        while (!todo.empty()) {
            // A copy, not a reference: pop_back destroys the element, and pushing its children may
            // move the vector's storage.
            const Json node = todo.back();
            todo.pop_back();
            // An object with both a system and a code is taken as a coding. Those whose system
            // lies outside our base address are passed over, since our CodeSystems do not define
            // them.
            if (node.is_object() && node.contains("system") && node.contains("code") &&
                node["system"].get<std::string>().rfind(KestoDefinitionsBase, 0) == 0) {
                EXPECT_EQ(codes[node["system"]].count(node["code"]), 1u) << s.FileName << ": " << node.dump();
                ++checked;
            }
            if (node.is_structured())
                for (const Json& child : node) todo.push_back(child);
        }
        // Makes sure the walk really found codes to look up; without it, a changed base address
        // would let the test pass with nothing checked.
        EXPECT_GT(checked, 50u) << s.FileName;
    }
}

TEST(FhirBundleTest, SettingsComeFromTheFhirSectionWithOurDefaults) {
    // The process ID in the name keeps test processes running side by side from writing to the
    // same file.
    const std::filesystem::path ini = std::filesystem::temp_directory_path() /
                                      ("kesto-fhir-settings-" + std::to_string(::getpid()) + ".INI");
    // Each call replaces the whole file, so no key is left over from an earlier one. Binary mode
    // writes the line ends as given, and the stream closes when the lambda returns, before the
    // settings are read.
    const auto write = [&](const std::string& fhirSection) {
        std::ofstream out(ini, std::ios::binary);
        out << "[Information]\r\nDataPath=C:\\Data\\\r\n[fhir]\r\n" << fhirSection;
    };
    write(
        "identifiersystem = urn:oid:1.2.3\r\nVisitIdentifierSystem=https://clinic.test/visits\r\n"
        "CanonicalBase=https://clinic.test/fhir/\r\n");
    // The section is written [fhir] and the first key in lower case with blanks around the equals
    // sign, so this also checks that names match in any case and that the blanks are dropped.
    const FhirSettings read = ReadFhirSettings(ini.string());
    EXPECT_EQ(read.IdentifierSystem, "urn:oid:1.2.3");
    EXPECT_EQ(read.VisitIdentifierSystem, "https://clinic.test/visits");
    // The closing slash is dropped, or the Questionnaire's url below would have two slashes in a
    // row.
    EXPECT_EQ(read.CanonicalBase, "https://clinic.test/fhir");
    EXPECT_EQ(QuestionnaireUrl(read, false), "https://clinic.test/fhir/Questionnaire/kesto-form-b");
    TestSubject s;
    const Json bundle = ParseJson(FhirBundleJson(s.Record(), NormSet::Linear, BundleType::Collection, read));
    EXPECT_EQ(bundle["entry"][0]["resource"]["identifier"][0]["system"], "urn:oid:1.2.3");
    EXPECT_EQ(Resources(bundle, "QuestionnaireResponse")[0]["identifier"]["system"],
              "https://clinic.test/visits");

    // A value that would make a wrong system or url is refused, naming the key.
    const std::pair<std::string, const char*> refused[] = {
        {"IdentifierSystem=subject-id", "IdentifierSystem"},
        {"IdentifierSystem=urn:kesto:subject id", "IdentifierSystem"},
        {"VisitIdentifierSystem=:visit", "VisitIdentifierSystem"},
        {"VisitIdentifierSystem=1urn:visit", "VisitIdentifierSystem"},
        {"CanonicalBase=ftp://clinic.test/fhir", "CanonicalBase"},
        {"CanonicalBase=https://", "CanonicalBase"},
        {"CanonicalBase=https://clinic.test/my fhir", "CanonicalBase"},
        {"CanonicalBase=https://clinic.test/\x01", "CanonicalBase"},
        {"CanonicalBase=clinic.test/fhir", "CanonicalBase"},
    };
    // The systems are refused for a missing, empty or digit-led scheme or a blank inside, the base
    // address for a scheme other than http or https, no scheme at all, no host, a blank or a
    // control byte.
    for (const auto& [line, key] : refused) {
        SCOPED_TRACE(line);
        write(line + "\r\n");
        try {
            ReadFhirSettings(ini.string());
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test.
            ADD_FAILURE() << "not refused";
        } catch (const FhirSettingsError& e) {
            // The section name in front and the blank behind make the match exact:
            // IdentifierSystem alone would also be found inside VisitIdentifierSystem.
            EXPECT_NE(std::string(e.what()).find(std::string("[Fhir] ") + key + " "), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(ini.string()), std::string::npos) << e.what();
        }
    }
    // The limits of the refusal: a scheme in capitals and a port are accepted, and the address is
    // kept as typed.
    write("CanonicalBase=HTTP://clinic.test:8080\r\nIdentifierSystem=urn:oid:2.16.840.1\r\n");
    EXPECT_EQ(ReadFhirSettings(ini.string()).CanonicalBase, "HTTP://clinic.test:8080");
    std::filesystem::remove(ini);

    // The file has just been removed, so this reads a path where nothing is: a missing file is no
    // error and gives the default for each setting.
    const FhirSettings missing = ReadFhirSettings(ini.string());
    EXPECT_EQ(missing.IdentifierSystem, DefaultIdentifierSystem);
    EXPECT_EQ(missing.VisitIdentifierSystem, DefaultVisitIdentifierSystem);
    EXPECT_EQ(missing.CanonicalBase, DefaultCanonicalBase);
}

}  // namespace
