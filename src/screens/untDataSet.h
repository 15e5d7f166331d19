#pragma once

#include "untRowStore.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <vector>

class Database;
class TDataSet;

// A misuse of a data set or a refused value (not a database error: those are DbError).
class DataSetError : public std::runtime_error {
public:
    explicit DataSetError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class DataSetState { Inactive, Browse, Edit, Insert };
enum class FieldType { String, Memo, Integer, AutoInc, Float, Boolean, DateTime, Blob };
enum class FieldKind { Data, Calculated, Lookup };
// The pending change of a cached row.
enum class UpdateStatus : uint8_t { Unmodified, Modified, Inserted, Deleted };
// The answer to a failed post.
enum class DataAction { Fail, Abort, Retry };

struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    FieldKind kind = FieldKind::Data;
    int size = 0;          // characters of a text column, 0 when not limited
    bool required = false; // a post without a value is refused
    bool readOnly = false; // refused by setValue()
    bool stored = false;   // a column of the update table: written back
    // Calculated fields: the value from the other values of the row.
    std::function<QVariant(const class RowView &)> calculate;
    // Look-up fields: the value of `lookupResultField` in the row of `lookupDataSet` whose
    // `lookupKeyFields` equal this row's `keyFields`.
    QStringList keyFields;
    QPointer<TDataSet> lookupDataSet;
    QStringList lookupKeyFields;
    QString lookupResultField;
    // Called after the field's value changed in the record being edited.
    std::function<void(TDataSet &)> onChange;
};

// Read access to one row: a cached row, or the record being edited.
class RowView {
public:
    RowView(const TDataSet *ds, const uint8_t *packed, const QVector<QVariant> *buffer)
        : m_ds(ds), m_packed(packed), m_buffer(buffer) {}

    QVariant value(int field) const;
    QVariant value(const QString &fieldName) const;
    rowstore::RawValue raw(int field) const; // data fields of cached rows only
    const TDataSet &dataSet() const { return *m_ds; }

private:
    const TDataSet *m_ds;
    const uint8_t *m_packed;
    const QVector<QVariant> *m_buffer;
};

// A field of the current record, by position. Cheap to copy; valid while the field list stands.
class TField {
public:
    TField() = default;
    TField(TDataSet *ds, int index) : m_ds(ds), m_index(index) {}

    bool isValid() const { return m_ds && m_index >= 0; }
    int index() const { return m_index; }
    const FieldDef &def() const;
    const QString &name() const { return def().name; }
    FieldType type() const { return def().type; }

    QVariant value() const;
    void setValue(const QVariant &value);
    void clear() { setValue(QVariant()); }
    bool isNull() const;

    QString asString() const;
    qlonglong asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;

    // The stored value of the current row before its pending change (null for a new row).
    QVariant oldValue() const;

private:
    TDataSet *m_ds = nullptr;
    int m_index = -1;
};

// An event of a data set with any number of handlers. Assigning (`ds.afterScroll = fn`) sets the
// one handler of the screen that owns the data set (nullptr removes it); bases and helpers add
// theirs with connect() and remove them with disconnect(), so neither replaces the other. Added
// handlers run first, in the order they were added, then the assigned one: a screen's own handler
// sees what the bases did. A handler added or removed while the event runs takes effect the next
// time it fires.
class TNotifyEvent {
public:
    using Handler = std::function<void(TDataSet &)>;
    using Id = int;

    TNotifyEvent() = default;
    TNotifyEvent(const TNotifyEvent &) = delete;
    TNotifyEvent &operator=(const TNotifyEvent &) = delete;

    TNotifyEvent &operator=(Handler handler) {
        m_own = std::move(handler);
        return *this;
    }
    TNotifyEvent &operator=(std::nullptr_t) {
        m_own = nullptr;
        return *this;
    }
    Id connect(Handler handler);
    void disconnect(Id id);
    // Some handler is set or connected.
    explicit operator bool() const { return m_own || !m_added.empty(); }
    int handlerCount() const { return int(m_added.size()) + (m_own ? 1 : 0); }
    void operator()(TDataSet &ds) const;

private:
    Handler m_own;
    std::vector<std::pair<Id, Handler>> m_added;
    Id m_nextId = 1;
};

// How locate() compares.
struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false; // text values match the beginning
};

// A piece of the statement with the values of its `?` placeholders.
struct SqlLine {
    QString text;
    QVariantList values;
};

// What a query of a screen does: its statement and bound values; the rows cached after open; a
// cursor; the states inactive, browse, edit and insert with their events; calculated and look-up
// fields; changes written at once or held as cached updates; local sort, locate and filter.
//
// Event order (the screen bases rely on it):
//   open:   beforeOpen, state browse, afterOpen, afterScroll (when there are rows)
//   append: (browse check), beforeInsert, beforeScroll, state insert, onNewRecord, afterInsert, afterScroll
//   edit:   beforeEdit, state edit, afterEdit (an empty data set appends instead)
//   post:   beforePost, write (onPostError on failure), state browse, afterPost
//   cancel: beforeCancel, state browse, afterCancel (afterScroll when a new row was dropped)
//   delete: beforeDelete, beforeScroll, remove, afterDelete, afterScroll
//   scroll: (browse check), beforeScroll, move, afterScroll
//   close:  beforeClose, state inactive, afterClose
// The browse check posts a record being edited when it was modified and cancels it otherwise;
// values assigned by onNewRecord, afterInsert and afterEdit are defaults and do not count as a
// modification (they are written with the row all the same).
class TDataSet : public QObject {
    Q_OBJECT
public:
    using Notify = std::function<void(TDataSet &)>;
    using PostErrorHandler = std::function<DataAction(TDataSet &, const std::exception &)>;
    using Filter = std::function<bool(const RowView &)>;

    explicit TDataSet(QObject *parent = nullptr);
    ~TDataSet() override;

    // ---- Statement -------------------------------------------------------------------------------
    void setDatabase(Database *db) { m_db = db; }
    Database &database() const;
    // Replaces the statement by one line with its bound values.
    void setSql(const QString &text, const QVariantList &values = {});
    // Appends a line (such as a filter condition) with its bound values.
    void addSql(const QString &text, const QVariantList &values = {});
    // Drops every line after the first.
    void keepFirstSqlLine();
    QString sql() const;
    QVariantList sqlValues() const;
    const QVector<SqlLine> &sqlLines() const { return m_sql; }

    // The table changes are written to: the first table after "from" unless set.
    void setUpdateTable(const QString &table) { m_updateTable = table; }
    QString updateTable() const;
    // The fields that find a row for update and delete: the table's counter (No), else its unique
    // ID, else every stored field of the row as loaded. Set to override.
    void setKeyFields(const QStringList &fields) { m_keyFields = fields; }
    QStringList keyFields() const;

    // Held changes: post() keeps them in the cache until applyUpdates() (batch mode). Off: post()
    // and deleteRecord() write at once.
    void setCachedUpdates(bool on) { m_cachedUpdates = on; }
    bool cachedUpdates() const { return m_cachedUpdates; }

    // ---- Fields --------------------------------------------------------------------------------
    // Calculated and look-up fields are declared before open and stay across re-opens.
    void addCalculatedField(const QString &name, FieldType type,
                            std::function<QVariant(const RowView &)> calc);
    void addLookupField(const QString &name, const QStringList &keyFields, TDataSet *lookupDataSet,
                        const QStringList &lookupKeyFields, const QString &resultField);
    // Settings of a field by name, kept across re-opens.
    void setOnChange(const QString &field, std::function<void(TDataSet &)> handler);
    void setRequired(const QString &field, bool required = true);
    void setFieldReadOnly(const QString &field, bool readOnly = true);

    int fieldCount() const { return int(m_fields.size()); }
    const FieldDef &fieldDef(int index) const { return m_fields.at(size_t(index)); }
    int fieldIndex(const QString &name) const; // without regard to case; -1 when unknown
    TField findField(const QString &name);
    TField fieldByName(const QString &name); // throws DataSetError when unknown
    TField field(int index) { return TField(this, index); }
    QStringList fieldNames() const;

    // Values of the current record (the edit buffer while editing).
    QVariant value(int field) const;
    QVariant value(const QString &fieldName) const;
    void setValue(int field, const QVariant &value);
    void setValue(const QString &fieldName, const QVariant &value);
    QVariant oldValue(int field) const;
    QVariant oldValue(const QString &fieldName) const;

    // ---- Open and close ------------------------------------------------------------------------
    void open();    // throws DbError; nothing changes on failure
    void close();   // a record being edited and all pending changes are dropped
    void requery(); // close and open again
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool editing() const { return m_state == DataSetState::Edit || m_state == DataSetState::Insert; }
    bool modified() const { return m_modified; }

    // ---- Cursor --------------------------------------------------------------------------------
    // Rows that exist (a new row counts once it is posted).
    int recordCount() const;
    // No row at all, not even a new one being entered.
    bool isEmpty() const { return m_view.empty(); }
    // Rows a grid shows: recordCount() plus a new row being entered.
    int rowCount() const { return int(m_view.size()); }
    int recNo() const { return m_cur; } // 0-based position in rowCount(); -1 when empty
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    void moveBy(int distance);
    void setRecNo(int row);

    // A stable reference to a row (not to its position).
    using Bookmark = int;
    Bookmark bookmark() const;
    bool gotoBookmark(Bookmark bm);

    // ---- Editing -------------------------------------------------------------------------------
    void append();
    void insert();
    void edit();
    void post();
    void cancel();
    void deleteRecord();
    // Posts a modified record being edited, drops an unmodified one.
    void checkBrowseMode();

    // ---- Cached updates ------------------------------------------------------------------------
    bool hasPendingUpdates() const;
    UpdateStatus updateStatus() const; // of the current row
    // Writes every pending change (deletes, then changes, then new rows) in the current
    // transaction of the connection, or in one of its own when there is none. On failure nothing
    // is marked written and the error propagates (the caller rolls its transaction back).
    // On success the changes count as stored; new rows have learned their counter values.
    void applyUpdates();
    // Drops every pending change: new rows go, changed rows get their stored values back, deleted
    // rows come back.
    void cancelUpdates();
    // Calls fn for every pending change with the row as stored (empty view for new rows) and as
    // it is now (empty view for deleted rows).
    void forEachPendingChange(
        const std::function<void(UpdateStatus, const RowView &stored, const RowView &current)> &fn) const;

    // Undo support for a save that fails after the record was posted or the updates applied: the
    // state, the record being edited and the pending changes as they were at the mark, also when
    // the data set was closed or re-opened since (the mark keeps its rows). Never throws.
    class Savepoint;
    std::shared_ptr<Savepoint> savepoint() const;
    void rollbackTo(const Savepoint &mark);

    // ---- Local sort, locate, filter ------------------------------------------------------------
    // "Name ASC, ID DESC"; empty for the order of the statement. Text sorts as a Chinese reader
    // expects (pinyin order, Latin letters without regard to case), empty values first.
    void setSort(const QString &sort);
    const QString &sort() const { return m_sortText; }
    // Moves to the first row whose fields (";"-separated) equal the values. Returns false and
    // stays when none does.
    bool locate(const QString &fields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &fields, const QVariant &value, LocateOptions options = {}) {
        return locate(fields, QVariantList{value}, options);
    }
    // The result field of the first row whose key fields equal the values (the cursor stays).
    QVariant lookup(const QString &keyFields, const QVariantList &values, const QString &resultField) const;
    void setFilter(Filter filter);
    void setFiltered(bool on);
    bool filtered() const { return m_filtered; }

    // ---- Controls ------------------------------------------------------------------------------
    // While disabled (nested counts), grids and controls are not told about changes: a screen that
    // walks the rows does it without repainting; enabling tells them once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }

    // ---- Rows by position, for grids and sums ----------------------------------------------------
    QVariant rowValue(int row, int field) const;
    RowView rowView(int row) const;
    bool isRowPendingInsert(int row) const;
    double sum(int field) const;
    // Memory held by the cached rows (arena and row tables), for the benchmarks.
    size_t cacheBytes() const;

    // ---- Events (any number of handlers, see TNotifyEvent) -------------------------------------
    TNotifyEvent beforeOpen, afterOpen, beforeClose, afterClose;
    TNotifyEvent beforeInsert, onNewRecord, afterInsert;
    TNotifyEvent beforeEdit, afterEdit;
    TNotifyEvent beforePost, afterPost;
    TNotifyEvent beforeCancel, afterCancel;
    TNotifyEvent beforeDelete, afterDelete;
    TNotifyEvent beforeScroll, afterScroll;
    // The answer to a failed post: one handler (assign nullptr to remove).
    PostErrorHandler onPostError;

signals:
    // For data sources and grids.
    void stateChanged();
    void dataSetChanged();    // rows, order or fields changed as a whole
    void rowChanged(int row); // values of one row (or of the record being edited)
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void cursorMoved(int row);
    void fieldChanged(int field); // a value of the record being edited

private:
    friend class RowView;
    friend class TField;

    struct SortKey {
        int field;
        bool descending;
    };
    struct FieldOptions {
        std::function<void(TDataSet &)> onChange;
        int required = -1; // -1 untouched
        int readOnly = -1;
    };
    struct PendingInsert {
        std::vector<bool> assigned; // fields given a value: only these are written
    };

    void buildFields(const class QSqlRecord &record);
    void applyFieldOptions(FieldDef &def) const;
    void loadRows(class ResultReader &rows);
    QVariant loadedValue(QVariant value, FieldType type) const;
    void rebuildView(int keepSlot);
    void sortView();
    std::vector<SortKey> parseSort(const QString &text) const;
    bool passesFilter(int slot) const;

    void requireActive() const;
    void requireEditing() const;
    int currentSlot() const;
    const uint8_t *slotRow(int slot) const { return m_rows[size_t(slot)]; }
    QVector<QVariant> decodeSlot(int slot) const;
    QVariant computedValue(int field, const RowView &row) const;
    QVariant normalized(int field, const QVariant &value) const;

    void startInsert(int viewPos);
    void scrollTo(int row);
    void setState(DataSetState state);
    void fire(const TNotifyEvent &event);
    void postRecord();
    void checkRequired() const;
    void writeRecordNow();
    void dropPendingInsertRow();
    QVariant writeInsert(const QVector<QVariant> &values, const std::vector<bool> &assigned);
    // The cached inserts of applyUpdates: consecutive rows of one shape share a statement.
    std::vector<std::pair<int, QVariant>> writeInserts(const std::vector<int> &pending);
    // The cached changes of applyUpdates: consecutive rows that change the same columns and are
    // found by one key field share a statement.
    void writeUpdates(const std::vector<int> &changed);
    // The columns an insert of the row writes and their values; false when it writes none.
    bool insertColumns(const QVector<QVariant> &values, const std::vector<bool> &assigned, QStringList &cols,
                       QVariantList &binds) const;
    void writeUpdate(const QVector<QVariant> &stored, const QVector<QVariant> &current);
    // The stored columns whose value differs between the two rows (bracketed names) and their
    // current values, booleans never null.
    void changedColumns(const QVector<QVariant> &stored, const QVector<QVariant> &current,
                        QStringList &columns, QVariantList &values) const;
    void writeDelete(const QVector<QVariant> &stored);
    QString keyCondition(const QVector<QVariant> &stored, QVariantList &binds) const;
    void clearRows();

    // Change notifications, held back while controls are disabled.
    void notifyReset();
    void notifyRow(int row);
    void notifyAboutToInsert(int row);
    void notifyInserted(int row);
    void notifyAboutToRemove(int row);
    void notifyRemoved(int row);
    void notifyCursor();
    void notifyField(int field);

    void invalidateLookupIndex() const;

    Database *m_db = nullptr;
    QVector<SqlLine> m_sql;
    QString m_updateTable;
    QStringList m_keyFields;
    bool m_cachedUpdates = false;

    std::vector<FieldDef> m_fields;
    std::vector<FieldDef> m_extraFields; // calculated and look-up fields, declared before open
    QHash<QString, int> m_fieldIndex;    // lower-case name -> index
    QHash<QString, FieldOptions> m_fieldOptions;
    int m_dataFieldCount = 0;

    std::shared_ptr<rowstore::Arena> m_arena = std::make_shared<rowstore::Arena>();
    std::vector<const uint8_t *> m_rows;               // the current bytes of every row slot
    std::vector<UpdateStatus> m_status;                // pending change per slot
    std::vector<bool> m_gone;                          // dropped slots (cancelled new rows, applied deletes)
    std::unordered_map<int, const uint8_t *> m_stored; // slot -> bytes as stored before its change
    std::unordered_map<int, PendingInsert> m_inserts;  // slot -> what a new row was given
    std::vector<int> m_view;                           // visible slots in order
    int m_cur = -1;
    bool m_bof = true;
    bool m_eof = true;

    DataSetState m_state = DataSetState::Inactive;
    QVector<QVariant> m_buffer; // the record being edited (data fields)
    std::vector<bool> m_assigned;
    bool m_modified = false;
    bool m_defaultsPhase = false; // values assigned now are defaults, not modifications
    int m_pendingInsertSlot = -1; // slot of a new row not yet posted

    QString m_sortText;
    std::vector<SortKey> m_sortKeys;
    Filter m_filter;
    bool m_filtered = false;

    int m_disableCount = 0;
    bool m_resetPending = false;
    bool m_notifying = false; // rows are being added or removed: cursor moves are ignored

    mutable int m_cacheSlot = -1;
    mutable const uint8_t *m_cachePacked = nullptr;
    mutable QVector<QVariant> m_cacheValues;
    mutable std::unique_ptr<QHash<QString, int>> m_lookupIndex;
    mutable QString m_lookupIndexFields;

    int m_counterField = -1; // the table's counter, learned on insert
    int m_generation = 0;    // changes when the cached rows are dropped
};

// What a save or delete needs to undo when its transaction fails: taken before, rolled back to
// on failure.
class TDataSet::Savepoint {
public:
    ~Savepoint() = default;

private:
    friend class TDataSet;
    std::shared_ptr<rowstore::Arena> arena; // keeps the rows of the mark alive
    QVector<SqlLine> sql;
    std::vector<FieldDef> fields;
    QHash<QString, int> fieldIndex;
    int dataFieldCount = 0;
    int counterField = -1;
    DataSetState state = DataSetState::Inactive;
    QVector<QVariant> buffer;
    std::vector<bool> assigned;
    bool modified = false;
    int pendingInsertSlot = -1;
    int currentSlot = -1;
    std::vector<const uint8_t *> rows;
    std::vector<UpdateStatus> status;
    std::vector<bool> gone;
    std::unordered_map<int, const uint8_t *> stored;
    std::unordered_map<int, PendingInsert> inserts;
    std::vector<int> view;
};

// A data source: the link between one data set and the grids and controls that show it. Screens
// swap the data set behind it; its state-change handler runs on every state change of the set.
class TDataSource : public QObject {
    Q_OBJECT
public:
    explicit TDataSource(QObject *parent = nullptr);

    void setDataSet(TDataSet *ds);
    TDataSet *dataSet() const { return m_ds; }

    // Typing into a control of a browsed row puts it into edit state.
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }

    std::function<void(TDataSource &)> onStateChange;
    std::function<void(TDataSource &)> onDataChange;

signals:
    void dataSetReplaced();
    void stateChanged();
    void dataSetChanged();
    void rowChanged(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void cursorMoved(int row);
    void fieldChanged(int field);

private:
    QPointer<TDataSet> m_ds;
    QList<QMetaObject::Connection> m_links;
    bool m_autoEdit = true;
};

// Disables a data set's controls for the life of the guard.
class ControlsDisabled {
public:
    explicit ControlsDisabled(TDataSet *ds) : m_ds(ds) {
        if (m_ds)
            m_ds->disableControls();
    }
    ~ControlsDisabled() {
        if (m_ds)
            m_ds->enableControls();
    }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    QPointer<TDataSet> m_ds;
};

// Handlers a screen connected to data-set events, removed together (at the latest when the links
// go). A data set that is gone is skipped.
class TEventLinks {
public:
    TEventLinks() = default;
    ~TEventLinks() { disconnectAll(); }
    TEventLinks(const TEventLinks &) = delete;
    TEventLinks &operator=(const TEventLinks &) = delete;

    void connect(TDataSet *ds, TNotifyEvent TDataSet::*event, TNotifyEvent::Handler handler);
    void disconnectAll();
    bool empty() const { return m_links.empty(); }

private:
    struct Link {
        QPointer<TDataSet> ds;
        TNotifyEvent TDataSet::*event;
        TNotifyEvent::Id id;
    };
    std::vector<Link> m_links;
};
