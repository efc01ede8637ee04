// Dates typed without a day, or with a two-digit year, through kesto-cli export: FHIR takes the partial
// date its date types allow (birthDate, effectiveDateTime, authored), the CSV's TestDateIso the same.
#include "core/subject_record.h"
#include "files/subject_file.h"
#include "support/process_run.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace {

// Writes a subject file with typed dates, runs the real export on it twice, and reads the dates
// back out of the FHIR bundle and the CSV row. Subject fills the global CurrentSubjectRecord and
// saves it, so a case depends on that call coming before its exports. Both formats must agree on
// the ISO form, which is no more exact than what was typed.
class PartialDatesExportTest : public CliTest {
  protected:
    std::string Subject(const char* birth, const char* test) {
        // The record is global, so it is reset before the fields are written; the previous case's
        // dates would otherwise still be there.
        ResetSubjectRecord({2024, 5, 9});
        WriteTextField(CurrentSubjectRecord.LastName, "Lund");
        WriteTextField(CurrentSubjectRecord.BirthDate, birth);
        WriteTextField(CurrentSubjectRecord.TestDate, test);
        // Every item of every condition gets an answer, so the export has something to score and
        // the bundle holds Observations to check.
        for (auto& condition : CurrentSubjectRecord.Responses)
            for (char& answer : condition) answer = 'C';
        const std::string path = Out("subject.KSQ");
        WriteSubjectFile(path, CurrentSubjectRecord);
        return path;
    }
};

TEST_F(PartialDatesExportTest, FhirAndCsvTakeTheDateAsFarAsItWasTyped) {
    // Precision is kept, not filled in: "Mar 1945" becomes "1945-03" with no day made up.
    // Two-digit years go either way, 99 to 1999 and 22 to 2022.
    const struct {
        const char* Birth;
        const char* Test;
        const char* BirthIso;
        const char* TestIso;
    } cases[] = {
        {"Mar 1945", "2021", "1945-03", "2021"},
        {"1/2/99", "Mar 5 2022", "1999-01-02", "2022-03-05"},
        {"1950", "03/05/22", "1950", "2022-03-05"},
        {"5 May 1938", "March 2021", "1938-05-05", "2021-03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Birth) + " / " + c.Test);
        const std::string file = Subject(c.Birth, c.Test);

        const ProcessRun fhir = Cli({"export", "--format", "fhir", file});
        ASSERT_EQ(fhir.Exit, 0) << fhir.Err;
        // Collected in a list because a bundle may hold several Observations, and the date of
        // every one is checked.
        std::vector<std::string> effective;
        std::string birthDate, authored;
        for (const QJsonValue entry :
             QJsonDocument::fromJson(QByteArray::fromStdString(fhir.Out))["entry"].toArray()) {
            const QJsonObject resource = entry["resource"].toObject();
            const QString type = resource["resourceType"].toString();
            if (type == "Patient") birthDate = resource["birthDate"].toString().toStdString();
            if (type == "QuestionnaireResponse") authored = resource["authored"].toString().toStdString();
            if (type == "Observation")
                effective.push_back(resource["effectiveDateTime"].toString().toStdString());
        }
        EXPECT_EQ(birthDate, c.BirthIso);
        EXPECT_EQ(authored, c.TestIso);
        // Without this the loop below would pass on a bundle with no Observation at all.
        ASSERT_FALSE(effective.empty());
        for (const std::string& date : effective) EXPECT_EQ(date, c.TestIso);

        const ProcessRun csv = Cli({"export", "--format", "csv", file});
        ASSERT_EQ(csv.Exit, 0) << csv.Err;
        // Path, ID, last, first, MI, birth date, test date, TestDateIso: the ISO date is the eighth field.
        const std::string row = csv.Out.substr(csv.Out.find('\n') + 1);
        std::vector<std::string> fields;
        std::string field;
        // A plain split that drops quotes and would also cut at a comma inside them, so the fields
        // up to the ISO date must hold none. The last field is never pushed, as no comma follows
        // it.
        for (char ch : row.substr(0, row.find('\n'))) {
            if (ch == ',') {
                fields.push_back(field);
                field.clear();
            } else if (ch != '"') {
                field += ch;
            }
        }
        // Asserted first, because the indexes below would otherwise read past the end of the
        // vector.
        ASSERT_GT(fields.size(), 8u);
        // The typed text stays beside the ISO form: index 6 is the seventh column, index 7 the
        // eighth.
        EXPECT_EQ(fields[6], c.Test);
        EXPECT_EQ(fields[7], c.TestIso);
    }
}

}  // namespace
