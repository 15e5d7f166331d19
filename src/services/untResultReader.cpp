/*
 * Reads a statement's rows cell by cell through one interface, with two implementations: exec
 * picks a reader that steps SQLite's native statement on the connection's own handle, or one that
 * goes through QSqlQuery for any other back-end. Both readers expose a QSqlRecord of column names
 * and types. Each value comes back as an SqlCell whose text, blob or variant points into storage
 * the reader owns, so toVariant must copy it out before the reader moves on.
 */
#include "untResultReader.h"

#include "untNativeSql.h"

#include <QSqlField>
#include <QSqlQuery>

#include <vector>

QVariant SqlCell::toVariant() const {
    switch (kind) {
    case Kind::Null:
        return {};
    case Kind::Integer:
        return qlonglong(integer);
    case Kind::Real:
        return real;
    case Kind::Text:
        return QString::fromUtf8(data, size);
    case Kind::Blob:
        return QByteArray(data, size);
    case Kind::Other:
        // A null `other` pointer gives an invalid variant.
        return other ? *other : QVariant();
    }
    return {};
}

namespace {

// ---- SQLite: the statement of the connection's own handle ----------------------------------------

// The column type the Qt driver reports: from the value of the first row when there is one, else
// from the declared type.
QMetaType::Type typeOfDeclared(const QByteArray &declared) {
    // The comparison ignores case and uses a prefix only for numeric. For example, "NUMERIC(10,2)"
    // gives Double, and "varchar(20)" falls through to QString.
    const QByteArray name = declared.toLower();
    if (name == "integer" || name == "int")
        return QMetaType::Int;
    if (name == "double" || name == "float" || name == "real" || name.startsWith("numeric"))
        return QMetaType::Double;
    if (name == "blob")
        return QMetaType::QByteArray;
    if (name == "boolean" || name == "bool")
        return QMetaType::Bool;
    return QMetaType::QString;
}

// SQLITE_TEXT, SQLITE_NULL and the -1 passed when there is no row all give QString.
QMetaType::Type typeOfValue(int sqliteType) {
    switch (sqliteType) {
    case SQLITE_INTEGER:
        return QMetaType::Int;
    case SQLITE_FLOAT:
        return QMetaType::Double;
    case SQLITE_BLOB:
        return QMetaType::QByteArray;
    default:
        return QMetaType::QString;
    }
}

class SqliteResultReader final : public ResultReader {
public:
    SqliteResultReader(Database &db, const QString &sql, const QVariantList &values)
        : m_conn(nativesql::nativeHandle<sqlite3>(db, {"sqlite3*"})), m_text(db.dialect().sql(sql)) {
        const QByteArray utf8 = m_text.toUtf8();
        const char *tail = nullptr;
        if (sqlite3_prepare_v2(m_conn, utf8.constData(), int(utf8.size()), &m_statement, &tail) != SQLITE_OK)
            fail();
        // A non-blank tail after the first statement means the text holds a second statement,
        // which would otherwise be silently ignored.
        if (tail && !QByteArray(tail).trimmed().isEmpty())
            throw DbError(QStringLiteral("Unable to execute multiple statements at a time"), m_text);
        // Prepare succeeds with no statement when the text is empty or holds only comments.
        if (!m_statement)
            throw DbError(QStringLiteral("No query"), m_text);
        if (!values.isEmpty()) {
            // Binding is skipped when no values are given. Otherwise the count must match exactly,
            // and SQLite parameter indexes start at 1.
            if (sqlite3_bind_parameter_count(m_statement) != values.size())
                throw DbError(QStringLiteral("Parameter count mismatch"), m_text);
            for (int i = 0; i < values.size(); ++i)
                if (nativesql::bindSqlite(m_statement, i + 1, db.dialect().toDb(values.at(i))) != SQLITE_OK)
                    fail();
        }
        // The first row is fetched at once: the types of computed columns come from its values.
        m_pending = step();
        const int columns = sqlite3_column_count(m_statement);
        for (int i = 0; i < columns; ++i) {
            const QString name =
                QString::fromUtf8(sqlite3_column_name(m_statement, i)).remove(QLatin1Char('"'));
            const QByteArray declared(sqlite3_column_decltype(m_statement, i));
            // The type comes from the first row's value, or from the declared type when that value
            // is NULL. For example, a computed sum with no declared type gives Double for 3.5, a
            // declared "integer" column with NULL in its first row gives Int, and a column with
            // neither a row nor a declared type gives QString.
            const int stored = m_pending ? sqlite3_column_type(m_statement, i) : SQLITE_NULL;
            QMetaType::Type type;
            if (declared.isEmpty())
                type = typeOfValue(m_pending ? stored : -1);
            else if (stored == SQLITE_NULL)
                type = typeOfDeclared(declared);
            else
                type = typeOfValue(stored);
            m_record.append(QSqlField(name, QMetaType(type)));
        }
    }

    ~SqliteResultReader() override { sqlite3_finalize(m_statement); }

    const QSqlRecord &record() const override { return m_record; }

    // The first call returns the row fetched in the constructor. After SQLITE_DONE, m_done stops
    // further steps, because stepping a finished statement would start it over.
    bool next() override {
        if (m_pending) {
            m_pending = false;
            return true;
        }
        return !m_done && step();
    }

    SqlCell cell(int column) override {
        SqlCell c;
        // SQLITE_NULL takes the default branch, so the cell is returned as constructed.
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_INTEGER:
            c.kind = SqlCell::Kind::Integer;
            c.integer = sqlite3_column_int64(m_statement, column);
            break;
        case SQLITE_FLOAT:
            c.kind = SqlCell::Kind::Real;
            c.real = sqlite3_column_double(m_statement, column);
            break;
        case SQLITE_TEXT:
            c.kind = SqlCell::Kind::Text;
            // Text is read before its byte count, because the count must describe the form the
            // pointer refers to. Both pointers stay valid only until the next step.
            c.data = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
            c.size = sqlite3_column_bytes(m_statement, column);
            break;
        case SQLITE_BLOB:
            c.kind = SqlCell::Kind::Blob;
            c.data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
            c.size = sqlite3_column_bytes(m_statement, column);
            break;
        default:
            break;
        }
        return c;
    }

private:
    bool step() {
        const int rc = sqlite3_step(m_statement);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            m_done = true;
            return false;
        }
        fail();
        return false;
    }

    [[noreturn]] void fail() const { throw DbError(QString::fromUtf8(sqlite3_errmsg(m_conn)), m_text); }

    sqlite3 *m_conn;
    QString m_text;
    sqlite3_stmt *m_statement = nullptr;
    QSqlRecord m_record;
    bool m_pending = false;
    bool m_done = false;
};

// ---- Any other back-end: through QSqlQuery ------------------------------------------------------

class QueryResultReader final : public ResultReader {
public:
    // Each column gets one text buffer and one variant slot, so the pointers in a cell stay valid
    // until that column is read again.
    QueryResultReader(Database &db, const QString &sql, const QVariantList &values)
        : m_query(db.exec(sql, values)), m_record(m_query.record()), m_text(m_record.count()),
          m_values(m_record.count()) {}

    const QSqlRecord &record() const override { return m_record; }
    bool next() override { return m_query.next(); }

    SqlCell cell(int column) override {
        SqlCell c;
        QVariant &v = m_values[size_t(column)];
        v = m_query.value(column);
        if (v.isNull() || !v.isValid())
            return c;
        // Types not listed here, such as Bool, ULongLong or dates, become Kind::Other and point at
        // the stored variant.
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            c.kind = SqlCell::Kind::Integer;
            c.integer = v.toLongLong();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            c.kind = SqlCell::Kind::Real;
            c.real = v.toDouble();
            break;
        case QMetaType::QString: {
            // The UTF-8 copy is kept in the column's buffer, so c.data does not point into a
            // temporary.
            QByteArray &bytes = m_text[size_t(column)];
            bytes = v.toString().toUtf8();
            c.kind = SqlCell::Kind::Text;
            c.data = bytes.constData();
            c.size = int(bytes.size());
            break;
        }
        default:
            c.kind = SqlCell::Kind::Other;
            c.other = &v;
            break;
        }
        return c;
    }

private:
    QSqlQuery m_query;
    QSqlRecord m_record;
    std::vector<QByteArray> m_text;
    std::vector<QVariant> m_values;
};

} // namespace

std::unique_ptr<ResultReader> ResultReader::exec(Database &db, const QString &sql,
                                                 const QVariantList &values) {
    if (db.kind() == Dialect::Kind::Sqlite)
        return std::make_unique<SqliteResultReader>(db, sql, values);
    return std::make_unique<QueryResultReader>(db, sql, values);
}
