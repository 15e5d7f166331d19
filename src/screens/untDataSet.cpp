#include "untDataSet.h"
#include "untDataSetInternal.h"

#include "untDb.h"
#include "untSchema.h"

#include <QRegularExpression>

// The data set: statement, fields, rows by position, control notifications and the data source.

using namespace datasetinternal;

DataSetError::DataSetError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

// ---- RowView and TField -------------------------------------------------------------------------

QVariant RowView::value(int field) const {
    if (field < 0 || field >= m_ds->fieldCount())
        return {};
    if (field < m_ds->m_dataFieldCount) {
        if (m_buffer)
            return m_buffer->value(field);
        return m_packed ? rowstore::unpackAt(m_packed, field) : QVariant();
    }
    if (!m_buffer && !m_packed)
        return {};
    return m_ds->computedValue(field, *this);
}

QVariant RowView::value(const QString &fieldName) const {
    return value(m_ds->fieldIndex(fieldName));
}

rowstore::RawValue RowView::raw(int field) const {
    if (m_packed && field >= 0 && field < m_ds->m_dataFieldCount)
        return rowstore::rawAt(m_packed, field);
    return {};
}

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

Database &TDataSet::database() const {
    Database *db = m_db ? m_db : Database::shared();
    if (!db)
        throw DataSetError(QStringLiteral("数据库未连接"));
    return *db;
}

void TDataSet::setSql(const QString &text, const QVariantList &values) {
    m_sql = {SqlLine{text, values}};
}

void TDataSet::addSql(const QString &text, const QVariantList &values) {
    m_sql.append(SqlLine{text, values});
}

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
    static const QRegularExpression from(QStringLiteral("\\bfrom\\s+\\[?([A-Za-z_][A-Za-z0-9_]*)\\]?"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = from.match(sql());
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1);
    const schema::Table *t = schema::table(name);
    return t ? t->name : name;
}

QStringList TDataSet::keyFields() const {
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
    QStringList all;
    for (int i = 0; i < m_dataFieldCount; ++i)
        if (m_fields[size_t(i)].stored && m_fields[size_t(i)].type != FieldType::Blob)
            all << m_fields[size_t(i)].name;
    return all;
}

// ---- Fields -------------------------------------------------------------------------------------

void TDataSet::addCalculatedField(const QString &name, FieldType type,
                                  std::function<QVariant(const RowView &)> calc) {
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
    FieldDef d;
    d.name = name;
    d.kind = FieldKind::Lookup;
    d.keyFields = keyFields;
    d.lookupDataSet = lookupDataSet;
    d.lookupKeyFields = lookupKeyFields;
    d.lookupResultField = resultField;
    m_extraFields.push_back(d);
    if (lookupDataSet) {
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
    m_fieldOptions[field.toLower()].onChange = handler;
    const int i = fieldIndex(field);
    if (i >= 0)
        m_fields[size_t(i)].onChange = std::move(handler);
}

void TDataSet::setRequired(const QString &field, bool required) {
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
    return m_fieldIndex.value(name.toLower(), -1);
}

TField TDataSet::findField(const QString &name) {
    const int i = fieldIndex(name);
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

size_t TDataSet::cacheBytes() const {
    return m_arena->bytesReserved() + m_rows.capacity() * sizeof(const uint8_t *) +
           m_status.capacity() * sizeof(UpdateStatus) + m_gone.capacity() / 8 +
           m_view.capacity() * sizeof(int);
}

// ---- Controls -----------------------------------------------------------------------------------

void TDataSet::disableControls() {
    ++m_disableCount;
}

void TDataSet::enableControls() {
    if (m_disableCount == 0)
        return;
    if (--m_disableCount == 0 && m_resetPending) {
        m_resetPending = false;
        emit dataSetChanged();
        emit cursorMoved(m_cur);
    }
}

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
    invalidateLookupIndex();
    if (m_disableCount > 0) {
        m_resetPending = true;
        return;
    }
    emit rowChanged(row);
}

void TDataSet::notifyAboutToInsert(int row) {
    if (m_disableCount == 0) {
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
        m_links << connect(ds, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
    }
    emit dataSetReplaced();
    emit stateChanged();
    if (onStateChange) {
        auto handler = onStateChange;
        handler(*this);
    }
}
