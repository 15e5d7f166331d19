#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

// Running SQL on the shared connection (Database::shared()), through its dialect: the text is
// written once with [Reserved] column names and `?` placeholders, the values are always bound.

// A piece of SQL with the values of its `?` placeholders, in order.
struct SqlFragment {
    QString sql;
    QVariantList values;

    SqlFragment &operator+=(const SqlFragment &other);
    SqlFragment &operator+=(const QString &text);
};
SqlFragment operator+(SqlFragment left, const SqlFragment &right);
SqlFragment operator+(const QString &left, const SqlFragment &right);
SqlFragment operator+(SqlFragment left, const QString &right);

// "(?, ?, ...)" with one placeholder per value, for callers that write " LbID in " in front.
// An empty list gives "(NULL)", which matches nothing.
SqlFragment InListFragment(const QStringList &values);

// A query on the shared connection, positioned nowhere; an invalid query without a connection.
QSqlQuery NewQuery();

// Statement-run routine: runs the statement on the shared connection into `query`. Any error is
// swallowed and reported as false (the query is then left closed).
bool ExecSQL(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
bool ExecSQL(const QString &sql, const QVariantList &values = {});

// Query-open routine: opens the query; the rows are read with query.next(). Any error is swallowed
// and reported as false, the query stays closed.
bool OpenSQL(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
