#pragma once

#include "untDialect.h"

#include <QString>
#include <QStringList>
#include <vector>

class Database;

namespace schema {

enum class ColType { Text, LongText, Number, Integer, Counter, RowKey, Boolean, DateTime, Blob };

struct Column {
    QString name;
    ColType type;
    int width = 0; // characters for Text; 0 = no limit
};

struct Index {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct Table {
    QString name;
    std::vector<Column> columns;
    std::vector<Index> indexes;

    const Column *column(const QString &name) const; // without regard to case
};

// Current version of the schema; stored as SQLite's user_version or as the server-side function
// WarvSchemaVersion(), so later changes can come as numbered migrations.
constexpr int kVersion = 3;

// Every table of the program, in creation order.
const std::vector<Table> &tables();
const Table *table(const QString &name);

// True when a column of that name holds date-times in any table (the embedded back-end returns them
// as text, the data layer turns them back into date-times).
bool isDateTimeColumn(const QString &columnName);

// Tables whose rows survive clearing the data: the reference data that come with an empty database.
QStringList keptTables();

// The DDL statements that create the schema on a back-end (tables, indexes, server-side objects).
QStringList createStatements(const Dialect &dialect);

// The statement that creates one index of the table.
QString createIndexStatement(const Dialect &dialect, const Table &table, const Index &index);

// Creates the tables and seed rows in an open, empty database, in one transaction. The first
// administrator ("admin") gets the given password, stored as a salted hash; the company row gets
// the given name (kDefaultCompanyName when empty). Throws DbError.
void createSchema(Database &db, const QString &adminPassword, const QString &companyName = {});

// Brings a database of an older schema version up to kVersion, in one transaction; returns the
// number of steps taken (0 when it was current). Throws DbError.
int migrate(Database &db);

// True when the open database already holds the program's tables.
bool hasSchema(Database &db);

// The schema version stored in the database; 0 when none.
int storedVersion(Database &db);

// The company name of a database created without one.
inline const char *kDefaultCompanyName = "示例公司";

// The login name of the administrator created with an empty database.
inline const char *kFirstAdminId = "admin";

} // namespace schema
