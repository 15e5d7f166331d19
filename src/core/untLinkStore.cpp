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

namespace {

const char *const kCreateTable = "create table if not exists LinkInfo (DName TEXT, DValue TEXT, Note TEXT)";

void restrictToOwner(const QString &path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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

template <typename Work> void LinkStore::withConnection(bool forWrite, Work work) const {
    const QString name = QStringLiteral("LinkInfo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_path);
        if (!forWrite)
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            const QString message = db.lastError().text();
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

QString LinkStore::read(const QString &key) const {
    if (!exists())
        throw DbError(QStringLiteral("%1 不存在").arg(m_path));
    QString value;
    withConnection(false, [&](QSqlDatabase &db) {
        QSqlQuery check(db);
        check.exec(
            QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'LinkInfo'"));
        if (!check.next() || check.value(0).toInt() == 0)
            return; // an empty store: every key reads as empty
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select DValue from LinkInfo where upper(DName) = upper(?) and Note = ?"));
        q.addBindValue(key);
        q.addBindValue(QString::fromLatin1(kLinkStoreProduct));
        if (!q.exec())
            throw DbError(q.lastError().text());
        if (q.next())
            value = q.value(0).toString();
    });
    return value;
}

void LinkStore::write(const QList<QPair<QString, QString>> &values) const {
    withConnection(true, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(kCreateTable)))
            throw DbError(q.lastError().text());
        db.transaction();
        for (const auto &kv : values) {
            QSqlQuery del(db);
            del.prepare(QStringLiteral("delete from LinkInfo where upper(DName) = upper(?)"));
            del.addBindValue(kv.first);
            QSqlQuery ins(db);
            ins.prepare(QStringLiteral("insert into LinkInfo (DName, DValue, Note) values (?, ?, ?)"));
            ins.addBindValue(kv.first);
            ins.addBindValue(kv.second);
            ins.addBindValue(QString::fromLatin1(kLinkStoreProduct));
            if (!del.exec() || !ins.exec()) {
                db.rollback();
                throw DbError(db.lastError().text());
            }
        }
        if (!db.commit())
            throw DbError(db.lastError().text());
    });
    finishWrite();
}

void LinkStore::remove(const QStringList &keys) const {
    withConnection(true, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(kCreateTable)))
            throw DbError(q.lastError().text());
        for (const QString &key : keys) {
            QSqlQuery del(db);
            del.prepare(QStringLiteral("delete from LinkInfo where upper(DName) = upper(?)"));
            del.addBindValue(key);
            if (!del.exec())
                throw DbError(del.lastError().text());
        }
    });
    finishWrite();
}

void LinkStore::finishWrite() const {
    restrictToOwner(m_path);
    QFile f(m_path);
    if (f.open(QIODevice::ReadWrite))
        f.setFileTime(stampTime(), QFileDevice::FileModificationTime);
}
