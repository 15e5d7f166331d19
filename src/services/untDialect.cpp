/*
 * Translates statement text and bound values for either the embedded SQLite file or the PostgreSQL
 * server. Dialect::create or forDriver picks the subclass. Database passes every statement through
 * sql() and every bound value through toDb(), and fetched values go through fromDb() where a
 * caller asks, as CurrentDateTime does. SQLite keeps the text as written and stores date-times as
 * fixed-width text, while PostgreSQL rewrites bracketed names into lower-case quoted identifiers
 * and binds date-times as they are.
 */
#include "untDialect.h"

#include <QDate>

namespace {

// Replaces every [Name] outside string literals by quote(Name).
template <typename Quote> QString rewriteBrackets(const QString &text, Quote quote) {
    QString out;
    out.reserve(text.size() + 16);
    // Each quote flips the state, so a doubled quote inside a literal flips twice and stays in the
    // literal; brackets inside a literal are copied untouched.
    bool inLiteral = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\'')) {
            inLiteral = !inLiteral;
            out += c;
            continue;
        }
        if (!inLiteral && c == QLatin1Char('[')) {
            const qsizetype close = text.indexOf(QLatin1Char(']'), i + 1);
            // With no closing bracket, indexOf gives -1 and the '[' is copied as it is; "[]"
            // becomes a quoted empty name.
            if (close > i) {
                out += quote(text.mid(i + 1, close - i - 1));
                i = close;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

QVariant Dialect::toDb(const QVariant &value) const {
    switch (value.typeId()) {
    case QMetaType::QDate:
        return QDateTime(value.toDate(), QTime(0, 0));
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::QString: {
        // The server stores no NUL character in a text (its driver even cuts the statement there),
        // and a text pasted with one means nothing more without it. Both back-ends drop it, so
        // that the data stay the same on either and cross between them.
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return QString(text).remove(QChar(0));
        return value;
    }
    default:
        return value;
    }
}

QVariant Dialect::fromDb(const QVariant &value, bool) const {
    return value;
}

std::unique_ptr<Dialect> Dialect::create(Kind kind) {
    if (kind == Kind::Postgres)
        return std::make_unique<PostgresDialect>();
    return std::make_unique<SqliteDialect>();
}

// Only "QPSQL" selects PostgreSQL; any other driver name, including an unknown one, gets the
// SQLite dialect.
std::unique_ptr<Dialect> Dialect::forDriver(const QString &driverName) {
    return create(driverName == QLatin1String("QPSQL") ? Kind::Postgres : Kind::Sqlite);
}

// ---- SQLite ---------------------------------------------------------------------------------

QString SqliteDialect::quoteIdentifier(const QString &name) const {
    // Embedded double quotes are doubled, so a"b becomes "a""b"; case is kept.
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// With digits 3 this yields (col GLOB '[0-9][0-9][0-9]'); with 0 the pattern is empty and only an
// empty text matches.
QString SqliteDialect::digitsOnlyCondition(const QString &column, int digits) const {
    // GLOB is case-sensitive and knows character classes, like the [0-9] patterns of Jet.
    return QStringLiteral("(%1 GLOB '%2')").arg(column, QStringLiteral("[0-9]").repeated(digits));
}

QString SqliteDialect::numericCondition(const QString &column) const {
    // The empty-text test is needed because NOT GLOB '*[^0-9]*' also holds for ''; "12a" fails,
    // "0042" passes.
    return QStringLiteral("(%1 <> '' AND %1 NOT GLOB '*[^0-9]*')").arg(column);
}

QString SqliteDialect::currentTimeExpression() const {
    // %f gives the seconds with three decimals, so the result has the 23-character form that
    // dateTimeText writes.
    return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%f', 'now', 'localtime')");
}

QString SqliteDialect::listTablesSql() const {
    return QStringLiteral(
        "select name from sqlite_master where type = 'table' and name not like 'sqlite_%' order by name");
}

QString SqliteDialect::leftExpression(const QString &expr, const QString &count) const {
    return QStringLiteral("substr(%1, 1, %2)").arg(expr, count);
}

QString SqliteDialect::dateTimeText(const QDateTime &dt) {
    // The text is fixed-width and zero-padded, so comparing the stored texts orders them as the
    // date-times.
    return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QVariant SqliteDialect::toDb(const QVariant &value) const {
    const QVariant v = Dialect::toDb(value);
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        // An invalid date-time binds as a NULL of string type rather than as text.
        return dt.isValid() ? QVariant(dateTimeText(dt)) : QVariant(QMetaType(QMetaType::QString));
    }
    return v;
}

QVariant SqliteDialect::fromDb(const QVariant &value, bool isDateTimeColumn) const {
    if (!isDateTimeColumn || value.isNull() || value.typeId() != QMetaType::QString)
        return value;
    const QDateTime dt = DateTimeFromText(value.toString());
    // Text that parses in none of DateTimeFromText's forms comes back unchanged, not as null.
    return dt.isValid() ? QVariant(dt) : value;
}

QDateTime DateTimeFromText(const QString &raw) {
    const QString text = raw.trimmed();
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(text, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

// ---- PostgreSQL -----------------------------------------------------------------------------

QString PostgresDialect::sql(const QString &text) const {
    return rewriteBrackets(text, [this](const QString &name) { return quoteIdentifier(name); });
}

QString PostgresDialect::quoteIdentifier(const QString &name) const {
    // Tables and columns are created unquoted, so the server keeps them in lower case.
    return QLatin1Char('"') + name.toLower().replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

QString PostgresDialect::digitsOnlyCondition(const QString &column, int digits) const {
    // The cast lets the test apply to numeric columns too; digits 4 gives '^[0-9]{4}$'.
    return QStringLiteral("(%1::text ~ '^[0-9]{%2}$')").arg(column).arg(digits);
}

QString PostgresDialect::numericCondition(const QString &column) const {
    // The pattern is anchored at both ends, so an empty text or "12a" fails.
    return QStringLiteral("(%1::text ~ '^[0-9]+$')").arg(column);
}

QString PostgresDialect::currentTimeExpression() const {
    return QStringLiteral("GetServerTime()");
}

QString PostgresDialect::listTablesSql() const {
    return QStringLiteral("select table_name from information_schema.tables where table_schema = "
                          "current_schema() and table_type = 'BASE TABLE' order by table_name");
}

QString PostgresDialect::leftExpression(const QString &expr, const QString &count) const {
    return QStringLiteral("left(%1::text, %2)").arg(expr, count);
}

QString PostgresDialect::transactionLockSql(int key, bool exclusive) const {
    // Key 7 with exclusive set gives "select pg_advisory_xact_lock(7)"; the server frees the lock
    // when the transaction ends.
    return QStringLiteral("select %1(%2)")
        .arg(exclusive ? QStringLiteral("pg_advisory_xact_lock")
                       : QStringLiteral("pg_advisory_xact_lock_shared"))
        .arg(key);
}

QString PostgresDialect::sortableDateTimeText(const QString &expr) const {
    // The double-quoted T is literal text and MS gives three digits, so the output has the 23
    // characters of SQLite's stored form.
    return QStringLiteral("to_char(%1, 'YYYY-MM-DD\"T\"HH24:MI:SS.MS')").arg(expr);
}

QString PlaceholderList(int count) {
    QString text;
    text.reserve(count * 3);
    // A count of 3 gives "?, ?, ?"; a count of 0 gives empty text.
    for (int i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}
