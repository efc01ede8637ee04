// Database errors of the index and the retrying of a busy database.
#include "index/index_sql.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

namespace index_sql {

namespace {

// SQLite's "database is locked" and "table is locked" (primary codes 5 and 6, whatever the extended
// code); PostgreSQL's deadlock, serialization failure and lock timeout.
bool IsBusy(const QSqlError& error) {
    const QString code = error.nativeErrorCode();
    if (code == "40P01" || code == "40001" || code == "55P03") return true;
    // A SQLSTATE has five characters and may be all digits ("42501"): only shorter numbers are SQLite's.
    bool numeric = false;
    const int value = code.toInt(&numeric);
    return numeric && code.size() < 5 && ((value & 0xFF) == 5 || (value & 0xFF) == 6);
}

}  // namespace

void Fail(const std::string& where, const std::string& doing, const QSqlError& error) {
    // PostgreSQL's DETAIL line may echo the refused row ("Failing row contains (...)"): patient data,
    // and a version's content, which no message may carry.
    QStringList lines = error.text().split('\n');
    lines.removeIf([](const QString& line) { return line.trimmed().startsWith("DETAIL:"); });
    std::string text = S(lines.join('\n').trimmed());
    if (text.empty()) text = "the database gave no reason";
    throw DatabaseError("Patient index " + where + ": " + doing + " failed: " + text, error.nativeErrorCode(),
                        IsBusy(error));
}

void RetryWhileBusy(const std::function<void()>& work) {
    const auto deadline = std::chrono::steady_clock::now() + BusyPatience;
    std::minstd_rand jitter(std::random_device{}());
    auto pause = std::chrono::milliseconds(10);
    for (;;) {
        try {
            work();
            return;
        } catch (const DatabaseError& e) {
            if (!e.Busy || std::chrono::steady_clock::now() + pause > deadline) throw;
        }
        // A random share of the pause keeps writers that wait for each other from waking in step.
        std::this_thread::sleep_for(pause + std::chrono::milliseconds(jitter() % (pause.count() / 2 + 1)));
        pause = std::min(pause * 2, std::chrono::milliseconds(1000));
    }
}

void InWriteTransaction(QSqlDatabase& db, bool postgres, const std::string& where,
                        const std::function<void()>& work) {
    const QString begin = postgres ? "BEGIN" : "BEGIN IMMEDIATE";
    RetryWhileBusy([&] {
        Exec(db, begin, where, "starting a transaction");
        try {
            work();
            Exec(db, "COMMIT", where, "committing");
        } catch (...) {
            QSqlQuery rollback(db);
            rollback.exec("ROLLBACK");  // the failure being reported matters, not this one's
            throw;
        }
    });
}

namespace {

// Names for the positions of the widest statement (a batch's lookup of versions) and a margin; a
// position past them gets its name made on the spot.
constexpr int NamedPositions = 1024;

const std::vector<QString>& PlaceholderNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> made;
        made.reserve(NamedPositions);
        for (int i = 0; i < NamedPositions; ++i) made.push_back(":v" + QString::number(i));
        return made;
    }();
    return names;
}

}  // namespace

QString Placeholder(int position) {
    if (position >= 0 && position < NamedPositions) return PlaceholderNames()[std::size_t(position)];
    return ":v" + QString::number(position);
}

void BindAt(QSqlQuery& query, int position, const QVariant& value) {
    if (position >= 0 && position < NamedPositions)
        query.bindValue(PlaceholderNames()[std::size_t(position)], value);
    else
        query.bindValue(Placeholder(position), value);
}

QString TextParameter(const QString& placeholder) {
    return "CAST(" + placeholder + " AS TEXT)";
}

QVariant TextValue(TextBinding binding, const std::string& utf8) {
    if (binding == TextBinding::Utf16) return Q(utf8);
    // Not a null array, even when empty: Qt binds a null one as NULL.
    return QByteArray(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QVariant TextValue(TextBinding binding, const QString& text) {
    if (binding == TextBinding::Utf16 || text.isNull()) return text;
    const QByteArray bytes = text.toUtf8();
    return bytes.isNull() ? QByteArray("", 0) : bytes;
}

void Exec(QSqlDatabase& db, const QString& statement, const std::string& where, const std::string& doing) {
    QSqlQuery query(db);
    if (!query.exec(statement)) Fail(where, doing, query.lastError());
}

QVariant ValueOf(QSqlDatabase& db, const QString& statement, const std::string& where,
                 const std::string& doing) {
    QVariant value;
    RetryWhileBusy([&] {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.exec(statement)) Fail(where, doing, query.lastError());
        value = query.next() ? query.value(0) : QVariant();
        if (query.lastError().isValid()) Fail(where, doing, query.lastError());
        query.finish();
    });
    return value;
}

}  // namespace index_sql
