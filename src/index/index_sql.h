// Shared by the index's sources: database errors that say which database and what failed, retrying a busy
// one.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace index_sql {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}

// A database failure; Busy when another writer holds the database, so that trying again may work.
class DatabaseError : public std::runtime_error {
  public:
    DatabaseError(const std::string& text, const QString& code, bool busy)
        : std::runtime_error(text), Code(code), Busy(busy) {}
    QString Code;  // the driver's error code (SQLite's result code, PostgreSQL's SQLSTATE)
    bool Busy;
};

// Throws a DatabaseError "Patient index WHERE: DOING failed: the driver's text", leaving out any
// line in which the database repeats the values of a row.
[[noreturn]] void Fail(const std::string& where, const std::string& doing, const QSqlError& error);

// How long a busy database is tried again before an operation gives up. SQLite itself waits up to
// SqliteBusyTimeoutMs inside each statement; around that, a whole transaction is rolled back and tried
// again after a growing pause (a writer may have to start afresh to see another's commit).
inline constexpr std::chrono::seconds BusyPatience{20};
inline constexpr int SqliteBusyTimeoutMs = 2000;

// Runs work, and again after growing, jittered pauses while it fails with a busy database, until
// BusyPatience has passed; every other failure goes straight through.
void RetryWhileBusy(const std::function<void()>& work);

// Runs work in one write transaction, rolled back and tried again while the database is busy (so the
// work may run more than once). SQLite's transaction takes the write lock at once (BEGIN IMMEDIATE): a
// transaction that reads first and then writes cannot get the lock when another writer committed in
// between, however long it waits.
void InWriteTransaction(QSqlDatabase& db, bool postgres, const std::string& where,
                        const std::function<void()>& work);

// The named placeholder of a statement's value at `position` (":v0", ":v1", ...). The index's statements
// that are run for every row name their values so, and bind them with BindAt: Qt looks a named value
// up, while binding by position formats the position's name anew for every value, which was the larger
// part of writing a row.
QString Placeholder(int position);
// Binds the value of Placeholder(position) in a statement prepared with those placeholders.
void BindAt(QSqlQuery& query, int position, const QVariant& value);

// How a text value is bound to a statement. Qt hands SQLite every text as UTF-16, which SQLite turns
// into the file's UTF-8 at once, and that was the largest part of binding a row. Where the database
// file holds UTF-8, a statement's text parameters are written TextParameter(name) and bound as the
// text's UTF-8 bytes, which the cast reads as text without converting them; elsewhere (PostgreSQL, a
// file in UTF-16) they are bound as QString, and the cast changes nothing.
enum class TextBinding { Utf16, Utf8Bytes };        // Utf16 first: an unset binding is Utf16
QString TextParameter(const QString& placeholder);  // "CAST(:v0 AS TEXT)"
QVariant TextValue(TextBinding binding, const std::string& utf8);
QVariant TextValue(TextBinding binding, const QString& text);

// Runs one statement without parameters (the index's own texts only); throws on failure.
void Exec(QSqlDatabase& db, const QString& statement, const std::string& where, const std::string& doing);

// The first column of the first row of a statement without parameters (an invalid value when there
// is no row). The statement is finished before this returns: a statement left open holds SQLite's read
// snapshot, and a connection holding an old snapshot can never start writing.
QVariant ValueOf(QSqlDatabase& db, const QString& statement, const std::string& where,
                 const std::string& doing);

}  // namespace index_sql
