// The statement of a search of the index, with the range conditions that let the databases use their indexes.
#pragma once

#include "index/patient_index.h"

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
