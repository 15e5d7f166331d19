#pragma once

#include "untDb.h"
#include "untSchema.h"

#include <QVariant>
#include <memory>
#include <vector>

// Writes many rows into one table at the speed of the back-end's own bulk path: COPY on the
// server, one prepared insert reused on the SQLite file. It works on the connection of the
// database it is given and so inside the transaction that connection runs; a failed row throws
// DbError and leaves the rollback to that transaction.
class BulkWriter {
public:
    virtual ~BulkWriter() = default;

    // One row: a value per column, in the order the writer was made with. Values are taken as a
    // bound value would be (Dialect::toDb), null stays null.
    virtual void add(const QVariantList &row) = 0;
    // Writes what is still buffered and ends the table; throws DbError when the back-end refuses.
    virtual void finish() = 0;

    static std::unique_ptr<BulkWriter> create(Database &db, const schema::Table &table,
                                              const std::vector<const schema::Column *> &columns);
};
