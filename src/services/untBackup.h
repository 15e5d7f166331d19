#pragma once

#include "untDialect.h"

#include <QString>

class Database;
struct ConnectionSpec;

// Consistent copies of the open database, taken while the program keeps using it. The exit
// backup and database maintenance pack these copies into their archives.

// Writes a copy of the database to `file`, replacing a file of that name:
// - SQLite: VACUUM INTO, a snapshot of the open database including what still sits in its WAL
//   (a plain file copy of a live WAL database can miss committed pages);
// - PostgreSQL: pg_dump of the database in its custom format, as the connection's role.
// The password reaches pg_dump through its environment only. Throws DbError or std::runtime_error.
void BackupDatabase(const Database &db, const QString &file);

// The archive extension of the back-end's backups: ".ab3" (SQLite) or ".mb3" (PostgreSQL).
QString BackupArchiveExtension(Dialect::Kind kind);

// The database copy an archive holds: the archive path with its last four characters (the
// extension) replaced by ".bak". Restoring expects the packed file under this name.
QString ArchiveCopyPath(const QString &archivePath);

// Backs the database up into the archive (the exit backup and database maintenance): a consistent
// copy is written next to it under ArchiveCopyPath(), packed, and deleted again, also when packing
// fails. An existing archive of that name is replaced only by a complete one. Throws.
void BackupToArchive(const Database &db, const QString &archivePath);

// Loads a PostgreSQL dump written by BackupDatabase into the database `target` names, which must
// exist and be empty. Tables are loaded and indexed by two parallel sessions, so a failure can
// leave part of the dump behind: restore into a database made for it and drop that on failure.
// Throws std::runtime_error with pg_restore's message.
void RestoreServerDump(const ConnectionSpec &target, const QString &file);

// The path of a PostgreSQL client program ("pg_dump", "pg_restore"): from PATH, else the newest
// under /usr/lib/postgresql/*/bin. Empty when none is installed.
QString PostgresTool(const QString &name);
