// The patient index (placeholder until the database lands).
#include "index/patient_index.h"

void RecordSavedSubject(const std::string&, const std::string&, const SubjectRecord&) {}
