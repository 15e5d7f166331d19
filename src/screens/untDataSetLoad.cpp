/*
 * Opens and closes a data set: open() runs the statement through ResultReader, builds the field
 * list from the result record and the schema of the update table, packs every row into the
 * arena-backed row cache, then builds the view, moves to the first row and fires its events.
 * clearRows() is shared by open(), loadRows() and close(). It empties the slot tables, pending
 * changes, edit buffer, cursor, decode cache and look-up index, and bumps the generation counter.
 * The rows are packed as raw cells, with a QVariant conversion only for the uncommon forms.
 */
#include "untDataSet.h"
#include "untDataSetInternal.h"

#include "untDb.h"
#include "untResultReader.h"
#include "untSchema.h"

#include <QSqlField>
#include <QSqlRecord>

// Opening and closing a data set: running the statement, building the fields, loading the rows into
// the row cache.

using namespace datasetinternal;

namespace {

// Counter and RowKey both map to AutoInc, and buildFields() looks for the same two types to set
// m_counterField.
FieldType typeOfColumn(schema::ColType t) {
    switch (t) {
    case schema::ColType::Text:
        return FieldType::String;
    case schema::ColType::LongText:
        return FieldType::Memo;
    case schema::ColType::Number:
        return FieldType::Float;
    case schema::ColType::Integer:
        return FieldType::Integer;
    case schema::ColType::Counter:
    case schema::ColType::RowKey:
        return FieldType::AutoInc;
    case schema::ColType::Boolean:
        return FieldType::Boolean;
    case schema::ColType::DateTime:
        return FieldType::DateTime;
    case schema::ColType::Blob:
        return FieldType::Blob;
    }
    return FieldType::String;
}

// Only used for result columns the update table's schema does not list; strings and any unlisted
// meta type become String.
FieldType typeOfMeta(int typeId) {
    switch (typeId) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

} // namespace

// ---- Open and close -----------------------------------------------------------------------------

void TDataSet::open() {
    // Opening an open data set fires no events and does not re-run the statement.
    if (active())
        return;
    fire(beforeOpen);
    Database &db = database();
    // beforeOpen has already fired; on any failure here the cache is emptied and the state stays
    // Inactive, because setState() comes later.
    try {
        const std::unique_ptr<ResultReader> rows = ResultReader::exec(db, sql(), sqlValues());
        buildFields(rows->record());
        loadRows(*rows);
    } catch (...) {
        clearRows();
        throw;
    }
    try {
        m_sortKeys = parseSort(m_sortText); // a sort set while closed applies now
    } catch (const DataSetError &) {
        m_sortKeys.clear(); // a field the new statement lacks: the statement's order
    }
    // No slot to keep: the cursor starts at the first visible row.
    rebuildView(-1);
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    // A data set with rows starts at bof but not at eof.
    m_eof = m_view.empty();
    setState(DataSetState::Browse);
    notifyReset();
    fire(afterOpen);
    if (!m_view.empty())
        fire(afterScroll);
}

// The value a field of this type keeps of what the back-end gave, for the rare forms the loading
// loop below does not take directly (a date-time that is not in the stored text form, a number
// written as text).
QVariant TDataSet::loadedValue(QVariant v, FieldType type) const {
    // Null stays null for every type; the packer stores it as a null cell.
    if (v.isNull())
        return v;
    switch (type) {
    case FieldType::Boolean:
        // Any nonzero number is true: a Real 2.0 loaded into a Boolean field gives true.
        return v.toLongLong() != 0;
    case FieldType::DateTime:
        if (v.typeId() == QMetaType::QString) {
            int64_t key = 0;
            // Text in the stored date-time form becomes a local date-time key; other text is left
            // to the database dialect.
            if (rowstore::parseDateTimeText(v.toString(), &key))
                return QVariant::fromValue(rowstore::LocalDateTime{key});
            return database().dialect().fromDb(v, true);
        }
        return v;
    case FieldType::Integer:
    case FieldType::AutoInc:
        return v.typeId() == QMetaType::LongLong ? v : QVariant(v.toLongLong());
    case FieldType::Float:
        return v.typeId() == QMetaType::Double ? v : QVariant(v.toDouble());
    default:
        return v;
    }
}

// Each value goes from the reader into the packed row as it came, converted only where the field's
// type asks for it: no QVariant for the common forms (text, integers, reals, stored date-times).
void TDataSet::loadRows(ResultReader &rows) {
    // Starts from an empty cache, with a fresh arena when a savepoint still holds the old one.
    clearRows();
    const int n = m_dataFieldCount;
    // The types are copied once, so the cell loop reads a flat array.
    std::vector<FieldType> types(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        types[size_t(i)] = m_fields[size_t(i)].type;
    rowstore::RowPacker packer(*m_arena);
    while (rows.next()) {
        for (int i = 0; i < n; ++i) {
            const SqlCell c = rows.cell(i);
            // A null cell is packed as null, whatever the field's type.
            if (c.isNull()) {
                packer.null();
                continue;
            }
            const FieldType type = types[size_t(i)];
            switch (c.kind) {
            // An integer 1 in a Boolean field packs true, and 5 in a Float field packs 5.0; every
            // other type keeps the raw integer.
            case SqlCell::Kind::Integer:
                if (type == FieldType::Boolean)
                    packer.boolean(c.integer != 0);
                else if (type == FieldType::Float)
                    packer.real(double(c.integer));
                else
                    packer.integer(c.integer);
                continue;
            case SqlCell::Kind::Real:
                // Integer, AutoInc and Boolean fields convert the real through loadedValue(); the
                // other types keep it as a real.
                if (type == FieldType::Float || type == FieldType::String || type == FieldType::Memo ||
                    type == FieldType::Blob || type == FieldType::DateTime)
                    packer.real(c.real);
                else
                    packer.value(loadedValue(c.real, type));
                continue;
            case SqlCell::Kind::Text: {
                int64_t key = 0;
                // Text-like fields keep the bytes as they came; text "12" in an Integer field goes
                // through loadedValue() and packs 12.
                if (type == FieldType::String || type == FieldType::Memo || type == FieldType::Blob)
                    packer.text(c.data, c.size);
                else if (type == FieldType::DateTime && rowstore::parseDateTimeText(c.data, c.size, &key))
                    packer.dateTime(key);
                else
                    packer.value(loadedValue(c.toVariant(), type));
                continue;
            }
            case SqlCell::Kind::Blob:
                // A blob is converted only for numeric and boolean fields; the other types keep
                // its bytes.
                if (type == FieldType::Boolean || type == FieldType::Integer || type == FieldType::AutoInc ||
                    type == FieldType::Float)
                    packer.value(loadedValue(c.toVariant(), type));
                else
                    packer.bytes(c.data, c.size);
                continue;
            default:
                packer.value(loadedValue(c.toVariant(), type));
                continue;
            }
        }
        // A slot number is the row's position in m_rows, the index that m_status, m_gone and the
        // view use.
        m_rows.push_back(packer.finish());
    }
    // m_status and m_gone run parallel to m_rows: every loaded row is unmodified and present.
    m_status.assign(m_rows.size(), UpdateStatus::Unmodified);
    m_gone.assign(m_rows.size(), false);
}

void TDataSet::clearRows() {
    // A savepoint may still need the old rows: it keeps their arena, the data set takes a new one.
    if (m_arena.use_count() > 1)
        m_arena = std::make_shared<rowstore::Arena>();
    else
        m_arena->clear();
    m_rows.clear();
    // Releases the slot table's capacity as well, so a large result does not keep its memory after
    // close.
    m_rows.shrink_to_fit();
    m_status.clear();
    m_gone.clear();
    m_stored.clear();
    m_inserts.clear();
    m_view.clear();
    m_buffer.clear();
    m_assigned.clear();
    m_modified = false;
    m_pendingInsertSlot = -1;
    m_cur = -1;
    m_bof = m_eof = true;
    // Slot numbers restart after a clear, so the decoded row cached for the last slot must not be
    // reused.
    m_cacheSlot = -1;
    m_cachePacked = nullptr;
    ++m_generation;
    invalidateLookupIndex();
}

void TDataSet::close() {
    if (!active())
        return;
    // Closing discards pending cached updates and a record being edited without writing them; an
    // inactive data set fires nothing.
    fire(beforeClose);
    clearRows();
    setState(DataSetState::Inactive);
    notifyReset();
    fire(afterClose);
}

void TDataSet::requery() {
    close();
    open();
}

void TDataSet::buildFields(const QSqlRecord &record) {
    m_fields.clear();
    m_fieldIndex.clear();
    m_counterField = -1;
    // A null table means the update table is not in the schema.
    const schema::Table *table = schema::table(updateTable());
    for (int i = 0; i < record.count(); ++i) {
        FieldDef d;
        d.name = record.fieldName(i);
        // A schema column gives the field its name spelling, type and width, and marks it as
        // written back.
        if (const schema::Column *col = table ? table->column(d.name) : nullptr) {
            d.name = col->name;
            d.type = typeOfColumn(col->type);
            d.size = col->width;
            d.stored = true;
        } else {
            d.type = schema::isDateTimeColumn(d.name) ? FieldType::DateTime
                                                      : typeOfMeta(record.field(i).metaType().id());
            // A column the known table lacks is never stored; with a table missing from the schema
            // but named, every column counts as stored.
            d.stored = table == nullptr && !updateTable().isEmpty();
        }
        applyFieldOptions(d);
        m_fieldIndex.insert(d.name.toLower(), int(m_fields.size()));
        m_fields.push_back(d);
    }
    // Data fields come first, so loadRows() packs just the first m_dataFieldCount columns;
    // calculated and look-up fields follow.
    m_dataFieldCount = int(m_fields.size());
    // Taken by copy: the per-name options change only the copy, so the declared definitions stay
    // as they were for re-opens.
    for (FieldDef d : m_extraFields) {
        applyFieldOptions(d);
        m_fieldIndex.insert(d.name.toLower(), int(m_fields.size()));
        m_fields.push_back(d);
    }
    if (table) {
        // When several columns qualify, the last one wins; fieldIndex() gives -1 if the statement
        // does not select it.
        for (const schema::Column &c : table->columns)
            if (c.type == schema::ColType::Counter || c.type == schema::ColType::RowKey)
                m_counterField = fieldIndex(c.name);
    }
}
