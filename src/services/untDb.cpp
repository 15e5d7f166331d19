#include "untDb.h"

#include "untGDI.h"

#include <QFileInfo>
#include <QSqlError>
#include <QTimeZone>

namespace {
Database *g_shared = nullptr;

QString errorText(const QSqlError &e) {
    QString text = e.databaseText();
    if (text.isEmpty())
        text = e.text();
    if (!e.driverText().isEmpty() && !text.contains(e.driverText()))
        text += QStringLiteral(" (") + e.driverText() + QLatin1Char(')');
    return text.trimmed();
}
} // namespace

DbError::DbError(const QString &message, const QString &statement)
    : std::runtime_error(message.toStdString()), m_message(message), m_statement(statement) {}

DbError DbError::fromSql(const QSqlError &error, const QString &statement) {
    DbError e(errorText(error), statement);
    // PostgreSQL's SQLSTATE; SQLite's extended result codes of a unique or primary key (or the
    // message, when the driver gives the primary code only).
    const QString code = error.nativeErrorCode();
    e.m_uniqueViolation = code == QLatin1String("23505") || code == QLatin1String("2067") ||
                          code == QLatin1String("1555") ||
                          error.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
    return e;
}

Database::Database(const QString &connectionName, Dialect::Kind kind)
    : m_name(connectionName), m_dialect(Dialect::create(kind)) {}

Database::~Database() {
    close();
    if (g_shared == this)
        g_shared = nullptr;
}

std::unique_ptr<Database> Database::open(const ConnectionSpec &settings, const QString &connectionName) {
    const bool sqlite = settings.driver == QLatin1String("QSQLITE");
    if (!QSqlDatabase::isDriverAvailable(settings.driver))
        throw DbError(QStringLiteral("数据库驱动 %1 不可用").arg(settings.driver));
    if (sqlite && !QFileInfo(settings.databaseName).isFile())
        throw DbError(QStringLiteral("数据文件不存在: %1").arg(settings.databaseName));

    settings.configure(connectionName);
    auto db =
        std::make_unique<Database>(connectionName, sqlite ? Dialect::Kind::Sqlite : Dialect::Kind::Postgres);
    QString failure;
    {
        QSqlDatabase h = db->handle();
        if (!h.open())
            failure = errorText(h.lastError());
    }
    if (!failure.isNull()) {
        db.reset();
        throw DbError(failure);
    }
    if (sqlite) {
        // A write-ahead journal with full syncs: readers never block the writer and a committed
        // document survives a crash or power cut.
        db->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        db->exec(QStringLiteral("PRAGMA synchronous = FULL"));
        // Reports group and sort a few hundred thousand rows: room for that in memory.
        db->exec(QStringLiteral("PRAGMA cache_size = -65536"));
        db->exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
    } else {
        // Date-times are stored without zone; the session works in this computer's zone so that
        // the values written are the local times the user sees.
        const QByteArray zone = QTimeZone::systemTimeZoneId();
        db->exec(QStringLiteral("SELECT set_config('TimeZone', ?, false)"),
                 {zone.isEmpty() ? QStringLiteral("UTC") : QString::fromLatin1(zone)});
    }
    return db;
}

void Database::close() {
    clearCache();
    if (QSqlDatabase::contains(m_name)) {
        {
            QSqlDatabase h = handle();
            h.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
}

Database *Database::shared() {
    return g_shared;
}
void Database::setShared(Database *db) {
    g_shared = db;
}

QSqlDatabase Database::handle() const {
    return QSqlDatabase::database(m_name, false);
}

bool Database::isOpen() const {
    return QSqlDatabase::contains(m_name) && handle().isOpen();
}

QSqlQuery Database::prepare(const QString &sql) const {
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    const QString text = m_dialect->sql(sql);
    if (!q.prepare(text))
        throw DbError(errorText(q.lastError()), text);
    return q;
}

void Database::run(QSqlQuery &query, const QVariantList &values) const {
    for (int i = 0; i < values.size(); ++i)
        query.bindValue(i, m_dialect->toDb(values.at(i)));
    if (!query.exec())
        throw DbError::fromSql(query.lastError(), query.lastQuery());
}

QSqlQuery Database::exec(const QString &sql, const QVariantList &values) const {
    if (!values.isEmpty()) {
        QSqlQuery q = prepare(sql);
        run(q, values);
        return q;
    }
    // Without values the text runs as it is: the server cannot prepare every statement (DDL).
    QSqlQuery q(handle());
    q.setForwardOnly(true);
    const QString text = m_dialect->sql(sql);
    if (!q.exec(text))
        throw DbError::fromSql(q.lastError(), text);
    return q;
}

QVariant Database::scalar(const QString &sql, const QVariantList &values) const {
    QSqlQuery q = exec(sql, values);
    return q.next() ? q.value(0) : QVariant();
}

QSqlQuery &Database::cachedQuery(const QString &sql) {
    auto it = m_cache.find(sql);
    if (it == m_cache.end())
        it = m_cache.emplace(sql, std::make_unique<QSqlQuery>(prepare(sql))).first;
    return *it->second;
}

void Database::clearCache() {
    m_cache.clear();
}

Transaction::Transaction(Database &db) : m_db(db), m_level(db.m_depth) {
    if (m_level == 0) {
        QSqlDatabase h = db.handle();
        if (!h.transaction())
            throw DbError(errorText(h.lastError()), QStringLiteral("BEGIN"));
    } else {
        db.exec(QStringLiteral("SAVEPOINT warv_sp%1").arg(m_level));
    }
    ++db.m_depth;
}

Transaction::~Transaction() {
    if (m_open) {
        try {
            finish(false);
        } catch (...) {
            // A failed rollback while unwinding leaves the connection to its owner.
        }
    }
}

void Transaction::commit() {
    finish(true);
}
void Transaction::rollback() {
    finish(false);
}

void Transaction::finish(bool commit) {
    if (!m_open)
        return;
    if (m_level == 0) {
        QSqlDatabase h = m_db.handle();
        const bool ok = commit ? h.commit() : h.rollback();
        const QString error = ok ? QString() : errorText(h.lastError());
        // A refused COMMIT can leave the transaction open (SQLite keeps it on a busy database or a
        // deferred constraint): end it, so that nothing stays open behind the program's back.
        if (!ok && commit)
            h.rollback();
        m_open = false;
        m_db.m_depth = m_level;
        if (!ok)
            throw DbError(error, commit ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
        return;
    }
    m_open = false;
    m_db.m_depth = m_level;
    if (commit) {
        try {
            m_db.exec(QStringLiteral("RELEASE SAVEPOINT warv_sp%1").arg(m_level));
            return;
        } catch (...) {
            rollbackSavepoint();
            throw;
        }
    }
    rollbackSavepoint();
}

void Transaction::rollbackSavepoint() {
    m_db.exec(QStringLiteral("ROLLBACK TO SAVEPOINT warv_sp%1").arg(m_level));
    m_db.exec(QStringLiteral("RELEASE SAVEPOINT warv_sp%1").arg(m_level));
}
