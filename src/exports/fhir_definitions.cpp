// Our Questionnaires, CodeSystems and ValueSets, and the bundle that carries them to a server.
#include "exports/fhir_definitions.h"

#include "content/background_texts.h"
#include "core/norms.h"
#include "core/questionnaire.h"
#include "exports/fhir_identity.h"
#include "exports/fhir_json.h"

#include <array>

namespace {

// The points of an answer travel in this extension on each answer option. The score expressions
// read them back through ordinal(), so without it the calculated scores would have nothing to
// average.
constexpr const char* OrdinalValueExtension = "http://hl7.org/fhir/StructureDefinition/ordinalValue";
constexpr const char* ItemControlExtension =
    "http://hl7.org/fhir/StructureDefinition/questionnaire-itemControl";
constexpr const char* CalculatedExpressionExtension =
    "http://hl7.org/fhir/uv/sdc/StructureDefinition/sdc-questionnaire-calculatedExpression";

struct Concept {
    std::string Code, Display, Definition;
};

// Codes of the background answers 0..3, in the order of their wording in the content.
constexpr std::array<const char*, 4> ExperienceCodes = {"under-6-weeks", "6-weeks-to-11-months",
                                                        "1-to-10-years", "over-10-years"};
constexpr std::array<const char*, 4> DailyUseCodes = {"under-1-hour", "1-to-4-hours", "4-to-8-hours",
                                                      "8-to-16-hours"};
constexpr std::array<const char*, 4> DifficultyCodes = {"mild", "moderate", "moderately-severe", "severe"};

// Entry 0 stands for UnaidedAided and entry 1 for every other test type, as TestTypeCoding picks
// them. The same two arrays feed the CodeSystem, so the options and the published codes stay in
// step.
constexpr std::array<const char*, 2> TestTypeCodes = {"unaided-aided", "aid-compare"};
constexpr std::array<const char*, 2> TestTypeDisplays = {"Without hearing aids versus with hearing aids",
                                                         "Hearing aid 1 versus hearing aid 2"};

// Each text names both readings because a Questionnaire is fixed before anyone has answered which
// type of test it is. Index 0 is the group with linkId "1", index 1 the group with linkId "2".
constexpr const char* ConditionGroupTexts[2] = {"First condition (without hearing aids, or hearing aid 1)",
                                                "Second condition (with hearing aids, or hearing aid 2)"};

// Turns a stored answer into a coding by using the number as index into both the codes and the
// question's wording. Value 2 of the experience question gives "1-to-10-years" with the third
// answer's text.
FhirJson BackgroundCoding(const char* system, const std::array<const char*, 4>& codes,
                          const BackgroundQuestion& question, std::int32_t value) {
    // An answer outside 0..3 becomes JSON null instead of a coding, so a caller with a value from
    // a record has to test for null before it adds the result. The test must stay ahead of the
    // cast, which would turn -1 into a huge index.
    if (value < 0 || value > 3) return nullptr;
    const auto k = static_cast<std::size_t>(value);
    return Coding(system, codes[k], question.Answers[k]);
}

std::string SubscaleLower(int s) {
    std::string key(SubscaleNames[static_cast<std::size_t>(s)]);
    // Plain ASCII arithmetic, independent of the locale: 'E' (69) becomes 'e' (101). It holds only
    // for names made of the capitals A to Z; a digit, space or small letter would turn into some
    // other character.
    for (char& ch : key) ch = static_cast<char>(ch - 'A' + 'a');
    return key;
}

// Each condition's code and the words that say what its scores measure, in the order of ScoreCondition.
struct ScoreConditionName {
    // Code is the first part of every score code, while Words are spliced into the displays and
    // definitions. A change to either changes the published CodeSystem, and so calls for a new
    // DefinitionsVersion.
    std::string_view Code, Words;
};
constexpr ScoreConditionName ScoreConditionNames[] = {
    {"unaided", "unaided"},
    {"aided", "aided"},
    {"aid1", "hearing aid 1"},
    {"aid2", "hearing aid 2"},
    {"benefit", "benefit (unaided minus aided)"},
    {"aid-difference", "aid difference (hearing aid 1 minus hearing aid 2)"},
};

std::string_view ConditionWords(ScoreCondition condition) {
    return ScoreConditionNames[static_cast<std::size_t>(condition)].Words;
}

// Builds the definition text of one score code. The panel and global indexes are answered first
// because what remains is used as an index into SubscaleNames, which must be a subscale 0..3.
std::string ScoreDefinition(ScoreCondition condition, int what) {
    const bool change = condition == ScoreCondition::Benefit || condition == ScoreCondition::AidDifference;
    if (what == PanelIndex) return "The scores of one visit, " + std::string(ConditionWords(condition)) + ".";
    if (what == GlobalScoreIndex)
        return "Global score, " + std::string(ConditionWords(condition)) +
               ": the mean of the EC, RV and BN scores.";
    const std::string items = "the " + std::string(SubscaleNames[static_cast<std::size_t>(what)]) + " items";
    // A change score is described apart from the others because it averages differences item by
    // item. An item answered in just one of the two conditions has no difference and is left out.
    if (change)
        return "Mean per-item difference of the points, " + std::string(ConditionWords(condition)) +
               ", over " + items + " answered in both conditions.";
    return "Mean points (1 to 99, the frequency of problems) of " + items + " answered " +
           std::string(ConditionWords(condition)) + ".";
}

// FHIR names an extension's value after its type, so valueKey has to match the JSON passed with
// it: "valueDecimal" with a number, "valueCodeableConcept" with an object holding codings. Nothing
// here checks that the two agree.
FhirJson Extension(const char* url, const char* valueKey, FhirJson value) {
    return FhirJson{{"url", url}, {valueKey, std::move(value)}};
}

// The linkIds of a subscale's items in one condition's group, as a FHIRPath collection.
std::string SubscaleMeanExpression(bool formA, int condition, int subscale) {
    // Builds the whole unrounded mean, not just the list of ids. For condition 0 and a subscale at
    // positions 0 and 4, the group is '1' and the list is ('1.1' | '1.5'). Unanswered items yield
    // no value, so they do not pull the mean down, and with no answers at all the result is empty,
    // which GlobalExpression tests with exists().
    const std::string group = std::to_string(condition + 1);
    std::string ids;
    // The linkIds count positions on the form, so the item at each position has to be looked up
    // for the form in hand. A list built for Form A cannot be reused for Form B where their orders
    // differ.
    for (int p = 0; p < ItemCount; ++p)
        if (SubscaleIndex(ItemAtPosition(formA, p)) == subscale)
            ids += (ids.empty() ? "'" : " | '") + ConditionItemLinkId(condition, p) + "'";
    return "%resource.item.where(linkId='" + group + "').item.where(linkId in (" + ids +
           ")).answer.value.ordinal().avg()";
}

// The global score as the scoring gives it: a subscale without answers counts as 0, and nothing shows
// until one of EC, RV and BN has an answer. Shown, as the subscale means are, with one decimal.
std::string GlobalExpression(bool formA, int condition) {
    // Each mean appears three times: in the test for any answer, in its own exists() and as the
    // value added. With EC 40, RV unanswered and BN 25 the result is (40 + 0 + 25) / 3 = 21.7.
    std::string any, sum;
    for (const int s : {EC, RV, BN}) {
        const std::string mean = "(" + SubscaleMeanExpression(formA, condition, s) + ")";
        any += (any.empty() ? "" : " or ") + mean + ".exists()";
        sum += (sum.empty() ? "" : " + ") + ("iif(" + mean + ".exists(), " + mean + ", 0)");
    }
    // The outer iif has no else branch, so it gives an empty result when none of the three has an
    // answer. Rounding comes last, on the sum of unrounded means, so the figure can differ
    // slightly from the mean of the rounded subscale scores on display.
    return "iif(" + any + ", ((" + sum + ") / 3).round(1))";
}

// Radio buttons, as on paper: every answer in sight, one click each.
FhirJson RadioButtons() {
    // The explicit array() matters in brace lists like this one: FHIR wants "coding" to be an
    // array even with a single entry, and a bare brace list leaves the JSON library to decide
    // between array and object.
    return Extension(ItemControlExtension, "valueCodeableConcept",
                     {{"coding", FhirJson::array({Coding("http://hl7.org/fhir/questionnaire-item-control",
                                                         "radio-button", "Radio Button")})}});
}

// The item is read-only because its value comes from the expression, evaluated by the software
// that shows the form. It is a decimal, since the expressions round to one place.
FhirJson CalculatedItem(const std::string& linkId, const std::string& text, const std::string& expression) {
    return FhirJson{
        {"extension",
         FhirJson::array({Extension(CalculatedExpressionExtension, "valueExpression",
                                    {{"language", "text/fhirpath"}, {"expression", expression}})})},
        {"linkId", linkId},
        {"text", text},
        {"type", "decimal"},
        {"readOnly", true}};
}

// Gives ten items, four subscale means and a global score for each condition, with linkIds from
// "score.1.ec" to "score.2.global". The fourth subscale has its own mean but takes no part in the
// global score.
FhirJson ScoresGroup(bool formA) {
    FhirJson items = FhirJson::array();
    for (int c = 0; c < 2; ++c) {
        const std::string condition = c == 0 ? "first condition" : "second condition";
        // The rounding is added here and not in SubscaleMeanExpression, so that the global score
        // can use the same expression at full precision.
        for (int s = 0; s < 4; ++s)
            items.push_back(CalculatedItem(
                "score." + std::to_string(c + 1) + "." + SubscaleLower(s),
                std::string(SubscaleNames[static_cast<std::size_t>(s)]) + " mean, " + condition,
                "(" + SubscaleMeanExpression(formA, c, s) + ").round(1)"));
        items.push_back(CalculatedItem("score." + std::to_string(c + 1) + ".global",
                                       "Global score (EC, RV, BN), " + condition,
                                       GlobalExpression(formA, c)));
    }
    return FhirJson{{"linkId", "score"},
                    {"text", "Scores so far (mean points of the answered items)"},
                    {"type", "group"},
                    {"item", std::move(items)}};
}

// The text is looked up from the linkId, so a new question needs an entry in ItemText too; without
// one its text would be empty.
FhirJson ChoiceItem(const char* linkId, FhirJson options) {
    return FhirJson{{"extension", FhirJson::array({RadioButtons()})},
                    {"linkId", linkId},
                    {"text", ItemText(linkId)},
                    {"type", "choice"},
                    {"answerOption", options}};
}

// Asks the coding function for each value from 0 to count - 1, so the options follow the numbers
// stored in a record. The count must fit the function: past 3 the background codings are null, and
// past 1 TestTypeCoding repeats its second coding.
FhirJson CodingOptions(FhirJson (*coding)(std::int32_t), int count) {
    FhirJson options = FhirJson::array();
    for (int v = 0; v < count; ++v) options.push_back({{"valueCoding", coding(v)}});
    return options;
}

// Called once for each condition, it lists the same items in the same order both times. Only the
// first number of the linkIds and the group's text differ.
FhirJson ConditionGroup(bool formA, int c) {
    FhirJson items = FhirJson::array();
    for (int p = 0; p < ItemCount; ++p) {
        const ItemDefinition& item = ItemAtPosition(formA, p);
        // The points the scoring gives each answer of this item, reversed items read backwards.
        FhirJson options = FhirJson::array();
        // The coding keeps the letter as the person picks it, and the reversal lives in the
        // ordinal value alone. The same letter can therefore carry different points on two items,
        // and the score expressions must not reverse anything again.
        for (char letter = 'A'; letter <= 'G'; ++letter)
            options.push_back({{"extension", FhirJson::array({Extension(
                                                 OrdinalValueExtension, "valueDecimal",
                                                 ResponsePoints(ResponseValue(letter, item.Reversed)))})},
                               {"valueCoding", AnswerCoding(letter)}});
        items.push_back({{"extension", FhirJson::array({RadioButtons()})},
                         {"linkId", ConditionItemLinkId(c, p)},
                         {"text", item.Wording},
                         {"type", "choice"},
                         {"answerOption", std::move(options)}});
    }
    return FhirJson{{"linkId", std::to_string(c + 1)},
                    {"text", ConditionGroupTexts[c]},
                    {"type", "group"},
                    {"item", std::move(items)}};
}

// ---- code systems and value sets ----

struct CodeSystemDefinition {
    // The three pointers are not owned. They have to outlive the definition, which string literals
    // and the constants of the header do; the concepts hold their own strings.
    const char* Url;
    const char* Name;
    const char* Title;
    std::vector<Concept> Concepts;
};

// Collects the code systems in the order in which they are published. Codes and displays come from
// the same arrays and functions that build the codings, so a code sent in an export is also
// defined here.
std::vector<CodeSystemDefinition> CodeSystems() {
    std::vector<CodeSystemDefinition> systems;
    {
        CodeSystemDefinition answers{AnswerScaleSystem, "KestoAnswerScale", "KESTO answer scale", {}};
        for (char letter = 'A'; letter <= 'G'; ++letter)
            answers.Concepts.push_back(
                {std::string(1, letter), std::string(ResponseCaption(letter)),
                 "How often the problem occurs: " + std::string(ResponseCaption(letter)) +
                     "; scored in reverse for the positively worded items."});
        systems.push_back(std::move(answers));
    }
    {
        CodeSystemDefinition scores{ScoreCodeSystem, "KestoScores", "KESTO scores", {}};
        // Six conditions times six kinds of score (four subscales, global, panel) give 36 codes,
        // and the three added below make 39. The bounds rely on AidDifference being the last
        // ScoreCondition and PanelIndex the highest index; a value added after either would be
        // missed.
        for (int c = 0; c <= static_cast<int>(ScoreCondition::AidDifference); ++c)
            for (int what = 0; what <= PanelIndex; ++what) {
                const auto condition = static_cast<ScoreCondition>(c);
                scores.Concepts.push_back({ScoreCode(condition, what), ScoreDisplay(condition, what),
                                           ScoreDefinition(condition, what)});
            }
        scores.Concepts.push_back(
            {"norm-set", "Comparison norms", "The norm set the percentiles are placed in."});
        scores.Concepts.push_back({"percent-fewer-problems", "% reporting fewer problems",
                                   "The share of the norm group that reports fewer problems."});
        scores.Concepts.push_back({"percent-more-problems", "% reporting more problems",
                                   "The share of the norm group that reports more problems."});
        systems.push_back(std::move(scores));
    }
    {
        CodeSystemDefinition norms{NormSetCodeSystem, "KestoNormSets", "KESTO comparison norm sets", {}};
        // The name of a norm set is its code as well as its display, so renaming one changes the
        // code that receivers match on.
        for (const std::string_view name : NormSetNames)
            norms.Concepts.push_back({std::string(name), std::string(name), std::string(name) + " norms."});
        systems.push_back(std::move(norms));
    }
    {
        CodeSystemDefinition types{TestTypeSystem, "KestoTestTypes", "KESTO test types", {}};
        types.Concepts.push_back({TestTypeCodes[0], TestTypeDisplays[0],
                                  "The first condition is without hearing aids, the second with them."});
        types.Concepts.push_back({TestTypeCodes[1], TestTypeDisplays[1],
                                  "The first condition is hearing aid 1, the second hearing aid 2."});
        systems.push_back(std::move(types));
    }
    // Appends one system for a background question through the captured list. Code k is paired
    // with answer k, so the code array and the question's answers must be in the same order.
    const auto background = [&](const char* url, const char* name, const char* title,
                                const BackgroundQuestion& question, const std::array<const char*, 4>& codes) {
        CodeSystemDefinition system{url, name, title, {}};
        for (std::size_t k = 0; k < 4; ++k)
            system.Concepts.push_back(
                {codes[k], std::string(question.Answers[k]), std::string(question.Answers[k]) + "."});
        systems.push_back(std::move(system));
    };
    background(ExperienceSystem, "KestoHearingAidExperience", "KESTO hearing aid experience",
               ExperienceQuestion(), ExperienceCodes);
    background(DailyUseSystem, "KestoDailyUse", "KESTO daily hearing aid use", DailyUseQuestion(),
               DailyUseCodes);
    background(DifficultySystem, "KestoHearingDifficulty", "KESTO degree of hearing difficulty",
               DifficultyQuestion(), DifficultyCodes);
    return systems;
}

// Keeps the last segment of the code system's url and puts it under ValueSet:
// "CodeSystem/daily-use" becomes "ValueSet/daily-use". A url without a slash would be used whole,
// since npos + 1 wraps to 0.
std::string ValueSetUrl(const char* codeSystemUrl) {
    const std::string url = codeSystemUrl;
    return std::string(KestoDefinitionsBase) + "/ValueSet/" + url.substr(url.rfind('/') + 1);
}

// "complete" tells a receiver that a code not listed does not exist in this system. The count is
// taken from the list itself, so it follows when a concept is added.
FhirJson CodeSystemResource(const CodeSystemDefinition& d) {
    FhirJson concepts = FhirJson::array();
    for (const Concept& c : d.Concepts)
        concepts.push_back({{"code", c.Code}, {"display", c.Display}, {"definition", c.Definition}});
    return FhirJson{{"resourceType", "CodeSystem"},
                    {"url", d.Url},
                    {"version", DefinitionsVersion},
                    {"name", d.Name},
                    {"title", d.Title},
                    {"status", "active"},
                    {"caseSensitive", true},
                    {"content", "complete"},
                    {"count", d.Concepts.size()},
                    {"concept", std::move(concepts)}};
}

// The include names a system and lists no concepts, which in FHIR means every code of that system.
// A new concept thus joins the value set without a change here. The version ties it to the code
// system published alongside.
FhirJson ValueSetResource(const CodeSystemDefinition& d) {
    return FhirJson{
        {"resourceType", "ValueSet"},
        {"url", ValueSetUrl(d.Url)},
        {"version", DefinitionsVersion},
        {"name", std::string(d.Name) + "Codes"},
        {"title", std::string("All codes of ") + d.Title},
        {"status", "active"},
        {"compose", {{"include", FhirJson::array({{{"system", d.Url}, {"version", DefinitionsVersion}}})}}}};
}

// Every definition resource, in the bundle's order.
std::vector<FhirJson> DefinitionResources(const FhirSettings& settings) {
    // With seven code systems the list has 16 resources: Form A, Form B, seven CodeSystems and
    // then one ValueSet for each, in the same order. FhirDefinitions and the bundle both take
    // their order from here.
    std::vector<FhirJson> resources = {QuestionnaireResource(true, settings),
                                       QuestionnaireResource(false, settings)};
    const std::vector<CodeSystemDefinition> systems = CodeSystems();
    for (const CodeSystemDefinition& d : systems) resources.push_back(CodeSystemResource(d));
    for (const CodeSystemDefinition& d : systems) resources.push_back(ValueSetResource(d));
    return resources;
}

}  // namespace

// ---- shared pieces ----

std::string ExportUrn(std::string_view name) {
    // The same name gives the same URN on every run. Callers must therefore pass names that differ
    // for different things, for example by a leading word for the kind.
    return UuidUrn(NameBasedUuid(ExportNamespace, name));
}

FhirJson Coding(std::string_view system, std::string_view code, std::string_view display) {
    return FhirJson{{"system", system}, {"code", code}, {"display", display}};
}

// An unknown linkId gives an empty view, not an error. The ids "1" and "2" are the condition
// groups, whose texts come from the same array that ConditionGroup uses.
std::string_view ItemText(std::string_view linkId) {
    if (linkId == TestTypeLinkId) return "Type of test";
    if (linkId == ExperienceLinkId) return ExperienceQuestion().Title;
    if (linkId == DailyUseLinkId) return DailyUseQuestion().Title;
    if (linkId == DifficultyLinkId) return DifficultyQuestion().Title;
    if (linkId == ClinicianLinkId) return "Clinician";
    if (linkId == CommentsLinkId) return "Comments";
    if (linkId == "1") return ConditionGroupTexts[0];
    if (linkId == "2") return ConditionGroupTexts[1];
    return {};
}

// Takes numbers counted from 0 and writes them counted from 1: condition 1, position 0 is "2.1".
// The items and the score expressions both get their ids here, so a change of format reaches both
// at once.
std::string ConditionItemLinkId(int condition, int position) {
    return std::to_string(condition + 1) + "." + std::to_string(position + 1);
}

// Unlike the background codings this one has no null result: whatever is not UnaidedAided is coded
// as the comparison of two hearing aids, the same reading as in ScoreConditionOf.
FhirJson TestTypeCoding(std::int32_t testType) {
    const std::size_t k = testType == UnaidedAided ? 0 : 1;
    return Coding(TestTypeSystem, TestTypeCodes[k], TestTypeDisplays[k]);
}
FhirJson ExperienceCoding(std::int32_t value) {
    return BackgroundCoding(ExperienceSystem, ExperienceCodes, ExperienceQuestion(), value);
}
FhirJson DailyUseCoding(std::int32_t value) {
    return BackgroundCoding(DailyUseSystem, DailyUseCodes, DailyUseQuestion(), value);
}
FhirJson DifficultyCoding(std::int32_t value) {
    return BackgroundCoding(DifficultySystem, DifficultyCodes, DifficultyQuestion(), value);
}
// The one-letter string is a temporary, which is fine because Coding copies the text into the JSON
// before the string is gone.
FhirJson AnswerCoding(char letter) {
    return Coding(AnswerScaleSystem, std::string(1, letter), ResponseCaption(letter));
}

// The two forms share the questions around the condition groups; the order of the items, the score
// expressions, the url, the name and the title depend on formA. The scores come last and find
// their answers by linkId from the root of the response, so they do not depend on where their
// group stands.
FhirJson QuestionnaireResource(bool formA, const FhirSettings& settings) {
    FhirJson items = FhirJson::array();
    items.push_back(ChoiceItem(TestTypeLinkId, CodingOptions(TestTypeCoding, 2)));
    items.push_back(ChoiceItem(ExperienceLinkId, CodingOptions(ExperienceCoding, 4)));
    items.push_back(ChoiceItem(DailyUseLinkId, CodingOptions(DailyUseCoding, 4)));
    items.push_back(ChoiceItem(DifficultyLinkId, CodingOptions(DifficultyCoding, 4)));
    items.push_back({{"linkId", ClinicianLinkId}, {"text", ItemText(ClinicianLinkId)}, {"type", "string"}});
    for (int c = 0; c < 2; ++c) items.push_back(ConditionGroup(formA, c));
    items.push_back({{"linkId", CommentsLinkId}, {"text", ItemText(CommentsLinkId)}, {"type", "text"}});
    items.push_back(ScoresGroup(formA));
    return FhirJson{{"resourceType", "Questionnaire"},
                    {"url", QuestionnaireUrl(settings, formA)},
                    {"version", QuestionnaireVersion},
                    {"name", formA ? "KestoFormA" : "KestoFormB"},
                    {"title", FormTitle(formA)},
                    {"status", "active"},
                    {"subjectType", FhirJson::array({"Patient"})},
                    {"item", std::move(items)}};
}

std::string DumpJson(const FhirJson& json) {
    // Texts are valid UTF-8 by construction; "replace" keeps the output valid JSON whatever happens.
    return json.dump(2, ' ', false, FhirJson::error_handler_t::replace) + "\n";
}

// ---- public ----

ScoreCondition ScoreConditionOf(int row, std::int32_t testType) {
    // Every row other than 0 and 1 is read as the change row. Row 2 gives Benefit for test type 0
    // and AidDifference for test type 1.
    const bool aided = testType == UnaidedAided;
    if (row == 0) return aided ? ScoreCondition::Unaided : ScoreCondition::HearingAid1;
    if (row == 1) return aided ? ScoreCondition::Aided : ScoreCondition::HearingAid2;
    return aided ? ScoreCondition::Benefit : ScoreCondition::AidDifference;
}

std::string_view ScoreConditionCode(ScoreCondition condition) {
    return ScoreConditionNames[static_cast<std::size_t>(condition)].Code;
}

// Joins the condition's code and the kind of score: Benefit with 4 gives "benefit-global",
// HearingAid1 with 0 gives "aid1-ec". The value must lie in 0..5, as anything but 4 and 5 is used
// as a subscale index.
std::string ScoreCode(ScoreCondition condition, int what) {
    const std::string tail = what == GlobalScoreIndex ? "global"
                             : what == PanelIndex     ? "panel"
                                                      : SubscaleLower(what);
    return std::string(ScoreConditionCode(condition)) + "-" + tail;
}

// The global display spells out its three subscales, so a reader sees that the fourth is not in
// it. The condition is part of the text because the score may be shown without its surroundings.
std::string ScoreDisplay(ScoreCondition condition, int what) {
    const std::string words(ConditionWords(condition));
    if (what == PanelIndex) return "Scores, " + words;
    if (what == GlobalScoreIndex) return "Global score (EC, RV, BN), " + words;
    return std::string(SubscaleNames[static_cast<std::size_t>(what)]) + " score, " + words;
}

// The base is joined as it stands, so a slash at its end would be doubled. A different base makes
// a different canonical url, and with it a separate Questionnaire on a server.
std::string QuestionnaireUrl(const FhirSettings& settings, bool formA) {
    return settings.CanonicalBase + (formA ? "/Questionnaire/kesto-form-a" : "/Questionnaire/kesto-form-b");
}

std::string FhirQuestionnaireJson(bool formA, const FhirSettings& settings) {
    return DumpJson(QuestionnaireResource(formA, settings));
}

// Reads the list off the finished resources, so it cannot drift from what the bundle holds. Access
// through a const reference adds no missing members, so every resource must already have its type,
// url and version.
std::vector<FhirDefinition> FhirDefinitions(const FhirSettings& settings) {
    std::vector<FhirDefinition> list;
    for (const FhirJson& r : DefinitionResources(settings))
        list.push_back({r["resourceType"].get<std::string>(), r["url"].get<std::string>(),
                        r["version"].get<std::string>()});
    return list;
}

// Each value passes through QueryText on its own, while the "&" and "=" that divide the search
// stay outside it. The resource type is not part of the search; it goes in the request's url.
std::string DefinitionSearch(const FhirDefinition& definition) {
    return "url=" + QueryText(definition.Url) + "&version=" + QueryText(definition.Version);
}

std::string FhirDefinitionsJson(const FhirSettings& settings, BundleType type) {
    FhirJson entries = FhirJson::array();
    // The loop takes a non-const reference so that each resource can be moved into its entry
    // instead of copied.
    for (FhirJson& r : DefinitionResources(settings)) {
        // These copies have to be made before the move below, which leaves r without its members;
        // the request still needs all three afterwards.
        const std::string resourceType = r["resourceType"], url = r["url"], version = r["version"];
        // The leading "Definition" line keeps these names apart from others in the same namespace.
        // The version is part of the name, so raising it gives each definition a new fullUrl.
        FhirJson entry = {{"fullUrl", ExportUrn("Definition\n" + url + "|" + version)},
                          {"resource", std::move(r)}};
        // Requests belong to transactions, so a collection's entries go without. With ifNoneExist
        // the POST is a conditional create: the server searches by url and version first and
        // leaves a match untouched.
        if (type == BundleType::Transaction)
            entry["request"] = {{"method", "POST"},
                                {"url", resourceType},
                                {"ifNoneExist", DefinitionSearch({resourceType, url, version})}};
        entries.push_back(std::move(entry));
    }
    return DumpJson(FhirJson{{"resourceType", "Bundle"},
                             {"type", type == BundleType::Transaction ? "transaction" : "collection"},
                             {"entry", std::move(entries)}});
}
