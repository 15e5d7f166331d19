#pragma once

#include <QString>

// Creates the database that TDBLink names, with its tables and seed rows, unless it already holds
// them. Used by the first start on a new machine and by scripted installs (warv --init).
struct DatabaseInitResult {
    enum class Outcome { Created, AlreadyPresent } outcome;
    QString description; // what was done, for the user
};

// Throws DbError (or std::runtime_error) when the database cannot be reached or created. An empty
// admin password is refused for a database that must be created.
DatabaseInitResult InitializeDatabase(const QString &adminPassword);

// True when the database TDBLink names exists and holds the program's tables.
bool DatabaseIsPresent();
