// A Qt Sql driver for PostgreSQL on libpq's parameter API, so that no value ever becomes statement text.
#pragma once

#include <QByteArray>
#include <QSqlError>
#include <QString>
#include <QVariant>

class QSqlDatabase;

// The name to give QSqlDatabase::addDatabase; the driver is registered on the first call. Every bound
// value goes to the server apart from the statement (PQexecParams; bytea in binary), so a statement
// that the server logs holds placeholders only, and an error carries the server's primary message and
// SQLSTATE alone, never its DETAIL, which may repeat a refused row.
QString PostgresDriverName();

// Rows for COPY ... FROM STDIN in its text format, each value turned into text as a bound value is
// (bytes as bytea): fields apart by tabs, rows by newlines, NULL as \N, and every backslash, tab,
// newline and carriage return of a value escaped, so that no value can end its field or its row.
class CopyRows {
  public:
    void Add(const QVariant& value);
    void EndRow();
    const QByteArray& Data() const { return data_; }
    bool Empty() const { return data_.isEmpty(); }

  private:
    QByteArray data_;
    bool inRow_ = false;
};

// Runs `statement` (a COPY ... FROM STDIN) on a connection of this driver and sends it the rows. False
// with the server's error (as the driver gives errors) when it refuses them.
bool CopyIntoTable(QSqlDatabase& db, const QString& statement, const CopyRows& rows, QSqlError& error);
