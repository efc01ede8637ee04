// Reading a QuestionnaireResponse back into a subject record: answers by linkId, the rest by field.
#include "fhir/response_reader.h"

#include "core/questionnaire.h"
#include "core/real_date.h"
#include "core/scoring.h"
#include "core/text_encoding.h"
#include "exports/fhir_bundle.h"
#include "exports/fhir_definitions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

using Json = nlohmann::json;

namespace {

// Turns a QuestionnaireResponse into a subject record, either a new one or a copy of `base` with
// the answers merged in. RecordFromResponseJson parses the text and picks out the response and its
// patient; RecordFromResponse finds the form by the canonical, walks the items while filling a
// Reading, and computes the scores last. What it does not recognise is refused with
// ResponseImportError rather than skipped, except items the form computes itself. The work is done
// on a copy, so a refusal leaves the caller's record as it was. ReadResponseFile is the step
// before, and reports file trouble as std::runtime_error.
[[noreturn]] void Refuse(const std::string& text) {
    throw ResponseImportError(text);
}

// A missing key and a value of another type both give an empty string, where Json's value() would
// throw on the wrong type. Callers that need the text must test for empty.
std::string StringOf(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string Trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // The last search cannot fail once `first` was found: "  M. " has first 2 and last 3, so two
    // characters are kept.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// UTF-8 text into a field of the record, refused (naming `what`) when the file cannot hold it.
template <std::size_t N>
void PutText(char (&field)[N], const std::string& utf8, const std::string& what) {
    const std::size_t limit = N;  // a file's field may be filled to its last byte
    // The length is measured after encoding, since the field counts Windows-1252 bytes: an "é"
    // takes two bytes in UTF-8 but one here.
    const EncodeResult encoded = Windows1252FromUtf8(utf8);
    if (!encoded.Ok) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(encoded.Unencodable));
        Refuse(what + " holds " +
               (encoded.Unencodable != 0 ? std::string("the character ") + code
                                         : std::string("bytes that are not UTF-8")) +
               ", which a subject file cannot hold");
    }
    if (encoded.Bytes.size() > limit)
        Refuse(what + " is " + std::to_string(encoded.Bytes.size()) +
               " characters long; a subject file holds " + std::to_string(limit));
    // A field may be written twice, as Clinician is from the author and then from its item;
    // clearing it leaves nothing of a longer earlier text behind.
    std::memset(field, 0, N);
    WriteTextField(field, encoded.Bytes);
}

// "mm/dd/yyyy" of an ISO date (or the date part of a dateTime); a year or year-month stays as given.
std::string TypedDateOfIso(const std::string& iso) {
    // Without a 'T' find gives npos and the whole text is kept. The date is taken as written, with
    // no conversion between time zones.
    const std::string date = iso.substr(0, iso.find('T'));
    // Only a full date is rewritten: "2026-12-01" becomes "12/01/2026", while "2026-12" falls
    // through unchanged.
    if (const auto day = ParseRealDate(date); day && date.size() == 10 && date[4] == '-') {
        char text[16];
        std::snprintf(text, sizeof text, "%02d/%02d/%04d", day->Month, day->Day, day->Year);
        return text;
    }
    return date;
}

// Which form a canonical names, or nothing when it is none of ours.
std::optional<bool> FormOfCanonical(const std::string& canonical, const FhirSettings& settings) {
    const std::size_t bar = canonical.find('|');
    const std::string url = canonical.substr(0, bar);
    // A canonical without "|version" leaves this empty and is accepted for any version; one that
    // is given must be in the published list.
    const std::string version = bar == std::string::npos ? std::string() : canonical.substr(bar + 1);
    const auto& published = PublishedQuestionnaireVersions();
    if (!version.empty() && std::find(published.begin(), published.end(), version) == published.end())
        return std::nullopt;
    FhirSettings
        ours;  // our default base, for responses to Questionnaires published before a clinic set its own
    for (const FhirSettings* s : std::array<const FhirSettings*, 2>{&settings, &ours})
        for (const bool formA : {true, false})
            if (url == QuestionnaireUrl(*s, formA)) return formA;
    // Callers must test whether there is a value before reading it: a held false means Form B, not
    // "none of ours".
    return std::nullopt;
}

// ---- items other than the answers ----

// A coded item that sets one number of the record: the value is the position of its code among the
// answer options our Questionnaire gives the item.
struct CodedField {
    std::string_view LinkId;
    // A pointer to the member lets one function, ReadCodedField, write whichever number the row
    // names.
    int32_t SubjectRecord::*Field;
};

// linkIds listed here are handled by ReadCodedField, which looks up their codes in the form's
// Questionnaire; a row whose item has no answer options there would have every answer refused.
const CodedField CodedFields[] = {
    {"test-type", &SubjectRecord::TestType},
    {"experience", &SubjectRecord::Experience},
    {"daily-use", &SubjectRecord::DailyUse},
    {"difficulty", &SubjectRecord::Difficulty},
};
constexpr std::string_view ClinicianLinkId = "clinician";
constexpr std::string_view CommentsLinkId = "comments";

// What a form's Questionnaire says of its items beyond the answers: each item's answer codings (system
// and code, in order), and the items it computes itself (read-only), whose answers carry nothing of the
// patient's.
struct FormItems {
    // The order within each vector matters: a coding's index is the number stored in the record.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> Options;
    std::set<std::string> ReadOnly;
};

// Recurses into nested items but writes to one flat FormItems, so a linkId stands for one item
// wherever it is nested.
void CollectItems(const Json& items, FormItems& form) {
    for (const Json& item : items) {
        const std::string linkId = item.value("linkId", "");
        if (item.value("readOnly", false)) form.ReadOnly.insert(linkId);
        if (const auto options = item.find("answerOption"); options != item.end())
            for (const Json& option : *options) {
                // An option without a valueCoding still adds an empty pair, which keeps the index
                // of those after it unchanged.
                const Json coding = option.value("valueCoding", Json::object());
                form.Options[linkId].emplace_back(coding.value("system", ""), coding.value("code", ""));
            }
        if (const auto children = item.find("item"); children != item.end()) CollectItems(*children, form);
    }
}

const FormItems& ItemsOfForm(bool formA) {
    // The codes are our own, whatever base a clinic gives its Questionnaires' urls.
    static const FormItems forms[2] = {
        [] {
            // Built from the Questionnaire the program itself generates, so the option order used
            // for reading is the one it publishes. It runs once, on the first call, and the result
            // lives as long as the program.
            FormItems f;
            CollectItems(Json::parse(FhirQuestionnaireJson(true, FhirSettings{}))["item"], f);
            return f;
        }(),
        [] {
            FormItems f;
            CollectItems(Json::parse(FhirQuestionnaireJson(false, FhirSettings{}))["item"], f);
            return f;
        }()};
    return forms[formA ? 0 : 1];
}

// A group of items the form computes (read-only all through), such as the scores so far.
bool IsComputedGroup(const Json& item, const FormItems& form) {
    const auto children = item.find("item");
    // An empty group is not taken as computed, or any unknown item with an empty list would be
    // passed over in silence.
    if (children == item.end() || !children->is_array() || children->empty()) return false;
    // One child that is not read-only, or that the form does not know, makes the whole group count
    // as the patient's, and the caller then refuses it.
    for (const Json& child : *children)
        if (form.ReadOnly.count(child.value("linkId", "")) == 0) return false;
    return true;
}

const CodedField* FindCodedField(const std::string& linkId) {
    for (const CodedField& f : CodedFields)
        if (f.LinkId == linkId) return &f;
    return nullptr;
}

// The one answer of an item, or nothing when it has none; two or more are refused.
const Json* OneAnswer(const Json& item, const std::string& linkId) {
    // The pointer returned points into `item` and lasts only as long as it does. A missing answer
    // and an empty list both mean unanswered.
    const auto answers = item.find("answer");
    if (answers == item.end()) return nullptr;
    if (!answers->is_array()) Refuse("item " + linkId + ": its answer is not a list");
    if (answers->empty()) return nullptr;
    if (answers->size() > 1)
        Refuse("item " + linkId + " is answered " + std::to_string(answers->size()) + " times");
    if (!(*answers)[0].is_object()) Refuse("item " + linkId + ": its answer is not an object");
    // Nested items would otherwise be lost without a word, as the callers read only the answer's
    // value.
    if ((*answers)[0].contains("item"))
        Refuse("item " + linkId + ": its answer holds items, which none of ours has");
    return &(*answers)[0];
}

// The state gathered while the items are walked. The flags exist because some fields can be
// settled only after the last item: which conditions were tested, and where the test type comes
// from.
struct Reading {
    SubjectRecord Record{};
    bool Merge = false;                // answers into an existing record
    bool Answered[2][ItemCount] = {};  // by position
    // Set by the first real answer in a group; in a new record it decides whether the condition
    // counts as tested.
    bool GroupAnswered[2] = {};
    // True once the test-type item was answered with a known code, which then outranks the labels
    // below.
    bool TestTypeItem = false;
    // The test type guessed from a group's heading, used only for a new record without an answered
    // test-type item.
    std::optional<int32_t> TestTypeFromLabels;
    // Holds the linkIds of the top level and of the groups together, so a repeat is caught across
    // both.
    std::set<std::string> Seen;
};

// A position's answer: a coding of our answer scale, 'A' to 'G'.
char AnswerLetterOf(const Json& answer, const std::string& linkId) {
    const auto coding = answer.find("valueCoding");
    if (coding == answer.end() || !coding->is_object())
        Refuse("item " + linkId + ": the answer is not a coding of the answer scale");
    const std::string system = StringOf(*coding, "system");
    const std::string code = StringOf(*coding, "code");
    // A coding without a system is accepted on its code alone; a system that is given must be the
    // answer scale's.
    if (!system.empty() && system != AnswerScaleSystem)
        Refuse("item " + linkId + ": the code system \"" + system + "\" is not the answer scale's");
    // The length is tested before code[0] is read. Lower case is refused: "a" is not "A".
    if (code.size() != 1 || code[0] < 'A' || code[0] > 'G')
        Refuse("item " + linkId + ": unknown code \"" + code + "\"");
    return code[0];
}

// "C.P" of a condition C (1 or 2) and a position P (1 to 24), or nothing.
std::optional<std::pair<int, int>> AnswerPosition(const std::string& linkId) {
    // The length test comes first, so that the indexes 0 and 1 and the first digit at 2 exist.
    if (linkId.size() < 3 || linkId[1] != '.' || (linkId[0] != '1' && linkId[0] != '2')) return std::nullopt;
    int p = 0;
    const char* begin = linkId.data() + 2;
    const char* end = linkId.data() + linkId.size();
    const auto [stop, ec] = std::from_chars(begin, end, p);
    // The '0' test refuses a second spelling of the same position, such as "1.05", which the
    // duplicate check would not recognise as "1.5". A minus sign parses but fails p < 1.
    if (ec != std::errc() || stop != end || *begin == '0' || p < 1 || p > ItemCount) return std::nullopt;
    // Both parts become indexes from 0: "2.24" gives {1, 23}.
    return std::make_pair(linkId[0] - '1', p - 1);
}

void ReadAnswerItem(Reading& r, const Json& item, const std::string& linkId, int condition) {
    const auto position = AnswerPosition(linkId);
    // The item must belong to the group it stands in: "2.3" inside group "1" is refused rather
    // than filed under either condition.
    if (!position || position->first != condition)
        Refuse("unknown item " + linkId + " in the group " + std::to_string(condition + 1));
    if (item.contains("item")) Refuse("item " + linkId + " holds items; it is a question");
    const Json* answer = OneAnswer(item, linkId);
    // An unanswered item changes nothing: a new record keeps NoAnswer there, and a merge keeps the
    // letter the file already has.
    if (answer == nullptr) return;
    const char letter = AnswerLetterOf(*answer, linkId);
    const bool tested = (condition == First ? r.Record.FirstEnabled : r.Record.SecondEnabled) == 1;
    // Checked for a merge only, because a new record's conditions are not marked as tested until
    // all items are read. An unanswered item of an untested condition has already returned above
    // and is no error.
    if (r.Merge && !tested)
        Refuse("item " + linkId + " answers the " + (condition == First ? "first" : "second") +
               " condition, which the subject file does not test");
    r.Record.Responses[condition][position->second] = letter;
    r.Answered[condition][position->second] = true;
    r.GroupAnswered[condition] = true;
}

void ReadGroup(Reading& r, const Json& group, const std::string& linkId) {
    // The caller passes only "1" or "2", so anything but "1" is the second condition.
    const int condition = linkId == "1" ? First : Second;
    if (group.contains("answer")) Refuse("item " + linkId + " is a group and takes no answer");
    // Today's bundles name the conditions by the test type's labels.
    const std::string text = StringOf(group, "text");
    // A heading that matches neither test type's label is no error; the type then has to come from
    // the test-type item, or stays at its starting value. The last match wins.
    for (const int32_t type : {UnaidedAided, AidCompare})
        if (text == ConditionLabel(static_cast<Condition>(condition), type, LabelPlace::PatientEntry))
            r.TestTypeFromLabels = type;
    const auto items = group.find("item");
    // A group without items is valid and simply leaves its condition unanswered.
    if (items == group.end()) return;
    if (!items->is_array()) Refuse("item " + linkId + ": its items are not a list");
    for (const Json& item : *items) {
        const std::string childId = StringOf(item, "linkId");
        if (childId.empty()) Refuse("an item of the group " + linkId + " has no linkId");
        // Inserted before the item is read, so even an unanswered repeat is refused.
        if (!r.Seen.insert(childId).second) Refuse("item " + childId + " is answered twice");
        ReadAnswerItem(r, item, childId, condition);
    }
}

void ReadCodedField(Reading& r, const Json& item, const CodedField& field, const FormItems& form) {
    const std::string linkId(field.LinkId);
    const Json* answer = OneAnswer(item, linkId);
    if (answer == nullptr) return;
    const auto coding = answer->find("valueCoding");
    if (coding == answer->end() || !coding->is_object())
        Refuse("item " + linkId + ": the answer is not a coding");
    const std::string system = StringOf(*coding, "system");
    const std::string code = StringOf(*coding, "code");
    const auto options = form.Options.find(linkId);
    if (options != form.Options.end())
        for (std::size_t v = 0; v < options->second.size(); ++v) {
            const auto& [optionSystem, optionCode] = options->second[v];
            // The code must match exactly, while the system is compared only when the response
            // gives one.
            if (optionCode != code || (!system.empty() && system != optionSystem)) continue;
            // The index is the value: the third option in the Questionnaire's list is stored as 2.
            // A merge still checks the code but keeps the file's own number.
            if (!r.Merge) r.Record.*field.Field = static_cast<int32_t>(v);
            if (field.Field == &SubjectRecord::TestType) r.TestTypeItem = true;
            return;
        }
    // Reached both when the code matches no option and when the form lists no options for the
    // item.
    Refuse("item " + linkId + ": unknown code \"" + code + "\"");
}

// The text answer of a clinician's item; none when it has no answer or a merge keeps the file's own.
std::optional<std::string> TextAnswer(const Reading& r, const Json& item, const std::string& linkId) {
    const Json* answer = OneAnswer(item, linkId);
    // OneAnswer has already run, so an item answered twice or malformed is refused in a merge too,
    // although its text would not be used.
    if (answer == nullptr || r.Merge) return std::nullopt;
    const auto value = answer->find("valueString");
    if (value == answer->end() || !value->is_string())
        Refuse("item " + linkId + ": the answer is not a text");
    return value->get<std::string>();
}

void ReadClinician(Reading& r, const Json& item) {
    const std::string linkId(ClinicianLinkId);
    // Runs after the response's author was stored in the same field, so an answered item replaces
    // the author's name.
    if (const auto text = TextAnswer(r, item, linkId))
        PutText(r.Record.Clinician, Trimmed(*text), "item " + linkId);
}

void ReadComments(Reading& r, const Json& item) {
    const std::string linkId(CommentsLinkId);
    const std::optional<std::string> given = TextAnswer(r, item, linkId);
    if (!given) return;
    // The comments page writes line breaks as CR LF, as the files have always held them.
    std::string text;
    for (const char ch : *given) {
        // Adds a CR only where none precedes: "a\nb" becomes "a\r\nb", and "a\r\nb" stays as it
        // is. The added bytes count towards the field's limit in PutText.
        if (ch == '\n' && (text.empty() || text.back() != '\r')) text += '\r';
        text += ch;
    }
    PutText(r.Record.Comments, text, "item " + linkId);
}

// Copies what the Patient holds into `record` and refuses a text the field cannot take. Missing
// names or identifiers are no error and leave their fields untouched, while the birth date is
// written even when empty.
void ReadPatient(SubjectRecord& record, const Json& patient, const FhirSettings& settings) {
    if (StringOf(patient, "resourceType") != "Patient") Refuse("the response's subject is not a Patient");
    if (const auto names = patient.find("name");
        names != patient.end() && names->is_array() && !names->empty()) {
        // Only the first name entry is used; of its given names the first is the first name, the
        // second the middle initial, and further ones are ignored.
        const Json& name = (*names)[0];
        PutText(record.LastName, Trimmed(StringOf(name, "family")), "Patient.name.family");
        if (const auto given = name.find("given"); given != name.end() && given->is_array()) {
            if (given->size() > 0 && (*given)[0].is_string())
                PutText(record.FirstName, Trimmed((*given)[0].get<std::string>()), "Patient.name.given");
            if (given->size() > 1 && (*given)[1].is_string())
                PutText(record.MiddleInitial, Trimmed((*given)[1].get<std::string>()),
                        "Patient.name.given (the middle initial)");
        }
    }
    if (const auto ids = patient.find("identifier"); ids != patient.end() && ids->is_array())
        for (const Json& id : *ids)
            if (StringOf(id, "system") == settings.IdentifierSystem) {
                // The first identifier of the clinic's own system is the ID#; those of other
                // systems are passed over.
                PutText(record.SubjectId, Trimmed(StringOf(id, "value")), "Patient.identifier (the ID#)");
                break;
            }
    // The extension, read after this, replaces the coded date with its text, so a date that is no
    // full ISO date can still come back as it was given.
    std::string birth = TypedDateOfIso(StringOf(patient, "birthDate"));
    if (const auto ext = patient.find("extension"); ext != patient.end() && ext->is_array())
        for (const Json& e : *ext)
            if (StringOf(e, "url") == BirthDateTextExtension) birth = Trimmed(StringOf(e, "valueString"));
    PutText(record.BirthDate, birth, "Patient.birthDate");
}

// A new subject as the program starts one, but with no condition tested until the response answers it.
SubjectRecord NewRecord() {
    SubjectRecord record{};
    WriteTextField(record.Signature, "KESTO2");
    // Fills the rows of both conditions at once, which works because each response is a single
    // byte.
    std::memset(record.Responses, NoAnswer, sizeof record.Responses);
    return record;
}

}  // namespace

const std::vector<std::string>& PublishedQuestionnaireVersions() {
    // The present version and those before it; a new one is added here when the Questionnaires change.
    static const std::vector<std::string> versions = [] {
        std::vector<std::string> v = {"1.0"};
        // Keeps the present version from being listed twice while it is still "1.0".
        // FormOfCanonical accepts what stands in this list, and the fetch runs two searches for
        // each entry, one for each form.
        if (v.back() != QuestionnaireVersion) v.push_back(QuestionnaireVersion);
        return v;
    }();
    return versions;
}

// Finds the response's patient among the Bundle's entries; the pointer returned points into
// `bundle`, and nullptr means no subject reference or no match.
const Json* SubjectOfResponse(const Json& response, const Json& bundle) {
    const std::string reference = StringOf(response.value("subject", Json::object()), "reference");
    const auto entries = bundle.find("entry");
    if (reference.empty() || entries == bundle.end() || !entries->is_array()) return nullptr;
    for (const Json& entry : *entries) {
        const auto resource = entry.find("resource");
        if (resource == entry.end() || StringOf(*resource, "resourceType") != "Patient") continue;
        const std::string local = "Patient/" + StringOf(*resource, "id");
        const std::string fullUrl = StringOf(entry, "fullUrl");
        // Three ways to match: the entry's fullUrl, a relative "Patient/12", or an absolute URL
        // ending in "/Patient/12". The slash is part of the comparison, so an ending such as
        // "OtherPatient/12" does not match. Without an id only the fullUrl counts, or a bare
        // "Patient/" would match.
        if (reference == fullUrl ||
            (!StringOf(*resource, "id").empty() &&
             (reference == local ||
              (reference.size() > local.size() &&
               reference.compare(reference.size() - local.size() - 1, std::string::npos, "/" + local) == 0))))
            return &*resource;
    }
    return nullptr;
}

// Without `base` a new record is built from patient, response and items. With it only the form,
// the answers and the scores change; the patient is then read just to compare the ID#. `patient`
// may be null in both cases.
ImportedResponse RecordFromResponse(const Json& response, const Json* patient, const FhirSettings& settings,
                                    const SubjectRecord* base) {
    if (StringOf(response, "resourceType") != "QuestionnaireResponse")
        Refuse("it is not a QuestionnaireResponse");
    const std::string canonical = StringOf(response, "questionnaire");
    const std::optional<bool> formA = FormOfCanonical(canonical, settings);
    // Tests whether a form was found at all; Form B is a held false and passes.
    if (!formA)
        Refuse("the response is for the Questionnaire \"" + canonical + "\", which is not one of ours");
    if (StringOf(response, "status") == "entered-in-error") Refuse("the response is marked entered-in-error");

    const FormItems& form = ItemsOfForm(*formA);
    Reading r;
    r.Merge = base != nullptr;
    // A copy, so nothing is written to the caller's record.
    r.Record = base != nullptr ? *base : NewRecord();
    // Letters already in the file settle its form. A file without any may change form, and the
    // line after this block then sets it.
    if (r.Merge && (r.Record.FormA == 1) != *formA) {
        // The positions name other items in the other form: mixing them would corrupt the answers.
        for (const auto& row : r.Record.Responses)
            for (const char byte : row)
                if (byte >= 'A' && byte <= 'G')
                    Refuse(std::string("the response is on Form ") + (*formA ? "A" : "B") +
                           " and the subject file's answers are on Form " + (*formA ? "B" : "A"));
    }
    r.Record.FormA = *formA ? 1 : 0;
    if (r.Merge && patient != nullptr) {
        // Another patient's answers must never land in this subject's file.
        SubjectRecord about = NewRecord();
        // Reading into a scratch record passes the ID# through the same encoding and trimming as
        // the file's own, so the two compare byte for byte, and r.Record stays untouched.
        ReadPatient(about, *patient, settings);
        const std::string theirs = Trimmed(ReadTextField(about.SubjectId));
        const std::string ours = Trimmed(ReadTextField(r.Record.SubjectId));
        // Only an ID# the Patient carries is compared. One that is given must equal the file's, so
        // "12" against an empty field is refused.
        if (!theirs.empty() && theirs != ours)
            Refuse("the response is about the patient with ID# " + Utf8FromWindows1252(theirs) +
                   ", and the subject file's ID# is " +
                   (ours.empty() ? std::string("empty") : Utf8FromWindows1252(ours)));
    }
    if (!r.Merge) {
        if (patient != nullptr) ReadPatient(r.Record, *patient, settings);
        const std::string authored = StringOf(response, "authored");
        // "2026-12-01T08:00:00Z" is stored as "12/01/2026"; a response without `authored` leaves
        // the test date empty.
        PutText(r.Record.TestDate, TypedDateOfIso(authored), "QuestionnaireResponse.authored");
        // Stored before the items are read, so it stands only as a fallback for the clinician
        // item.
        if (const auto author = response.find("author"); author != response.end() && author->is_object())
            PutText(r.Record.Clinician, Trimmed(StringOf(*author, "display")),
                    "QuestionnaireResponse.author (the clinician)");
    }
    if (const auto items = response.find("item"); items != response.end()) {
        if (!items->is_array()) Refuse("the response's items are not a list");
        for (const Json& item : *items) {
            const std::string linkId = StringOf(item, "linkId");
            if (linkId.empty()) Refuse("an item of the response has no linkId");
            // Tested before the item's kind is known, so a repeated item that would be skipped as
            // computed is refused as well.
            if (!r.Seen.insert(linkId).second) Refuse("item " + linkId + " is answered twice");
            // The order matters: the items we store are recognised by name first, then the
            // computed ones are skipped, and whatever is left is refused. AnswerPosition is asked
            // last only to give a clearer message for an answer such as "1.5" at the top level.
            if (linkId == "1" || linkId == "2")
                ReadGroup(r, item, linkId);
            else if (const CodedField* field = FindCodedField(linkId))
                ReadCodedField(r, item, *field, form);
            else if (linkId == ClinicianLinkId)
                ReadClinician(r, item);
            else if (linkId == CommentsLinkId)
                ReadComments(r, item);
            else if (form.ReadOnly.count(linkId) > 0 || IsComputedGroup(item, form))
                continue;  // what the form computes as the patient answers: the scores are ours to compute
            else if (AnswerPosition(linkId))
                Refuse("item " + linkId + " stands outside its condition's group");
            else
                Refuse("unknown item " + linkId);
        }
    }
    // Possible only after the walk, when GroupAnswered is final. A merge keeps the file's own
    // tested conditions and test type.
    if (!r.Merge) {
        r.Record.FirstEnabled = r.GroupAnswered[First] ? 1 : 0;
        r.Record.SecondEnabled = r.GroupAnswered[Second] ? 1 : 0;
        if (!r.TestTypeItem && r.TestTypeFromLabels) r.Record.TestType = *r.TestTypeFromLabels;
    }
    // Must come last, as it works from the finished record: answers, tested conditions and test
    // type are all settled by now.
    r.Record.Scores = ComputeScores(r.Record);
    ImportedResponse imported{r.Record, StringOf(response, "id"), {}};
    if (const auto meta = response.find("meta"); meta != response.end())
        imported.VersionId = StringOf(*meta, "versionId");
    return imported;
}

ImportedResponse RecordFromResponseJson(const std::string& text, const FhirSettings& settings,
                                        const SubjectRecord* base) {
    // The third argument turns exceptions off: bad text gives a discarded value, tested below, so
    // the caller gets the same exception type as for other refusals.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) Refuse("it is not JSON");
    const std::string type = StringOf(json, "resourceType");
    // A response on its own brings no Patient, so a new record's name, ID# and birth date stay
    // blank.
    if (type == "QuestionnaireResponse") return RecordFromResponse(json, nullptr, settings, base);
    if (type != "Bundle")
        Refuse((type.empty() ? std::string("it is JSON") : "it is a resource of type " + type) +
               ", not a QuestionnaireResponse or a Bundle holding one");
    // Points into `json`, which outlives its use, since the record is returned by value.
    const Json* response = nullptr;
    if (const auto entries = json.find("entry"); entries != json.end() && entries->is_array())
        for (const Json& entry : *entries) {
            const auto resource = entry.find("resource");
            if (resource == entry.end() || StringOf(*resource, "resourceType") != "QuestionnaireResponse")
                continue;
            // Two responses are refused rather than the first one taken, as nothing says which is
            // meant.
            if (response != nullptr) Refuse("the Bundle holds more than one QuestionnaireResponse");
            response = &*resource;
        }
    if (response == nullptr) Refuse("the Bundle holds no QuestionnaireResponse");
    return RecordFromResponse(*response, SubjectOfResponse(*response, json), settings, base);
}

std::string ReadResponseFile(const std::string& path) {
    namespace fs = std::filesystem;
    // A response file is small; a larger one is no response of ours and is not read whole.
    constexpr std::uintmax_t MaxResponseBytes = 64u * 1024u * 1024u;
    const std::string shown = "\"" + ValidUtf8(path) + "\"";
    std::error_code ec;
    // The error_code form keeps a failure from throwing filesystem_error, so each one gets a
    // message naming the file.
    const fs::file_status status = fs::status(path, ec);
    if (ec) throw std::runtime_error("cannot read " + shown + ": " + ec.message());
    if (!fs::is_regular_file(status)) throw std::runtime_error(shown + " is not a file");
    // When the size cannot be read, file_size returns the largest uintmax_t, which is over the
    // limit too, so the file is refused.
    if (fs::file_size(path, ec) > MaxResponseBytes)
        throw std::runtime_error(shown + " is too large for a QuestionnaireResponse");
    // Binary, so the bytes reach the parser unchanged on every platform.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + shown + ": " + std::strerror(errno));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The iterators stop at the end of the file and at a read error alike; bad() tells the two
    // apart, so a partly read file is not returned as whole.
    if (in.bad()) throw std::runtime_error("cannot read " + shown + ": " + std::strerror(errno));
    return text;
}
