/*
 * Runs SQL on the shared connection for callers that only want a yes or no. ExecSQL and OpenSQL
 * both go through runSwallowingErrors, which turns a missing connection or a DbError into false.
 * SqlFragment keeps a piece of text and the values of its placeholders together, so concatenating
 * fragments keeps both in the same order.
 */
#include "untQuery.h"

#include "untDb.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcSql, "warv.sql", QtWarningMsg)

// Runs the statement on the shared connection; errors are logged to the debug category only,
// because the callers of these routines treat a failing statement as a plain "no".
bool runSwallowingErrors(QSqlQuery &query, const QString &sql, const QVariantList &values) {
    Database *db = Database::shared();
    if (!db) {
        qCDebug(lcSql) << "no shared connection for" << sql;
        // Without a connection the caller's query is replaced by an empty one, so rows from an
        // earlier statement cannot be read as this statement's result.
        query = QSqlQuery();
        return false;
    }
    try {
        query = db->exec(sql, values);
        return true;
    } catch (const DbError &e) {
        qCDebug(lcSql) << e.message() << "in" << e.statement();
        // The throwing exec never assigned the query, so it is reset here to a fresh query on the
        // handle; otherwise it would still hold its earlier result.
        query = QSqlQuery(db->handle());
        return false;
    }
}
} // namespace

SqlFragment &SqlFragment::operator+=(const SqlFragment &other) {
    sql += other.sql;
    values += other.values;
    return *this;
}

// Appends text only, with no values, so text added this way must not contain `?` placeholders.
SqlFragment &SqlFragment::operator+=(const QString &text) {
    sql += text;
    return *this;
}

SqlFragment operator+(SqlFragment left, const SqlFragment &right) {
    return left += right;
}
SqlFragment operator+(const QString &left, const SqlFragment &right) {
    // The left text gets an empty value list, so the right fragment's values keep their positions.
    return SqlFragment{left, {}} += right;
}
SqlFragment operator+(SqlFragment left, const QString &right) {
    return left += right;
}

SqlFragment InListFragment(const QStringList &values) {
    if (values.isEmpty())
        return {QStringLiteral("(NULL)"), {}};
    QVariantList bound;
    for (const QString &v : values)
        bound << v;
    // For {"a", "b"} the values are bound as "a", "b" in list order, one per placeholder.
    return {QLatin1Char('(') + PlaceholderList(int(values.size())) + QLatin1Char(')'), bound};
}

QSqlQuery NewQuery() {
    Database *db = Database::shared();
    if (!db)
        return QSqlQuery();
    QSqlQuery q(db->handle());
    q.setForwardOnly(true);
    return q;
}

bool ExecSQL(QSqlQuery &query, const QString &sql, const QVariantList &values) {
    return runSwallowingErrors(query, sql, values);
}

bool ExecSQL(const QString &sql, const QVariantList &values) {
    QSqlQuery query;
    return runSwallowingErrors(query, sql, values);
}

bool OpenSQL(QSqlQuery &query, const QString &sql, const QVariantList &values) {
    return runSwallowingErrors(query, sql, values);
}
