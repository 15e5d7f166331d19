#pragma once

#include "untDb.h"

#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

// One value of a result row as the back-end delivered it, without a QVariant: what loading many
// rows needs. Text and bytes point into the reader and stay valid until the next row.
struct SqlCell {
    enum class Kind : uint8_t { Null, Integer, Real, Text, Blob, Other };
    Kind kind = Kind::Null;
    int64_t integer = 0;
    double real = 0;
    const char *data = nullptr; // Text: UTF-8; Blob: the bytes
    int size = 0;
    const QVariant *other = nullptr; // Other: any value the kinds above do not cover

    bool isNull() const { return kind == Kind::Null; }
    // The value as the Qt driver would have given it.
    QVariant toVariant() const;
};

// Runs a query and hands out its rows value by value. On SQLite the statement runs through the C
// interface of the connection (same connection, same transaction as Database::exec): text arrives
// as the file's UTF-8 bytes and nothing is converted that the caller does not ask for. Elsewhere it
// reads through QSqlQuery. Errors throw DbError with the statement.
class ResultReader {
public:
    // Prepares the statement (through the dialect), binds `values` in order (Dialect::toDb) and
    // executes it; the reader is then before the first row.
    static std::unique_ptr<ResultReader> exec(Database &db, const QString &sql,
                                              const QVariantList &values = {});

    virtual ~ResultReader() = default;
    // The columns, named and typed as QSqlQuery::record() names and types them.
    virtual const QSqlRecord &record() const = 0;
    virtual bool next() = 0;
    virtual SqlCell cell(int column) = 0;
};
