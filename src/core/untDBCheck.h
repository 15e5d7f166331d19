#pragma once

#include "untGDI.h"

#include <QString>

// Whether a database is one this program can use: it can be reached, it is a readable database,
// it holds this program's tables, and its schema version is not newer than the program's. Opens
// nothing for writing and changes nothing, so it can vet a file before the program relies on it
// (start-up, restoring a backup). No widgets: the caller shows and logs the cause.
enum class DatabaseState {
    Ready,       // readable, this program's schema, a version this program reads
    Absent,      // embedded back-end: no data file yet (a first start)
    Empty,       // the file or server database exists but holds no tables at all
    Unreachable, // server back-end: the connection failed (server down, no such database, login)
    Damaged,     // not a readable database, cannot be written, or tables missing
    Foreign,     // a readable database without this program's tables
    Newer,       // this program's tables at a newer schema version than the program knows
};

struct DatabaseCheck {
    DatabaseState state = DatabaseState::Ready;
    QString location; // the data file, or the server database without the password
    QString cause;    // why it cannot be used, in Chinese; empty when Ready
    int version = 0;  // the stored schema version, when it could be read

    bool ready() const { return state == DatabaseState::Ready; }
    // "数据库 <location> 无法使用: <cause>", for a message box and the log.
    QString message() const;
};

enum class CheckDepth {
    Quick, // reads the file header, the table list and the version: cheap enough for every start
    Full,  // also runs the database's own integrity check (for a copy about to replace the data)
};

// Checks the database the settings name. Never throws.
DatabaseCheck CheckDatabase(const ConnectionSpec &settings, CheckDepth depth = CheckDepth::Quick);
