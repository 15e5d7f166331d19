#pragma once

#include "untDialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <stdexcept>

// A database error with the statement that caused it (never the bound values).
struct ConnectionSpec;

class DbError : public std::runtime_error {
public:
    DbError(const QString &message, const QString &statement = {});
    const QString &message() const { return m_message; }
    const QString &statement() const { return m_statement; }
    // The statement broke a unique key (a number or code that is taken).
    bool isUniqueViolation() const { return m_uniqueViolation; }
    static DbError fromSql(const class QSqlError &error, const QString &statement);

private:
    QString m_message;
    QString m_statement;
    bool m_uniqueViolation = false;
};

// One open connection and the dialect of its back-end. The program has one shared instance (the
// data module's ADOConn); tools that copy between back-ends or tests may hold more.
class Database {
public:
    Database(const QString &connectionName, Dialect::Kind kind);
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens a connection under the given name and sets the session up (time zone, journal).
    // An embedded data file must already exist: opening never creates an empty one. Throws DbError.
    static std::unique_ptr<Database> open(const ConnectionSpec &settings, const QString &connectionName);

    static Database *shared();
    static void setShared(Database *db);

    QSqlDatabase handle() const;
    const QString &connectionName() const { return m_name; }
    const Dialect &dialect() const { return *m_dialect; }
    Dialect::Kind kind() const { return m_dialect->kind(); }
    bool isOpen() const;

    // A prepared statement; the text passes through the dialect first. Throws DbError.
    QSqlQuery prepare(const QString &sql) const;
    // Binds the values in order (through the dialect) and executes. Throws DbError.
    void run(QSqlQuery &query, const QVariantList &values = {}) const;
    // Prepare + run in one step; the query is positioned before the first row.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {}) const;
    // First column of the first row, or an invalid QVariant when no row comes back.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;

    // A prepared statement kept for reuse on this connection (hot paths such as stock posting).
    QSqlQuery &cachedQuery(const QString &sql);
    // Drops the kept statements; needed before the connection is closed or reopened.
    void clearCache();

    int transactionDepth() const { return m_depth; }

    // Closes the connection and removes it from Qt's registry.
    void close();

private:
    friend class Transaction;
    QString m_name;
    std::unique_ptr<Dialect> m_dialect;
    int m_depth = 0;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_cache;
};

// Rolls back unless committed. Nested guards become savepoints, so a routine can protect its own
// statements whether or not its caller already runs a transaction.
class Transaction {
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Throws DbError when the database refuses; the transaction is then rolled back and closed.
    void commit();
    void rollback();
    bool isOpen() const { return m_open; }

private:
    void finish(bool commit);
    void rollbackSavepoint();
    Database &m_db;
    int m_level;
    bool m_open = true;
};
