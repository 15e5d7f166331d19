#pragma once

#include <QString>

// Creates the database that TDBLink names, with its tables and seed rows, unless it already holds
// them. Used by the first start on a new machine and by scripted installs (warv --init).
struct DatabaseInitResult {
    enum class Outcome { Created, AlreadyPresent } outcome;
    QString description; // what was done, for the user
};

// Throws DbError (or std::runtime_error) when the database cannot be reached or created, and when
// what is there is not a database of this program at a version it reads (left untouched). An empty
// admin password is refused for a database that must be created. The company name goes into the
// company row of a new database (the default name when empty).
DatabaseInitResult InitializeDatabase(const QString &adminPassword, const QString &companyName = {});
