// Reading a search page by page inside one read transaction, each page seeking past the last row read.
#include "index/search_pages.h"

#include "index/index_sql.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>

using namespace index_sql;

SearchPages::SearchPages(const IndexSettings& settings, const IndexSearch& search)
    : index_(settings), search_(search) {}

SearchPages::~SearchPages() {
    EndSnapshot();
}

std::vector<IndexEntry> SearchPages::Next(std::size_t count) {
    if (atEnd_) return {};
    count = std::max<std::size_t>(count, 1);
    try {
        if (inSnapshot_) return ReadPage(count);
        // Only the start can meet a busy database (a reader waits only while another connection
        // recovers or switches the journal); a new start then takes a new snapshot.
        std::vector<IndexEntry> rows;
        RetryWhileBusy([&] {
            EndSnapshot();
            QSqlDatabase db = QSqlDatabase::database(Q(index_.connection_), false);
            // The snapshot is taken by the first statement of the transaction, the first page's.
            Exec(db,
                 index_.postgres_ ? "START TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY" : "BEGIN",
                 index_.where_, "starting the search");
            inSnapshot_ = true;
            after_.reset();
            rows = ReadPage(count);
        });
        return rows;
    } catch (...) {
        EndSnapshot();
        atEnd_ = true;
        throw;
    }
}

std::vector<IndexEntry> SearchPages::ReadPage(std::size_t count) {
    QSqlDatabase db = QSqlDatabase::database(Q(index_.connection_), false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // One row more than asked for tells whether another page follows, without a query that finds none.
    const SearchQuery statement = BuildSearchPageQuery(search_, index_.postgres_, after_, int(count) + 1);
    if (!query.prepare(statement.Text)) Fail(index_.where_, "preparing the search", query.lastError());
    for (const QVariant& value : statement.Values) query.addBindValue(value);
    if (!query.exec()) Fail(index_.where_, "searching", query.lastError());
    std::vector<IndexEntry> rows;
    bool more = false;
    while (query.next()) {
        if (rows.size() == count) {
            more = true;
            break;
        }
        rows.push_back(SearchRowOf(query));
        after_ = SearchKeyOf(query);
    }
    if (query.lastError().isValid()) Fail(index_.where_, "reading the search result", query.lastError());
    query.finish();
    if (!more) {
        atEnd_ = true;
        EndSnapshot();
    }
    return rows;
}

void SearchPages::EndSnapshot() {
    if (!inSnapshot_) return;
    inSnapshot_ = false;
    QSqlDatabase db = QSqlDatabase::database(Q(index_.connection_), false);
    QSqlQuery end(db);
    end.exec("COMMIT");  // it only read: nothing to lose when this fails, and the connection closes anyway
}
