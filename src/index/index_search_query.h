// The statement of a search of the index, with the range conditions that let the databases use their indexes.
#pragma once

#include "index/patient_index.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

// The texts that begin with a LIKE pattern's literal start (the text before its first "%" or "_"), as
// a range of code points: Low <= text < High. High is missing when no text lies above them all (a
// start made only of U+10FFFF). Nothing for a pattern that starts with a wildcard.
struct PrefixRange {
    QString Low;
    std::optional<QString> High;
};
std::optional<PrefixRange> PrefixRangeOf(const QString& pattern);

struct SearchQuery {
    QString Text;
    QVariantList Values;  // bound in order
};

// The search of the dialog: the rows whose folded ID, folded last name and test date are LIKE the
// boxes' patterns, ordered by ID, test date and file path in byte order. For each pattern with a
// literal start, a range condition on the same column beside the LIKE: a LIKE with a bound pattern
// gives the databases nothing to seek on, the range does (the LIKE still decides; the range only
// leaves out rows that cannot match).
SearchQuery BuildSearchQuery(const IndexSearch& search, bool postgres);

// Where a page of the search starts: just after the row that holds these texts as the table stores
// them (the last row of the page before).
struct SearchKey {
    QString PatientId;
    QString TestDate;
    QString FilePathText;  // escaped as "FilePath" holds it (index_file_path.h)
};
// One page of that search: its rows after `after` (from the first when there is none), at most
// `limit`. The rows after a key are those whose ID, test date and path compare above it, in the
// search's order, a condition the search-order index seeks to: a page costs the same wherever it starts.
SearchQuery BuildSearchPageQuery(const IndexSearch& search, bool postgres,
                                 const std::optional<SearchKey>& after, int limit);
// The row a search's statement is on, and the key a page after it starts from.
IndexEntry SearchRowOf(const QSqlQuery& query);
SearchKey SearchKeyOf(const QSqlQuery& query);
