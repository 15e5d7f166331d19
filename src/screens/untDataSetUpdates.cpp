/*
 * Turns buffered row changes into SQL against updateTable() and keeps the cached-update
 * bookkeeping. Rows are located through keyFields using the values that were stored before
 * editing. Single rows are written with statements prepared once per connection, while
 * applyUpdates writes cached deletes, then batched updates, then batched inserts, inside a
 * transaction it opens only when none is running. After the writes succeed, the status tables are
 * reset and counter values returned by the database are packed into the inserted rows. savepoint
 * and rollbackTo copy and restore the whole row state, including fields and arena, to put the data
 * set back as it was at the mark.
 */
#include "untDataSet.h"
#include "untDataSetInternal.h"

#include "untDb.h"

#include <QSqlQuery>
#include <algorithm>
#include <optional>

// Writing rows back with SQL, cached updates and the savepoints of a save.

using namespace datasetinternal;

namespace {

QString bracket(const QString &name) {
    // Every generated statement quotes its column names this way.
    return QLatin1Char('[') + name + QLatin1Char(']');
}

} // namespace

// ---- Writing back -------------------------------------------------------------------------------

QString TDataSet::keyCondition(const QVector<QVariant> &stored, QVariantList &binds) const {
    // A null key value is matched with IS NULL, because "= ?" never matches null in SQL, and it
    // gets no bind. Keys No=5 and Line=null give "[No] = ? and [Line] IS NULL" with the single
    // bind 5. binds is appended to, so it must already hold the statement's earlier parameters in
    // order.
    QStringList parts;
    for (const QString &k : keyFields()) {
        const int i = fieldIndex(k);
        if (i < 0 || i >= m_dataFieldCount)
            throw DataSetError(QStringLiteral("找不到关键字段 '%1'").arg(k));
        const QVariant &v = stored.at(i);
        if (v.isNull() || !v.isValid()) {
            parts << bracket(m_fields[size_t(i)].name) + QStringLiteral(" IS NULL");
        } else {
            parts << bracket(m_fields[size_t(i)].name) + QStringLiteral(" = ?");
            binds << v;
        }
    }
    if (parts.isEmpty())
        throw DataSetError(QStringLiteral("没有可用于定位记录的字段"));
    return parts.join(QStringLiteral(" and "));
}

bool TDataSet::insertColumns(const QVector<QVariant> &values, const std::vector<bool> &assigned,
                             QStringList &cols, QVariantList &binds) const {
    for (int i = 0; i < m_dataFieldCount; ++i) {
        const FieldDef &d = m_fields[size_t(i)];
        // Only stored fields that were assigned are written, so the database fills the others
        // itself; the method returns false when no column qualifies.
        if (!d.stored || i >= int(assigned.size()) || !assigned[size_t(i)])
            continue;
        QVariant v = values.at(i);
        if (d.type == FieldType::Boolean && (v.isNull() || !v.isValid()))
            v = false; // boolean columns are never null
        cols << bracket(d.name);
        binds << v;
    }
    return !cols.isEmpty();
}

QVariant TDataSet::writeInsert(const QVector<QVariant> &values, const std::vector<bool> &assigned) {
    const QString table = updateTable();
    if (table.isEmpty())
        throw DataSetError(QStringLiteral("没有可更新的表"));
    QStringList cols;
    QVariantList binds;
    // When no column is assigned, the row is inserted with the table's defaults.
    QString sql = insertColumns(values, assigned, cols, binds)
                      ? QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, cols.join(QStringLiteral(", ")), PlaceholderList(int(cols.size())))
                      : QStringLiteral("insert into %1 default values").arg(table);
    // The counter is read back when the row has no value for it or did not set it; "returning"
    // fetches it from the same statement.
    const bool learn =
        m_counterField >= 0 && (values.at(m_counterField).isNull() || !assigned[size_t(m_counterField)]);
    if (learn)
        sql += QStringLiteral(" returning ") + bracket(m_fields[size_t(m_counterField)].name);
    // A line grid inserts many rows of the same shape: the statement is prepared once.
    Database &db = database();
    QSqlQuery &q = db.cachedQuery(sql);
    db.run(q, binds);
    QVariant counter;
    if (learn && q.next())
        counter = q.value(0).toLongLong();
    // finish releases the cached query's results so the query can run again.
    q.finish();
    return counter;
}

std::vector<std::pair<int, QVariant>> TDataSet::writeInserts(const std::vector<int> &pending) {
    // Rows per statement: few round trips, and far below every back-end's limit on bound values.
    constexpr int kValuesPerStatement = 1000;
    // Pending rows are taken in their given order, and runs of consecutive rows that write the
    // same columns become one multi-row insert.
    std::vector<std::pair<int, QVariant>> learned;
    const QString table = updateTable();
    if (table.isEmpty())
        throw DataSetError(QStringLiteral("没有可更新的表"));
    Database &db = database();
    size_t next = 0;
    while (next < pending.size()) {
        // The run of rows from `next` on that write the same columns (and learn the counter alike):
        // one statement, its rows inserted in their order.
        QStringList cols;
        QVariantList binds;
        QVector<QVariant> values = rowstore::unpack(m_rows[size_t(pending[next])], m_dataFieldCount);
        const std::vector<bool> &assigned = m_inserts.at(pending[next]).assigned;
        const auto learns = [this](const QVector<QVariant> &row, const std::vector<bool> &set) {
            return m_counterField >= 0 && (row.at(m_counterField).isNull() || !set[size_t(m_counterField)]);
        };
        const bool learn = learns(values, assigned);
        // A row with no columns cannot share a values list, so it goes through the single-row
        // default-values insert.
        if (!insertColumns(values, assigned, cols, binds)) {
            learned.emplace_back(pending[next], writeInsert(values, assigned));
            ++next;
            continue;
        }
        size_t end = next + 1;
        // The run grows while the binds so far plus one more row stay within the limit. With 10
        // columns it stops at 100 rows, or 1000 values.
        while (end < pending.size() && int(binds.size() + cols.size()) <= kValuesPerStatement) {
            const QVector<QVariant> row = rowstore::unpack(m_rows[size_t(pending[end])], m_dataFieldCount);
            const std::vector<bool> &set = m_inserts.at(pending[end]).assigned;
            QStringList rowCols;
            QVariantList rowBinds;
            // The run ends at the first row that writes other columns or differs in learning the
            // counter; that row starts the next run.
            if (!insertColumns(row, set, rowCols, rowBinds) || rowCols != cols || learns(row, set) != learn)
                break;
            binds << rowBinds;
            ++end;
        }
        const int rows = int(end - next);
        // A run of one uses the prepared single-row path.
        if (rows == 1) {
            learned.emplace_back(pending[next], writeInsert(values, assigned));
            ++next;
            continue;
        }
        const QString row = QLatin1Char('(') + PlaceholderList(int(cols.size())) + QLatin1Char(')');
        QString sql =
            QStringLiteral("insert into %1 (%2) values ").arg(table, cols.join(QStringLiteral(", "))) +
            QStringList(rows, row).join(QStringLiteral(", "));
        if (learn)
            sql += QStringLiteral(" returning ") + bracket(m_fields[size_t(m_counterField)].name);
        QSqlQuery q = db.exec(sql, binds);
        // The database numbers the rows in the order they are inserted, which is the order of the
        // statement's rows; the order of the returned rows is not promised.
        std::vector<qlonglong> counters;
        while (learn && q.next())
            counters.push_back(q.value(0).toLongLong());
        // A count that differs from the number of rows would pair numbers with the wrong rows, so
        // the save fails.
        if (learn && int(counters.size()) != rows)
            throw DataSetError(QStringLiteral("新增记录的编号不完整"));
        // For returned 42, 40 and 41, the rows in statement order get 40, 41 and 42.
        std::sort(counters.begin(), counters.end());
        for (int i = 0; i < rows; ++i)
            learned.emplace_back(pending[next + size_t(i)],
                                 learn ? QVariant(counters[size_t(i)]) : QVariant());
        next = end;
    }
    return learned;
}

void TDataSet::changedColumns(const QVector<QVariant> &stored, const QVector<QVariant> &current,
                              QStringList &columns, QVariantList &values) const {
    for (int i = 0; i < m_dataFieldCount; ++i) {
        const FieldDef &d = m_fields[size_t(i)];
        // The counter field is never updated, and columns that sameValue finds unchanged are left
        // out.
        if (!d.stored || i == m_counterField || sameValue(stored.at(i), current.at(i)))
            continue;
        QVariant v = current.at(i);
        if (d.type == FieldType::Boolean && (v.isNull() || !v.isValid()))
            v = false;
        columns << bracket(d.name);
        values << v;
    }
}

void TDataSet::writeUpdate(const QVector<QVariant> &stored, const QVector<QVariant> &current) {
    QStringList sets;
    QVariantList binds;
    changedColumns(stored, current, sets, binds);
    // Nothing changed, so there is no statement and no conflict check.
    if (sets.isEmpty())
        return;
    for (QString &column : sets)
        column += QStringLiteral(" = ?");
    const QString table = updateTable();
    // Key binds are appended after the set values, in the order of the placeholders.
    const QString where = keyCondition(stored, binds);
    // Prepared once per connection: the rows of a grid change the same few columns.
    Database &db = database();
    QSqlQuery &q = db.cachedQuery(
        QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(QStringLiteral(", ")), where));
    db.run(q, binds);
    // Zero affected rows means no row matches the stored key any more, so the save is refused.
    if (q.numRowsAffected() == 0)
        throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法保存"));
}

void TDataSet::writeUpdates(const std::vector<int> &changed) {
    constexpr int kValuesPerStatement = 1000;
    // A row's changed columns and their values (booleans never null), or nothing when unchanged.
    struct Change {
        QStringList columns;
        QVariantList values;
        QVariant key;
    };
    const QStringList keys = keyFields();
    // Batching needs exactly one key field. With several key fields, keyIndex is -1, every key
    // stays null, and each row goes through writeUpdate.
    const int keyIndex = keys.size() == 1 ? fieldIndex(keys.first()) : -1;
    auto changeOf = [&](int slot) {
        const QVector<QVariant> stored = rowstore::unpack(m_stored.at(slot), m_dataFieldCount);
        const QVector<QVariant> current = rowstore::unpack(m_rows[size_t(slot)], m_dataFieldCount);
        Change change;
        changedColumns(stored, current, change.columns, change.values);
        if (keyIndex >= 0 && keyIndex < m_dataFieldCount)
            change.key = stored.at(keyIndex);
        return change;
    };
    // Rows found by one key field with a value are grouped by the columns they change (the order of
    // writing distinct rows does not matter); each group is one statement that picks each row's
    // values by its key. Any other row, and a group of one, is written on its own.
    std::vector<std::vector<Change>> groups;
    for (int slot : changed) {
        Change change = changeOf(slot);
        if (change.columns.isEmpty())
            continue;
        // A row whose single key is null, or any row of a composite-key table, is written on its
        // own through keyCondition.
        if (change.key.isNull() || !change.key.isValid()) {
            writeUpdate(rowstore::unpack(m_stored.at(slot), m_dataFieldCount),
                        rowstore::unpack(m_rows[size_t(slot)], m_dataFieldCount));
            continue;
        }
        const auto group = std::find_if(groups.begin(), groups.end(), [&](const std::vector<Change> &g) {
            // A group takes another row while its statement stays within the limit. Each row adds
            // two binds per column to the case lists and one to the in list, so with 4 columns it
            // costs 9, and a group holds up to 111 rows (999 values).
            return g.front().columns == change.columns &&
                   int((g.size() + 1) * (change.columns.size() * 2 + 1)) <= kValuesPerStatement;
        });
        if (group != groups.end())
            group->push_back(std::move(change));
        else
            groups.push_back({std::move(change)});
    }
    const QString key = keys.isEmpty() ? QString() : bracket(keys.first());
    for (const std::vector<Change> &batch : groups) {
        const QStringList &columns = batch.front().columns;
        QStringList sets;
        QVariantList binds;
        // A group of one uses a prepared statement on the single key, and it must affect exactly
        // one row.
        if (batch.size() == 1) {
            for (int c = 0; c < columns.size(); ++c)
                sets << columns.at(c) + QStringLiteral(" = ?");
            binds << batch.front().values << batch.front().key;
            Database &db = database();
            QSqlQuery &q = db.cachedQuery(QStringLiteral("update %1 set %2 where %3 = ?")
                                              .arg(updateTable(), sets.join(QStringLiteral(", ")), key));
            db.run(q, binds);
            if (q.numRowsAffected() != 1)
                throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法保存"));
            continue;
        }
        // "[a] = case [No] when ? then ? ... else [a] end": the column in the else branch gives the
        // values their type on every back-end.
        for (int c = 0; c < columns.size(); ++c) {
            QString set = columns.at(c) + QStringLiteral(" = case ") + key;
            for (const Change &change : batch) {
                set += QStringLiteral(" when ? then ?");
                binds << change.key << change.values.at(c);
            }
            sets << set + QStringLiteral(" else ") + columns.at(c) + QStringLiteral(" end");
        }
        // The in list limits the update to the batch's rows, and the affected count must equal the
        // batch size.
        for (const Change &change : batch)
            binds << change.key;
        Database &db = database();
        QSqlQuery q = db.exec(
            QStringLiteral("update %1 set %2 where %3 in (%4)")
                .arg(updateTable(), sets.join(QStringLiteral(", ")), key, PlaceholderList(int(batch.size()))),
            binds);
        if (q.numRowsAffected() != int(batch.size()))
            throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法保存"));
    }
}

void TDataSet::writeDelete(const QVector<QVariant> &stored) {
    // Rows are deleted by their stored key; zero affected rows counts as a conflict and throws.
    QVariantList binds;
    const QString where = keyCondition(stored, binds);
    Database &db = database();
    QSqlQuery &q = db.cachedQuery(QStringLiteral("delete from %1 where %2").arg(updateTable(), where));
    db.run(q, binds);
    if (q.numRowsAffected() == 0)
        throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法删除"));
}

// ---- Cached updates -----------------------------------------------------------------------------

bool TDataSet::hasPendingUpdates() const {
    // Slots marked gone are ignored, whatever their status.
    for (size_t slot = 0; slot < m_status.size(); ++slot)
        if (!m_gone[slot] && m_status[slot] != UpdateStatus::Unmodified)
            return true;
    return false;
}

UpdateStatus TDataSet::updateStatus() const {
    const int slot = currentSlot();
    return slot < 0 ? UpdateStatus::Unmodified : m_status[size_t(slot)];
}

void TDataSet::applyUpdates() {
    requireActive();
    // A pending edit is posted or cancelled first, so it is part of the save.
    checkBrowseMode();
    std::vector<int> deletes, changes, inserts;
    for (int slot = 0; slot < int(m_status.size()); ++slot) {
        if (m_gone[size_t(slot)])
            continue;
        switch (m_status[size_t(slot)]) {
        case UpdateStatus::Deleted:
            deletes.push_back(slot);
            break;
        case UpdateStatus::Modified:
            changes.push_back(slot);
            break;
        case UpdateStatus::Inserted:
            inserts.push_back(slot);
            break;
        case UpdateStatus::Unmodified:
            break;
        }
    }
    if (deletes.empty() && changes.empty() && inserts.empty())
        return;

    Database &db = database();
    std::optional<Transaction> own;
    // Otherwise the writes join the transaction already open, and nothing is committed here.
    if (db.transactionDepth() == 0)
        own.emplace(db);
    // Deletes go first, then updates, then inserts.
    for (int slot : deletes)
        writeDelete(rowstore::unpack(m_stored.at(slot), m_dataFieldCount));
    writeUpdates(changes);
    const std::vector<std::pair<int, QVariant>> learned = writeInserts(inserts);
    if (own)
        own->commit();

    // Everything was written: the changes count as stored now.
    for (int slot : deletes) {
        m_gone[size_t(slot)] = true;
        m_status[size_t(slot)] = UpdateStatus::Unmodified;
        m_stored.erase(slot);
    }
    for (int slot : changes) {
        m_status[size_t(slot)] = UpdateStatus::Unmodified;
        m_stored.erase(slot);
    }
    for (const auto &[slot, counter] : learned) {
        // A learned counter is packed into the row, so the row carries the number the database
        // gave it.
        if (counter.isValid() && m_counterField >= 0) {
            QVector<QVariant> values = rowstore::unpack(m_rows[size_t(slot)], m_dataFieldCount);
            values[m_counterField] = counter;
            m_rows[size_t(slot)] = m_arena->pack(values);
        }
        m_status[size_t(slot)] = UpdateStatus::Unmodified;
        m_inserts.erase(slot);
    }
    notifyReset();
}

void TDataSet::cancelUpdates() {
    requireActive();
    // A pending edit is discarded, not posted.
    cancel();
    for (int slot = 0; slot < int(m_status.size()); ++slot) {
        UpdateStatus &status = m_status[size_t(slot)];
        if (m_gone[size_t(slot)] || status == UpdateStatus::Unmodified)
            continue;
        if (status == UpdateStatus::Inserted) {
            // Cached inserts are marked gone, while modified and deleted rows get their stored
            // bytes back.
            m_gone[size_t(slot)] = true;
        } else {
            m_rows[size_t(slot)] = m_stored.at(slot);
        }
        status = UpdateStatus::Unmodified;
    }
    m_stored.clear();
    m_inserts.clear();
    // The view is rebuilt from the restored rows, given the current slot.
    rebuildView(currentSlot());
    notifyReset();
}

void TDataSet::forEachPendingChange(
    const std::function<void(UpdateStatus, const RowView &, const RowView &)> &fn) const {
    for (int slot = 0; slot < int(m_status.size()); ++slot) {
        const UpdateStatus status = m_status[size_t(slot)];
        if (m_gone[size_t(slot)] || status == UpdateStatus::Unmodified)
            continue;
        const auto it = m_stored.find(slot);
        // Inserted rows have no stored bytes, so their stored view is built on null, and deleted
        // rows get a null current view.
        const RowView stored(this, it != m_stored.end() ? it->second : nullptr, nullptr);
        const RowView current(this, status == UpdateStatus::Deleted ? nullptr : m_rows[size_t(slot)],
                              nullptr);
        fn(status, stored, current);
    }
}

std::shared_ptr<TDataSet::Savepoint> TDataSet::savepoint() const {
    auto mark = std::make_shared<Savepoint>();
    mark->arena = m_arena;
    mark->sql = m_sql;
    mark->fields = m_fields;
    mark->fieldIndex = m_fieldIndex;
    mark->dataFieldCount = m_dataFieldCount;
    mark->counterField = m_counterField;
    mark->state = m_state;
    mark->buffer = m_buffer;
    mark->assigned = m_assigned;
    mark->modified = m_modified;
    mark->pendingInsertSlot = m_pendingInsertSlot;
    // The slot is saved rather than m_cur, so the cursor can be found again by searching the
    // restored view.
    mark->currentSlot = currentSlot();
    mark->rows = m_rows;
    mark->status = m_status;
    mark->gone = m_gone;
    mark->stored = m_stored;
    mark->inserts = m_inserts;
    mark->view = m_view;
    return mark;
}

void TDataSet::rollbackTo(const Savepoint &mark) {
    // Also after a close or re-open since the mark: the mark keeps the rows' arena and the fields.
    if (m_arena != mark.arena) {
        m_arena = mark.arena;
        ++m_generation;
    }
    m_sql = mark.sql;
    m_fields = mark.fields;
    m_fieldIndex = mark.fieldIndex;
    m_dataFieldCount = mark.dataFieldCount;
    m_counterField = mark.counterField;
    // The lookup index and the decoded-row cache depend on the fields and rows, so both are
    // dropped.
    invalidateLookupIndex();
    m_cachePacked = nullptr;
    m_buffer = mark.buffer;
    m_assigned = mark.assigned;
    m_modified = mark.modified;
    m_pendingInsertSlot = mark.pendingInsertSlot;
    // Rows packed since the mark are dropped; rows that existed then get their old bytes back.
    m_rows = mark.rows;
    m_status = mark.status;
    m_gone = mark.gone;
    m_stored = mark.stored;
    m_inserts = mark.inserts;
    m_view = mark.view;
    const auto it = std::find(m_view.begin(), m_view.end(), mark.currentSlot);
    // The cursor returns to the marked slot; if the view lacks it, the cursor goes to the first
    // row, or to -1 when the view is empty.
    m_cur = it != m_view.end() ? int(it - m_view.begin()) : (m_view.empty() ? -1 : 0);
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
    m_cacheSlot = -1;
    setState(mark.state);
    notifyReset();
}
