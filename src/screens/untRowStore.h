#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdint>
#include <memory>
#include <vector>

// Compact storage of cached rows. A row is packed into a few bytes per value (a type tag, small
// integers and lengths as varints, text as UTF-8) and placed in an arena of large chunks, so a
// cached row costs its packed size plus one pointer, and a million rows fit comfortably.
//
// Rows never change in place: a changed row is packed again and the data set points at the new
// bytes. Old versions stay in the arena until the data set is closed.
namespace rowstore {

// The kinds of value a packed row holds.
enum class Tag : uint8_t { Null = 0, False, True, Int, Double, String, DateTime, Bytes, EmptyString };

// A local date-time as a number: milliseconds since the start of Julian day 0. Sorts like the
// date-time it stands for and needs no time zone.
int64_t dateTimeKey(const QDateTime &dt);
QDateTime dateTimeFromKey(int64_t key);

// A date-time already in key form: packed without building a QDateTime (loading many rows).
struct LocalDateTime {
    int64_t key = 0;
};

// The key of a date-time written as "yyyy-MM-ddTHH:mm:ss[.zzz]" (or with a blank for the "T"), the
// form the embedded back-end stores. False for any other text.
bool parseDateTimeText(const QString &text, int64_t *key);
bool parseDateTimeText(const char *text, int size, int64_t *key);

class Arena;

// Builds one packed row value by value, straight from the values' own forms: what loading many
// rows uses instead of a QVariant per value. finish() places the row in the arena.
class RowPacker {
public:
    explicit RowPacker(Arena &arena) : m_arena(arena) { m_bytes.reserve(256); }

    void null() { m_bytes.push_back(uint8_t(Tag::Null)); }
    void boolean(bool v) { m_bytes.push_back(uint8_t(v ? Tag::True : Tag::False)); }
    void integer(int64_t v);
    void real(double v);
    void text(const char *utf8, int size);
    void bytes(const char *data, int size);
    void dateTime(int64_t key);
    // Any value, packed as Arena::pack packs it.
    void value(const QVariant &v);

    const uint8_t *finish();

private:
    void varint(uint64_t v);

    Arena &m_arena;
    std::vector<uint8_t> m_bytes;
};

class Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;

    // Packs the values and returns the address of the packed row (valid until clear()).
    const uint8_t *pack(const QVector<QVariant> &values);
    void clear();
    // Bytes held by the arena's chunks.
    size_t bytesReserved() const { return m_reserved; }
    size_t bytesUsed() const { return m_used; }

private:
    friend class RowPacker;
    const uint8_t *store(const uint8_t *bytes, size_t size);
    uint8_t *allocate(size_t size);

    std::vector<std::unique_ptr<uint8_t[]>> m_chunks;
    size_t m_chunkFree = 0;
    uint8_t *m_cursor = nullptr;
    size_t m_reserved = 0;
    size_t m_used = 0;
};

// Reading packed rows. `count` is the number of values the row was packed with.
QVector<QVariant> unpack(const uint8_t *row, int count);
QVariant unpackAt(const uint8_t *row, int index);

// A value of a packed row without building a QVariant: what sorting and summing need.
struct RawValue {
    Tag tag = Tag::Null;
    int64_t integer = 0; // Int, DateTime (key), False/True as 0/1
    double real = 0;
    const char *text = nullptr; // String and Bytes: UTF-8 / raw bytes
    int length = 0;

    bool isNull() const { return tag == Tag::Null; }
    bool isNumeric() const {
        return tag == Tag::Int || tag == Tag::Double || tag == Tag::False || tag == Tag::True;
    }
    double toDouble() const;
    QString toString() const;
};
RawValue rawAt(const uint8_t *row, int index);

} // namespace rowstore

Q_DECLARE_METATYPE(rowstore::LocalDateTime)
