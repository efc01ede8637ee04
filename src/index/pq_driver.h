// A Qt Sql driver for PostgreSQL on libpq's parameter API, so that no value ever becomes statement text.
#pragma once

#include <QString>

// The name to give QSqlDatabase::addDatabase; the driver is registered on the first call. Every bound
// value goes to the server apart from the statement (PQexecParams; bytea in binary), so a statement
// that the server logs holds placeholders only, and an error carries the server's primary message and
// SQLSTATE alone, never its DETAIL, which may repeat a refused row.
QString PostgresDriverName();
