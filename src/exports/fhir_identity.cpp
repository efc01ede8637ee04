// Visit identifiers and search texts: pure string work over the record's fields.
#include "exports/fhir_identity.h"

#include "core/questionnaire.h"
#include "core/real_date.h"
#include "core/text_encoding.h"
#include "exports/export_texts.h"

#include <cstdio>
#include <optional>

namespace {

// Simple case folding of the characters a Windows-1252 text can hold.
char32_t Folded(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    switch (c) {
        case 0xB5:
            return 0x3BC;  // micro sign -> Greek small mu
        case 0x160:
            return 0x161;  // S with caron
        case 0x152:
            return 0x153;  // OE ligature
        case 0x17D:
            return 0x17E;  // Z with caron
        case 0x178:
            return 0xFF;  // Y with diaeresis
        default:
            return c;
    }
}

std::string Percent(unsigned char b) {
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", b);
    return escaped;
}

// One part of a visit's value with the separator, "%" and FHIR's search escapes encoded.
std::string Part(std::string_view text) {
    std::string out;
    for (const char ch : text)
        if (ch == '%' || ch == '/' || ch == '\\' || ch == '|' || ch == ',' || ch == '$')
            out += Percent(static_cast<unsigned char>(ch));
        else
            out += ch;
    return out;
}

bool PlainInQuery(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
           ch == '.' || ch == '_' || ch == '~' || ch == ':' || ch == '/';
}

std::string EncodedForQuery(std::string_view text, bool fhirEscapes) {
    std::string out;
    for (const char ch : text) {
        if (fhirEscapes && (ch == '\\' || ch == '|' || ch == ',' || ch == '$')) out += "%5C";
        out += PlainInQuery(ch) ? std::string(1, ch) : Percent(static_cast<unsigned char>(ch));
    }
    return out;
}

}  // namespace

std::string FoldedSubjectId(std::string_view utf8) {
    std::string out;
    for (const char32_t c : Utf8CodePoints(utf8)) AppendUtf8(out, Folded(c));
    return out;
}

std::string VisitIdentifierValue(const SubjectRecord& record) {
    const std::string typedDate = FhirText(FieldText(record.TestDate));
    const std::optional<std::string> isoDate = IsoDateOf(typedDate);
    return Part(FoldedSubjectId(FhirText(FieldText(record.SubjectId)))) + "/" +
           Part(isoDate ? *isoDate : typedDate) + "/" + std::string(FormLetter(record)) + "/" +
           (record.TestType == UnaidedAided ? "unaided-aided" : "aid-compare");
}

std::string ObservationIdentifierValue(const SubjectRecord& record, std::string_view code) {
    return VisitIdentifierValue(record) + "/" + Part(code);
}

std::string IdentifierSearch(std::string_view system, std::string_view value) {
    return "identifier=" + EncodedForQuery(system, true) + "|" + EncodedForQuery(value, true);
}

std::string QueryText(std::string_view text) {
    return EncodedForQuery(text, false);
}
