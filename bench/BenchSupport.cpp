#include "BenchSupport.h"

#include "untGDI.h"
#include "untSchema.h"

#include <QFile>
#include <QUuid>

namespace {

ConnectionSpec pgSpec(const QString &database) {
    return BuildConnectionStringOfMSSQL(
        qEnvironmentVariable("WARV_TEST_PG_HOST", QStringLiteral("127.0.0.1")) + QLatin1Char(',') +
            qEnvironmentVariable("WARV_TEST_PG_PORT"),
        database, qEnvironmentVariable("WARV_TEST_PG_USER"), qEnvironmentVariable("WARV_TEST_PG_PASSWORD"));
}

} // namespace

bool BenchDatabase::postgresAvailable() {
    return !qEnvironmentVariableIsEmpty("WARV_TEST_PG_PORT");
}

BenchDatabase::BenchDatabase(Backend backend) : m_backend(backend) {
    const QString connection = QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128);
    if (backend == Backend::Sqlite) {
        const QString file = m_dir.filePath(QStringLiteral("WARV.DB3"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.close();
        m_db = Database::open(BuildConnectionStringOfAccess(file), connection);
    } else {
        m_pgName = QStringLiteral("warv_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        auto admin =
            Database::open(pgSpec(QStringLiteral("postgres")), connection + QStringLiteral("-admin"));
        admin->exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(m_pgName));
        m_db = Database::open(pgSpec(m_pgName), connection);
    }
    schema::createSchema(*m_db, QStringLiteral("bench"));
}

ConnectionSpec BenchDatabase::settings() const {
    return m_backend == Backend::Sqlite
               ? BuildConnectionStringOfAccess(m_dir.filePath(QStringLiteral("WARV.DB3")))
               : pgSpec(m_pgName);
}

void BenchDatabase::reopen() {
    m_db = Database::open(settings(), QStringLiteral("bench-") + QUuid::createUuid().toString(QUuid::Id128));
}

BenchDatabase::~BenchDatabase() {
    m_db.reset();
    if (!m_pgName.isEmpty()) {
        auto admin = Database::open(pgSpec(QStringLiteral("postgres")), QStringLiteral("bench-cleanup"));
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_pgName));
    }
}

long residentKiB() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}
