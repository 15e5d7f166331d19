#pragma once

// The C interfaces under the Qt connections, for the paths that move many rows (bulk writes, loading
// a data set). Only sources of this folder include it: the back-ends' headers stay here.

#include "untDb.h"

#include <QSqlDriver>
#include <QVariant>

#include <algorithm>
#include <initializer_list>

#include <sqlite3.h>

namespace nativesql {

// The C handle under the Qt connection, so that the rows go through the connection (and the
// transaction) the caller already holds. The driver names the type as it was declared there.
template <typename Handle>
Handle *nativeHandle(const Database &db, std::initializer_list<const char *> typeNames) {
    const QVariant handle = db.handle().driver()->handle();
    const bool known = handle.isValid() &&
                       std::any_of(typeNames.begin(), typeNames.end(),
                                   [&](const char *name) { return qstrcmp(handle.typeName(), name) == 0; });
    if (!known)
        throw DbError(QStringLiteral("无法取得数据库连接的句柄"));
    Handle *native = *static_cast<Handle *const *>(handle.constData());
    if (!native)
        throw DbError(QStringLiteral("数据库未连接"));
    return native;
}

// Binds a value already in its database form (Dialect::toDb) to parameter `index` (from 1) the way
// the Qt driver does: numbers as numbers, bytes as a blob, anything else as text. Returns the
// SQLite result code.
int bindSqlite(sqlite3_stmt *statement, int index, const QVariant &value);

} // namespace nativesql
