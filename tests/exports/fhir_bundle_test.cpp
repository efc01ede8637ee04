// The FHIR bundle of a record: its resources, the answers and scores it carries, what it leaves out,
// the transaction form, determinism, and the settings it takes from the INI file.
#include "exports/fhir_bundle.h"

#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/scoring.h"
#include "exports/export_test_support.h"
#include "exports/fhir_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace {

Json Bundle(const TestSubject& s, BundleType type = BundleType::Collection, NormSet norms = NormSet::Linear) {
    return ParseJson(FhirBundleJson(s.Record(), norms, type, FhirSettings{}));
}

std::vector<Json> Resources(const Json& bundle, const std::string& type) {
    std::vector<Json> found;
    for (const Json& e : bundle["entry"])
        if (e["resource"]["resourceType"] == type) found.push_back(e["resource"]);
    return found;
}

// Observations by their code.
std::map<std::string, Json> Observations(const Json& bundle) {
    std::map<std::string, Json> byCode;
    for (const Json& o : Resources(bundle, "Observation")) byCode[o["code"]["coding"][0]["code"]] = o;
    return byCode;
}

// linkId -> answer letter of the response.
std::map<std::string, std::string> Answers(const Json& response) {
    std::map<std::string, std::string> answers;
    if (!response.contains("item")) return answers;
    for (const Json& group : response["item"])
        for (const Json& item : group["item"])
            answers[item["linkId"]] = item["answer"][0]["valueCoding"]["code"];
    return answers;
}

TEST(FhirBundleTest, AFullSubjectCarriesPatientQuestionnaireAnswersAndScores) {
    TestSubject s;
    s.FileName = "full.KSQ";
    const Json bundle = Bundle(s);
    EXPECT_EQ(bundle["resourceType"], "Bundle");
    EXPECT_EQ(bundle["type"], "collection");
    std::vector<std::string> types;
    for (const Json& e : bundle["entry"]) types.push_back(e["resource"]["resourceType"]);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(types.begin(), types.begin() + 3),
              (std::vector<std::string>{"Patient", "Questionnaire", "QuestionnaireResponse"}));
    // Two panels of four subscales and a global score, and the change row's five.
    EXPECT_EQ(types.size(), 3u + 2 * 6 + 5);

    const Json patient = Resources(bundle, "Patient")[0];
    EXPECT_EQ(patient["identifier"][0]["system"], DefaultIdentifierSystem);
    EXPECT_EQ(patient["identifier"][0]["value"], "T-1");
    EXPECT_EQ(patient["name"][0]["family"], "Tester");
    EXPECT_EQ(patient["name"][0]["given"], Json::array({"Tove", "K"}));
    EXPECT_EQ(patient["birthDate"], "1960-04-05");
    EXPECT_FALSE(patient.contains("extension"));

    const Json response = Resources(bundle, "QuestionnaireResponse")[0];
    EXPECT_EQ(response["questionnaire"],
              std::string(DefaultCanonicalBase) + "/Questionnaire/kesto-form-a|1.0");
    EXPECT_EQ(response["status"], "completed");
    EXPECT_EQ(response["authored"], "2024-05-09");
    EXPECT_EQ(response["subject"]["reference"], bundle["entry"][0]["fullUrl"]);
    EXPECT_EQ(response["item"][0]["text"], "Without Hearing Aid(s)");
    EXPECT_EQ(response["item"][1]["text"], "With Hearing Aid(s)");
    const auto answers = Answers(response);
    EXPECT_EQ(answers.size(), 48u);
    EXPECT_EQ(answers.at("1.1"), "A");
    EXPECT_EQ(answers.at("1.24"), "C");
    EXPECT_EQ(answers.at("2.7"), "A");

    // Every score equals the core's scoring of the same answers, one decimal as the report prints it.
    const ScoreTable table = ComputeScores(s.Record());
    const auto observations = Observations(bundle);
    for (int row = 0; row < 3; ++row) {
        const std::string key = row == 0 ? "first-" : row == 1 ? "second-" : "change-";
        for (int sub = 0; sub < 4; ++sub) {
            std::string code = key + std::string(SubscaleNames[static_cast<std::size_t>(sub)]);
            for (char& ch : code) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            SCOPED_TRACE(code);
            const Json& o = observations.at(code);
            EXPECT_EQ(o["status"], "final");
            EXPECT_EQ(o["category"][0]["coding"][0]["code"], "survey");
            EXPECT_EQ(o["effectiveDateTime"], "2024-05-09");
            EXPECT_EQ(o["valueQuantity"]["code"], "%");
            EXPECT_EQ(o["valueQuantity"]["value"].dump(), FormatOneDecimal(table(row, sub).Mean));
            EXPECT_EQ(o["derivedFrom"][0]["reference"], bundle["entry"][2]["fullUrl"]);
            EXPECT_EQ(o.contains("component"), row < 2);  // the change row has no percentile norms here
        }
    }
    EXPECT_EQ(observations.at("first-panel")["hasMember"].size(), 5u);
    EXPECT_FALSE(observations.at("first-panel").contains("valueQuantity"));
    const Json& ec = observations.at("first-ec");
    EXPECT_EQ(ec["component"][0]["valueCodeableConcept"]["coding"][0]["code"], "Linear");
    EXPECT_EQ(ec["component"][1]["code"]["coding"][0]["code"], "percent-fewer-problems");
    EXPECT_EQ(ec["component"][2]["code"]["coding"][0]["code"], "percent-more-problems");
}

TEST(FhirBundleTest, WhatIsLeftOutOrKeptAside) {
    const std::vector<TestSubject> crafted = CraftedSubjects();
    const auto named = [&](const std::string& name) {
        for (const TestSubject& s : crafted)
            if (s.FileName == name) return s;
        ADD_FAILURE() << name;
        return TestSubject{};
    };
    {
        SCOPED_TRACE("birth date that is not a date: kept as typed in our extension");
        const Json patient = Resources(Bundle(named("BirthDateNotADate.KSQ")), "Patient")[0];
        EXPECT_FALSE(patient.contains("birthDate"));
        EXPECT_EQ(patient["extension"][0]["url"], BirthDateTextExtension);
        EXPECT_EQ(patient["extension"][0]["valueString"], "spring 1950");
    }
    {
        SCOPED_TRACE("first condition disabled, Form B");
        const Json bundle = Bundle(named("FirstDisabledFormB.KSQ"));
        const Json response = Resources(bundle, "QuestionnaireResponse")[0];
        EXPECT_EQ(response["questionnaire"],
                  std::string(DefaultCanonicalBase) + "/Questionnaire/kesto-form-b|1.0");
        EXPECT_EQ(response["status"], "completed");  // the one enabled condition is complete
        ASSERT_EQ(response["item"].size(), 1u);
        EXPECT_EQ(response["item"][0]["linkId"], "2");
        const auto observations = Observations(bundle);
        EXPECT_EQ(observations.count("second-panel"), 1u);
        for (const char* absent : {"first-panel", "first-ec", "first-global", "change-ec", "change-global"})
            EXPECT_EQ(observations.count(absent), 0u) << absent;
    }
    {
        SCOPED_TRACE("bytes that are no answers, no subject ID, a test date that is not a date");
        const Json bundle = Bundle(named("DamagedAnswersNoId.KSQ"));
        const Json response = Resources(bundle, "QuestionnaireResponse")[0];
        EXPECT_EQ(response["status"], "in-progress");
        EXPECT_FALSE(response.contains("authored"));
        const auto answers = Answers(response);
        for (const char* left : {"1.1", "1.2", "1.3", "1.4"}) EXPECT_EQ(answers.count(left), 0u) << left;
        EXPECT_EQ(answers.count("1.5"), 1u);
        EXPECT_EQ(answers.size(), 44u);
        EXPECT_FALSE(Resources(bundle, "Patient")[0].contains("identifier"));
        EXPECT_EQ(Resources(bundle, "Patient")[0]["name"][0]["given"], Json::array({"Tove"}));
        for (const auto& [code, o] : Observations(bundle))
            EXPECT_FALSE(o.contains("effectiveDateTime")) << code;
        // Without an identifier there is nothing to match on: the Patient is simply created.
        const Json transaction = Bundle(named("DamagedAnswersNoId.KSQ"), BundleType::Transaction);
        EXPECT_FALSE(transaction["entry"][0]["request"].contains("ifNoneExist"));
    }
    {
        SCOPED_TRACE("no answers at all, hearing-aid comparison");
        const Json bundle = Bundle(named("NoAnswersAidCompare.KSQ"));
        const Json response = Resources(bundle, "QuestionnaireResponse")[0];
        EXPECT_EQ(response["status"], "in-progress");
        EXPECT_FALSE(response.contains("item"));  // no group without answers
        const auto observations = Observations(bundle);
        for (const char* code : {"first-ec", "second-av", "first-global", "change-bn", "change-global"}) {
            SCOPED_TRACE(code);
            const Json& o = observations.at(code);
            EXPECT_FALSE(o.contains("valueQuantity"));
            EXPECT_EQ(o["dataAbsentReason"]["coding"][0]["code"], "unknown");
            EXPECT_FALSE(o.contains("component"));
        }
        EXPECT_EQ(observations.at("first-ec")["code"]["text"], "EC, With Hearing Aid 1");
    }
    {
        SCOPED_TRACE("punctuation, blanks and a control byte in the texts");
        const Json patient = Resources(Bundle(named("Punctuation.KSQ")), "Patient")[0];
        EXPECT_EQ(patient["name"][0]["family"], "O\"Neil, Jr");
        EXPECT_EQ(patient["name"][0]["given"][0], "Ann\xEF\xBF\xBD");
        const Json transaction = Bundle(named("Punctuation.KSQ"), BundleType::Transaction);
        EXPECT_EQ(transaction["entry"][0]["request"]["ifNoneExist"],
                  "identifier=urn:kesto:subject-id|A%5C%7CB%26C%201");
    }
}

TEST(FhirBundleTest, TransactionHoldsTheSameResourcesWithConditionalCreates) {
    TestSubject s;
    const Json collection = Bundle(s), transaction = Bundle(s, BundleType::Transaction);
    EXPECT_EQ(transaction["type"], "transaction");
    ASSERT_EQ(transaction["entry"].size(), collection["entry"].size());
    for (std::size_t k = 0; k < collection["entry"].size(); ++k) {
        const Json& e = transaction["entry"][k];
        EXPECT_EQ(e["fullUrl"], collection["entry"][k]["fullUrl"]);
        EXPECT_EQ(e["resource"], collection["entry"][k]["resource"]);
        EXPECT_FALSE(collection["entry"][k].contains("request"));
        EXPECT_EQ(e["request"]["method"], "POST");
        EXPECT_EQ(e["request"]["url"], e["resource"]["resourceType"]);
        EXPECT_EQ(e["request"].contains("ifNoneExist"), k < 2) << k;
    }
    EXPECT_EQ(transaction["entry"][0]["request"]["ifNoneExist"], "identifier=urn:kesto:subject-id|T-1");
    EXPECT_EQ(transaction["entry"][1]["request"]["ifNoneExist"],
              "url=https://kesto.example.org/fhir/Questionnaire/kesto-form-a&version=1.0");
}

TEST(FhirBundleTest, TheSameFileGivesTheSameBytesAndTheProcessStateStays) {
    TestSubject s;
    const SubjectRecord record = s.Record();
    TestSubject other = s;
    other.Second[0] = 'B';
    ResetSubjectRecord({2000, 1, 1});
    WriteTextField(CurrentSubjectRecord.LastName, "OnScreen");
    const SubjectRecord onScreen = CurrentSubjectRecord;
    NormCurveTable[3][2] = 42.5f;

    const std::string first = FhirBundleJson(record, NormSet::WDRC, BundleType::Collection, FhirSettings{});
    EXPECT_EQ(FhirBundleJson(record, NormSet::WDRC, BundleType::Collection, FhirSettings{}), first);
    EXPECT_EQ(std::memcmp(&CurrentSubjectRecord, &onScreen, sizeof onScreen), 0);
    EXPECT_EQ(NormCurveTable[3][2], 42.5f);

    // Another file gives other uuids for its own resources, the same one for the shared Questionnaire.
    const Json a = ParseJson(first), b = Bundle(other, BundleType::Collection, NormSet::WDRC);
    std::set<std::string> urls;
    for (const Json& e : a["entry"]) urls.insert(e["fullUrl"]);
    EXPECT_EQ(urls.size(), a["entry"].size());  // unique within the bundle
    EXPECT_NE(a["entry"][0]["fullUrl"], b["entry"][0]["fullUrl"]);
    EXPECT_EQ(a["entry"][1]["fullUrl"], b["entry"][1]["fullUrl"]);
    EXPECT_EQ(a["entry"][0]["fullUrl"].get<std::string>().rfind("urn:uuid:", 0), 0u);
}

TEST(FhirBundleTest, QuestionnaireOfEachFormHoldsOurWordingInItsOrder) {
    for (const bool formA : {true, false}) {
        SCOPED_TRACE(formA ? "Form A" : "Form B");
        const Json q = ParseJson(FhirQuestionnaireJson(formA, FhirSettings{}));
        EXPECT_EQ(q["url"], QuestionnaireUrl(FhirSettings{}, formA));
        EXPECT_EQ(q["title"], FormTitle(formA));
        ASSERT_EQ(q["item"].size(), 2u);
        std::set<std::string> linkIds;
        for (int c = 0; c < 2; ++c) {
            const Json& group = q["item"][static_cast<std::size_t>(c)];
            EXPECT_EQ(group["type"], "group");
            linkIds.insert(group["linkId"]);
            ASSERT_EQ(group["item"].size(), 24u);
            for (int p = 0; p < 24; ++p) {
                const Json& item = group["item"][static_cast<std::size_t>(p)];
                linkIds.insert(item["linkId"]);
                EXPECT_EQ(item["linkId"], std::to_string(c + 1) + "." + std::to_string(p + 1));
                EXPECT_EQ(item["text"], ItemAtPosition(formA, p).Wording);
                ASSERT_EQ(item["answerOption"].size(), 7u);
                EXPECT_EQ(item["answerOption"][6]["valueCoding"]["display"], "Never (1%)");
            }
        }
        EXPECT_EQ(linkIds.size(), 50u);
    }
}

TEST(FhirBundleTest, SettingsComeFromTheFhirSectionWithOurDefaults) {
    const std::filesystem::path ini = std::filesystem::temp_directory_path() /
                                      ("kesto-fhir-settings-" + std::to_string(::getpid()) + ".INI");
    {
        std::ofstream out(ini, std::ios::binary);
        out << "[Information]\r\nDataPath=C:\\Data\\\r\n[fhir]\r\nidentifiersystem = urn:oid:1.2.3\r\n"
               "CanonicalBase=https://clinic.test/fhir/\r\n";
    }
    const FhirSettings read = ReadFhirSettings(ini.string());
    EXPECT_EQ(read.IdentifierSystem, "urn:oid:1.2.3");
    EXPECT_EQ(read.CanonicalBase, "https://clinic.test/fhir");
    EXPECT_EQ(QuestionnaireUrl(read, false), "https://clinic.test/fhir/Questionnaire/kesto-form-b");
    TestSubject s;
    const Json bundle = ParseJson(FhirBundleJson(s.Record(), NormSet::Linear, BundleType::Collection, read));
    EXPECT_EQ(bundle["entry"][0]["resource"]["identifier"][0]["system"], "urn:oid:1.2.3");
    std::filesystem::remove(ini);

    const FhirSettings missing = ReadFhirSettings(ini.string());
    EXPECT_EQ(missing.IdentifierSystem, DefaultIdentifierSystem);
    EXPECT_EQ(missing.CanonicalBase, DefaultCanonicalBase);
}

}  // namespace
