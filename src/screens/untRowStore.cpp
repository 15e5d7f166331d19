/*
 * Stores table rows compactly. RowPacker writes each value as a one-byte Tag followed by a varint,
 * a raw double or a length-prefixed byte run, and finish() copies the row into an Arena. The arena
 * hands out pieces of large chunks and never moves them, so row pointers stay valid until clear().
 * Rows carry no field count or offsets, so readers walk the values in order, with rawAt() skipping
 * earlier fields. Date-times become one integer key: Julian day times milliseconds per day, plus
 * milliseconds since midnight.
 */
#include "untRowStore.h"

#include <algorithm>
#include <cstring>

namespace rowstore {

namespace {

constexpr size_t kChunkSize = 256 * 1024;
constexpr int64_t kMsPerDay = 86400000;

// Takes 7 bits per byte, low group first, while the high bit is set: the bytes 0xAC 0x02 give 300.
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

// Maps signed to unsigned so that small negatives stay short as varints: 0→0, -1→1, 1→2, -2→3.
uint64_t zigzag(int64_t v) {
    return (uint64_t(v) << 1) ^ uint64_t(v >> 63);
}
int64_t unzigzag(uint64_t v) {
    return int64_t(v >> 1) ^ -int64_t(v & 1);
}

void packValue(RowPacker &out, const QVariant &v) {
    if (v.isNull() || !v.isValid()) {
        out.null();
        return;
    }
    // Checked before the switch because the custom LocalDateTime type has no built-in type id.
    if (v.metaType() == QMetaType::fromType<LocalDateTime>()) {
        out.dateTime(v.value<LocalDateTime>().key);
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        out.boolean(v.toBool());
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
        out.integer(v.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out.real(v.toDouble());
        return;
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (dt.isValid())
            out.dateTime(dateTimeKey(dt));
        else
            out.null();
        return;
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        if (d.isValid())
            out.dateTime(dateTimeKey(QDateTime(d, QTime(0, 0))));
        else
            out.null();
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        out.bytes(b.constData(), int(b.size()));
        return;
    }
    // Any other type is stored as its string form in UTF-8.
    default: {
        const QByteArray utf8 = v.toString().toUtf8();
        out.text(utf8.constData(), int(utf8.size()));
        return;
    }
    }
}

// Skips one packed value.
void skipValue(const uint8_t *&p) {
    // Must advance by exactly the bytes readRaw() consumes for the same tag, or every later field
    // of the row is misread.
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
        // Empty text is reported under the String tag, so callers handle one text tag.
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
        // The pointer refers into the packed row rather than a copy, so it lasts as long as the
        // arena chunk holding the row.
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

// Splits the key with floored division. Key -1 gives day -1 and 86399999 ms, where plain C++
// division would give day 0 and a negative time.
QDateTime dateTimeFromKey(int64_t key) {
    int64_t day = key / kMsPerDay;
    int64_t ms = key % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

namespace {

// "yyyy-MM-ddTHH:mm:ss[.zzz]" (or a blank for the "T") in characters of any width.
template <typename Char> bool parseDateTimeChars(const Char *c, qsizetype n, int64_t *key) {
    // Accepts only the fixed positions of the 19-character form, or the 23-character form with
    // ".zzz". Anything else, including out-of-range parts, returns false and leaves key untouched.
    // A time of 08:30:00 adds ((8*60+30)*60+0)*1000 = 30600000 ms, matching dateTimeKey().
    if (n != 19 && n != 23)
        return false;
    auto digits = [c](int from, int count, int *out) {
        int v = 0;
        for (int i = from; i < from + count; ++i) {
            const auto d = c[i];
            if (d < '0' || d > '9')
                return false;
            v = v * 10 + int(d - '0');
        }
        *out = v;
        return true;
    };
    int y, mo, d, h, mi, s, ms = 0;
    if (c[4] != '-' || c[7] != '-' || (c[10] != 'T' && c[10] != ' ') || c[13] != ':' || c[16] != ':')
        return false;
    if (!digits(0, 4, &y) || !digits(5, 2, &mo) || !digits(8, 2, &d) || !digits(11, 2, &h) ||
        !digits(14, 2, &mi) || !digits(17, 2, &s))
        return false;
    if (n == 23 && (c[19] != '.' || !digits(20, 3, &ms)))
        return false;
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return false;
    *key = QDate(y, mo, d).toJulianDay() * kMsPerDay + ((h * 60 + mi) * 60 + s) * 1000 + ms;
    return true;
}

} // namespace

bool parseDateTimeText(const QString &text, int64_t *key) {
    return parseDateTimeChars(text.utf16(), text.size(), key);
}

bool parseDateTimeText(const char *text, int size, int64_t *key) {
    return parseDateTimeChars(text, size, key);
}

// ---- RowPacker ----------------------------------------------------------------------------------

void RowPacker::varint(uint64_t v) {
    while (v >= 0x80) {
        m_bytes.push_back(uint8_t(v) | 0x80);
        v >>= 7;
    }
    m_bytes.push_back(uint8_t(v));
}

void RowPacker::integer(int64_t v) {
    m_bytes.push_back(uint8_t(Tag::Int));
    varint(zigzag(v));
}

// The double's bytes are copied in host order, matching the memcpy in readRaw().
void RowPacker::real(double v) {
    m_bytes.push_back(uint8_t(Tag::Double));
    const auto *p = reinterpret_cast<const uint8_t *>(&v);
    m_bytes.insert(m_bytes.end(), p, p + sizeof v);
}

void RowPacker::text(const char *utf8, int size) {
    // Empty text costs one tag byte with no length.
    if (size <= 0) {
        m_bytes.push_back(uint8_t(Tag::EmptyString));
        return;
    }
    m_bytes.push_back(uint8_t(Tag::String));
    varint(uint64_t(size));
    m_bytes.insert(m_bytes.end(), reinterpret_cast<const uint8_t *>(utf8),
                   reinterpret_cast<const uint8_t *>(utf8) + size);
}

void RowPacker::bytes(const char *data, int size) {
    m_bytes.push_back(uint8_t(Tag::Bytes));
    // A Bytes value always carries a length, which is 0 when size is zero or negative.
    varint(uint64_t(std::max(size, 0)));
    if (size > 0)
        m_bytes.insert(m_bytes.end(), reinterpret_cast<const uint8_t *>(data),
                       reinterpret_cast<const uint8_t *>(data) + size);
}

void RowPacker::dateTime(int64_t key) {
    m_bytes.push_back(uint8_t(Tag::DateTime));
    varint(zigzag(key));
}

void RowPacker::value(const QVariant &v) {
    packValue(*this, v);
}

const uint8_t *RowPacker::finish() {
    const uint8_t *row = m_arena.store(m_bytes.data(), m_bytes.size());
    // Clearing after the copy lets the packer build the next row.
    m_bytes.clear();
    return row;
}

// ---- Arena --------------------------------------------------------------------------------------

const uint8_t *Arena::pack(const QVector<QVariant> &values) {
    // Values are packed in order and their count is not stored, so unpack() needs it from the
    // caller.
    RowPacker packer(*this);
    for (const QVariant &v : values)
        packer.value(v);
    return packer.finish();
}

const uint8_t *Arena::store(const uint8_t *bytes, size_t size) {
    uint8_t *dst = allocate(size);
    if (size)
        std::memcpy(dst, bytes, size);
    return dst;
}

uint8_t *Arena::allocate(size_t size) {
    // When a request doesn't fit, the rest of the current chunk is left unused. A new chunk of
    // kChunkSize, or of the request size if larger, is started, and older chunks remain so that
    // earlier pointers stay valid.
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
    // Frees every chunk, so all row pointers from this arena become invalid.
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
    // The cost grows with index, since every earlier value must be skipped.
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
        // Text is parsed as a number; Bytes and Null give 0.
        return QString::fromUtf8(text, length).toDouble();
    default:
        return 0;
    }
}

QString RawValue::toString() const {
    return toVariant(*this).toString();
}

} // namespace rowstore
