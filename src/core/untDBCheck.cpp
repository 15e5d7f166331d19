/*
 * Decides whether a database is usable without changing it. CheckDatabase takes the embedded path
 * for the QSQLITE driver and the server path otherwise, and turns any escaping exception into
 * Damaged. The embedded path checks the directory, the file, its access and its header before
 * opening a read-only connection; the server path opens an ordinary one. Both hand the open
 * database to inspectSchema, which reads the table list, the stored version and, in a Full SQLite
 * check, the integrity result. Each check gets its own uniquely named connection, apart from the
 * program's.
 */
#include "untDBCheck.h"

#include "untDb.h"
#include "untSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QTemporaryFile>
#include <QUuid>
#include <QtEndian>

#include <exception>

namespace {

QString checkConnectionName() {
    // A fresh UUID per call keeps check connections from colliding with each other or with the
    // program's named connections.
    return QStringLiteral("check-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

DatabaseCheck verdict(DatabaseState state, const QString &location, const QString &cause, int version = 0) {
    DatabaseCheck c;
    c.state = state;
    c.location = location;
    c.cause = cause;
    c.version = version;
    return c;
}

bool directoryIsWritable(const QString &dir) {
    if (!QFileInfo(dir).isDir())
        return false;
    // Creating the temporary file is the test. It is removed when probe goes out of scope, and the
    // XXXXXX part is filled with random characters.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".warv-probe-XXXXXX")));
    return probe.open();
}

// The SQLite file header: the magic text, and the size the file must have when the header's page
// count is valid. Catches other programs' files and truncated copies without opening them.
QString headerProblem(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("文件无法读取 (%1)").arg(f.errorString());
    // The SQLite header is 100 bytes, so a shorter file cannot be a database.
    const QByteArray header = f.read(100);
    // The magic text includes its terminating NUL byte, making 16 bytes in all.
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.size() < 100 || !header.startsWith(magic))
        return QStringLiteral("不是数据库文件");
    const auto u16 = [&](int at) {
        return qFromBigEndian<quint16>(header.constData() + at);
    };
    const auto u32 = [&](int at) {
        return qFromBigEndian<quint32>(header.constData() + at);
    };
    // The page size is a big-endian 16-bit field at offset 16, where the value 1 stands for 65536,
    // which does not fit in 16 bits.
    const qint64 pageSize = u16(16) == 1 ? 65536 : u16(16);
    const quint32 pages = u32(28);
    // The page count at offset 28 is only trusted when the change counter at offset 24 equals the
    // version-valid-for number at offset 92.
    const bool countValid = pages > 0 && u32(24) == u32(92);
    // With a write-ahead journal beside it the file may lag behind its header until the journal
    // is replayed, so the size says nothing then.
    const QFileInfo wal(path + QStringLiteral("-wal"));
    // For example, 4096-byte pages with a count of 10 need at least 40960 bytes, so a 32768-byte
    // file is reported as incomplete.
    if (countValid && !(wal.exists() && wal.size() > 0) && f.size() < pageSize * pages)
        return QStringLiteral("文件不完整 (应有 %1 字节, 只有 %2 字节)").arg(pageSize * pages).arg(f.size());
    return {};
}

// The program's tables the database lacks (case-insensitive names).
QStringList missingTables(const QStringList &present) {
    QSet<QString> have;
    for (const QString &t : present)
        have.insert(t.toLower());
    QStringList missing;
    for (const schema::Table &t : schema::tables())
        if (!have.contains(t.name.toLower()))
            missing << t.name;
    return missing;
}

// Tables, marker table and version of an open database.
DatabaseCheck inspectSchema(Database &db, const QString &location, CheckDepth depth) {
    QStringList tables;
    QSqlQuery q = db.exec(db.dialect().listTablesSql());
    while (q.next())
        tables << q.value(0).toString();
    if (tables.isEmpty())
        return verdict(DatabaseState::Empty, location, QStringLiteral("数据库中没有任何数据表"));
    const QStringList missing = missingTables(tables);
    // Lacking IDStyle counts as another program's database, whatever other tables are present.
    if (missing.contains(QLatin1String("IDStyle"), Qt::CaseInsensitive))
        return verdict(DatabaseState::Foreign, location,
                       QStringLiteral("不是本程序的数据库 (没有本程序的数据表)"));

    const int version = schema::storedVersion(db);
    if (version > schema::kVersion)
        return verdict(DatabaseState::Newer, location,
                       QStringLiteral("数据库版本 %1 比本程序 (版本 %2) 新, 请使用新版程序")
                           .arg(version)
                           .arg(schema::kVersion),
                       version);
    // Older versions may lack tables that their migration adds; the current one must have them all.
    if (version == schema::kVersion && !missing.isEmpty())
        return verdict(DatabaseState::Damaged, location,
                       QStringLiteral("缺少数据表: %1").arg(missing.join(QStringLiteral(", "))), version);
    // The integrity check runs only for Full depth on SQLite, because it reads the whole file.
    if (depth == CheckDepth::Full && db.kind() == Dialect::Kind::Sqlite) {
        const QString result = db.scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        // The integrity check returns "ok" for a sound database; otherwise the result describes
        // the problems and is shown in the cause.
        if (result.compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
            return verdict(DatabaseState::Damaged, location,
                           QStringLiteral("完整性检查未通过 (%1)").arg(result), version);
    }
    return verdict(DatabaseState::Ready, location, {}, version);
}

DatabaseCheck inspectReadOnly(const ConnectionSpec &settings, const QString &location, CheckDepth depth) {
    const QString name = checkConnectionName();
    ConnectionSpec readOnly = settings;
    // Only the copy gets the read-only option and the unique name, so the caller's settings are
    // left as they were.
    readOnly.options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    readOnly.configure(name);
    Database db(name, Dialect::Kind::Sqlite);
    {
        QSqlDatabase handle = db.handle();
        if (!handle.open())
            return verdict(DatabaseState::Damaged, location,
                           QStringLiteral("无法打开 (%1)").arg(handle.lastError().text()));
    }
    try {
        return inspectSchema(db, location, depth);
    } catch (const DbError &e) {
        return verdict(DatabaseState::Damaged, location, QStringLiteral("无法读取 (%1)").arg(e.message()));
    }
}

DatabaseCheck checkEmbedded(const ConnectionSpec &settings, CheckDepth depth) {
    const QString path = settings.databaseName;
    const QString location = QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    const QString dir = file.absolutePath();
    // The directory is checked first, so even an absent file is reported as Damaged when the
    // program could not create one there.
    if (!directoryIsWritable(dir))
        return verdict(DatabaseState::Damaged, location,
                       QStringLiteral("数据目录 %1 不存在或不可写").arg(QDir::toNativeSeparators(dir)));
    if (!file.exists())
        return verdict(DatabaseState::Absent, location, QStringLiteral("数据文件不存在"));
    if (!file.isFile())
        return verdict(DatabaseState::Damaged, location, QStringLiteral("不是一个文件"));
    {
        QFile f(path);
        // Opening for read and write and closing at once proves the file can be written later,
        // without writing anything.
        if (!f.open(QIODevice::ReadWrite))
            return verdict(DatabaseState::Damaged, location,
                           QStringLiteral("文件无法读写 (%1)").arg(f.errorString()));
    }
    // A zero-byte file has no header to check, so it is reported as Empty instead of being read.
    if (file.size() == 0)
        return verdict(DatabaseState::Empty, location, QStringLiteral("数据文件是空的"));
    if (const QString problem = headerProblem(path); !problem.isEmpty())
        return verdict(DatabaseState::Damaged, location, problem);

    // A read-only look at a file in WAL mode leaves an empty journal and its index behind; remove
    // what this check made so that the data directory is as it was.
    const QStringList sideFiles{path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    QStringList madeHere;
    for (const QString &side : sideFiles)
        if (!QFileInfo::exists(side))
            madeHere << side;
    const DatabaseCheck result = inspectReadOnly(settings, location, depth);
    // The side files are removed only when neither existed before and the journal is still empty
    // afterwards. If either was already there, both are left alone.
    if (madeHere.size() == sideFiles.size() && QFileInfo(sideFiles.first()).size() == 0)
        for (const QString &side : madeHere)
            QFile::remove(side);
    return result;
}

DatabaseCheck checkServer(const ConnectionSpec &settings, CheckDepth depth) {
    const QString location = QStringLiteral("%1/%2").arg(
        settings.host.isEmpty() ? QStringLiteral("(local)") : settings.host, settings.databaseName);
    std::unique_ptr<Database> db;
    try {
        db = Database::open(settings, checkConnectionName());
    } catch (const DbError &e) {
        // A failed connection counts as Unreachable; a failure after connecting counts as Damaged.
        return verdict(DatabaseState::Unreachable, location, e.message());
    }
    try {
        return inspectSchema(*db, location, depth);
    } catch (const DbError &e) {
        return verdict(DatabaseState::Damaged, location, QStringLiteral("无法读取 (%1)").arg(e.message()));
    }
}

} // namespace

QString DatabaseCheck::message() const {
    // Used only for states other than Ready, since cause is empty then.
    return QStringLiteral("数据库 %1 无法使用: %2").arg(location, cause);
}

DatabaseCheck CheckDatabase(const ConnectionSpec &settings, CheckDepth depth) {
    try {
        if (settings.driver == QLatin1String("QSQLITE"))
            return checkEmbedded(settings, depth);
        return checkServer(settings, depth);
    } catch (const std::exception &e) {
        // The location here is the raw databaseName, without native separators.
        return verdict(DatabaseState::Damaged, settings.databaseName, QString::fromUtf8(e.what()));
    }
}
