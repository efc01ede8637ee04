// The FHIR R4 bundle of a visit, built with nlohmann-json's ordered_json so keys keep the order written.
#include "exports/fhir_bundle.h"

#include "core/number_format.h"
#include "core/questionnaire.h"
#include "core/real_date.h"
#include "core/scoring.h"
#include "core/subject_scores.h"
#include "exports/export_texts.h"
#include "exports/fhir_identity.h"
#include "exports/fhir_json.h"

#include <charconv>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

using Json = FhirJson;

namespace {

std::string_view SubscaleName(int s) {
    return SubscaleNames[static_cast<std::size_t>(s)];
}

Json Reference(const std::string& urn) {
    return Json{{"reference", urn}};
}

// A score as the score report prints it: one decimal, "." whatever the locale.
Json OneDecimal(double value) {
    const std::string text = FormatOneDecimal(value, '.');
    double parsed = 0;
    std::from_chars(text.data(), text.data() + text.size(), parsed);
    return parsed;
}

// A Quantity in percent; a comparator ("<", ">") says the value is a bound, not the value itself.
Json Percent(Json value, const std::string& comparator = {}) {
    Json quantity = {{"value", std::move(value)}};
    if (!comparator.empty()) quantity["comparator"] = comparator;
    quantity["unit"] = "%";
    quantity["system"] = "http://unitsofmeasure.org";
    quantity["code"] = "%";
    return quantity;
}

Json AbsentReason(const char* code, const char* display, const char* text) {
    return Json{
        {"coding",
         Json::array({Coding("http://terminology.hl7.org/CodeSystem/data-absent-reason", code, display)})},
        {"text", text}};
}

bool Enabled(const SubjectRecord& record, int condition) {
    return (condition == First ? record.FirstEnabled : record.SecondEnabled) == 1;
}

// Everything the resources of one visit share.
struct Visit {
    const SubjectRecord& Record;  // with its Scores recomputed
    const FhirSettings& Settings;
    std::string IdentifierValue;  // VisitIdentifierValue
    std::string PatientUrn, ResponseUrn;
    std::optional<std::string> TestDate;
    std::string Clinician;
};

std::string PatientIdOf(const SubjectRecord& record) {
    return FhirText(FieldText(record.SubjectId));
}

Json PatientResource(const SubjectRecord& record, const FhirSettings& settings) {
    Json patient = {{"resourceType", "Patient"}};
    const std::string typedBirthDate = FhirText(FieldText(record.BirthDate));
    const std::optional<std::string> birthDate = IsoDateOf(typedBirthDate, DateRole::Birth, LocalToday());
    // A birth date that names no calendar day is kept as typed rather than lost or guessed.
    if (!birthDate && !typedBirthDate.empty())
        patient["extension"] =
            Json::array({{{"url", BirthDateTextExtension}, {"valueString", typedBirthDate}}});
    if (const std::string id = PatientIdOf(record); !id.empty())
        patient["identifier"] = Json::array({{{"system", settings.IdentifierSystem}, {"value", id}}});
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

Json ResponseItem(const char* linkId, Json answer) {
    return Json{{"linkId", linkId}, {"text", ItemText(linkId)}, {"answer", Json::array({std::move(answer)})}};
}

// Stands in a response's tree for the answers of condition c. No other "item" of a bundle is a string.
std::string AnswersMark(int c) {
    std::string mark = "kesto:answers-of-condition-";
    mark += static_cast<char>('1' + c);
    return mark;
}

// Every line of `text` after the first indented by `indent` more spaces, as nested in a bundle. A
// line break inside a JSON text is written as "\\n", so only the lines of the structure are met.
std::string Indented(const std::string& text, std::size_t indent) {
    std::string indented;
    indented.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        indented.push_back(c);
        if (c == '\n') indented.append(indent, ' ');
    }
    return indented;
}

// A value's text as it stands nested at a line indented `indent`: without the line break that ends a
// whole text.
std::string IndentedDump(const Json& value, std::size_t indent) {
    std::string alone = DumpJson(value);
    alone.pop_back();
    return Indented(alone, indent);
}

// One answer of a response, written out at `indent`: it depends only on the form, the condition,
// the position and the letter, so each is written once a run.
const std::string& CachedAnswerText(bool formA, int c, int p, char letter, std::size_t indent) {
    static std::mutex guard;
    static std::map<std::tuple<bool, int, int, char, std::size_t>, std::string> built;
    const std::lock_guard<std::mutex> lock(guard);
    const auto [it, added] = built.try_emplace({formA, c, p, letter, indent});
    if (added) {
        const Json answer = {{"linkId", ConditionItemLinkId(c, p)},
                             {"text", ItemAtPosition(formA, p).Wording},
                             {"answer", Json::array({{{"valueCoding", AnswerCoding(letter)}}})}};
        it->second = IndentedDump(answer, indent);
    }
    return it->second;
}

// The answers of condition c as the array the writer would have written at a line indented `indent`.
void AppendAnswers(std::string& text, const SubjectRecord& record, int c, std::size_t indent) {
    const bool formA = record.FormA == 1;
    text += "[\n";
    bool first = true;
    for (int p = 0; p < ItemCount; ++p) {
        const char letter = AnswerLetter(record.Responses[c][p]);
        if (letter == NoAnswer) continue;
        if (!first) text += ",\n";
        first = false;
        text.append(indent + 2, ' ');
        text += CachedAnswerText(formA, c, p, letter, indent + 2);
    }
    text += "\n";
    text.append(indent, ' ');
    text += "]";
}

Json ResponseResource(const Visit& visit) {
    const SubjectRecord& record = visit.Record;
    const bool formA = record.FormA == 1;
    bool anyEnabled = false, complete = true;
    Json items = Json::array();
    items.push_back(ResponseItem(TestTypeLinkId, {{"valueCoding", TestTypeCoding(record.TestType)}}));
    // A background value outside 0..3 (only a damaged file has one) is no answer.
    const std::pair<const char*, Json> background[] = {
        {ExperienceLinkId, ExperienceCoding(record.Experience)},
        {DailyUseLinkId, DailyUseCoding(record.DailyUse)},
        {DifficultyLinkId, DifficultyCoding(record.Difficulty)}};
    for (const auto& [linkId, coding] : background)
        if (!coding.is_null()) items.push_back(ResponseItem(linkId, {{"valueCoding", coding}}));
    if (!visit.Clinician.empty())
        items.push_back(ResponseItem(ClinicianLinkId, {{"valueString", visit.Clinician}}));
    for (int c = 0; c < 2; ++c) {
        if (!Enabled(record, c)) continue;
        anyEnabled = true;
        bool anyAnswer = false;
        for (int p = 0; p < ItemCount; ++p) {
            // No answer, or a byte that is none, is left out rather than sent as an answer.
            if (AnswerLetter(record.Responses[c][p]) == NoAnswer)
                complete = false;
            else
                anyAnswer = true;
        }
        if (!anyAnswer) continue;  // a group without answers is no group of the response
        const std::string group = std::to_string(c + 1);
        // The answers themselves are put in as text once the bundle is written (SpliceAnswers).
        items.push_back({{"linkId", group}, {"text", ItemText(group)}, {"item", AnswersMark(c)}});
    }
    const std::string comments = FhirText(FieldText(record.Comments));
    if (!comments.empty()) items.push_back(ResponseItem(CommentsLinkId, {{"valueString", comments}}));

    Json response = {
        {"resourceType", "QuestionnaireResponse"},
        {"identifier", {{"system", visit.Settings.VisitIdentifierSystem}, {"value", visit.IdentifierValue}}},
        {"questionnaire", QuestionnaireUrl(visit.Settings, formA) + "|" + QuestionnaireVersion},
        // Nothing tested is nothing completed.
        {"status", anyEnabled && complete ? "completed" : "in-progress"},
        {"subject", Reference(visit.PatientUrn)}};
    if (visit.TestDate) response["authored"] = *visit.TestDate;
    if (!visit.Clinician.empty()) response["author"] = {{"display", visit.Clinician}};
    response["item"] = std::move(items);
    return response;
}

// Stands in a collection's tree for its Questionnaire, whose text is put in its place once the bundle
// is written out (SpliceQuestionnaire). No other "resource" of a bundle is a string.
constexpr std::string_view QuestionnaireMark = "kesto:questionnaire-of-this-collection";

// A Questionnaire depends only on its form and the canonical base: a collection of many files takes
// the text written once, indented to its place, instead of building and writing it anew for each.
const std::string& CachedQuestionnaireText(bool formA, const FhirSettings& settings, std::size_t indent) {
    static std::mutex guard;
    static std::map<std::tuple<bool, std::string, std::size_t>, std::string> built;
    const std::lock_guard<std::mutex> lock(guard);
    const auto [it, added] = built.try_emplace({formA, settings.CanonicalBase, indent});
    if (added) it->second = IndentedDump(QuestionnaireResource(formA, settings), indent);
    return it->second;
}

// The bundle's text with each mark given its text, in one pass: the Questionnaire's (in a collection)
// comes first, then the answers of each condition of the response.
std::string SpliceMarks(const std::string& bundle, const SubjectRecord& record, bool collection,
                        const FhirSettings& settings) {
    std::string text;
    text.reserve(bundle.size() + (collection ? std::size_t{256} * 1024 : std::size_t{32} * 1024));
    std::size_t done = 0;
    // Copies up to the value of `"key": "mark"` and hands the line's indent to `put`; false when absent.
    const auto splice = [&](std::string_view key, const std::string& mark, const auto& put) {
        std::string placeholder = "\"";
        placeholder.append(key).append("\": \"").append(mark).append("\"");
        const std::size_t at = bundle.find(placeholder, done);
        if (at == std::string::npos) return;
        const std::size_t valueAt = at + key.size() + 4;  // past `"key": `
        text.append(bundle, done, valueAt - done);
        put(at - (bundle.rfind('\n', at) + 1));
        done = at + placeholder.size();
    };
    if (collection)
        splice("resource", std::string(QuestionnaireMark), [&](std::size_t indent) {
            text += CachedQuestionnaireText(record.FormA == 1, settings, indent);
        });
    for (int c = 0; c < 2; ++c)
        splice("item", AnswersMark(c), [&](std::size_t indent) { AppendAnswers(text, record, c, indent); });
    text.append(bundle, done, std::string::npos);
    return text;
}

struct Entry {
    std::string FullUrl;
    Json Resource;
    Json Request;  // transaction bundles only
};

// An Observation of the visit, its identifier and uuid from its code.
Entry ScoreObservation(const Visit& visit, const std::string& code, const std::string& display,
                       const std::string& text) {
    const std::string value = ObservationIdentifierValue(visit.Record, code);
    Json observation = {
        {"resourceType", "Observation"},
        {"identifier", Json::array({{{"system", visit.Settings.VisitIdentifierSystem}, {"value", value}}})},
        {"status", "final"},
        {"category",
         Json::array(
             {{{"coding", Json::array({Coding("http://terminology.hl7.org/CodeSystem/observation-category",
                                              "survey", "Survey")})}}})},
        {"code", {{"coding", Json::array({Coding(ScoreCodeSystem, code, display)})}, {"text", text}}},
        {"subject", Reference(visit.PatientUrn)}};
    if (visit.TestDate) observation["effectiveDateTime"] = *visit.TestDate;
    if (!visit.Clinician.empty()) observation["performer"] = Json::array({{{"display", visit.Clinician}}});
    return {ExportUrn("Observation\n" + visit.Settings.VisitIdentifierSystem + "|" + value),
            std::move(observation),
            {{"method", "PUT"},
             {"url", "Observation?" + IdentifierSearch(visit.Settings.VisitIdentifierSystem, value)}}};
}

void SetScore(Json& observation, bool present, double value) {
    if (present)
        observation["valueQuantity"] = Percent(OneDecimal(value));
    else
        observation["dataAbsentReason"] =
            AbsentReason("unknown", "Unknown", "No item of the scale was answered");
}

Json PercentileComponent(const char* code, const char* display, const std::string& normName,
                         const std::string& text) {
    Json component = {{"code",
                       {{"coding", Json::array({Coding(ScoreCodeSystem, code, display)})},
                        {"text", std::string(display) + ", " + normName + " norms"}}}};
    const PercentileQuantity q = PercentileQuantityOf(text);
    if (!q.Present) {
        component["dataAbsentReason"] =
            AbsentReason("error", "Error", "The score lies outside the norm curves");
        return component;
    }
    component["valueQuantity"] = Percent(Json::parse(q.Value), q.Comparator);
    return component;
}

Json PercentileComponents(NormSet norms, const PercentileTextPair& texts) {
    const std::string normName(NormSetName(norms));
    return Json::array(
        {{{"code", {{"coding", Json::array({Coding(ScoreCodeSystem, "norm-set", "Comparison norms")})}}},
          {"valueCodeableConcept",
           {{"coding", Json::array({Coding(NormSetCodeSystem, normName, normName)})}}}},
         PercentileComponent("percent-fewer-problems", "% reporting fewer problems", normName, texts.Fewer),
         PercentileComponent("percent-more-problems", "% reporting more problems", normName, texts.More)});
}

std::string RowLabel(const SubjectRecord& r, int row) {
    if (row < 2)
        return std::string(ConditionLabel(static_cast<Condition>(row), r.TestType, LabelPlace::PatientEntry));
    return r.TestType == UnaidedAided ? "benefit of the hearing aid(s)" : "Hearing Aid 1 minus Hearing Aid 2";
}

// The panel of one row of the score table (a condition, or the change between them), then its four
// subscales and its global score.
void AddRowScores(std::vector<Entry>& entries, const Visit& visit, const SubjectScores& scores, int row) {
    const SubjectRecord& r = visit.Record;
    const ScoreCondition condition = ScoreConditionOf(row, r.TestType);
    const std::string label = RowLabel(r, row);
    std::vector<Entry> members;
    for (int s = 0; s < 4; ++s) {
        const ScoreCell& cell = r.Scores(row, s);
        Entry e = ScoreObservation(visit, ScoreCode(condition, s), ScoreDisplay(condition, s),
                                   std::string(SubscaleName(s)) + ", " + label);
        SetScore(e.Resource, cell.Count > 0, cell.Mean);
        e.Resource["derivedFrom"] = Json::array({Reference(visit.ResponseUrn)});
        // A score of no answers has no place among the norms; the change row has no norms here.
        if (cell.Count > 0 && row < 2)
            e.Resource["component"] = PercentileComponents(scores.Norms, scores.Texts[row][s]);
        members.push_back(std::move(e));
    }
    const bool anyGlobal = r.Scores(row, EC).Count + r.Scores(row, RV).Count + r.Scores(row, BN).Count > 0;
    Entry global =
        ScoreObservation(visit, ScoreCode(condition, GlobalScoreIndex),
                         ScoreDisplay(condition, GlobalScoreIndex), "Global (EC, RV, BN), " + label);
    SetScore(global.Resource, anyGlobal, GlobalScore(r.Scores, row));
    global.Resource["derivedFrom"] = Json::array({Reference(visit.ResponseUrn)});
    members.push_back(std::move(global));

    Entry panel = ScoreObservation(visit, ScoreCode(condition, PanelIndex),
                                   ScoreDisplay(condition, PanelIndex), "Scores, " + label);
    panel.Resource["derivedFrom"] = Json::array({Reference(visit.ResponseUrn)});
    Json hasMember = Json::array();
    for (const Entry& m : members) hasMember.push_back(Reference(m.FullUrl));
    panel.Resource["hasMember"] = hasMember;
    entries.push_back(std::move(panel));
    for (Entry& m : members) entries.push_back(std::move(m));
}

}  // namespace

std::optional<std::string> TransactionRefusal(const SubjectRecord& record) {
    if (PatientIdOf(record).empty())
        return "has no subject ID: a FHIR server could not tell which patient it is (a collection bundle "
               "can still be exported)";
    return std::nullopt;
}

PercentileQuantity PercentileQuantityOf(std::string_view text) {
    PercentileQuantity q;
    if (text.size() > 2 && (text[0] == '<' || text[0] == '>') && text[1] == ' ') {
        q.Comparator = std::string(1, text[0]);
        text.remove_prefix(2);
    }
    // Digits with at most one decimal point, as the score table writes a number.
    const bool number = !text.empty() && text.front() != '.' && text.back() != '.' &&
                        text.find_first_not_of("0123456789.") == std::string_view::npos &&
                        text.find('.') == text.rfind('.');
    if (!number) return {};
    q.Present = true;
    q.Value = std::string(text);
    return q;
}

std::string FhirBundleJson(const SubjectRecord& record, NormSet norms, BundleType type,
                           const FhirSettings& settings) {
    if (type == BundleType::Transaction)
        if (const auto refusal = TransactionRefusal(record)) throw FhirBundleRefused(*refusal);
    const SubjectScores scores = ScoreRecord(record, norms);
    const SubjectRecord& r = scores.Record;
    const bool formA = r.FormA == 1;

    const std::string visitValue = VisitIdentifierValue(r);
    const std::string patientId = PatientIdOf(r);
    // A Patient without an ID (only in a collection) is named by its visit instead.
    const std::string patientUrn =
        ExportUrn(patientId.empty() ? "Patient of visit\n" + settings.VisitIdentifierSystem + "|" + visitValue
                                    : "Patient\n" + settings.IdentifierSystem + "|" + patientId);
    const Visit visit{
        r,
        settings,
        visitValue,
        patientUrn,
        ExportUrn("QuestionnaireResponse\n" + settings.VisitIdentifierSystem + "|" + visitValue),
        IsoDateOf(FieldText(r.TestDate), DateRole::Test, LocalToday()),
        FhirText(FieldText(r.Clinician))};

    std::vector<Entry> entries;
    Json patientRequest = {{"method", "POST"}, {"url", "Patient"}};
    if (!patientId.empty())
        patientRequest["ifNoneExist"] = IdentifierSearch(settings.IdentifierSystem, patientId);
    entries.push_back({visit.PatientUrn, PatientResource(r, settings), patientRequest});
    // A file carries the Questionnaire it answers; a server gets it once, from the definitions bundle.
    if (type == BundleType::Collection) {
        const std::string canonical = QuestionnaireUrl(settings, formA) + "|" + QuestionnaireVersion;
        entries.push_back(
            {ExportUrn("Questionnaire " + canonical), Json(std::string(QuestionnaireMark)), {}});
    }
    entries.push_back(
        {visit.ResponseUrn,
         ResponseResource(visit),
         {{"method", "PUT"},
          {"url", "QuestionnaireResponse?" + IdentifierSearch(settings.VisitIdentifierSystem, visitValue)}}});
    // A condition that was not tested has no scores; the change needs both.
    for (int c = 0; c < 2; ++c)
        if (Enabled(r, c)) AddRowScores(entries, visit, scores, c);
    if (Enabled(r, First) && Enabled(r, Second)) AddRowScores(entries, visit, scores, ScoreChange);

    Json list = Json::array();
    for (Entry& e : entries) {
        Json entry = {{"fullUrl", e.FullUrl}, {"resource", std::move(e.Resource)}};
        if (type == BundleType::Transaction) entry["request"] = std::move(e.Request);
        list.push_back(std::move(entry));
    }
    const std::string text =
        DumpJson(Json{{"resourceType", "Bundle"},
                      {"type", type == BundleType::Transaction ? "transaction" : "collection"},
                      {"entry", std::move(list)}});
    return SpliceMarks(text, r, type == BundleType::Collection, settings);
}
