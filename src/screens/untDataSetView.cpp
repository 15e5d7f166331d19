/*
 * Keeps m_view, the ordered list of storage slots the data set shows, and answers searches over
 * it. rebuildView() collects live, undeleted slots that pass the filter and lets sortView() order
 * them by the keys parseSort() read from the sort text. It then puts the cursor back on a kept
 * slot. setSort(), setFilter() and setFiltered() rebuild the view and signal a reset. locate()
 * scans visible rows and moves to the first match. lookup() answers through a cached hash from key
 * text to slot, which stays until invalidateLookupIndex() drops it.
 */
#include "untDataSet.h"
#include "untDataSetInternal.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>

// The visible rows: filter, local sort, locate and lookup.

using namespace datasetinternal;

namespace {

// Builds one hash key from several values so that equal keys of different QVariant types meet.
// Whole doubles are written as integers, text is lowercased and each value ends in a 0x1f
// separator. For example, {3.0, "AbC"} and {3, "abc"} give the same key. Nulls get a marker of
// their own.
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

// Built once on first use and shared by every sort; case differences don't change the order.
QCollator &textCollator() {
    static QCollator collator = [] {
        QCollator c(QLocale(QLocale::Chinese, QLocale::China));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

} // namespace

// ---- View: filter and sort ----------------------------------------------------------------------

bool TDataSet::passesFilter(int slot) const {
    // With filtering off or no filter set, every slot passes. The filter sees the stored row, not
    // the edit buffer.
    if (!m_filtered || !m_filter)
        return true;
    return m_filter(RowView(this, m_rows[size_t(slot)], nullptr));
}

// The cursor stays on keepSlot if that slot is still visible. Otherwise it goes to the first row,
// or to -1 when nothing is visible.
void TDataSet::rebuildView(int keepSlot) {
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (int slot = 0; slot < int(m_rows.size()); ++slot) {
        if (m_gone[size_t(slot)] || m_status[size_t(slot)] == UpdateStatus::Deleted)
            continue;
        // The row being inserted stays visible even if it fails the filter.
        if (slot == m_pendingInsertSlot || passesFilter(slot))
            m_view.push_back(slot);
    }
    sortView();
    m_cur = -1;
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

// Splits a sort text such as "Name, [Qty] DESC" into Name ascending and Qty descending. Brackets
// around a name are removed, and a second word other than DESC in any case means ascending. An
// unknown field throws.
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

// A stable sort is used, so rows that are equal on every key keep their slot order.
void TDataSet::sortView() {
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
            // The row being inserted and the row under edit are read through rowValue() so that
            // their unsaved values decide their place. Other rows are read straight from their
            // packed bytes.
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
                // The collation key decides only between rows of equal rank.
                c.textKey.push_back(collator.sortKey(s));
            } else if (isNull) {
                c.rank[i] = 0;
            } else {
                c.rank[i] = 2;
                // Both branches put date-times on the dateTimeKey() scale, so a buffered date-time
                // compares correctly with stored ones.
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
    // Ranks are compared first, so nulls come before empty text and empty text before values. A
    // descending key reverses the whole comparison, which puts nulls last. The first key that
    // differs decides.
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
    // order holds view positions; mapping them back through m_view gives the sorted slots.
    std::vector<int> sorted(n);
    for (size_t i = 0; i < n; ++i)
        sorted[i] = m_view[size_t(order[i])];
    m_view.swap(sorted);
}

void TDataSet::setSort(const QString &sort) {
    std::vector<SortKey> keys;
    if (active()) {
        // Parsing comes before any change, so an unknown field throws and leaves the old sort in
        // force.
        keys = parseSort(sort);
        checkBrowseMode();
    }
    m_sortText = sort;
    m_sortKeys = keys;
    if (!active())
        return;
    const int slot = currentSlot();
    rebuildView(slot);
    notifyReset();
}

void TDataSet::setFilter(Filter filter) {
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

// Field names are separated by ';' and must match the values in number. Null matches only null. If
// either side is text, both are compared as text, and as a prefix when partialKey is set.
// Date-times compare as date-times and anything else as doubles. For example, "Code;Qty" with
// {"ab", 3}, partial and case-insensitive, matches a row holding "ABC" and 3.0.
bool TDataSet::locate(const QString &fields, const QVariantList &values, LocateOptions options) {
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

// Returns null when the set is closed, the result field is unknown or no row has the key. Unknown
// key names take null values. The index is rebuilt only when keyFields differs from the cached
// text, so row changes are seen only after invalidateLookupIndex().
QVariant TDataSet::lookup(const QString &keyFields, const QVariantList &values,
                          const QString &resultField) const {
    if (!active())
        return {};
    const QStringList names = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    const int result = fieldIndex(resultField);
    if (result < 0)
        return {};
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
    // The current row under edit answers from its buffer, so an unsaved value is returned.
    if (editing() && slot == currentSlot())
        return value(result);
    return RowView(this, m_rows[size_t(slot)], nullptr).value(result);
}

void TDataSet::invalidateLookupIndex() const {
    m_lookupIndex.reset();
    m_lookupIndexFields.clear();
}
