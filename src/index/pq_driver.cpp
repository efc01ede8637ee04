// The PostgreSQL driver of the index: Qt's driver interface over libpq, values always bound as parameters.
#include "index/pq_driver.h"

#include <QByteArray>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <QVariant>

#include <libpq-fe.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The type OIDs of PostgreSQL's built-in types that the index reads (pg_type.h).
constexpr Oid BoolOid = 16, ByteaOid = 17, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, OidOid = 26,
              Float4Oid = 700, Float8Oid = 701, NumericOid = 1700;

// Also gives the type of SQL nulls and of the columns in record(), so its cases must agree with
// those of data(); a type added to one and not the other would make nulls and values of a column
// differ in type. Types not listed, such as text and dates, come through as the server's own text.
QMetaType TypeOf(Oid type) {
    switch (type) {
        case BoolOid:
            return QMetaType(QMetaType::Bool);
        case ByteaOid:
            return QMetaType(QMetaType::QByteArray);
        case Int8Oid:
            return QMetaType(QMetaType::LongLong);
        case Int2Oid:
        case Int4Oid:
            return QMetaType(QMetaType::Int);
        case OidOid:
            return QMetaType(QMetaType::UInt);
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            return QMetaType(QMetaType::Double);
        default:
            return QMetaType(QMetaType::QString);
    }
}

// PostgreSQL spells the special numbers out, so they are matched before the ordinary parse, which
// takes a point as decimal sign whatever the locale. TextOfValue writes the same three words, so
// such numbers survive a round trip. Text that is no number gives 0.
double DoubleOf(const char* text) {
    const QByteArray value(text);
    if (value == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (value == "Infinity") return std::numeric_limits<double>::infinity();
    if (value == "-Infinity") return -std::numeric_limits<double>::infinity();
    return value.toDouble();
}

// The server's primary message and SQLSTATE; the rest of its text (DETAIL above all, which repeats a
// refused row's values) is left out.
QSqlError ErrorOf(const PGresult* result, PGconn* connection, QSqlError::ErrorType type) {
    // A field the result lacks comes back as a null pointer, which leaves the string empty and
    // lets the fallbacks below take over. The result is only read here; freeing it stays with the
    // caller.
    QString primary, state;
    if (result) {
        primary = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
        state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    }
    // No result (the connection is lost): libpq's own text, its first line only.
    if (primary.isEmpty() && connection)
        primary = QString::fromUtf8(PQerrorMessage(connection)).section('\n', 0, 0);
    if (primary.isEmpty()) primary = "the server gave no reason";
    // The SQLSTATE goes in as the native error code, so a caller can tell errors apart by
    // QSqlError::nativeErrorCode() (23505 for a duplicate key) instead of by message text. It is
    // empty when no result came.
    return QSqlError(QString(), primary.trimmed(), type, state);
}

// A value that is not bytes, as the text the server reads for the type the statement gives it.
QByteArray TextOfValue(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? "t" : "f";
        case QMetaType::Double:
        case QMetaType::Float: {
            // A float is widened first, so its text is that of the double it becomes: 0.1f goes
            // out as 0.10000000149011612, not 0.1.
            const double number = value.toDouble();
            if (std::isnan(number)) return "NaN";
            if (std::isinf(number)) return number > 0 ? "Infinity" : "-Infinity";
            // The shortest text that reads back as the same number: as exact as 17 digits, and
            // found without the slow exact arithmetic that 17 digits need for most numbers.
            return QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        }
        default:
            return value.toString().toUtf8();
    }
}

// Declared ahead because each class names the other. The result's constructor and Run stand below
// the driver, since they need its full definition.
class PostgresDriver;

// One statement and its outcome. libpq hands over the whole result at once, so moving between rows
// only sets an index and needs no server call. The object owns its PGresult; prepare, reset and
// exec each go through Clear first, so an earlier result is freed before a new one takes its
// place.
class PostgresResult : public QSqlResult {
  public:
    explicit PostgresResult(const PostgresDriver* driver);
    ~PostgresResult() override { Clear(); }

  protected:
    QVariant data(int field) override;
    bool isNull(int field) override { return !result_ || PQgetisnull(result_, at(), field) != 0; }
    // A statement run directly goes out as written: its question marks are not renumbered and no
    // values accompany it.
    bool reset(const QString& query) override {
        Clear();
        return Run(query.toUtf8(), {});
    }
    // Nothing reaches the server here, so this succeeds even for a faulty statement; the error
    // shows at exec().
    bool prepare(const QString& query) override {
        Clear();
        statement_ = Numbered(query);
        return true;
    }
    // Clear leaves statement_ alone, so one prepared statement can run again and again with new
    // bound values.
    bool exec() override {
        Clear();
        return Run(statement_, boundValues());
    }
    // The lower bound also serves fetchLast() on an empty result, which asks for row -1 and gets
    // false.
    bool fetch(int i) override {
        if (!isActive() || !isSelect() || i < 0 || i >= rows_) return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(rows_ - 1); }
    int size() override { return isSelect() ? rows_ : -1; }
    int numRowsAffected() override { return affected_; }
    QSqlRecord record() const override {
        QSqlRecord fields;
        if (!result_) return fields;
        for (int c = 0; c < PQnfields(result_); ++c)
            fields.append(QSqlField(QString::fromUtf8(PQfname(result_, c)), TypeOf(PQftype(result_, c))));
        return fields;
    }
    void detachFromResultSet() override { Clear(); }

  private:
    // "?" placeholders (Qt turns named ones into these) as PostgreSQL's $1, $2, ..., outside quotes.
    static QByteArray Numbered(const QString& query) {
        // Numbers follow the order of appearance, and Run passes value i as parameter i + 1. For
        // example, "a = ? AND b = '?' AND c = ?" becomes "a = $1 AND b = '?' AND c = $2".
        QByteArray text;
        int n = 0;
        QChar quote;
        for (const QChar c : query) {
            if (!quote.isNull()) {
                // A doubled quote inside a literal needs no case of its own: in 'it''s ?' the
                // second quote closes the literal and the third opens it again, so the question
                // mark still counts as quoted.
                if (c == quote) quote = QChar();
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '?') {
                text += '$' + QByteArray::number(++n);
                continue;
            }
            text += QString(c).toUtf8();
        }
        return text;
    }

    bool Run(const QByteArray& statement, const QVariantList& values);

    // Returns to the state before any run: no rows, position before the first, affected count
    // unknown (-1). Data taken from result_ must be copied before this, as PQclear frees the
    // memory behind it.
    void Clear() {
        if (result_) PQclear(result_);
        result_ = nullptr;
        rows_ = 0;
        affected_ = -1;
        setAt(QSql::BeforeFirstRow);
        setActive(false);
    }

    // Not owned; its connection is looked up at each run, because the driver may have been closed
    // or reopened since.
    const PostgresDriver* driver_;
    QByteArray statement_;
    PGresult* result_ = nullptr;
    int rows_ = 0;
    int affected_ = -1;
};

// Owns the one libpq connection that its results and CopyIntoTable share. connection_ is null
// whenever the driver is not open, and both test for that before they send anything.
class PostgresDriver : public QSqlDriver {
  public:
    explicit PostgresDriver(QObject* parent = nullptr) : QSqlDriver(parent) {}
    ~PostgresDriver() override { close(); }

    // Transactions is not reported, so QSqlDatabase::transaction() returns false without asking
    // the server; a transaction has to be begun and ended by statements of its own.
    bool hasFeature(DriverFeature feature) const override {
        switch (feature) {
            case PreparedQueries:
            case PositionalPlaceholders:
            case QuerySize:
            case BLOB:
            case Unicode:
                return true;
            default:
                return false;
        }
    }

    bool open(const QString& database, const QString& user, const QString& password, const QString& host,
              int port, const QString& options) override {
        close();
        std::vector<QByteArray> keys, values;
        const auto add = [&](const char* key, const QString& value) {
            // An empty setting is left out rather than sent empty, so libpq applies its own
            // default or environment variable.
            if (value.isEmpty()) return;
            keys.emplace_back(key);
            values.push_back(value.toUtf8());
        };
        add("host", host);
        if (port > 0) add("port", QString::number(port));
        add("dbname", database);
        add("user", user);
        add("password", password);  // none is set by the index: libpq's password file or PGPASSWORD
        for (const QString& option : options.split(';', Qt::SkipEmptyParts)) {
            const QString key = option.section('=', 0, 0).trimmed();
            // Other options are dropped without an error: "connect_timeout=5;x=y" passes on only
            // the timeout of 5.
            if (key == "connect_timeout") add("connect_timeout", option.section('=', 1).trimmed());
        }
        // The conversions to and from UTF-8 throughout the driver rest on this; under another
        // client encoding, text beyond ASCII would be misread.
        add("client_encoding", "UTF8");
        std::vector<const char*> keyPointers, valuePointers;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            keyPointers.push_back(keys[i].constData());
            valuePointers.push_back(values[i].constData());
        }
        keyPointers.push_back(nullptr);
        valuePointers.push_back(nullptr);
        // The null pair added above ends both lists. The final 0 keeps libpq from expanding a
        // database name that looks like a connection string, so the name cannot replace the other
        // settings.
        connection_ = PQconnectdbParams(keyPointers.data(), valuePointers.data(), 0);
        if (PQstatus(connection_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish, which is due
            // even after a failed attempt.
            setLastError(QSqlError(QString(), QString::fromUtf8(PQerrorMessage(connection_)).trimmed(),
                                   QSqlError::ConnectionError));
            PQfinish(connection_);
            connection_ = nullptr;
            setOpenError(true);
            return false;
        }
        // The server's notices are not for the terminal (nor a log) of a workstation.
        PQsetNoticeProcessor(
            connection_, [](void*, const char*) {}, nullptr);
        setOpen(true);
        setOpenError(false);
        return true;
    }

    void close() override {
        if (connection_) PQfinish(connection_);
        connection_ = nullptr;
        setOpen(false);
        setOpenError(false);
    }

    QSqlResult* createResult() const override { return new PostgresResult(this); }

    PGconn* Connection() const { return connection_; }

  private:
    PGconn* connection_ = nullptr;
};

PostgresResult::PostgresResult(const PostgresDriver* driver) : QSqlResult(driver), driver_(driver) {}

QVariant PostgresResult::data(int field) {
    if (!result_ || at() < 0 || at() >= rows_ || field < 0 || field >= PQnfields(result_)) return {};
    const Oid type = PQftype(result_, field);
    // A null that still carries the column's type: isNull() tells it from an empty string or a
    // zero.
    if (PQgetisnull(result_, at(), field)) return QVariant(TypeOf(type));
    const char* text = PQgetvalue(result_, at(), field);
    switch (type) {
        case BoolOid:
            return QVariant(text[0] == 't');
        case Int2Oid:
        case Int4Oid:
            return QVariant(QByteArray(text).toInt());
        case Int8Oid:
            return QVariant(QByteArray(text).toLongLong());
        case OidOid:
            return QVariant(QByteArray(text).toUInt());
        case Float4Oid:
        case Float8Oid:
        case NumericOid:
            return QVariant(DoubleOf(text));
        case ByteaOid: {
            std::size_t length = 0;
            // Results are requested as text, so bytes arrive in an escaped form. libpq allocates
            // the decoded copy, which has to go back through PQfreemem.
            unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
            if (!bytes) return QVariant(QByteArray());
            QByteArray value(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length));
            PQfreemem(bytes);
            return QVariant(value);
        }
        default:
            return QVariant(QString::fromUtf8(text, PQgetlength(result_, at(), field)));
    }
}

bool PostgresResult::Run(const QByteArray& statement, const QVariantList& values) {
    PGconn* connection = driver_->Connection();
    if (!connection) {
        setLastError(QSqlError(QString(), "the database is not open", QSqlError::ConnectionError));
        return false;
    }
    // Every value apart from the statement, as text that the server reads for the type the statement
    // gives it, or binary for bytes (bytea).
    std::vector<QByteArray> storage(std::size_t(values.size()));
    // What stays at its default has a meaning: a null pointer sends SQL NULL, type 0 lets the
    // server infer the type from the statement, and format 0 is text. An empty string still has a
    // non-null pointer, so it arrives as empty and not as NULL.
    std::vector<const char*> pointers(std::size_t(values.size()), nullptr);
    std::vector<int> lengths(std::size_t(values.size()), 0), formats(std::size_t(values.size()), 0);
    std::vector<Oid> types(std::size_t(values.size()), 0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        const auto at = std::size_t(i);
        if (value.isNull()) continue;
        if (value.typeId() == QMetaType::QByteArray) {
            storage[at] = value.toByteArray();
            formats[at] = 1;
            types[at] = ByteaOid;
        } else {
            storage[at] = TextOfValue(value);
        }
        // Points into storage, which got its full size beforehand and must stay unchanged until
        // the call below returns.
        pointers[at] = storage[at].constData();
        lengths[at] = int(storage[at].size());
    }
    // PQexec accepts several statements separated by semicolons and returns the last one's result;
    // PQexecParams takes a single one. Both return text here, which data() counts on.
    result_ = values.isEmpty()
                  ? PQexec(connection, statement.constData())
                  : PQexecParams(connection, statement.constData(), int(values.size()), types.data(),
                                 pointers.data(), lengths.data(), formats.data(), 0);
    const ExecStatusType status = result_ ? PQresultStatus(result_) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        // The error is built before Clear, which frees the result it is read from.
        setLastError(ErrorOf(result_, connection, QSqlError::StatementError));
        Clear();
        return false;
    }
    setSelect(status == PGRES_TUPLES_OK);
    rows_ = PQntuples(result_);
    const QByteArray affected(PQcmdTuples(result_));
    // PQcmdTuples is empty for statements that count no rows, such as CREATE TABLE; that becomes
    // -1, while an UPDATE that matches nothing gives 0.
    affected_ = affected.isEmpty() ? -1 : affected.toInt();
    setActive(true);
    return true;
}

}  // namespace

void CopyRows::Add(const QVariant& value) {
    // A flag marks the start of a row because the data cannot: an empty first value adds nothing,
    // yet the next needs its tab, as in "", "b" giving a tab, then b.
    if (inRow_) data_ += '\t';
    inRow_ = true;
    if (value.isNull()) {
        // Written past the escaping below. A string that itself reads \N has its backslash
        // doubled, so the server can tell it from null.
        data_ += "\\N";
        return;
    }
    QByteArray text;
    if (value.typeId() == QMetaType::QByteArray) {
        // bytea's hex form; its backslash is escaped below like any other.
        text = "\\x" + value.toByteArray().toHex();
    } else {
        text = TextOfValue(value);
    }
    // Runs without a character to escape go in whole: a character at a time was most of the cost.
    const char* from = text.constData();
    const char* const end = from + text.size();
    for (const char* at = from; at != end; ++at) {
        const char c = *at;
        if (c != '\\' && c != '\t' && c != '\n' && c != '\r') continue;
        data_.append(from, at - from);
        data_ += '\\';
        // A letter stands for each control character, since a raw tab or line end would split the
        // value or row: a, tab, b goes out as a\tb.
        data_ += c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\';
        from = at + 1;
    }
    data_.append(from, end - from);
}

void CopyRows::EndRow() {
    data_ += '\n';
    inRow_ = false;
}

// The statement must be a COPY ... FROM STDIN in text format with the default delimiter and null
// marker, as CopyRows writes them. On failure error is set and the COPY adds no rows; on success
// error is left as it was.
bool CopyIntoTable(QSqlDatabase& db, const QString& statement, const CopyRows& rows, QSqlError& error) {
    auto* driver = dynamic_cast<PostgresDriver*>(db.driver());
    PGconn* connection = driver ? driver->Connection() : nullptr;
    if (!connection) {
        error = QSqlError(QString(), "the database is not open", QSqlError::ConnectionError);
        return false;
    }
    PGresult* started = PQexec(connection, statement.toUtf8().constData());
    if (!started || PQresultStatus(started) != PGRES_COPY_IN) {
        error = ErrorOf(started, connection, QSqlError::StatementError);
        if (started) PQclear(started);
        return false;
    }
    PQclear(started);
    const QByteArray& data = rows.Data();
    // What the server makes of the rows comes with the result below; a failed send ends the copy.
    const bool sent = PQputCopyData(connection, data.constData(), int(data.size())) == 1;
    // A message in place of null makes the server fail the COPY, so a partial send is not taken
    // for a complete one.
    PQputCopyEnd(connection, sent ? nullptr : "the rows could not be sent");
    bool fine = true;
    // Read until null even after an error, because libpq accepts no new command before that. The
    // first error is the one kept.
    while (PGresult* result = PQgetResult(connection)) {
        if (fine && PQresultStatus(result) != PGRES_COMMAND_OK) {
            error = ErrorOf(result, connection, QSqlError::StatementError);
            fine = false;
        }
        PQclear(result);
    }
    return fine;
}

QString PostgresDriverName() {
    // The static initializer registers the driver once, on the first call, even with several
    // threads. Take the name from here before adding a database, or Qt will not know the driver.
    // Qt owns the creator object.
    static const QString name = [] {
        QString registered = "KESTO_LIBPQ";
        QSqlDatabase::registerSqlDriver(registered, new QSqlDriverCreator<PostgresDriver>);
        return registered;
    }();
    return name;
}
