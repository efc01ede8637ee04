// SearchPages: the dialog's search of the patient index, read a page at a time from one snapshot.
#pragma once

#include "index/index_search_query.h"
#include "index/patient_index.h"

#include <cstddef>
#include <optional>
#include <vector>

// The rows of PatientIndex::Search, in its order, read a page at a time on a connection of its own.
// Every page comes from the snapshot of the index that the first page saw: rows saved, indexed or
// removed meanwhile are not seen, so a list built from the pages stays as it was when the search ran.
// The snapshot is one read transaction, held from the first page until the last has been read or this
// is destroyed: writers go on beside it (SQLite's write-ahead log, PostgreSQL's row versions), but the
// log cannot be checkpointed past it and PostgreSQL keeps the row versions it sees, so it is not kept
// longer than the list it serves. Each page seeks from the last row of the page before (ID, test date,
// path), which the search-order index serves directly: a page costs the same at any depth.
class SearchPages {
  public:
    // Opens the index that the settings name and reads nothing yet. Throws std::runtime_error as
    // PatientIndex does.
    SearchPages(const IndexSettings& settings, const IndexSearch& search);
    ~SearchPages();
    SearchPages(const SearchPages&) = delete;
    SearchPages& operator=(const SearchPages&) = delete;

    // The next rows, at most `count` (at least 1); fewer only at the end. The first call takes the
    // snapshot. A database failure is a std::runtime_error, after which the search is at its end.
    std::vector<IndexEntry> Next(std::size_t count);
    // True once the last row has been handed out (the snapshot is then released).
    bool AtEnd() const { return atEnd_; }

  private:
    std::vector<IndexEntry> ReadPage(std::size_t count);
    void EndSnapshot();

    PatientIndex index_;
    IndexSearch search_;
    std::optional<SearchKey> after_;
    bool inSnapshot_ = false;
    bool atEnd_ = false;
};
