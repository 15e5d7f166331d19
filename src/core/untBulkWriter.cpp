/*
 * Implements BulkWriter for two back-ends, and create chooses between them by the database kind.
 * PostgreSQL uses COPY FROM STDIN in text format through libpq; any other kind uses one prepared
 * SQLite insert. Both take the native connection from the Database, so rows land in whatever
 * transaction that connection has open. The caller calls add once per row in the column order
 * given, then finish. The PostgreSQL writer buffers rows and sends them in chunks, and its
 * destructor ends an unfinished copy as failed. Every error becomes a DbError carrying the
 * statement text.
 */
#include "untBulkWriter.h"

#include "untNativeSql.h"

#include <QDateTime>
#include <QLocale>

#include <libpq-fe.h>

namespace {

// Quotes each name through the dialect and joins them with ", ", in the order of the column list.
QString columnList(const Dialect &dialect, const std::vector<const schema::Column *> &columns) {
    QStringList names;
    for (const schema::Column *c : columns)
        names << dialect.quoteIdentifier(c->name);
    return names.join(QStringLiteral(", "));
}

// ---- PostgreSQL: COPY ... FROM STDIN in text format ---------------------------------------------

class PostgresCopyWriter final : public BulkWriter {
public:
    PostgresCopyWriter(Database &db, const schema::Table &table,
                       const std::vector<const schema::Column *> &columns)
        : m_db(db), m_conn(nativesql::nativeHandle<PGconn>(db, {"PGconn*", "pg_conn*"})) {
        // Blob flags are kept by position, because add matches each value to its column by index.
        for (const schema::Column *c : columns)
            m_blob.push_back(c->type == schema::ColType::Blob);
        m_statement = QStringLiteral("COPY %1 (%2) FROM STDIN")
                          .arg(db.dialect().quoteIdentifier(table.name), columnList(db.dialect(), columns));
        PGresult *result = PQexec(m_conn, m_statement.toUtf8().constData());
        // A started COPY answers PGRES_COPY_IN; any other status means the statement was refused.
        // The error text is copied before the result is freed.
        const bool started = PQresultStatus(result) == PGRES_COPY_IN;
        const QString error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
        if (!started)
            throw DbError(error, m_statement);
        // Set only once the COPY has started, so the destructor ends a copy only when one is open.
        m_copying = true;
        // The extra room holds the row that pushes the buffer past the flush threshold, so a flush
        // does not also reallocate.
        m_buffer.reserve(kFlushBytes + 4096);
    }

    ~PostgresCopyWriter() override {
        // Leaving in the middle (a failed source read): end the copy as failed so that the
        // connection takes statements again and the transaction can be rolled back.
        if (m_copying) {
            // A non-null error message makes the server fail the COPY instead of keeping its rows.
            // The following drain consumes the resulting error results.
            PQputCopyEnd(m_conn, "import cancelled");
            drainResults();
        }
    }

    void add(const QVariantList &row) override {
        // Fields are separated by tabs and each row ends with a newline, as the text format
        // requires.
        for (int i = 0; i < row.size(); ++i) {
            if (i > 0)
                m_buffer += '\t';
            appendValue(m_db.dialect().toDb(row[i]), m_blob[size_t(i)]);
        }
        m_buffer += '\n';
        // Sends once the buffer reaches 1 MiB (1 << 20 = 1048576 bytes), so memory stays bounded
        // however many rows arrive.
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }

    void finish() override {
        flush();
        // Cleared before ending the copy, so that a throw below does not make the destructor end
        // it a second time.
        m_copying = false;
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            throw DbError(connectionError(), m_statement);
        // The first result after the end carries the COPY outcome. Any later ones are drained so
        // the connection can accept the next statement.
        PGresult *result = PQgetResult(m_conn);
        const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
        const QString error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
        PQclear(result);
        drainResults();
        if (!ok)
            throw DbError(error, m_statement);
    }

private:
    static constexpr int kFlushBytes = 1 << 20;

    QString connectionError() const { return QString::fromUtf8(PQerrorMessage(m_conn)).trimmed(); }

    void drainResults() {
        while (PGresult *rest = PQgetResult(m_conn))
            PQclear(rest);
    }

    void flush() {
        if (m_buffer.isEmpty())
            return;
        if (PQputCopyData(m_conn, m_buffer.constData(), int(m_buffer.size())) != 1)
            throw DbError(connectionError(), m_statement);
        m_buffer.clear();
    }

    // Text with the characters COPY gives a meaning escaped.
    void appendEscaped(const char *data, qsizetype size) {
        for (qsizetype i = 0; i < size; ++i) {
            const char c = data[i];
            // Each special byte becomes a backslash pair, so a value holding a tab is sent as a
            // backslash followed by t, and a real tab is never read as a field break.
            switch (c) {
            case '\\':
                m_buffer += "\\\\";
                break;
            case '\t':
                m_buffer += "\\t";
                break;
            case '\n':
                m_buffer += "\\n";
                break;
            case '\r':
                m_buffer += "\\r";
                break;
            default:
                m_buffer += c;
            }
        }
    }

    void appendValue(const QVariant &value, bool blob) {
        if (value.isNull()) {
            // Backslash-N is the text format's null marker.
            m_buffer += "\\N";
            return;
        }
        switch (value.typeId()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            // An invalid date-time is written as null; a valid one is written as text with
            // milliseconds.
            m_buffer += dt.isValid() ? dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1()
                                     : QByteArrayLiteral("\\N");
            return;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            // Uses the shortest text that reads back to the same double.
            m_buffer += QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            m_buffer += QByteArray::number(value.toLongLong());
            return;
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            m_buffer += QByteArray::number(value.toULongLong());
            return;
        default:
            break;
        }
        if (blob) {
            // bytea in hex form; the backslash itself is escaped for COPY.
            m_buffer += "\\\\x";
            // For example, bytes 0x01 0xFF go out as two backslashes, then x, then 01ff.
            m_buffer += value.toByteArray().toHex();
            return;
        }
        // Any other type is sent as its UTF-8 string form with COPY's special characters escaped.
        const QByteArray text = value.toString().toUtf8();
        appendEscaped(text.constData(), text.size());
    }

    Database &m_db;
    PGconn *m_conn;
    QString m_statement;
    std::vector<bool> m_blob;
    QByteArray m_buffer;
    bool m_copying = false;
};

// ---- SQLite: one prepared single-row insert, stepped for every row ------------------------------

class SqliteInsertWriter final : public BulkWriter {
public:
    SqliteInsertWriter(Database &db, const schema::Table &table,
                       const std::vector<const schema::Column *> &columns)
        : m_db(db), m_conn(nativesql::nativeHandle<sqlite3>(db, {"sqlite3*"})) {
        m_statement = QStringLiteral("insert into %1 (%2) values (%3)")
                          .arg(db.dialect().quoteIdentifier(table.name), columnList(db.dialect(), columns),
                               QStringLiteral("?, ").repeated(int(columns.size()) - 1) + QLatin1Char('?'));
        const QByteArray sql = m_statement.toUtf8();
        if (sqlite3_prepare_v2(m_conn, sql.constData(), int(sql.size()), &m_insert, nullptr) != SQLITE_OK)
            throw DbError(error(), m_statement);
    }

    ~SqliteInsertWriter() override { sqlite3_finalize(m_insert); }

    void add(const QVariantList &row) override {
        // SQLite numbers its parameters from 1, hence i + 1.
        for (int i = 0; i < row.size(); ++i)
            bind(i + 1, m_db.dialect().toDb(row[i]));
        const int rc = sqlite3_step(m_insert);
        // Reset comes before the check, so the statement can run again with the next row whether
        // or not this one failed.
        sqlite3_reset(m_insert);
        if (rc != SQLITE_DONE)
            throw DbError(error(), m_statement);
    }

    // Every row was already written by add, so nothing is left to send.
    void finish() override {}

private:
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_conn)); }

    void bind(int index, const QVariant &value) {
        if (nativesql::bindSqlite(m_insert, index, value) != SQLITE_OK)
            throw DbError(error(), m_statement);
    }

    Database &m_db;
    sqlite3 *m_conn;
    sqlite3_stmt *m_insert = nullptr;
    QString m_statement;
};

} // namespace

std::unique_ptr<BulkWriter> BulkWriter::create(Database &db, const schema::Table &table,
                                               const std::vector<const schema::Column *> &columns) {
    // Every kind other than Postgres gets the SQLite writer.
    if (db.kind() == Dialect::Kind::Postgres)
        return std::make_unique<PostgresCopyWriter>(db, table, columns);
    return std::make_unique<SqliteInsertWriter>(db, table, columns);
}
