// The FHIR R4 bundle of a subject, built with nlohmann-json's ordered_json so keys keep the order written.
#include "exports/fhir_bundle.h"

#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/real_date.h"
#include "core/scoring.h"
#include "exports/export_scores.h"
#include "exports/export_texts.h"
#include "exports/name_uuid.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <optional>
#include <vector>

using Json = nlohmann::ordered_json;

namespace {

// The namespace of every uuid the exports derive.
constexpr Uuid ExportNamespace = {0x77, 0xd9, 0x82, 0x78, 0xd5, 0xa5, 0x47, 0x48,
                                  0xb5, 0x23, 0x93, 0x67, 0xee, 0x56, 0xb0, 0x7d};

constexpr const char* ConditionKeys[2] = {"first", "second"};
constexpr const char* ConditionNames[2] = {"First condition", "Second condition"};

std::string SubscaleKey(int s) {
    std::string key(SubscaleNames[static_cast<std::size_t>(s)]);
    for (char& ch : key) ch = static_cast<char>(ch - 'A' + 'a');
    return key;
}
std::string_view SubscaleName(int s) {
    return SubscaleNames[static_cast<std::size_t>(s)];
}

std::string RecordBytes(const SubjectRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// One uuid per resource of a record: the resource's role and the record's bytes.
std::string RecordUrn(const SubjectRecord& record, std::string_view role) {
    return UuidUrn(NameBasedUuid(ExportNamespace, std::string(role) + "\n" + RecordBytes(record)));
}

std::string QuestionnaireCanonical(const FhirSettings& settings, bool formA) {
    return QuestionnaireUrl(settings, formA) + "|" + QuestionnaireVersion;
}

Json Reference(const std::string& urn) {
    return Json{{"reference", urn}};
}

Json Coding(std::string_view system, std::string_view code, std::string_view display) {
    return Json{{"system", system}, {"code", code}, {"display", display}};
}

Json AnswerCoding(char letter) {
    return Coding(AnswerScaleSystem, std::string(1, letter), ResponseCaption(letter));
}

// A score as the score report prints it: one decimal, "." whatever the locale.
Json OneDecimal(double value) {
    const std::string text = FormatOneDecimal(value, '.');
    double parsed = 0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

Json Percent(double value) {
    return Json{
        {"value", OneDecimal(value)}, {"unit", "%"}, {"system", "http://unitsofmeasure.org"}, {"code", "%"}};
}

// ---- search texts for conditional creates ----

// A token's value in a search: FHIR's escapes first, then percent-encoding for the URL's query.
std::string QueryValue(std::string_view text, bool fhirEscapes) {
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (fhirEscapes && (ch == '\\' || ch == '|' || ch == ',' || ch == '$')) out += "%5C";
        const bool plain = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                           ch == '-' || ch == '.' || ch == '_' || ch == '~' || ch == ':' || ch == '/';
        if (plain) {
            out += ch;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            out += escaped;
        }
    }
    return out;
}

// ---- resources ----

Json PatientResource(const SubjectRecord& record, const FhirSettings& settings,
                     std::string& identifierValue) {
    Json patient = {{"resourceType", "Patient"}};
    const std::string typedBirthDate = FhirText(FieldText(record.BirthDate));
    const std::optional<std::string> birthDate = IsoDateOf(typedBirthDate, DateRole::Birth, LocalToday());
    // A birth date that names no calendar day is kept as typed rather than lost or guessed.
    if (!birthDate && !typedBirthDate.empty())
        patient["extension"] =
            Json::array({{{"url", BirthDateTextExtension}, {"valueString", typedBirthDate}}});
    identifierValue = FhirText(FieldText(record.SubjectId));
    if (!identifierValue.empty())
        patient["identifier"] =
            Json::array({{{"system", settings.IdentifierSystem}, {"value", identifierValue}}});
    Json name = Json::object();
    const std::string family = FhirText(FieldText(record.LastName));
    if (!family.empty()) name["family"] = family;
    Json given = Json::array();
    for (const std::string& part :
         {FhirText(FieldText(record.FirstName)), FhirText(FieldText(record.MiddleInitial))})
        if (!part.empty()) given.push_back(part);
    if (!given.empty()) name["given"] = given;
    if (!name.empty()) patient["name"] = Json::array({name});
    if (birthDate) patient["birthDate"] = *birthDate;
    return patient;
}

Json QuestionnaireResource(bool formA, const FhirSettings& settings) {
    Json options = Json::array();
    for (char letter = 'A'; letter <= 'G'; ++letter)
        options.push_back({{"valueCoding", AnswerCoding(letter)}});
    Json groups = Json::array();
    for (int c = 0; c < 2; ++c) {
        Json items = Json::array();
        for (int p = 0; p < ItemCount; ++p)
            items.push_back({{"linkId", std::to_string(c + 1) + "." + std::to_string(p + 1)},
                             {"text", ItemAtPosition(formA, p).Wording},
                             {"type", "choice"},
                             {"answerOption", options}});
        groups.push_back({{"linkId", std::to_string(c + 1)},
                          {"text", ConditionNames[c]},
                          {"type", "group"},
                          {"item", items}});
    }
    return Json{{"resourceType", "Questionnaire"},
                {"url", QuestionnaireUrl(settings, formA)},
                {"version", QuestionnaireVersion},
                {"name", formA ? "KestoFormA" : "KestoFormB"},
                {"title", FormTitle(formA)},
                {"status", "active"},
                {"subjectType", Json::array({"Patient"})},
                {"item", groups}};
}

bool Enabled(const SubjectRecord& record, int condition) {
    return (condition == First ? record.FirstEnabled : record.SecondEnabled) == 1;
}

Json ResponseResource(const SubjectRecord& record, const FhirSettings& settings,
                      const std::string& patientUrn, const std::optional<std::string>& testDate) {
    const bool formA = record.FormA == 1;
    bool complete = true;
    Json groups = Json::array();
    for (int c = 0; c < 2; ++c) {
        if (!Enabled(record, c)) continue;
        Json items = Json::array();
        for (int p = 0; p < ItemCount; ++p) {
            const char letter = AnswerLetter(record.Responses[c][p]);
            // No answer, or a byte that is none, is left out rather than sent as an answer.
            if (letter == NoAnswer) {
                complete = false;
                continue;
            }
            items.push_back({{"linkId", std::to_string(c + 1) + "." + std::to_string(p + 1)},
                             {"answer", Json::array({{{"valueCoding", AnswerCoding(letter)}}})}});
        }
        if (items.empty()) continue;  // a group without answers is no group of the response
        groups.push_back(
            {{"linkId", std::to_string(c + 1)},
             {"text", ConditionLabel(static_cast<Condition>(c), record.TestType, LabelPlace::PatientEntry)},
             {"item", items}});
    }
    Json response = {{"resourceType", "QuestionnaireResponse"},
                     {"questionnaire", QuestionnaireCanonical(settings, formA)},
                     {"status", complete ? "completed" : "in-progress"},
                     {"subject", Reference(patientUrn)}};
    if (testDate) response["authored"] = *testDate;
    if (!groups.empty()) response["item"] = groups;
    return response;
}

// What every score Observation of a record shares.
struct ScoreContext {
    std::string PatientUrn, ResponseUrn;
    std::optional<std::string> TestDate;
};

Json ScoreObservation(const ScoreContext& context, const std::string& code, const std::string& display,
                      const std::string& text) {
    Json observation = {
        {"resourceType", "Observation"},
        {"status", "final"},
        {"category",
         Json::array(
             {{{"coding", Json::array({Coding("http://terminology.hl7.org/CodeSystem/observation-category",
                                              "survey", "Survey")})}}})},
        {"code", {{"coding", Json::array({Coding(ScoreCodeSystem, code, display)})}, {"text", text}}},
        {"subject", Reference(context.PatientUrn)}};
    if (context.TestDate) observation["effectiveDateTime"] = *context.TestDate;
    return observation;
}

void SetScore(Json& observation, bool present, double value) {
    if (present)
        observation["valueQuantity"] = Percent(value);
    else
        observation["dataAbsentReason"] = {
            {"coding", Json::array({Coding("http://terminology.hl7.org/CodeSystem/data-absent-reason",
                                           "unknown", "Unknown")})},
            {"text", "No item of the scale was answered"}};
}

Json PercentileComponents(NormSet norms, const PercentileTextPair& texts) {
    const std::string normName(NormSetName(norms));
    return Json::array(
        {{{"code", {{"coding", Json::array({Coding(ScoreCodeSystem, "norm-set", "Comparison norms")})}}},
          {"valueCodeableConcept",
           {{"coding", Json::array({Coding(NormSetCodeSystem, normName, normName)})}}}},
         {{"code",
           {{"coding", Json::array({Coding(ScoreCodeSystem, "percent-fewer-problems",
                                           "% reporting fewer problems")})}}},
          {"valueString", texts.Fewer}},
         {{"code",
           {{"coding",
             Json::array({Coding(ScoreCodeSystem, "percent-more-problems", "% reporting more problems")})}}},
          {"valueString", texts.More}}});
}

struct Entry {
    std::string FullUrl;
    Json Resource;
    Json Request;  // transaction bundles only
};

// The panel of one condition, then its four subscales and its global score.
void AddConditionScores(std::vector<Entry>& entries, const SubjectRecord& input, const ExportScores& scores,
                        const ScoreContext& context, int c) {
    const SubjectRecord& r = scores.Record;
    const std::string key = ConditionKeys[c];
    const std::string label(ConditionLabel(static_cast<Condition>(c), r.TestType, LabelPlace::PatientEntry));
    std::vector<Entry> members;
    for (int s = 0; s < 4; ++s) {
        const ScoreCell& cell = r.Scores(c, s);
        const std::string code = key + "-" + SubscaleKey(s);
        Json observation =
            ScoreObservation(context, code, std::string(SubscaleName(s)) + " score, " + ConditionNames[c],
                             std::string(SubscaleName(s)) + ", " + label);
        SetScore(observation, cell.Count > 0, cell.Mean);
        observation["derivedFrom"] = Json::array({Reference(context.ResponseUrn)});
        // A score of no answers has no place among the norms.
        if (cell.Count > 0) observation["component"] = PercentileComponents(scores.Norms, scores.Texts[c][s]);
        members.push_back({RecordUrn(input, "Observation " + code), observation, {}});
    }
    const bool anyGlobal = r.Scores(c, EC).Count + r.Scores(c, RV).Count + r.Scores(c, BN).Count > 0;
    Json global =
        ScoreObservation(context, key + "-global", std::string("Global score, ") + ConditionNames[c],
                         "Global (EC, RV, BN), " + label);
    SetScore(global, anyGlobal, GlobalScore(r.Scores, c));
    global["derivedFrom"] = Json::array({Reference(context.ResponseUrn)});
    members.push_back({RecordUrn(input, "Observation " + key + "-global"), global, {}});

    Json panel = ScoreObservation(context, key + "-panel", std::string("Scores, ") + ConditionNames[c],
                                  "Scores, " + label);
    panel["derivedFrom"] = Json::array({Reference(context.ResponseUrn)});
    Json hasMember = Json::array();
    for (const Entry& m : members) hasMember.push_back(Reference(m.FullUrl));
    panel["hasMember"] = hasMember;
    entries.push_back({RecordUrn(input, "Observation " + key + "-panel"), panel, {}});
    for (Entry& m : members) entries.push_back(std::move(m));
}

// The per-item change between the conditions: the aid's benefit, or aid 1 minus aid 2.
void AddChangeScores(std::vector<Entry>& entries, const SubjectRecord& input, const ExportScores& scores,
                     const ScoreContext& context) {
    const SubjectRecord& r = scores.Record;
    const std::string meaning =
        r.TestType == UnaidedAided ? "benefit of the hearing aid(s)" : "Hearing Aid 1 minus Hearing Aid 2";
    for (int s = 0; s <= 4; ++s) {
        const bool isGlobal = s == 4;
        const std::string code = "change-" + (isGlobal ? std::string("global") : SubscaleKey(s));
        const std::string name = isGlobal ? std::string("Global") : std::string(SubscaleName(s));
        Json observation = ScoreObservation(
            context, code, name + " score, change from first to second condition", name + ", " + meaning);
        if (isGlobal) {
            const bool any = r.Scores(ScoreChange, EC).Count + r.Scores(ScoreChange, RV).Count +
                                 r.Scores(ScoreChange, BN).Count >
                             0;
            SetScore(observation, any, GlobalScore(r.Scores, ScoreChange));
        } else {
            const ScoreCell& cell = r.Scores(ScoreChange, s);
            SetScore(observation, cell.Count > 0, cell.Mean);
        }
        observation["derivedFrom"] = Json::array({Reference(context.ResponseUrn)});
        entries.push_back({RecordUrn(input, "Observation " + code), observation, {}});
    }
}

Json Post(const std::string& type, const std::string& ifNoneExist = {}) {
    Json request = {{"method", "POST"}, {"url", type}};
    if (!ifNoneExist.empty()) request["ifNoneExist"] = ifNoneExist;
    return request;
}

std::string Dump(const Json& json) {
    // Texts are valid UTF-8 by construction; "replace" keeps the output valid JSON whatever happens.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string QuestionnaireUrl(const FhirSettings& settings, bool formA) {
    return settings.CanonicalBase + (formA ? "/Questionnaire/kesto-form-a" : "/Questionnaire/kesto-form-b");
}

std::string FhirBundleJson(const SubjectRecord& record, NormSet norms, BundleType type,
                           const FhirSettings& settings) {
    const ExportScores scores = ScoreForExport(record, norms);
    const SubjectRecord& r = scores.Record;
    const bool formA = r.FormA == 1;

    ScoreContext context{RecordUrn(record, "Patient"), RecordUrn(record, "QuestionnaireResponse"),
                         IsoDateOf(FieldText(r.TestDate), DateRole::Test, LocalToday())};
    std::vector<Entry> entries;
    std::string identifierValue;
    entries.push_back({context.PatientUrn, PatientResource(r, settings, identifierValue),
                       Post("Patient", identifierValue.empty()
                                           ? std::string()
                                           : "identifier=" + QueryValue(settings.IdentifierSystem, true) +
                                                 "|" + QueryValue(identifierValue, true))});
    const std::string questionnaireUrl = QuestionnaireUrl(settings, formA);
    entries.push_back(
        {UuidUrn(NameBasedUuid(ExportNamespace, "Questionnaire " + QuestionnaireCanonical(settings, formA))),
         QuestionnaireResource(formA, settings),
         Post("Questionnaire", "url=" + QueryValue(questionnaireUrl, false) +
                                   "&version=" + QueryValue(QuestionnaireVersion, false))});
    entries.push_back({context.ResponseUrn,
                       ResponseResource(r, settings, context.PatientUrn, context.TestDate),
                       Post("QuestionnaireResponse")});
    // A condition that was not tested has no scores; the change needs both.
    for (int c = 0; c < 2; ++c)
        if (Enabled(r, c)) AddConditionScores(entries, record, scores, context, c);
    if (Enabled(r, First) && Enabled(r, Second)) AddChangeScores(entries, record, scores, context);

    Json list = Json::array();
    for (Entry& e : entries) {
        const std::string resourceType = e.Resource["resourceType"].get<std::string>();
        Json entry = {{"fullUrl", e.FullUrl}, {"resource", std::move(e.Resource)}};
        if (type == BundleType::Transaction)
            entry["request"] = e.Request.is_null() ? Post(resourceType) : e.Request;
        list.push_back(std::move(entry));
    }
    return Dump(Json{{"resourceType", "Bundle"},
                     {"type", type == BundleType::Transaction ? "transaction" : "collection"},
                     {"entry", std::move(list)}});
}

std::string FhirQuestionnaireJson(bool formA, const FhirSettings& settings) {
    return Dump(QuestionnaireResource(formA, settings));
}
