/*
 * Creates per-test databases from templates made once per process. SQLite copies a schema-filled
 * template file into each test's temporary directory. PostgreSQL clones a template database
 * through a maintenance connection and drops each clone when the test ends. Each test's connection
 * gets a unique name, and closing it also clears the shared connection if it was that one.
 * tableContents renders table data as sorted, normalised text, so databases on the two back-ends
 * can be compared.
 */
#include "TestDatabase.h"

#include "untSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>

namespace {

// A prefix plus the first 16 hex digits of a random UUID keeps connection and database names from
// colliding between tests.
QString uniqueName(const char *prefix) {
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

// Connection to the cluster's maintenance database, for creating and dropping test databases.
Database &maintenance() {
    // Opened on first use and kept for the rest of the process.
    static std::unique_ptr<Database> admin =
        Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("test-maintenance"));
    return *admin;
}

QString sqliteTemplate() {
    static QTemporaryDir dir;
    // The file is first created empty and then given the schema. DELETE journal mode leaves no WAL
    // side file, so copying the single file copies the whole database.
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("template.db3"));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.close();
        {
            auto db = Database::open(BuildConnectionStringOfAccess(path), QStringLiteral("test-template"));
            schema::createSchema(*db, QString::fromLatin1(kTestAdminPassword));
            db->exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
        }
        return path;
    }();
    return file;
}

QString postgresTemplate() {
    // The template connection must be closed before cloning, because PostgreSQL refuses to copy a
    // template database that has other sessions.
    static const QString name = [] {
        const QString tpl = uniqueName("warv_tpl_");
        Database &admin = maintenance();
        admin.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(tpl));
        {
            auto db = Database::open(postgresSpec(tpl), QStringLiteral("test-template"));
            schema::createSchema(*db, QString::fromLatin1(kTestAdminPassword));
        }
        return tpl;
    }();
    return name;
}

} // namespace

std::string backendName(const ::testing::TestParamInfo<Backend> &info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

// Only the port variable decides; the host defaults to 127.0.0.1.
bool postgresConfigured() {
    return !qEnvironmentVariableIsEmpty("WARV_TEST_PG_PORT");
}

ConnectionSpec postgresSpec(const QString &databaseName) {
    ConnectionSpec settings =
        BuildConnectionStringOfMSSQL(qEnvironmentVariable("WARV_TEST_PG_HOST", QStringLiteral("127.0.0.1")) +
                                         QLatin1Char(',') + qEnvironmentVariable("WARV_TEST_PG_PORT"),
                                     databaseName, qEnvironmentVariable("WARV_TEST_PG_USER"),
                                     qEnvironmentVariable("WARV_TEST_PG_PASSWORD"));
    return settings;
}

TestDatabase::TestDatabase(Backend backend, bool withSchema) : m_backend(backend) {
    const QString connection = uniqueName("test-");
    if (backend == Backend::Sqlite) {
        m_location = m_dir.filePath(QStringLiteral("WARV.DB3"));
        if (withSchema) {
            // The copy is then made owner read/write, so the test can write to it.
            QFile::copy(sqliteTemplate(), m_location);
            QFile::setPermissions(m_location, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        } else {
            QFile f(m_location);
            // Without the schema an empty file is created, for tests that build a database from
            // nothing.
            f.open(QIODevice::WriteOnly);
        }
    } else {
        m_location = uniqueName("warv_t_");
        const QString tpl = withSchema ? postgresTemplate() : QStringLiteral("template0");
        maintenance().exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_location, tpl));
    }
    m_db = Database::open(settings(), connection);
}

TestDatabase::~TestDatabase() {
    close();
    if (m_backend == Backend::Postgres) {
        try {
            // WITH (FORCE) ends sessions still open, such as openAnother connections. A failed
            // drop is ignored so the destructor never throws.
            maintenance().exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_location));
        } catch (const DbError &) {
        }
    }
}

ConnectionSpec TestDatabase::settings() const {
    return m_backend == Backend::Sqlite ? BuildConnectionStringOfAccess(m_location)
                                        : postgresSpec(m_location);
}

std::unique_ptr<Database> TestDatabase::openAnother(const QString &connectionName) const {
    return Database::open(settings(), connectionName);
}

void TestDatabase::close() {
    if (m_db) {
        // The shared pointer is cleared first so it never points at a deleted connection.
        if (Database::shared() == m_db.get())
            Database::setShared(nullptr);
        m_db.reset();
    }
}

void TestDatabase::reopen() {
    close();
    // The new connection gets a new name.
    m_db = Database::open(settings(), uniqueName("test-"));
}

QStringList tableContents(Database &db) {
    QStringList rows;
    for (const schema::Table &table : schema::tables()) {
        QSqlQuery q = db.exec(QStringLiteral("select * from ") + db.dialect().quoteIdentifier(table.name));
        while (q.next()) {
            QStringList fields{table.name};
            const QSqlRecord r = q.record();
            for (int i = 0; i < r.count(); ++i) {
                // Names are lower-cased and values are normalised per type: nulls as <null>, bytes
                // as hex, date-times in ISO form with milliseconds, doubles to 15 significant
                // digits (0.1 + 0.2 prints as 0.3).
                const QString name = r.fieldName(i).toLower();
                const QVariant v = db.dialect().fromDb(r.value(i), schema::isDateTimeColumn(name));
                QString text;
                if (v.isNull())
                    text = QStringLiteral("<null>");
                else if (v.typeId() == QMetaType::QByteArray)
                    text = QString::fromLatin1(v.toByteArray().toHex());
                else if (v.typeId() == QMetaType::QDateTime)
                    text = v.toDateTime().toString(Qt::ISODateWithMs);
                else if (v.typeId() == QMetaType::Double)
                    text = QString::number(v.toDouble(), 'g', 15);
                else
                    text = v.toString();
                fields << name + QLatin1Char('=') + text;
            }
            rows << fields.join(QLatin1Char('|'));
        }
    }
    // Sorting makes the list independent of the order each back-end returns rows in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void BackendTest::SetUp() {
    if (GetParam() == Backend::Postgres && !postgresConfigured())
        GTEST_SKIP() << "no PostgreSQL test cluster (run the README's test command)";
    m_test = std::make_unique<TestDatabase>(GetParam());
    Database::setShared(&m_test->db());
}

void BackendTest::TearDown() {
    m_test.reset();
}
