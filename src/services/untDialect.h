#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// Everything that differs between the embedded SQLite file and the shared PostgreSQL server.
// Statements are written once, with the reserved column names in square brackets ([Date], [Code]);
// sql() turns that text into what the back-end understands. Nothing outside the dialects knows
// which back-end is in use.
class Dialect {
public:
    enum class Kind { Sqlite = 0, Postgres = 1 };

    virtual ~Dialect() = default;

    virtual Kind kind() const = 0;
    virtual QString driverName() const = 0;

    // Rewrites [Identifier] quoting into the back-end's own.
    virtual QString sql(const QString &text) const = 0;
    // One quoted identifier, as the back-end spells it.
    virtual QString quoteIdentifier(const QString &name) const = 0;

    // A condition that holds when `column` consists of exactly `digits` decimal digits.
    virtual QString digitsOnlyCondition(const QString &column, int digits) const = 0;
    // A condition that holds when `column` is a whole number of any length (the server-side
    // "numeric" test of the shared back-end).
    virtual QString numericCondition(const QString &column) const = 0;

    // Expression for the current date-time on the database side.
    virtual QString currentTimeExpression() const = 0;

    // SQL that lists the user tables (one column: the table name).
    virtual QString listTablesSql() const = 0;

    // Function names that differ.
    virtual QString lengthFunction() const = 0;                                          // Len()
    virtual QString leftExpression(const QString &expr, const QString &count) const = 0; // Left(x, n)

    // A date-time column as text of 23 characters that sorts as the date-times do
    // ("yyyy-MM-ddTHH:mm:ss.zzz").
    virtual QString sortableDateTimeText(const QString &expr) const = 0;

    // An ORDER BY term for `column` that the planner does not serve by walking the column's index
    // (SQLite "+column", same collation). For a condition no index serves that keeps few rows (a
    // quick search over '%text%'), reading the table once and sorting the matches costs a fraction
    // of visiting every row in index order.
    virtual QString orderWithoutIndex(const QString &column) const = 0;

    // A date-time column for comparing with a bound date-time, row after row. SQLite gives a date
    // column numeric affinity, so `column < ?` first tries the bound text as a number on every row;
    // "+column" has no affinity and compares the stored text as it is.
    virtual QString dateTimeForComparison(const QString &column) const = 0;

    // A statement that takes a lock held until the end of the current transaction, shared or
    // exclusive, on a number chosen by the caller; empty when the back-end has a single writer anyway.
    virtual QString transactionLockSql(int key, bool exclusive) const = 0;

    // Values as they must be bound: dates become date-times at midnight, booleans 0/1, and on
    // SQLite date-times are bound in one canonical text form so that equality and ordering hold;
    // texts lose NUL characters, which the server cannot store.
    virtual QVariant toDb(const QVariant &value) const;
    // Values as they come back: date-time text of SQLite becomes QDateTime for date-time columns.
    virtual QVariant fromDb(const QVariant &value, bool isDateTimeColumn) const;

    static std::unique_ptr<Dialect> create(Kind kind);
    static std::unique_ptr<Dialect> forDriver(const QString &driverName);
};

// "?, ?, ?": the placeholders of `count` bound values, for an IN list or a row of a multi-row
// VALUES list (the same text on every back-end).
QString PlaceholderList(int count);

// A date-time written as text: ISO 8601 (with or without milliseconds, "T" or blank between date
// and time) or a bare date (midnight). Invalid when the text is none of these.
QDateTime DateTimeFromText(const QString &text);

class SqliteDialect final : public Dialect {
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString sql(const QString &text) const override { return text; }
    QString quoteIdentifier(const QString &name) const override;
    QString digitsOnlyCondition(const QString &column, int digits) const override;
    QString numericCondition(const QString &column) const override;
    QString currentTimeExpression() const override;
    QString listTablesSql() const override;
    QString lengthFunction() const override { return QStringLiteral("length"); }
    QString leftExpression(const QString &expr, const QString &count) const override;
    QString transactionLockSql(int, bool) const override { return {}; }
    QString sortableDateTimeText(const QString &expr) const override { return expr; } // stored so
    QString orderWithoutIndex(const QString &column) const override { return QLatin1Char('+') + column; }
    QString dateTimeForComparison(const QString &column) const override { return QLatin1Char('+') + column; }
    QVariant toDb(const QVariant &value) const override;
    QVariant fromDb(const QVariant &value, bool isDateTimeColumn) const override;

    // The canonical text form of date-times stored in the SQLite file.
    static QString dateTimeText(const QDateTime &dt);
};

class PostgresDialect final : public Dialect {
public:
    Kind kind() const override { return Kind::Postgres; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString sql(const QString &text) const override;
    QString quoteIdentifier(const QString &name) const override;
    QString digitsOnlyCondition(const QString &column, int digits) const override;
    QString numericCondition(const QString &column) const override;
    QString currentTimeExpression() const override;
    QString listTablesSql() const override;
    QString lengthFunction() const override { return QStringLiteral("char_length"); }
    QString leftExpression(const QString &expr, const QString &count) const override;
    QString transactionLockSql(int key, bool exclusive) const override;
    QString sortableDateTimeText(const QString &expr) const override;
    // The server sorts the matches of a scan on its own.
    QString orderWithoutIndex(const QString &column) const override { return column; }
    QString dateTimeForComparison(const QString &column) const override { return column; }
};
