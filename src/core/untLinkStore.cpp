/*
 * Each operation opens its own SQLite connection through withConnection, which runs a lambda on it
 * and then unregisters it, so no connection outlives a call. read() first validates the file with
 * readProblem and refuses a file that fails the check. Every change goes through replaceWith,
 * which works in this order: copy into a temporary sibling file, change it in one transaction,
 * stamp and flush it, rename it over the store, then flush the directory so the rename itself
 * reaches the disk.
 */
#include "untLinkStore.h"

#include "untDb.h"
#include "untRecords.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// "if not exists" lets one statement serve both a copied store that already has the table and a
// zero-byte temporary file, where it creates the table.
const char *const kCreateTable = "create table if not exists LinkInfo (DName TEXT, DValue TEXT, Note TEXT)";

void restrictToOwner(const QString &path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Runs the work on an SQLite connection to the file, closing and unregistering it afterwards.
template <typename Work> void withConnection(const QString &path, bool forWrite, Work work) {
    // A fresh UUID gives every call its own connection name; read(), for example, opens one inside
    // readProblem and a second one afterwards.
    const QString name = QStringLiteral("LinkInfo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!forWrite)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            const QString message = db.lastError().text();
            // The handle is emptied before removeDatabase because Qt treats a connection as in use
            // while any QSqlDatabase still refers to it. The inner scope ending before the final
            // removeDatabase exists for the same reason.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw DbError(message);
        }
        try {
            work(db);
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            throw;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void execOrThrow(QSqlQuery &q) {
    if (!q.exec())
        throw DbError(q.lastError().text());
}

// Flushes the file's data to the disk; the rename that follows must not publish a half-written file.
void syncFile(const QString &path) {
    // This is also called with the directory path after the rename, and read-only opening serves
    // both cases. A failed open is ignored, so flushing is best-effort.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

LinkStore::LinkStore(QString filePath) : m_path(std::move(filePath)) {}

QString LinkStore::defaultPath() {
    return RunInfo().ProgramDir + QStringLiteral("LinkInfo.ocx");
}

bool LinkStore::exists() const {
    return QFileInfo(m_path).isFile();
}

QDateTime LinkStore::stampTime() {
    return QDateTime(QDate(2011, 12, 13), QTime(16, 14, 21));
}

void LinkStore::createEmpty() const {
    if (exists())
        return;
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        throw DbError(QStringLiteral("无法创建 %1: %2").arg(m_path, f.errorString()));
    f.close();
    restrictToOwner(m_path);
}

QString LinkStore::readProblem() const {
    if (!exists())
        return {};
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("文件无法读取 (%1)").arg(f.errorString());
    // A zero-byte file counts as an empty store; createEmpty makes exactly such a file.
    if (f.size() == 0)
        return {}; // an empty store
    // The header check turns a non-SQLite file into a plain message instead of a driver error.
    if (!f.read(16).startsWith(QByteArray("SQLite format 3\0", 16)))
        return QStringLiteral("文件格式不符, 不是连接设置文件");
    f.close();

    QString problem;
    try {
        withConnection(m_path, false, [&](QSqlDatabase &db) {
            QSqlQuery tables(db);
            if (!tables.exec(QStringLiteral("select count(*) from sqlite_master where type = 'table'")) ||
                !tables.next())
                throw DbError(tables.lastError().text());
            if (tables.value(0).toInt() == 0)
                return; // a store without rows
            QSqlQuery columns(db);
            if (!columns.exec(QStringLiteral("pragma table_info(LinkInfo)")))
                throw DbError(columns.lastError().text());
            QStringList missing{QStringLiteral("DName"), QStringLiteral("DValue"), QStringLiteral("Note")};
            bool anyColumn = false;
            while (columns.next()) {
                anyColumn = true;
                // Column names compare without case, so dname, DVALUE and note pass; any names
                // left over, for example only Note, are listed in the message.
                missing.removeIf([&](const QString &c) {
                    return c.compare(columns.value(1).toString(), Qt::CaseInsensitive) == 0;
                });
            }
            if (!anyColumn)
                problem = QStringLiteral("文件中没有 LinkInfo 表");
            else if (!missing.isEmpty())
                problem = QStringLiteral("LinkInfo 表缺少列 %1").arg(missing.join(QStringLiteral(", ")));
        });
    } catch (const DbError &e) {
        problem = QStringLiteral("无法读取 (%1)").arg(e.message());
    }
    return problem;
}

QString LinkStore::read(const QString &key) const {
    if (!exists())
        throw DbError(QStringLiteral("%1 不存在").arg(m_path));
    if (const QString problem = readProblem(); !problem.isEmpty())
        throw DbError(QStringLiteral("%1: %2").arg(m_path, problem));
    QString value;
    withConnection(m_path, false, [&](QSqlDatabase &db) {
        QSqlQuery check(db);
        check.exec(
            QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'LinkInfo'"));
        if (!check.next())
            throw DbError(check.lastError().text());
        // readProblem accepts a file without tables, so this rechecks for LinkInfo specifically
        // before the select, which would otherwise fail.
        if (check.value(0).toInt() == 0)
            return; // an empty store: every key reads as empty
        QSqlQuery q(db);
        // Both sides go through upper(), so the key "Host" finds a row named "HOST"; rows with
        // another Note value stay invisible.
        q.prepare(QStringLiteral("select DValue from LinkInfo where upper(DName) = upper(?) and Note = ?"));
        q.addBindValue(key);
        q.addBindValue(QString::fromLatin1(kLinkStoreProduct));
        execOrThrow(q);
        if (q.next())
            value = q.value(0).toString();
    });
    return value;
}

template <typename Work> void LinkStore::replaceWith(Base base, Work work) const {
    // Only Base::Current copies the existing bytes, so only it needs a readable file; Base::Fresh
    // replaces whatever is there.
    if (base == Base::Current)
        if (const QString problem = readProblem(); !problem.isEmpty())
            throw DbError(QStringLiteral("%1: %2").arg(m_path, problem));

    const QString temp = m_path + QStringLiteral(".new-") + QUuid::createUuid().toString(QUuid::Id128);
    // The guard deletes the temporary file and its rollback journal on every exit, including
    // throws. After a successful rename the temporary name no longer exists and the removal does
    // nothing.
    struct RemoveTemp {
        const QString &path;
        ~RemoveTemp() {
            QFile::remove(path);
            QFile::remove(path + QStringLiteral("-journal"));
        }
    } removeTemp{temp};

    {
        QFile out(temp);
        // NewOnly fails when the name already exists, so an existing file is never reused as the
        // temporary.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw DbError(QStringLiteral("无法创建 %1: %2").arg(temp, out.errorString()));
        restrictToOwner(temp); // before any setting is in it
        if (base == Base::Current && exists()) {
            QFile in(m_path);
            // A short write counts as a failure, because a partial copy would otherwise become the
            // new store.
            if (!in.open(QIODevice::ReadOnly) || out.write(in.readAll()) != in.size())
                throw DbError(QStringLiteral("无法复制 %1").arg(m_path));
        }
    }
    withConnection(temp, true, [&](QSqlDatabase &db) {
        QSqlQuery create(db);
        if (!create.exec(QString::fromLatin1(kCreateTable)))
            throw DbError(create.lastError().text());
        // The table is created before the transaction begins. A throw from work rolls the change
        // back, and the guard then discards the file.
        if (!db.transaction())
            throw DbError(db.lastError().text());
        try {
            work(db);
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit())
            throw DbError(db.lastError().text());
    });
    {
        QFile stamped(temp);
        if (stamped.open(QIODevice::ReadWrite))
            stamped.setFileTime(stampTime(), QFileDevice::FileModificationTime);
    }
    syncFile(temp);
    // On POSIX std::rename replaces the target in one step, so readers see either the old store or
    // the new one.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(m_path).constData()) != 0)
        throw DbError(
            QStringLiteral("无法替换 %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    syncFile(QFileInfo(m_path).absolutePath());
}

void LinkStore::write(const QList<QPair<QString, QString>> &values, Base base) const {
    replaceWith(base, [&](QSqlDatabase &db) {
        for (const auto &kv : values) {
            QSqlQuery del(db);
            // The delete ignores Note, so writing ("host", "a") removes rows named "HOST" or
            // "host" under any Note and leaves one row "host" carrying the product Note.
            del.prepare(QStringLiteral("delete from LinkInfo where upper(DName) = upper(?)"));
            del.addBindValue(kv.first);
            execOrThrow(del);
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("insert into LinkInfo (DName, DValue, Note) values (?, ?, ?)"));
            ins.addBindValue(kv.first);
            ins.addBindValue(kv.second);
            ins.addBindValue(QString::fromLatin1(kLinkStoreProduct));
            execOrThrow(ins);
        }
    });
}

void LinkStore::remove(const QStringList &keys) const {
    // remove always starts from the current file, so it throws on a store that readProblem
    // rejects.
    replaceWith(Base::Current, [&](QSqlDatabase &db) {
        for (const QString &key : keys) {
            QSqlQuery del(db);
            del.prepare(QStringLiteral("delete from LinkInfo where upper(DName) = upper(?)"));
            del.addBindValue(key);
            execOrThrow(del);
        }
    });
}
