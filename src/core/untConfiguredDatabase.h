#pragma once

#include "untDb.h"

#include <QString>
#include <memory>

// Opens the database the connection settings of the program directory name, for a command that
// runs without the data module: the settings must exist, an SQLite data file must already be
// there, and the database must hold the program's tables (brought up to this version). Returns
// nullptr with the reason, in Chinese, in `error` otherwise. A DbError while reading or
// upgrading the tables of an opened database is passed on.
std::unique_ptr<Database> OpenConfiguredDatabase(const QString &connectionName, QString *error);
