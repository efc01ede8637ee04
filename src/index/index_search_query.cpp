// Building the search statement: patterns from the boxes, and the prefix ranges beside each LIKE.
#include "index/index_search_query.h"

#include "index/index_file_path.h"

#include <QList>
#include <QVariant>

#include <string>

namespace {

// A search box's pattern: trimmed text followed by "%"; ID and name are also case-folded to match the
// folded columns, so both databases ignore case alike (SQLite's LIKE alone folds ASCII only).
QString Pattern(const std::string& typed, bool fold) {
    QString text = QString::fromStdString(typed).trimmed();
    if (fold) text = text.toCaseFolded();
    return text + "%";
}

constexpr uint LastCodePoint = 0x10FFFF;

}  // namespace

std::optional<PrefixRange> PrefixRangeOf(const QString& pattern) {
    qsizetype literal = 0;
    while (literal < pattern.size() && pattern[literal] != '%' && pattern[literal] != '_') ++literal;
    if (literal == 0) return std::nullopt;
    PrefixRange range{pattern.left(literal), std::nullopt};
    // UTF-8 orders texts as their code points do, and both databases compare bytes here, so the texts
    // that begin with Low are those below Low with its last code point raised by one.
    QList<uint> points = range.Low.toUcs4();
    while (!points.isEmpty() && points.back() == LastCodePoint) points.pop_back();
    if (points.isEmpty()) return range;
    uint& last = points.back();
    last = last == 0xD7FF ? 0xE000 : last + 1;  // surrogates are no characters
    std::u32string text(points.begin(), points.end());
    range.High = QString::fromStdU32String(text);
    return range;
}

SearchQuery BuildSearchQuery(const IndexSearch& search, bool postgres) {
    return BuildSearchPageQuery(search, postgres, std::nullopt, 0);
}

SearchQuery BuildSearchPageQuery(const IndexSearch& search, bool postgres,
                                 const std::optional<SearchKey>& after, int limit) {
    // PostgreSQL's LIKE escapes with a backslash unless told otherwise and sorts by the database's
    // collation: both are pinned so that the two databases list the same rows in the same order. Its
    // byte-order comparisons are the operators of text_pattern_ops, the class of its indexes.
    const QString escape = postgres ? " ESCAPE ''" : "";
    const QString collate = postgres ? R"( COLLATE "C")" : "";
    const QString atLeast = postgres ? "~>=~" : ">=";
    const QString below = postgres ? "~<~" : "<";

    struct Condition {
        const char* Column;
        QString Pattern;
    };
    const Condition conditions[] = {{"PatientIDFolded", Pattern(search.Id, true)},
                                    {"PatientLastNameFolded", Pattern(search.Name, true)},
                                    {"TestDate", Pattern(search.Date, false)}};
    SearchQuery query;
    QStringList where;
    for (const Condition& c : conditions) {
        const QString column = QString("\"%1\"").arg(c.Column);
        where << column + " LIKE ?" + escape;
        query.Values << c.Pattern;
    }
    for (const Condition& c : conditions) {
        const std::optional<PrefixRange> range = PrefixRangeOf(c.Pattern);
        if (!range) continue;
        const QString column = QString("\"%1\"").arg(c.Column);
        where << column + " " + atLeast + " ?";
        query.Values << range->Low;
        if (range->High) {
            where << column + " " + below + " ?";
            query.Values << *range->High;
        }
    }
    if (after) {
        // The order's own collation on each column, so that the comparison is the order's.
        where << QString(R"(("PatientID"%1, "TestDate"%1, "FilePath"%1) > (?, ?, ?))").arg(collate);
        query.Values << after->PatientId << after->TestDate << after->FilePathText;
    }
    query.Text = R"(SELECT "PatientID", "PatientLastName", "TestDate", "FilePath", "PatientFirstName")"
                 R"( FROM "KESTOData" WHERE )" +
                 where.join(" AND ") +
                 QString(R"( ORDER BY "PatientID"%1, "TestDate"%1, "FilePath"%1)").arg(collate);
    if (limit > 0) query.Text += QString(" LIMIT %1").arg(limit);
    return query;
}

IndexEntry SearchRowOf(const QSqlQuery& query) {
    IndexEntry row;
    row.PatientId = query.value(0).toString().toStdString();
    row.LastName = query.value(1).toString().toStdString();
    row.TestDate = query.value(2).toString().toStdString();
    row.FilePath = PathOfIndexText(query.value(3).toString().toStdString());
    row.FirstName = query.value(4).toString().toStdString();
    return row;
}

SearchKey SearchKeyOf(const QSqlQuery& query) {
    return {query.value(0).toString(), query.value(2).toString(), query.value(3).toString()};
}
