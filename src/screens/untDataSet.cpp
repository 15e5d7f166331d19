/*
 * Runs a statement through the database and holds its result as packed rows in an arena, with a
 * view (a vector of row slots) that filtering and sorting rebuild, and a cursor that is a position
 * in that view. Field definitions come from the query record, the schema and the calculated and
 * look-up fields, so indices below m_dataFieldCount are stored columns and the rest are computed.
 * Editing copies the current row into m_buffer; post either writes it at once or, with cached
 * updates, records per-slot status and original bytes for applyUpdates to write later in one
 * transaction. Every change reaches grids through signals, which disableControls can fold into one
 * reset, and TDataSource forwards those signals to its listeners.
 */
#include "untDataSet.h"

#include "untDb.h"
#include "untSchema.h"
#include "untSimpleBase.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <optional>

namespace {

// Restores a flag when leaving the scope, also on an error.
class FlagGuard {
public:
    // Keeps the flag's value from before the guard, so nested guards on the same flag unwind in
    // reverse order and the destructor restores it even when a handler throws.
    FlagGuard(bool &flag, bool value) : m_flag(flag), m_old(flag) { m_flag = value; }
    ~FlagGuard() { m_flag = m_old; }

private:
    bool &m_flag;
    bool m_old;
};

// Maps a schema column type to a field type: Counter and RowKey both become AutoInc. A value
// outside the enum falls through the switch to String.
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

// Field type from the driver's value type, used only for columns the schema does not describe.
// Every signed and unsigned integer width maps to Integer, dates and date-times to DateTime, and
// anything unlisted, such as text, to String.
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

// Treats null and invalid alike. Two missing values are equal, a missing value never equals a
// present one, and otherwise QVariant equality decides. Both setValue and writeUpdate rely on this
// to skip unchanged fields.
bool sameValue(const QVariant &a, const QVariant &b) {
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an == bn;
    return a == b;
}

// Builds one hash key for a tuple of values. Nulls get a marker of their own, date-times use ISO
// text with milliseconds, and a double holding a whole number is written as integer digits so it
// meets the same number held as an integer. Other text is lower-cased, so look-ups ignore case.
// Each value ends with 0x1f, so ("ab","c") and ("a","bc") give different keys.
QString lookupKeyText(const QVariantList &values) {
    QString key;
    for (const QVariant &v : values) {
        if (v.isNull() || !v.isValid())
            key += QStringLiteral("\x01N");
        else if (v.typeId() == QMetaType::QDateTime)
            key += v.toDateTime().toString(Qt::ISODateWithMs);
        else if (v.typeId() == QMetaType::Double && v.toDouble() == double(qlonglong(v.toDouble())))
            key += QString::number(qlonglong(v.toDouble()));
        else
            key += v.toString().toLower();
        key += QChar(0x1f);
    }
    return key;
}

// Wraps a table or column name in square brackets for the generated statements.
QString bracket(const QString &name) {
    return QLatin1Char('[') + name + QLatin1Char(']');
}

// Builds one case-insensitive collator for the Chinese locale on first use; every sort shares it.
QCollator &textCollator() {
    static QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

// Keeps the message both as the std::string that what() returns and as the original QString.
DataSetError::DataSetError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// ---- RowView and TField -------------------------------------------------------------------------

QVariant RowView::value(int field) const {
    // A field index out of range gives an invalid value rather than an error.
    if (field < 0 || field >= m_ds->fieldCount())
        return {};
    // For a stored field, a view over the edit buffer reads the buffer; otherwise the value is
    // unpacked from the packed row.
    if (field < m_ds->m_dataFieldCount) {
        if (m_buffer)
            return m_buffer->value(field);
        return m_packed ? rowstore::unpackAt(m_packed, field) : QVariant();
    }
    // A view with no row at all (the stored side of a cached insert, for example) has nothing to
    // compute from.
    if (!m_buffer && !m_packed)
        return {};
    // Calculated and look-up fields are computed by the data set from this same view, so they see
    // buffered values during an edit.
    return m_ds->computedValue(field, *this);
}

QVariant RowView::value(const QString &fieldName) const {
    return value(m_ds->fieldIndex(fieldName));
}

// Fast access to a packed value without building a QVariant. It is only available for packed
// stored fields; buffered views and computed fields get an empty RawValue, so callers must fall
// back to value().
rowstore::RawValue RowView::raw(int field) const {
    if (m_packed && field >= 0 && field < m_ds->m_dataFieldCount)
        return rowstore::rawAt(m_packed, field);
    return {};
}

// A TField is only a data set and an index: every call goes back to the data set, so it reads the
// current row (or the edit buffer) at call time and throws where the data set throws.
const FieldDef &TField::def() const {
    return m_ds->fieldDef(m_index);
}
QVariant TField::value() const {
    return m_ds->value(m_index);
}
void TField::setValue(const QVariant &value) {
    m_ds->setValue(m_index, value);
}
bool TField::isNull() const {
    const QVariant v = value();
    return v.isNull() || !v.isValid();
}
// Date-times always come out as "yyyy-MM-dd HH:mm:ss"; every other type uses QVariant's own text.
QString TField::asString() const {
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return v.toString();
}
qlonglong TField::asInteger() const {
    return value().toLongLong();
}
double TField::asFloat() const {
    return value().toDouble();
}
bool TField::asBoolean() const {
    return value().toBool();
}
QDateTime TField::asDateTime() const {
    return value().toDateTime();
}
QVariant TField::oldValue() const {
    return m_ds->oldValue(m_index);
}

// ---- Statement ----------------------------------------------------------------------------------

TDataSet::TDataSet(QObject *parent) : QObject(parent) {}
TDataSet::~TDataSet() = default;

// The data set's own connection wins, otherwise the shared one. With neither, every statement
// fails here with an error.
Database &TDataSet::database() const {
    Database *db = m_db ? m_db : Database::shared();
    if (!db)
        throw DataSetError(QStringLiteral("数据库未连接"));
    return *db;
}

// Replaces every statement line with this one; its values bind to its placeholders in order.
void TDataSet::setSql(const QString &text, const QVariantList &values) {
    m_sql = {SqlLine{text, values}};
}

// Adds a line (a further condition, for example). sqlValues concatenates the values line by line,
// which matches the order of the placeholders in the joined text.
void TDataSet::addSql(const QString &text, const QVariantList &values) {
    m_sql.append(SqlLine{text, values});
}

// Drops the lines added after the first, leaving the base statement for new conditions.
void TDataSet::keepFirstSqlLine() {
    if (m_sql.size() > 1)
        m_sql.resize(1);
}

QString TDataSet::sql() const {
    QStringList lines;
    for (const SqlLine &l : m_sql)
        lines << l.text;
    return lines.join(QLatin1Char('\n'));
}

QVariantList TDataSet::sqlValues() const {
    QVariantList values;
    for (const SqlLine &l : m_sql)
        values += l.values;
    return values;
}

QString TDataSet::updateTable() const {
    if (!m_updateTable.isEmpty())
        return m_updateTable;
    // Without an explicit table, the first "from name" in the statement (brackets optional, case
    // ignored) names it. For "select * from [Goods] where ..." the match is Goods.
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(sql());
    // No match gives an empty name; writeInsert then refuses to write.
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1);
    const schema::Table *t = schema::table(name);
    // Uses the schema's spelling of the name when the schema knows the table, otherwise the text
    // as written.
    return t ? t->name : name;
}

QStringList TDataSet::keyFields() const {
    // Key fields are chosen in order: the explicit list, then the counter field, then an ID field
    // backed by a single-column unique index in the schema.
    if (!m_keyFields.isEmpty())
        return m_keyFields;
    if (m_counterField >= 0)
        return {m_fields[size_t(m_counterField)].name};
    const schema::Table *t = schema::table(updateTable());
    const int id = fieldIndex(QStringLiteral("ID"));
    if (t && id >= 0 && id < m_dataFieldCount) {
        for (const schema::Index &ix : t->indexes)
            if (ix.unique && ix.columns.size() == 1 &&
                ix.columns.first().compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0)
                return {m_fields[size_t(id)].name};
    }
    // As a last resort every stored, non-binary data field is a key, so updates and deletes match
    // a row by all of its values.
    QStringList all;
    for (int i = 0; i < m_dataFieldCount; ++i)
        if (m_fields[size_t(i)].stored && m_fields[size_t(i)].type != FieldType::Blob)
            all << m_fields[size_t(i)].name;
    return all;
}

// ---- Fields -------------------------------------------------------------------------------------

void TDataSet::addCalculatedField(const QString &name, FieldType type,
                                  std::function<QVariant(const RowView &)> calc) {
    // The definition is remembered in m_extraFields so that buildFields adds it again after every
    // open. When the data set is already open it is appended now with its options, and grids get a
    // reset.
    FieldDef d;
    d.name = name;
    d.type = type;
    d.kind = FieldKind::Calculated;
    d.calculate = std::move(calc);
    m_extraFields.push_back(d);
    if (active()) {
        applyFieldOptions(d);
        m_fieldIndex.insert(name.toLower(), int(m_fields.size()));
        m_fields.push_back(d);
        notifyReset();
    }
}

void TDataSet::addLookupField(const QString &name, const QStringList &keyFields, TDataSet *lookupDataSet,
                              const QStringList &lookupKeyFields, const QString &resultField) {
    // A look-up field reads lookupResultField from the row of lookupDataSet whose lookupKeyFields
    // match this row's keyFields. No type is set here, so it keeps FieldDef's default.
    FieldDef d;
    d.name = name;
    d.kind = FieldKind::Lookup;
    d.keyFields = keyFields;
    d.lookupDataSet = lookupDataSet;
    d.lookupKeyFields = lookupKeyFields;
    d.lookupResultField = resultField;
    m_extraFields.push_back(d);
    if (lookupDataSet) {
        // When the looked-up rows change, this data set's computed look-up values change too, so
        // an open data set resets its grids. Each call adds one more connection.
        connect(lookupDataSet, &TDataSet::dataSetChanged, this, [this] {
            if (active())
                notifyReset();
        });
    }
    if (active()) {
        applyFieldOptions(d);
        m_fieldIndex.insert(name.toLower(), int(m_fields.size()));
        m_fields.push_back(d);
        notifyReset();
    }
}

void TDataSet::setOnChange(const QString &field, std::function<void(TDataSet &)> handler) {
    // Options are kept by lower-case name in m_fieldOptions so they survive a re-open, which
    // rebuilds m_fields; if the field exists now it is changed at once as well.
    m_fieldOptions[field.toLower()].onChange = handler;
    const int i = fieldIndex(field);
    if (i >= 0)
        m_fields[size_t(i)].onChange = std::move(handler);
}

void TDataSet::setRequired(const QString &field, bool required) {
    // Stored as 1 or 0; applyFieldOptions treats a negative value as "not set" and leaves the
    // field's own flag alone.
    m_fieldOptions[field.toLower()].required = required ? 1 : 0;
    const int i = fieldIndex(field);
    if (i >= 0)
        m_fields[size_t(i)].required = required;
}

void TDataSet::setFieldReadOnly(const QString &field, bool readOnly) {
    m_fieldOptions[field.toLower()].readOnly = readOnly ? 1 : 0;
    const int i = fieldIndex(field);
    if (i >= 0)
        m_fields[size_t(i)].readOnly = readOnly;
}

// Copies the remembered options onto a definition. Only options that were set override the
// definition's defaults.
void TDataSet::applyFieldOptions(FieldDef &def) const {
    const auto it = m_fieldOptions.constFind(def.name.toLower());
    if (it == m_fieldOptions.constEnd())
        return;
    if (it->onChange)
        def.onChange = it->onChange;
    if (it->required >= 0)
        def.required = it->required == 1;
    if (it->readOnly >= 0)
        def.readOnly = it->readOnly == 1;
}

int TDataSet::fieldIndex(const QString &name) const {
    // Case-insensitive because names are stored in lower case. When two fields share a name, the
    // later one replaces the earlier in the index.
    return m_fieldIndex.value(name.toLower(), -1);
}

TField TDataSet::findField(const QString &name) {
    const int i = fieldIndex(name);
    // Returns an empty TField when the name is unknown, where fieldByName throws instead.
    return i >= 0 ? TField(this, i) : TField();
}

TField TDataSet::fieldByName(const QString &name) {
    const int i = fieldIndex(name);
    if (i < 0)
        throw DataSetError(QStringLiteral("找不到字段 '%1'").arg(name));
    return TField(this, i);
}

QStringList TDataSet::fieldNames() const {
    QStringList names;
    for (const FieldDef &d : m_fields)
        names << d.name;
    return names;
}

// Rebuilds every field definition from a query record. A column the schema table knows takes the
// schema's spelling, type and width and is stored. Other columns get their type from the date-time
// name rule or from the driver's value type.
void TDataSet::buildFields(const QSqlRecord &record) {
    m_fields.clear();
    m_fieldIndex.clear();
    m_counterField = -1;
    const schema::Table *table = schema::table(updateTable());
    for (int i = 0; i < record.count(); ++i) {
        FieldDef d;
        d.name = record.fieldName(i);
        if (const schema::Column *col = table ? table->column(d.name) : nullptr) {
            d.name = col->name;
            d.type = typeOfColumn(col->type);
            d.size = col->width;
            d.stored = true;
        } else {
            d.type = schema::isDateTimeColumn(d.name) ? FieldType::DateTime
                                                      : typeOfMeta(record.field(i).metaType().id());
            // Such a column is writable only when the statement names a table the schema does not
            // know; a column missing from a known table (an expression or a joined column) is
            // never written back.
            d.stored = table == nullptr && !updateTable().isEmpty();
        }
        applyFieldOptions(d);
        m_fieldIndex.insert(d.name.toLower(), int(m_fields.size()));
        m_fields.push_back(d);
    }
    // From here on, indices below m_dataFieldCount are packed query columns and the rest are
    // calculated or look-up fields.
    m_dataFieldCount = int(m_fields.size());
    // Takes a copy of each remembered extra field, so options applied on this open do not change
    // the kept definition.
    for (FieldDef d : m_extraFields) {
        applyFieldOptions(d);
        m_fieldIndex.insert(d.name.toLower(), int(m_fields.size()));
        m_fields.push_back(d);
    }
    // The counter is the Counter or RowKey column of the schema table. If several exist the last
    // wins, and a column the statement did not select gives -1.
    if (table) {
        for (const schema::Column &c : table->columns)
            if (c.type == schema::ColType::Counter || c.type == schema::ColType::RowKey)
                m_counterField = fieldIndex(c.name);
    }
}

// ---- Values -------------------------------------------------------------------------------------

QVariant TDataSet::value(int field) const {
    // Reads the current row of the view. It throws when closed or for a bad index, and gives an
    // invalid value when there is no current row.
    requireActive();
    if (field < 0 || field >= fieldCount())
        throw DataSetError(QStringLiteral("字段序号 %1 无效").arg(field));
    if (m_cur < 0)
        return {};
    return rowValue(m_cur, field);
}

QVariant TDataSet::value(const QString &fieldName) const {
    const int i = fieldIndex(fieldName);
    if (i < 0)
        throw DataSetError(QStringLiteral("找不到字段 '%1'").arg(fieldName));
    return value(i);
}

void TDataSet::setValue(const QString &fieldName, const QVariant &value) {
    const int i = fieldIndex(fieldName);
    if (i < 0)
        throw DataSetError(QStringLiteral("找不到字段 '%1'").arg(fieldName));
    setValue(i, value);
}

// Converts an assigned value to the field's type, so that the buffer holds the same kinds of value
// as the loaded rows. Text is trimmed for numbers and dates, and empty text there means null. " 12
// " gives 12 in an Integer field; "abc" throws.
QVariant TDataSet::normalized(int field, const QVariant &value) const {
    if (value.isNull() || !value.isValid())
        return {};
    const FieldDef &d = m_fields[size_t(field)];
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString().trimmed() : QString();
    switch (d.type) {
    case FieldType::String:
    case FieldType::Memo:
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // String fields keep the text untrimmed.
        return value.toString();
    case FieldType::Integer:
    case FieldType::AutoInc: {
        if (isText && text.isEmpty())
            return {};
        bool ok = false;
        const qlonglong n = isText ? text.toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok)
            throw DataSetError(QStringLiteral("'%1'不是有效的整数").arg(value.toString()));
        return n;
    }
    case FieldType::Float: {
        if (isText && text.isEmpty())
            return {};
        bool ok = false;
        const double x = isText ? text.toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            throw DataSetError(QStringLiteral("'%1'不是有效的数值").arg(value.toString()));
        return x;
    }
    case FieldType::Boolean:
        // Only "1", "-1" and "true" (any case) are true; every other text, "yes" included, is
        // false.
        if (isText)
            return text == QLatin1String("1") || text == QLatin1String("-1") ||
                   text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        return value.toBool();
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDate) {
            const QDate d = value.toDate();
            return d.isValid() ? QVariant(QDateTime(d, QTime(0, 0))) : QVariant();
        }
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? value : QVariant();
        if (isText && text.isEmpty())
            return {};
        // Tries ISO text with milliseconds, then "yyyy-MM-dd HH:mm:ss", then a date alone at
        // midnight; only when all three fail does the assignment throw.
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            if (d.isValid())
                dt = QDateTime(d, QTime(0, 0));
        }
        if (!dt.isValid())
            throw DataSetError(QStringLiteral("'%1'不是有效的日期").arg(value.toString()));
        return dt;
    }
    case FieldType::Blob:
        return value.toByteArray();
    }
    return value;
}

void TDataSet::setValue(int field, const QVariant &value) {
    // Checks run in order: editing state, index, read-only, calculated. A failing check throws
    // before the buffer changes.
    requireEditing();
    if (field < 0 || field >= fieldCount())
        throw DataSetError(QStringLiteral("字段序号 %1 无效").arg(field));
    const FieldDef &d = m_fields[size_t(field)];
    if (d.readOnly)
        throw DataSetError(QStringLiteral("字段 '%1' 不能修改").arg(d.name));
    if (d.kind == FieldKind::Calculated)
        throw DataSetError(QStringLiteral("字段 '%1' 是计算字段,不能修改").arg(d.name));
    if (d.kind == FieldKind::Lookup) {
        // A look-up value is chosen through its key: take the keys of the row that shows it.
        if (!d.lookupDataSet)
            return;
        // Each key field is set to the matching key of the look-up row whose result field equals
        // the given value. For a goods-name look-up, assigning a name copies that goods row's ID
        // into the key field. No match sets the key to null, and the keys go through setValue by
        // name, so they are normalized and their own onChange runs.
        for (int k = 0; k < d.keyFields.size() && k < d.lookupKeyFields.size(); ++k)
            setValue(d.keyFields.at(k),
                     d.lookupDataSet->lookup(d.lookupResultField, {value}, d.lookupKeyFields.at(k)));
        return;
    }
    const QVariant v = normalized(field, value);
    // An unchanged value stops here: no signal, no onChange, and the field is not marked assigned,
    // so an insert leaves that column to the database's default.
    if (sameValue(m_buffer.at(field), v))
        return;
    m_buffer[field] = v;
    // m_assigned decides which columns writeInsert lists.
    m_assigned[size_t(field)] = true;
    // Assignments made by onNewRecord, afterInsert or afterEdit are defaults, not user changes, so
    // checkBrowseMode still cancels a new row that holds only defaults.
    if (!m_defaultsPhase)
        m_modified = true;
    notifyField(field);
    notifyRow(m_cur);
    // Calculated and look-up fields of the row follow the new value.
    for (int i = m_dataFieldCount; i < fieldCount(); ++i)
        notifyField(i);
    if (d.onChange) {
        // Called through a copy, so the handler stays alive even if it replaces this field's
        // definition.
        auto handler = d.onChange; // the handler may re-open the data set
        handler(*this);
    }
}

// The value as last stored in the database. A cached changed or deleted row reads its saved
// original; a new row, pending or cached, has none. Otherwise the packed row is the stored state,
// which after a direct post already holds the posted values.
QVariant TDataSet::oldValue(int field) const {
    requireActive();
    const int slot = currentSlot();
    if (slot < 0 || field < 0 || field >= m_dataFieldCount || slot == m_pendingInsertSlot)
        return {};
    const auto it = m_stored.find(slot);
    if (it != m_stored.end())
        return rowstore::unpackAt(it->second, field);
    if (m_status[size_t(slot)] == UpdateStatus::Inserted)
        return {};
    return rowstore::unpackAt(m_rows[size_t(slot)], field);
}

QVariant TDataSet::oldValue(const QString &fieldName) const {
    return oldValue(fieldIndex(fieldName));
}

// Calculated fields call their function with the row. A look-up gathers this row's key values and
// searches the look-up data set, joining the key names with ';' in the form lookup splits. A
// closed look-up set gives an invalid value.
QVariant TDataSet::computedValue(int field, const RowView &row) const {
    const FieldDef &d = m_fields[size_t(field)];
    if (d.kind == FieldKind::Calculated)
        return d.calculate ? d.calculate(row) : QVariant();
    if (d.kind == FieldKind::Lookup && d.lookupDataSet && d.lookupDataSet->active()) {
        QVariantList keys;
        for (const QString &k : d.keyFields)
            keys << row.value(k);
        return d.lookupDataSet->lookup(d.lookupKeyFields.join(QLatin1Char(';')), keys, d.lookupResultField);
    }
    return {};
}

// Caches one decoded row, checked by slot and by packed pointer. post and rollbackTo replace a
// slot's pointer, so a stale decode of that slot is never reused. The caller gets a copy.
QVector<QVariant> TDataSet::decodeSlot(int slot) const {
    const uint8_t *packed = m_rows[size_t(slot)];
    if (m_cacheSlot != slot || m_cachePacked != packed) {
        m_cacheValues = rowstore::unpack(packed, m_dataFieldCount);
        m_cacheSlot = slot;
        m_cachePacked = packed;
    }
    return m_cacheValues;
}

// ---- Open and close -----------------------------------------------------------------------------

void TDataSet::open() {
    // Opening an open data set does nothing. Events run in order beforeOpen, query, fields, rows;
    // a failing query or load clears the rows and rethrows, leaving the data set closed.
    if (active())
        return;
    fire(beforeOpen);
    Database &db = database();
    try {
        QSqlQuery q = db.exec(sql(), sqlValues());
        buildFields(q.record());
        loadRows(q);
    } catch (...) {
        clearRows();
        throw;
    }
    // The sort can only be parsed once the fields exist.
    try {
        m_sortKeys = parseSort(m_sortText); // a sort set while closed applies now
    } catch (const DataSetError &) {
        m_sortKeys.clear(); // a field the new statement lacks: the statement's order
    }
    rebuildView(-1);
    // The cursor starts on the first row; afterScroll fires only when there is one.
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    setState(DataSetState::Browse);
    notifyReset();
    fire(afterOpen);
    if (!m_view.empty())
        fire(afterScroll);
}

// Converts each driver value to one kind per field type before packing. Booleans come from
// non-zero integers, integers become qlonglong and numbers become double, so the arena and the
// sort see uniform values. Nulls are stored unchanged.
void TDataSet::loadRows(QSqlQuery &q) {
    clearRows();
    const Dialect &dialect = database().dialect();
    const int n = m_dataFieldCount;
    std::vector<FieldType> types(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        types[size_t(i)] = m_fields[size_t(i)].type;
    QVector<QVariant> values(n);
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            QVariant v = q.value(i);
            if (!v.isNull()) {
                switch (types[size_t(i)]) {
                case FieldType::Boolean:
                    v = v.toLongLong() != 0;
                    break;
                case FieldType::DateTime:
                    if (v.typeId() == QMetaType::QString) {
                        // The stored text form is read directly; anything else goes through the dialect.
                        int64_t key = 0;
                        if (rowstore::parseDateTimeText(v.toString(), &key))
                            v = QVariant::fromValue(rowstore::LocalDateTime{key});
                        else
                            v = dialect.fromDb(v, true);
                    }
                    break;
                case FieldType::Integer:
                case FieldType::AutoInc:
                    if (v.typeId() != QMetaType::LongLong)
                        v = v.toLongLong();
                    break;
                case FieldType::Float:
                    if (v.typeId() != QMetaType::Double)
                        v = v.toDouble();
                    break;
                default:
                    break;
                }
            }
            values[i] = std::move(v);
        }
        // The arena packs a copy of the row; m_rows keeps only the pointer, and the slot number is
        // the row's index in m_rows.
        m_rows.push_back(m_arena->pack(values));
    }
    // Every loaded row starts unchanged and present.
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
    m_cacheSlot = -1;
    m_cachePacked = nullptr;
    // The generation rises on every clear, and the look-up index is dropped because its slots no
    // longer exist.
    ++m_generation;
    invalidateLookupIndex();
}

// Closing a closed data set does nothing; otherwise rows, pending edits and cached changes are all
// discarded.
void TDataSet::close() {
    if (!active())
        return;
    fire(beforeClose);
    clearRows();
    setState(DataSetState::Inactive);
    notifyReset();
    fire(afterClose);
}

// A full close and open: close and open events fire, cached changes are lost, and the cursor
// returns to the first row.
void TDataSet::requery() {
    close();
    open();
}

// ---- View: filter and sort ----------------------------------------------------------------------

bool TDataSet::passesFilter(int slot) const {
    // The filter applies only when it is both set and switched on. It sees the packed row, never
    // the edit buffer.
    if (!m_filtered || !m_filter)
        return true;
    return m_filter(RowView(this, m_rows[size_t(slot)], nullptr));
}

// Lists visible slots in slot order: dropped rows and cached deletes are skipped, and the pending
// new row is kept even when the filter would reject it. The list is then sorted and the cursor
// placed.
void TDataSet::rebuildView(int keepSlot) {
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (int slot = 0; slot < int(m_rows.size()); ++slot) {
        if (m_gone[size_t(slot)] || m_status[size_t(slot)] == UpdateStatus::Deleted)
            continue;
        if (slot == m_pendingInsertSlot || passesFilter(slot))
            m_view.push_back(slot);
    }
    sortView();
    m_cur = -1;
    // The cursor stays on keepSlot when it is still visible, otherwise it goes to the first row,
    // or -1 when none is left.
    if (keepSlot >= 0) {
        const auto it = std::find(m_view.begin(), m_view.end(), keepSlot);
        if (it != m_view.end())
            m_cur = int(it - m_view.begin());
    }
    if (m_cur < 0 && !m_view.empty())
        m_cur = 0;
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
}

// Reads "Name, [Price] desc" into keys: each comma part is a field name, optionally bracketed,
// plus an optional DESC. Any other second word means ascending and further words are ignored. An
// unknown field throws before anything changes.
std::vector<TDataSet::SortKey> TDataSet::parseSort(const QString &text) const {
    std::vector<SortKey> keys;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList words = part.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        QString name = words.first();
        if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
            name = name.mid(1, name.size() - 2);
        const int field = fieldIndex(name);
        if (field < 0)
            throw DataSetError(QStringLiteral("找不到字段 '%1'").arg(name));
        const bool desc =
            words.size() > 1 && words.at(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        keys.push_back({field, desc});
    }
    return keys;
}

void TDataSet::sortView() {
    // Computes one comparable key per row and sort field up front, then stable-sorts positions, so
    // rows with equal keys keep their previous view order.
    if (m_sortKeys.empty() || m_view.size() < 2)
        return;
    // One column of comparable keys per sort field, taken once per row.
    struct Column {
        bool desc = false;
        bool text = false;
        std::vector<uint8_t> rank; // 0 null, 1 empty text, 2 value
        std::vector<double> number;
        std::vector<QCollatorSortKey> textKey;
    };
    const size_t n = m_view.size();
    std::vector<Column> columns(m_sortKeys.size());
    QCollator &collator = textCollator();
    for (size_t k = 0; k < m_sortKeys.size(); ++k) {
        Column &c = columns[k];
        const int field = m_sortKeys[k].field;
        const FieldType type = m_fields[size_t(field)].type;
        c.desc = m_sortKeys[k].descending;
        c.text = type == FieldType::String || type == FieldType::Memo;
        c.rank.resize(n);
        if (c.text)
            c.textKey.reserve(n);
        else
            c.number.resize(n);
        const bool raw = field < m_dataFieldCount;
        for (size_t i = 0; i < n; ++i) {
            const int slot = m_view[i];
            // The pending new row and the row being edited are read through rowValue so that their
            // unposted buffer values take part; the view is not yet reordered, so position i is
            // still valid for rowValue.
            const bool buffered = slot == m_pendingInsertSlot || (editing() && int(i) == m_cur);
            QVariant v;
            rowstore::RawValue r;
            if (raw && !buffered) {
                r = rowstore::rawAt(m_rows[size_t(slot)], field);
            } else {
                v = rowValue(int(i), field);
            }
            const bool isNull = raw && !buffered ? r.isNull() : (v.isNull() || !v.isValid());
            if (c.text) {
                const QString s = isNull ? QString() : (raw && !buffered ? r.toString() : v.toString());
                // Codes and Latin text before Chinese text, as a Chinese system sorts them.
                c.rank[i] = isNull ? 0 : (s.isEmpty() ? 1 : (s.at(0).unicode() < 0x80 ? 2 : 3));
                c.textKey.push_back(collator.sortKey(s));
            } else if (isNull) {
                c.rank[i] = 0;
            } else {
                c.rank[i] = 2;
                if (raw && !buffered)
                    c.number[i] = r.tag == rowstore::Tag::DateTime ? double(r.integer) : r.toDouble();
                else
                    c.number[i] = v.typeId() == QMetaType::QDateTime
                                      ? double(rowstore::dateTimeKey(v.toDateTime()))
                                      : v.toDouble();
            }
        }
    }
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Column &c : columns) {
            int cmp = 0;
            if (c.rank[size_t(a)] != c.rank[size_t(b)])
                cmp = c.rank[size_t(a)] < c.rank[size_t(b)] ? -1 : 1;
            else if (c.rank[size_t(a)] >= 2 && c.text)
                cmp = c.textKey[size_t(a)].compare(c.textKey[size_t(b)]);
            else if (c.rank[size_t(a)] == 2)
                cmp = c.number[size_t(a)] < c.number[size_t(b)]
                          ? -1
                          : (c.number[size_t(a)] > c.number[size_t(b)] ? 1 : 0);
            if (cmp != 0)
                return c.desc ? cmp > 0 : cmp < 0;
        }
        return false;
    });
    // order holds old view positions; they are mapped back to slots.
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = m_view[size_t(order[i])];
    m_view.swap(sorted);
}

void TDataSet::setSort(const QString &sort) {
    std::vector<SortKey> keys;
    // When open, the text is parsed first, so an unknown field throws with nothing changed; then a
    // pending edit is posted or cancelled. When closed the text is only stored, and open parses
    // it.
    if (active()) {
        keys = parseSort(sort);
        checkBrowseMode();
    }
    m_sortText = sort;
    m_sortKeys = keys;
    if (!active())
        return;
    // The cursor stays on the same row after re-sorting.
    const int slot = currentSlot();
    rebuildView(slot);
    notifyReset();
}

void TDataSet::setFilter(Filter filter) {
    // A new filter takes effect at once only while filtering is on; otherwise it waits for
    // setFiltered(true).
    m_filter = std::move(filter);
    if (m_filtered && active()) {
        checkBrowseMode();
        rebuildView(currentSlot());
        notifyReset();
    }
}

void TDataSet::setFiltered(bool on) {
    if (m_filtered == on)
        return;
    // A pending edit is posted or cancelled before the view changes.
    if (active())
        checkBrowseMode();
    m_filtered = on;
    if (!active())
        return;
    rebuildView(currentSlot());
    notifyReset();
    if (!m_view.empty())
        fire(afterScroll);
}

bool TDataSet::locate(const QString &fields, const QVariantList &values, LocateOptions options) {
    // Fields are separated by ';' and must pair one-to-one with values, otherwise it throws. Rows
    // are scanned in view order and the cursor moves to the first match. A miss returns false and
    // leaves the cursor where it was.
    requireActive();
    checkBrowseMode();
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    std::vector<int> idx;
    for (const QString &n : names) {
        const int i = fieldIndex(n.trimmed());
        if (i < 0)
            throw DataSetError(QStringLiteral("找不到字段 '%1'").arg(n));
        idx.push_back(i);
    }
    if (int(idx.size()) != values.size())
        throw DataSetError(QStringLiteral("查找的字段与值的个数不符"));
    const Qt::CaseSensitivity cs = options.caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < rowCount(); ++row) {
        bool all = true;
        for (size_t k = 0; k < idx.size() && all; ++k) {
            const QVariant have = rowValue(row, idx[k]);
            const QVariant want = values.at(int(k));
            const bool haveNull = have.isNull() || !have.isValid();
            const bool wantNull = want.isNull() || !want.isValid();
            // Null matches only null. Otherwise text wins if either side is text (a prefix for
            // partialKey, case as requested), then date-time equality, else numeric equality, so 5
            // matches 5.0.
            if (haveNull || wantNull) {
                all = haveNull && wantNull;
            } else if (have.typeId() == QMetaType::QString || want.typeId() == QMetaType::QString) {
                const QString h = have.toString();
                const QString w = want.toString();
                all = options.partialKey ? h.startsWith(w, cs) : h.compare(w, cs) == 0;
            } else if (have.typeId() == QMetaType::QDateTime || want.typeId() == QMetaType::QDateTime) {
                all = have.toDateTime() == want.toDateTime();
            } else {
                all = have.toDouble() == want.toDouble();
            }
        }
        if (all) {
            scrollTo(row);
            return true;
        }
    }
    return false;
}

QVariant TDataSet::lookup(const QString &keyFields, const QVariantList &values,
                          const QString &resultField) const {
    // A closed data set or an unknown result field gives an invalid value.
    if (!active())
        return {};
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const int result = fieldIndex(resultField);
    if (result < 0)
        return {};
    // The hash from key text to slot is built once per key list and kept until a notification
    // drops it; key lists are compared as exact text, so "A;B" and "A; B" build separate indexes.
    // An unknown key field contributes null. Only rows in the current view are indexed.
    if (!m_lookupIndex || m_lookupIndexFields != keyFields) {
        auto index = std::make_unique<QHash<QString, int>>();
        std::vector<int> idx;
        for (const QString &n : names)
            idx.push_back(fieldIndex(n.trimmed()));
        index->reserve(rowCount());
        // Backwards, so that the first of equal keys wins.
        for (int row = rowCount() - 1; row >= 0; --row) {
            QVariantList keys;
            for (int i : idx)
                keys << (i >= 0 ? rowValue(row, i) : QVariant());
            index->insert(lookupKeyText(keys), m_view[size_t(row)]);
        }
        m_lookupIndex = std::move(index);
        m_lookupIndexFields = keyFields;
    }
    const auto it = m_lookupIndex->constFind(lookupKeyText(values));
    if (it == m_lookupIndex->constEnd())
        return {};
    const int slot = it.value();
    // When the found row is being edited, its buffered value is returned.
    if (editing() && slot == currentSlot())
        return value(result);
    return RowView(this, m_rows[size_t(slot)], nullptr).value(result);
}

void TDataSet::invalidateLookupIndex() const {
    m_lookupIndex.reset();
    m_lookupIndexFields.clear();
}

// ---- Cursor -------------------------------------------------------------------------------------

int TDataSet::recordCount() const {
    // Rows in the view, not counting an unposted new row.
    return int(m_view.size()) - (m_pendingInsertSlot >= 0 ? 1 : 0);
}

int TDataSet::currentSlot() const {
    // The slot of the current row, or -1 when there is none.
    return m_cur >= 0 && m_cur < int(m_view.size()) ? m_view[size_t(m_cur)] : -1;
}

void TDataSet::first() {
    // Posts or cancels a pending edit first. The scroll events fire even when the cursor is
    // already on the first row.
    requireActive();
    checkBrowseMode();
    fire(beforeScroll);
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyCursor();
    fire(afterScroll);
}

void TDataSet::last() {
    requireActive();
    checkBrowseMode();
    fire(beforeScroll);
    m_cur = int(m_view.size()) - 1;
    // eof is set on the last row; bof is set only when the view is empty.
    m_eof = true;
    m_bof = m_view.empty();
    notifyCursor();
    fire(afterScroll);
}

void TDataSet::next() {
    moveBy(1);
}
void TDataSet::prior() {
    moveBy(-1);
}

// Moves by a number of rows and clamps at both ends, setting bof or eof when it hits one. With
// three rows on the last, next() clamps to 2, sets eof and sends no cursor signal, but afterScroll
// still fires. That lets "while not eof: next" loops end.
void TDataSet::moveBy(int distance) {
    requireActive();
    checkBrowseMode();
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return;
    }
    // A zero move returns after posting or cancelling, without scroll events.
    if (distance == 0)
        return;
    fire(beforeScroll);
    int target = m_cur + distance;
    m_bof = m_eof = false;
    if (target >= int(m_view.size())) {
        target = int(m_view.size()) - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = 0;
        m_bof = true;
    }
    const bool moved = target != m_cur;
    m_cur = target;
    if (moved)
        notifyCursor();
    fire(afterScroll);
}

void TDataSet::setRecNo(int row) {
    requireActive();
    // Ignored while a row-added or row-removed signal is being delivered, so a grid reacting to it
    // cannot move the cursor.
    if (m_notifying)
        return; // a grid reacting to a row being added or removed
    if (row < 0 || row >= rowCount() || row == m_cur)
        return;
    // The target's slot is taken before checkBrowseMode because cancelling a new row shifts
    // positions. With a new row at position 1 cancelled, the clicked row 3 becomes position 2.
    const int targetSlot = m_view[size_t(row)];
    checkBrowseMode(); // may drop a new row and shift the positions
    const auto it = std::find(m_view.begin(), m_view.end(), targetSlot);
    if (it == m_view.end())
        return;
    scrollTo(int(it - m_view.begin()));
}

// No range check: each caller here passes a position found in the view. bof and eof are cleared
// even at the ends.
void TDataSet::scrollTo(int row) {
    if (row == m_cur)
        return;
    fire(beforeScroll);
    m_cur = row;
    m_bof = m_eof = false;
    notifyCursor();
    fire(afterScroll);
}

TDataSet::Bookmark TDataSet::bookmark() const {
    // A bookmark is the row's slot, which stays valid through sort and filter changes until the
    // rows are cleared by close or requery.
    return currentSlot();
}

bool TDataSet::gotoBookmark(Bookmark bm) {
    requireActive();
    const auto it = std::find(m_view.begin(), m_view.end(), bm);
    if (it == m_view.end())
        return false;
    // Checked again after posting or cancelling, since cancelling drops a pending new row.
    checkBrowseMode();
    const auto again = std::find(m_view.begin(), m_view.end(), bm);
    if (again == m_view.end())
        return false;
    scrollTo(int(again - m_view.begin()));
    return true;
}

// ---- Editing ------------------------------------------------------------------------------------

void TDataSet::requireActive() const {
    if (!active())
        throw DataSetError(QStringLiteral("数据集没有打开"));
}

void TDataSet::requireEditing() const {
    if (!editing())
        throw DataSetError(QStringLiteral("数据集不在编辑或插入状态"));
}

void TDataSet::setState(DataSetState state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void TDataSet::fire(const TNotifyEvent &event) {
    if (event)
        event(*this);
}

TNotifyEvent::Id TNotifyEvent::connect(Handler handler) {
    // Ids only increase, so an id is never reused after a disconnect.
    const Id id = m_nextId++;
    m_added.emplace_back(id, std::move(handler));
    return id;
}

void TNotifyEvent::disconnect(Id id) {
    m_added.erase(
        std::remove_if(m_added.begin(), m_added.end(), [id](const auto &h) { return h.first == id; }),
        m_added.end());
}

void TNotifyEvent::operator()(TDataSet &ds) const {
    // Handlers may connect, disconnect or replace handlers while they run: call copies.
    const auto added = m_added;
    // Added handlers run in connection order, and the single own handler runs last.
    const Handler own = m_own;
    for (const auto &h : added)
        h.second(ds);
    if (own)
        own(ds);
}

void TEventLinks::connect(TDataSet *ds, TNotifyEvent TDataSet::*event, TNotifyEvent::Handler handler) {
    // Remembers the data set, event and id so that disconnectAll removes exactly these handlers.
    m_links.push_back({ds, event, (ds->*event).connect(std::move(handler))});
}

void TEventLinks::disconnectAll() {
    for (const Link &link : m_links)
        if (link.ds)
            ((*link.ds).*link.event).disconnect(link.id);
    m_links.clear();
}

// Runs before any cursor move: a modified row is posted (which may throw and stop the move), while
// an untouched one is cancelled, dropping a new row.
void TDataSet::checkBrowseMode() {
    if (!editing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

void TDataSet::append() {
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    fire(beforeScroll);
    // The new row goes after the last visible row.
    startInsert(int(m_view.size()));
}

void TDataSet::insert() {
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    fire(beforeScroll);
    // The new row goes before the current row, or at position 0 when there is none.
    startInsert(m_cur < 0 ? 0 : m_cur);
}

void TDataSet::startInsert(int viewPos) {
    // The new row gets a slot at the end of m_rows with an empty packed row, so the slot is valid
    // for the view and the arena before anything is posted.
    const int slot = int(m_rows.size());
    m_buffer = QVector<QVariant>(m_dataFieldCount);
    m_rows.push_back(m_arena->pack(m_buffer));
    m_status.push_back(UpdateStatus::Unmodified);
    m_gone.push_back(false);
    // The about-to-insert signal comes before the view changes and the inserted signal after,
    // matching a table model's begin and end of a row insert.
    notifyAboutToInsert(viewPos);
    m_view.insert(m_view.begin() + viewPos, slot);
    m_cur = viewPos;
    // The slot stays Unmodified; only a cached post marks it Inserted.
    m_pendingInsertSlot = slot;
    m_assigned.assign(size_t(m_dataFieldCount), false);
    m_modified = false;
    m_bof = m_eof = false;
    notifyInserted(viewPos);
    setState(DataSetState::Insert);
    notifyCursor();
    {
        FlagGuard defaults(m_defaultsPhase, true);
        fire(onNewRecord);
        fire(afterInsert);
    }
    // Cleared again after the default handlers, so defaults alone never make the row count as
    // modified.
    m_modified = false;
    fire(afterScroll);
}

void TDataSet::edit() {
    requireActive();
    if (editing())
        return;
    // Editing an empty data set starts a new row instead.
    if (m_view.empty()) {
        append();
        return;
    }
    fire(beforeEdit);
    // The buffer starts as a copy of the current row's stored values.
    m_buffer = decodeSlot(currentSlot());
    m_assigned.assign(size_t(m_dataFieldCount), false);
    m_modified = false;
    setState(DataSetState::Edit);
    {
        FlagGuard defaults(m_defaultsPhase, true);
        fire(afterEdit);
    }
    m_modified = false;
}

// Checks only data fields in the buffer; null, invalid or blank text such as "  " counts as
// missing.
void TDataSet::checkRequired() const {
    for (int i = 0; i < m_dataFieldCount; ++i) {
        const FieldDef &d = m_fields[size_t(i)];
        if (!d.required)
            continue;
        const QVariant &v = m_buffer.at(i);
        const bool missing = v.isNull() || !v.isValid() ||
                             (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
        if (missing)
            throw DataSetError(QStringLiteral("字段 '%1' 必须有值").arg(d.name));
    }
}

void TDataSet::writeRecordNow() {
    const int slot = currentSlot();
    if (m_state == DataSetState::Insert) {
        // A counter value learned from the database goes into the buffer before post packs it.
        const QVariant counter = writeInsert(m_buffer, m_assigned);
        if (counter.isValid() && m_counterField >= 0)
            m_buffer[m_counterField] = counter;
    } else {
        // Updates compare the row as packed against the buffer, so only changed columns are
        // written.
        writeUpdate(decodeSlot(slot), m_buffer);
    }
}

void TDataSet::post() {
    requireActive();
    if (!editing())
        return;
    fire(beforePost);
    // onPostError decides on a failure: Retry runs the checks and the write again (the handler may
    // have changed values), Abort turns the failure into EAbort, and Fail rethrows the original.
    // EAbort passes through without asking. After any throw the data set is still editing with its
    // buffer intact.
    for (;;) {
        try {
            checkRequired();
            if (!m_cachedUpdates)
                writeRecordNow();
            break;
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            DataAction action = DataAction::Fail;
            if (onPostError) {
                const PostErrorHandler handler = onPostError;
                action = handler(*this, e);
            }
            if (action == DataAction::Retry)
                continue;
            if (action == DataAction::Abort)
                throw EAbort();
            throw;
        }
    }
    const int slot = currentSlot();
    // The buffer is packed as the row's new bytes; the view is not rebuilt, so a posted row keeps
    // its position even where the sort or filter would place it elsewhere.
    const uint8_t *packed = m_arena->pack(m_buffer);
    if (m_state == DataSetState::Insert) {
        if (m_cachedUpdates) {
            m_status[size_t(slot)] = UpdateStatus::Inserted;
            // A cached new row keeps its assigned flags so the later insert lists the same
            // columns.
            m_inserts[slot] = PendingInsert{m_assigned};
        }
        m_pendingInsertSlot = -1;
    } else if (m_cachedUpdates) {
        UpdateStatus &status = m_status[size_t(slot)];
        if (status == UpdateStatus::Unmodified) {
            // The first cached change of a loaded row saves its original bytes, which oldValue and
            // the later update's key condition use.
            m_stored[slot] = m_rows[size_t(slot)];
            status = UpdateStatus::Modified;
        } else if (status == UpdateStatus::Inserted) {
            // Editing a row that is still a cached insert merges assigned flags, so its insert
            // lists every field assigned in either edit.
            std::vector<bool> &assigned = m_inserts[slot].assigned;
            for (size_t i = 0; i < assigned.size() && i < m_assigned.size(); ++i)
                assigned[i] = assigned[i] || m_assigned[i];
        }
    }
    m_rows[size_t(slot)] = packed;
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    notifyRow(m_cur);
    fire(afterPost);
}

// The slot stays in m_rows, marked gone, so slot numbers and bookmarks stay stable. The cursor
// keeps its position or moves to the new last row: dropping a new row appended at position 5 of 6
// leaves it on 4, and an empty view gives -1.
void TDataSet::dropPendingInsertRow() {
    const int pos = m_cur;
    m_gone[size_t(m_pendingInsertSlot)] = true;
    notifyAboutToRemove(pos);
    m_view.erase(m_view.begin() + pos);
    m_pendingInsertSlot = -1;
    m_cur = std::min(pos, int(m_view.size()) - 1);
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
    notifyRemoved(pos);
    notifyCursor();
}

void TDataSet::cancel() {
    if (!editing())
        return;
    fire(beforeCancel);
    // Cancelling an edit restores nothing, because the packed row was never touched; only a new
    // row needs removing.
    const bool droppedNew = m_state == DataSetState::Insert;
    m_buffer.clear();
    m_modified = false;
    if (droppedNew)
        dropPendingInsertRow();
    setState(DataSetState::Browse);
    if (!droppedNew)
        notifyRow(m_cur);
    fire(afterCancel);
    if (droppedNew && !m_view.empty())
        fire(afterScroll);
}

void TDataSet::deleteRecord() {
    requireActive();
    // In insert mode deleting means cancelling the new row.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_view.empty())
        throw DataSetError(QStringLiteral("不能在空数据集中删除记录"));
    const int slot = currentSlot();
    fire(beforeDelete);
    fire(beforeScroll);
    // Without cached updates the database delete runs first, so a failure leaves the row in place.
    if (!m_cachedUpdates)
        writeDelete(decodeSlot(slot));
    const bool wasEditing = editing();
    m_buffer.clear();
    m_modified = false;
    if (m_cachedUpdates) {
        UpdateStatus &status = m_status[size_t(slot)];
        // A row that was only a cached insert simply disappears, so nothing is ever written for
        // it.
        if (status == UpdateStatus::Inserted) {
            m_gone[size_t(slot)] = true;
            m_inserts.erase(slot);
            status = UpdateStatus::Unmodified;
        } else {
            // Keeps the original bytes the first time, so a cached delete uses the stored key
            // values.
            if (status == UpdateStatus::Unmodified)
                m_stored[slot] = m_rows[size_t(slot)];
            status = UpdateStatus::Deleted;
        }
    } else {
        m_gone[size_t(slot)] = true;
    }
    const int pos = m_cur;
    notifyAboutToRemove(pos);
    m_view.erase(m_view.begin() + pos);
    m_cur = std::min(pos, int(m_view.size()) - 1);
    m_bof = m_cur <= 0;
    // eof is set when the deleted row was the last one or the view is empty.
    m_eof = m_view.empty() || pos >= int(m_view.size());
    notifyRemoved(pos);
    if (wasEditing)
        setState(DataSetState::Browse);
    notifyCursor();
    fire(afterDelete);
    fire(afterScroll);
}

// ---- Writing back -------------------------------------------------------------------------------

QString TDataSet::keyCondition(const QVector<QVariant> &stored, QVariantList &binds) const {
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

QVariant TDataSet::writeInsert(const QVector<QVariant> &values, const std::vector<bool> &assigned) {
    const QString table = updateTable();
    if (table.isEmpty())
        throw DataSetError(QStringLiteral("没有可更新的表"));
    QStringList cols;
    QStringList marks;
    QVariantList binds;
    for (int i = 0; i < m_dataFieldCount; ++i) {
        const FieldDef &d = m_fields[size_t(i)];
        // Only stored fields that were assigned are listed; the others get the database defaults,
        // and with none assigned "default values" is used.
        if (!d.stored || i >= int(assigned.size()) || !assigned[size_t(i)])
            continue;
        QVariant v = values.at(i);
        if (d.type == FieldType::Boolean && (v.isNull() || !v.isValid()))
            v = false; // boolean columns are never null
        cols << bracket(d.name);
        marks << QStringLiteral("?");
        binds << v;
    }
    QString sql = cols.isEmpty()
                      ? QStringLiteral("insert into %1 default values").arg(table)
                      : QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(table, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // When there is a counter field whose value is null or unassigned, "returning" reads back the
    // number the database gave the row.
    const bool learn =
        m_counterField >= 0 && (values.at(m_counterField).isNull() || !assigned[size_t(m_counterField)]);
    if (learn)
        sql += QStringLiteral(" returning ") + bracket(m_fields[size_t(m_counterField)].name);
    // A line grid inserts many rows of the same shape: the statement is prepared once.
    Database &db = database();
    // q.finish releases the result so the same prepared query can run again.
    QSqlQuery &q = db.cachedQuery(sql);
    db.run(q, binds);
    QVariant counter;
    if (learn && q.next())
        counter = q.value(0).toLongLong();
    q.finish();
    return counter;
}

// Writes only stored fields that changed, never the counter; with no changes no statement runs.
// The key condition uses the stored values, so the row is found even when its key itself changed.
void TDataSet::writeUpdate(const QVector<QVariant> &stored, const QVector<QVariant> &current) {
    QStringList sets;
    QVariantList binds;
    for (int i = 0; i < m_dataFieldCount; ++i) {
        const FieldDef &d = m_fields[size_t(i)];
        if (!d.stored || i == m_counterField || sameValue(stored.at(i), current.at(i)))
            continue;
        QVariant v = current.at(i);
        if (d.type == FieldType::Boolean && (v.isNull() || !v.isValid()))
            v = false;
        sets << bracket(d.name) + QStringLiteral(" = ?");
        binds << v;
    }
    if (sets.isEmpty())
        return;
    const QString table = updateTable();
    const QString where = keyCondition(stored, binds);
    QSqlQuery q = database().exec(
        QStringLiteral("update %1 set %2 where %3").arg(table, sets.join(QStringLiteral(", ")), where),
        binds);
    // No affected row means the row no longer matches its stored values, and the save fails with
    // an error.
    if (q.numRowsAffected() == 0)
        throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法保存"));
}

void TDataSet::writeDelete(const QVector<QVariant> &stored) {
    QVariantList binds;
    const QString where = keyCondition(stored, binds);
    QSqlQuery q = database().exec(QStringLiteral("delete from %1 where %2").arg(updateTable(), where), binds);
    if (q.numRowsAffected() == 0)
        throw DataSetError(QStringLiteral("记录已被其他用户修改或删除,无法删除"));
}

// ---- Cached updates -----------------------------------------------------------------------------

bool TDataSet::hasPendingUpdates() const {
    // Dropped slots are ignored; any other slot whose status is not Unmodified counts as pending.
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
    // A pending edit is posted or cancelled first, so it is part of what gets written.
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
    // Opens a transaction only when none is open; otherwise the writes join the caller's
    // transaction.
    if (db.transactionDepth() == 0)
        own.emplace(db);
    // Writes deletes first, then updates, then inserts.
    for (int slot : deletes)
        writeDelete(rowstore::unpack(m_stored.at(slot), m_dataFieldCount));
    for (int slot : changes)
        writeUpdate(rowstore::unpack(m_stored.at(slot), m_dataFieldCount),
                    rowstore::unpack(m_rows[size_t(slot)], m_dataFieldCount));
    std::vector<std::pair<int, QVariant>> learned;
    for (int slot : inserts)
        learned.emplace_back(slot, writeInsert(rowstore::unpack(m_rows[size_t(slot)], m_dataFieldCount),
                                               m_inserts.at(slot).assigned));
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
    // Learned counter values are written into the rows.
    for (const auto &[slot, counter] : learned) {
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

// Cancels a pending edit, drops cached new rows, gives changed and deleted rows their original
// bytes back, then rebuilds the view so deleted rows reappear and the cursor stays on its slot.
void TDataSet::cancelUpdates() {
    requireActive();
    cancel();
    for (int slot = 0; slot < int(m_status.size()); ++slot) {
        UpdateStatus &status = m_status[size_t(slot)];
        if (m_gone[size_t(slot)] || status == UpdateStatus::Unmodified)
            continue;
        if (status == UpdateStatus::Inserted) {
            m_gone[size_t(slot)] = true;
        } else {
            m_rows[size_t(slot)] = m_stored.at(slot);
        }
        status = UpdateStatus::Unmodified;
    }
    m_stored.clear();
    m_inserts.clear();
    rebuildView(currentSlot());
    notifyReset();
}

// Calls fn once per pending slot with the stored and current rows. A cached insert has no stored
// side and a delete no current side; an empty side yields invalid values.
void TDataSet::forEachPendingChange(
    const std::function<void(UpdateStatus, const RowView &, const RowView &)> &fn) const {
    for (int slot = 0; slot < int(m_status.size()); ++slot) {
        const UpdateStatus status = m_status[size_t(slot)];
        if (m_gone[size_t(slot)] || status == UpdateStatus::Unmodified)
            continue;
        const auto it = m_stored.find(slot);
        const RowView stored(this, it != m_stored.end() ? it->second : nullptr, nullptr);
        const RowView current(this, status == UpdateStatus::Deleted ? nullptr : m_rows[size_t(slot)],
                              nullptr);
        fn(status, stored, current);
    }
}

// Copies the containers and shares the arena, so the packed pointers stay valid: clearRows gives
// the data set a new arena while a savepoint still holds the old one. The sort, filter and options
// are not saved.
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
    // The cursor returns to the saved slot, or to the first row when that slot is not in the saved
    // view.
    m_cur = it != m_view.end() ? int(it - m_view.begin()) : (m_view.empty() ? -1 : 0);
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
    m_cacheSlot = -1;
    setState(mark.state);
    notifyReset();
}

// ---- Rows by position ---------------------------------------------------------------------------

QVariant TDataSet::rowValue(int row, int field) const {
    if (row < 0 || row >= rowCount() || field < 0 || field >= fieldCount())
        return {};
    if (row == m_cur && editing()) {
        if (field < m_dataFieldCount)
            return m_buffer.value(field);
        return computedValue(field, RowView(this, nullptr, &m_buffer));
    }
    const int slot = m_view[size_t(row)];
    if (field < m_dataFieldCount)
        return decodeSlot(slot).at(field);
    return computedValue(field, RowView(this, m_rows[size_t(slot)], nullptr));
}

// An out-of-range position gets a view with no row, whose values are all invalid.
RowView TDataSet::rowView(int row) const {
    if (row < 0 || row >= rowCount())
        return RowView(this, nullptr, nullptr);
    if (row == m_cur && editing())
        return RowView(this, nullptr, &m_buffer);
    return RowView(this, m_rows[size_t(m_view[size_t(row)])], nullptr);
}

bool TDataSet::isRowPendingInsert(int row) const {
    return row >= 0 && row < rowCount() && m_view[size_t(row)] == m_pendingInsertSlot;
}

double TDataSet::sum(int field) const {
    double total = 0;
    if (!active() || field < 0 || field >= fieldCount())
        return total;
    for (int row = 0; row < rowCount(); ++row) {
        if (field < m_dataFieldCount && !(row == m_cur && editing())) {
            const rowstore::RawValue r = rowstore::rawAt(m_rows[size_t(m_view[size_t(row)])], field);
            if (!r.isNull())
                total += r.toDouble();
        } else {
            total += rowValue(row, field).toDouble();
        }
    }
    return total;
}

// An estimate of the cache's memory, counting m_gone as one bit per entry.
size_t TDataSet::cacheBytes() const {
    return m_arena->bytesReserved() + m_rows.capacity() * sizeof(const uint8_t *) +
           m_status.capacity() * sizeof(UpdateStatus) + m_gone.capacity() / 8 +
           m_view.capacity() * sizeof(int);
}

// ---- Controls -----------------------------------------------------------------------------------

void TDataSet::disableControls() {
    // Calls nest; every notification is held until the count returns to zero.
    ++m_disableCount;
}

void TDataSet::enableControls() {
    // Extra enable calls at zero are ignored. When the last disable ends and anything was held
    // back, one full reset and a cursor signal replace all the suppressed row, field and cursor
    // signals.
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_resetPending) {
        m_resetPending = false;
        emit dataSetChanged();
        emit cursorMoved(m_cur);
    }
}

// Every reset drops the look-up index and the decoded-row cache, since either may now be stale.
void TDataSet::notifyReset() {
    invalidateLookupIndex();
    m_cacheSlot = -1;
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    emit dataSetChanged();
    emit cursorMoved(m_cur);
}

void TDataSet::notifyRow(int row) {
    // A changed row may change look-up keys, so the index is dropped even while signals are held.
    invalidateLookupIndex();
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    emit rowChanged(row);
}

void TDataSet::notifyAboutToInsert(int row) {
    // While disabled the about-to signals are skipped entirely, because the later reset replaces
    // them.
    if (m_disableCount == 0) {
        // m_notifying marks the delivery, so setRecNo ignores cursor moves made by receivers.
        FlagGuard busy(m_notifying, true);
        emit rowAboutToBeInserted(row);
    }
}

void TDataSet::notifyAboutToRemove(int row) {
    if (m_disableCount == 0) {
        FlagGuard busy(m_notifying, true);
        emit rowAboutToBeRemoved(row);
    }
}

void TDataSet::notifyInserted(int row) {
    invalidateLookupIndex();
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    FlagGuard busy(m_notifying, true);
    emit rowInserted(row);
}

void TDataSet::notifyRemoved(int row) {
    invalidateLookupIndex();
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    FlagGuard busy(m_notifying, true);
    emit rowRemoved(row);
}

void TDataSet::notifyCursor() {
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    emit cursorMoved(m_cur);
}

void TDataSet::notifyField(int field) {
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    emit fieldChanged(field);
}

// ---- Data source --------------------------------------------------------------------------------

TDataSource::TDataSource(QObject *parent) : QObject(parent) {}

// Setting the same data set does nothing. Otherwise every link to the old one is cut before the
// new one is connected, so no signal from it arrives afterwards.
void TDataSource::setDataSet(TDataSet *ds) {
    if (m_ds == ds)
        return;
    for (const QMetaObject::Connection &c : m_links)
        disconnect(c);
    m_links.clear();
    m_ds = ds;
    if (ds) {
        m_links << connect(ds, &TDataSet::stateChanged, this, [this] {
            emit stateChanged();
            if (onStateChange) {
                // Called through a copy, so the handler may replace onStateChange while it runs.
                auto handler = onStateChange;
                handler(*this);
            }
        });
        m_links << connect(ds, &TDataSet::dataSetChanged, this, [this] {
            emit dataSetChanged();
            if (onDataChange) {
                auto handler = onDataChange;
                handler(*this);
            }
        });
        m_links << connect(ds, &TDataSet::rowChanged, this, &TDataSource::rowChanged);
        m_links << connect(ds, &TDataSet::rowAboutToBeInserted, this, &TDataSource::rowAboutToBeInserted);
        m_links << connect(ds, &TDataSet::rowInserted, this, &TDataSource::rowInserted);
        m_links << connect(ds, &TDataSet::rowAboutToBeRemoved, this, &TDataSource::rowAboutToBeRemoved);
        m_links << connect(ds, &TDataSet::rowRemoved, this, &TDataSource::rowRemoved);
        m_links << connect(ds, &TDataSet::cursorMoved, this, &TDataSource::cursorMoved);
        m_links << connect(ds, &TDataSet::fieldChanged, this, &TDataSource::fieldChanged);
        // When the data set is destroyed the source lets go of it, so m_ds never points to a
        // deleted object.
        m_links << connect(ds, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    // Listeners learn of the change even when the new data set is null.
    emit dataSetReplaced();
    emit stateChanged();
    if (onStateChange) {
        auto handler = onStateChange;
        handler(*this);
    }
}
