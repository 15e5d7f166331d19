/*
 * Reads and writes the field values of the current record. value() reads the shown row through
 * rowValue(). setValue() passes each assignment through normalized() to coerce it to the field's
 * declared type, stores it in m_buffer and marks it assigned. It then notifies the field, the row
 * and every computed field before running the field's change handler. oldValue() gives a row's
 * value from before its pending edit, computedValue() evaluates calculated and look-up fields for
 * a row view, and decodeSlot() keeps the last unpacked row so that repeated reads of one slot
 * unpack it once.
 */
#include "untDataSet.h"
#include "untDataSetInternal.h"

// Values of the current record: reading, normalising what is assigned to the declared type, old and
// computed values.

using namespace datasetinternal;

// ---- Values -------------------------------------------------------------------------------------

QVariant TDataSet::value(int field) const {
    requireActive();
    if (field < 0 || field >= fieldCount())
        throw DataSetError(QStringLiteral("字段序号 %1 无效").arg(field));
    // With no current row, a valid field index yields a null value instead of an error.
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

// Null input gives null, and text that cannot be read as the declared type throws DataSetError.
// Text is trimmed for number, boolean and date parsing, and blank text means null. For an Integer
// field, " 42 " gives 42, "" gives null and "4x" throws. String and Memo keep the text untrimmed.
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
        // For text, only "1", "-1" and "true" in any case give true, so "yes" gives false.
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
        // Three forms are tried in turn: ISO with milliseconds, then "yyyy-MM-dd HH:mm:ss", then a
        // date alone at midnight. The text is rejected only if all three fail.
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
    // Field types outside the switch keep the value as given.
    return value;
}

void TDataSet::setValue(int field, const QVariant &value) {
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
        // Each key field k takes look-up key column k from the row whose result field equals the
        // assigned value. Pairs beyond the shorter of the two key lists are ignored. Each
        // assignment goes through setValue(), so it is normalised and notified like a direct one.
        for (int k = 0; k < d.keyFields.size() && k < d.lookupKeyFields.size(); ++k)
            setValue(d.keyFields.at(k),
                     d.lookupDataSet->lookup(d.lookupResultField, {value}, d.lookupKeyFields.at(k)));
        return;
    }
    const QVariant v = normalized(field, value);
    // An unchanged value leaves m_modified alone and fires no notification or handler.
    if (sameValue(m_buffer.at(field), v))
        return;
    m_buffer[field] = v;
    m_assigned[size_t(field)] = true;
    // Assignments made while m_defaultsPhase is set store the value without marking the record
    // modified.
    if (!m_defaultsPhase)
        m_modified = true;
    notifyField(field);
    notifyRow(m_cur);
    // Calculated and look-up fields of the row follow the new value.
    for (int i = m_dataFieldCount; i < fieldCount(); ++i)
        notifyField(i);
    if (d.onChange) {
        // d refers into m_fields, so the copy keeps the callable alive even if the handler
        // replaces the field list.
        auto handler = d.onChange; // the handler may re-open the data set
        handler(*this);
    }
}

// The result is null for no current row, a field past the data fields, an unknown name (index -1)
// or the row being inserted. A row with a packed copy in m_stored reports that copy. An inserted
// row without one has no old value; otherwise the stored row still holds the original values.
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

QVariant TDataSet::computedValue(int field, const RowView &row) const {
    const FieldDef &d = m_fields[size_t(field)];
    if (d.kind == FieldKind::Calculated)
        return d.calculate ? d.calculate(row) : QVariant();
    // A look-up value is null while its data set is closed. Key names are joined with ';' because
    // lookup() splits its key list on that character.
    if (d.kind == FieldKind::Lookup && d.lookupDataSet && d.lookupDataSet->active()) {
        QVariantList keys;
        for (const QString &k : d.keyFields)
            keys << row.value(k);
        return d.lookupDataSet->lookup(d.lookupKeyFields.join(QLatin1Char(';')), keys, d.lookupResultField);
    }
    return {};
}

QVector<QVariant> TDataSet::decodeSlot(int slot) const {
    const uint8_t *packed = m_rows[size_t(slot)];
    // Comparing the packed pointer as well as the slot catches a slot whose row was replaced, so
    // the cache is refreshed.
    if (m_cacheSlot != slot || m_cachePacked != packed) {
        m_cacheValues = rowstore::unpack(packed, m_dataFieldCount);
        m_cacheSlot = slot;
        m_cachePacked = packed;
    }
    return m_cacheValues;
}
