#include "untRowStore.h"

#include <cstring>

namespace rowstore {

namespace {

constexpr size_t kChunkSize = 256 * 1024;
constexpr int64_t kMsPerDay = 86400000;

void putVarint(QByteArray &out, uint64_t v) {
    while (v >= 0x80) {
        out.append(char(uint8_t(v) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

uint64_t getVarint(const uint8_t *&p) {
    uint64_t v = 0;
    int shift = 0;
    while (*p & 0x80) {
        v |= uint64_t(*p++ & 0x7F) << shift;
        shift += 7;
    }
    v |= uint64_t(*p++) << shift;
    return v;
}

uint64_t zigzag(int64_t v) {
    return (uint64_t(v) << 1) ^ uint64_t(v >> 63);
}
int64_t unzigzag(uint64_t v) {
    return int64_t(v >> 1) ^ -int64_t(v & 1);
}

void packValue(QByteArray &out, const QVariant &v) {
    if (v.isNull() || !v.isValid()) {
        out.append(char(Tag::Null));
        return;
    }
    if (v.metaType() == QMetaType::fromType<LocalDateTime>()) {
        out.append(char(Tag::DateTime));
        putVarint(out, zigzag(v.value<LocalDateTime>().key));
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out.append(char(v.toBool() ? Tag::True : Tag::False));
        return;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        out.append(char(Tag::Int));
        putVarint(out, zigzag(v.toLongLong()));
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        out.append(char(Tag::Double));
        const double d = v.toDouble();
        out.append(reinterpret_cast<const char *>(&d), sizeof d);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) {
            out.append(char(Tag::Null));
            return;
        }
        out.append(char(Tag::DateTime));
        putVarint(out, zigzag(dateTimeKey(dt)));
        return;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (!d.isValid()) {
            out.append(char(Tag::Null));
            return;
        }
        out.append(char(Tag::DateTime));
        putVarint(out, zigzag(dateTimeKey(QDateTime(d, QTime(0, 0)))));
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        out.append(char(Tag::Bytes));
        putVarint(out, uint64_t(b.size()));
        out.append(b);
        return;
    }
    default: {
        const QString s = v.toString();
        if (s.isEmpty()) {
            out.append(char(Tag::EmptyString));
            return;
        }
        const QByteArray utf8 = s.toUtf8();
        out.append(char(Tag::String));
        putVarint(out, uint64_t(utf8.size()));
        out.append(utf8);
        return;
    }
    }
}

// Skips one packed value.
void skipValue(const uint8_t *&p) {
    switch (Tag(*p++)) {
    case Tag::Null:
    case Tag::False:
    case Tag::True:
    case Tag::EmptyString:
        return;
    case Tag::Int:
    case Tag::DateTime:
        getVarint(p);
        return;
    case Tag::Double:
        p += sizeof(double);
        return;
    case Tag::String:
    case Tag::Bytes: {
        const uint64_t n = getVarint(p);
        p += n;
        return;
    }
    }
}

RawValue readRaw(const uint8_t *&p) {
    RawValue r;
    r.tag = Tag(*p++);
    switch (r.tag) {
    case Tag::Null:
        break;
    case Tag::False:
        r.integer = 0;
        break;
    case Tag::True:
        r.integer = 1;
        break;
    case Tag::EmptyString:
        r.tag = Tag::String;
        r.text = "";
        break;
    case Tag::Int:
    case Tag::DateTime:
        r.integer = unzigzag(getVarint(p));
        break;
    case Tag::Double:
        std::memcpy(&r.real, p, sizeof(double));
        p += sizeof(double);
        break;
    case Tag::String:
    case Tag::Bytes:
        r.length = int(getVarint(p));
        r.text = reinterpret_cast<const char *>(p);
        p += r.length;
        break;
    }
    return r;
}

QVariant toVariant(const RawValue &r) {
    switch (r.tag) {
    case Tag::Null:
        return {};
    case Tag::False:
        return false;
    case Tag::True:
        return true;
    case Tag::Int:
        return qlonglong(r.integer);
    case Tag::Double:
        return r.real;
    case Tag::DateTime:
        return dateTimeFromKey(r.integer);
    case Tag::String:
    case Tag::EmptyString:
        return QString::fromUtf8(r.text, r.length);
    case Tag::Bytes:
        return QByteArray(r.text, r.length);
    }
    return {};
}

} // namespace

int64_t dateTimeKey(const QDateTime &dt) {
    return dt.date().toJulianDay() * kMsPerDay + dt.time().msecsSinceStartOfDay();
}

QDateTime dateTimeFromKey(int64_t key) {
    int64_t day = key / kMsPerDay;
    int64_t ms = key % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool parseDateTimeText(const QString &text, int64_t *key) {
    const qsizetype n = text.size();
    if (n != 19 && n != 23)
        return false;
    const QChar *c = text.constData();
    auto digits = [c](int from, int count, int *out) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t d = c[i].unicode();
            if (d < u'0' || d > u'9')
                return false;
            v = v * 10 + (d - u'0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, s, ms = 0;
    if (c[4] != u'-' || c[7] != u'-' || (c[10] != u'T' && c[10] != u' ') || c[13] != u':' || c[16] != u':')
        return false;
    if (!digits(0, 4, &y) || !digits(5, 2, &mo) || !digits(8, 2, &d) || !digits(11, 2, &h) ||
        !digits(14, 2, &mi) || !digits(17, 2, &s))
        return false;
    if (n == 23 && (c[19] != u'.' || !digits(20, 3, &ms)))
        return false;
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    *key = QDate(y, mo, d).toJulianDay() * kMsPerDay + ((h * 60 + mi) * 60 + s) * 1000 + ms;
    return true;
}

const uint8_t *Arena::pack(const QVector<QVariant> &values) {
    m_scratch.clear();
    for (const QVariant &v : values)
        packValue(m_scratch, v);
    uint8_t *dst = allocate(size_t(m_scratch.size()));
    std::memcpy(dst, m_scratch.constData(), size_t(m_scratch.size()));
    return dst;
}

uint8_t *Arena::allocate(size_t size) {
    if (size > m_chunkFree) {
        const size_t chunk = std::max(kChunkSize, size);
        m_chunks.push_back(std::make_unique<uint8_t[]>(chunk));
        m_cursor = m_chunks.back().get();
        m_chunkFree = chunk;
        m_reserved += chunk;
    }
    uint8_t *p = m_cursor;
    m_cursor += size;
    m_chunkFree -= size;
    m_used += size;
    return p;
}

void Arena::clear() {
    m_chunks.clear();
    m_chunkFree = 0;
    m_cursor = nullptr;
    m_reserved = 0;
    m_used = 0;
}

QVector<QVariant> unpack(const uint8_t *row, int count) {
    QVector<QVariant> values(count);
    const uint8_t *p = row;
    for (int i = 0; i < count; ++i)
        values[i] = toVariant(readRaw(p));
    return values;
}

QVariant unpackAt(const uint8_t *row, int index) {
    return toVariant(rawAt(row, index));
}

RawValue rawAt(const uint8_t *row, int index) {
    const uint8_t *p = row;
    for (int i = 0; i < index; ++i)
        skipValue(p);
    return readRaw(p);
}

double RawValue::toDouble() const {
    switch (tag) {
    case Tag::Double:
        return real;
    case Tag::Int:
    case Tag::False:
    case Tag::True:
    case Tag::DateTime:
        return double(integer);
    case Tag::String:
        return QString::fromUtf8(text, length).toDouble();
    default:
        return 0;
    }
}

QString RawValue::toString() const {
    return toVariant(*this).toString();
}

} // namespace rowstore
