/*
 * Tests the backup taken when the program exits, and the archive helpers it uses. ExitBackupTest
 * closes a main window whose exit question is answered in code. It expects exactly one archive
 * with a timestamp name in the configured backup directory, unpacks the database copy inside it,
 * and compares every table with the live database. On PostgreSQL the comparison goes through a
 * throwaway database restored from the dump. A SQLite-only test expects a backup inside an open
 * transaction to throw. ArchiveTest packs and restores files in a temporary directory, checking
 * the bytes, that repacking replaces the content, and that failures leave the target untouched.
 */
#include "CoreUiTest.h"
#include "untArchive.h"
#include "untBackup.h"
#include "untMainWindow.h"
#include "untSchema.h"
#include "untSettings.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QUuid>

namespace {

// ShowExitPrompt returns 0 without showing a dialog, so closing the window takes the
// backup-and-exit choice without a user.
class ExitBackupWindow : public TfrmMainWindow {
protected:
    int ShowExitPrompt() override { return 0; } // "备份退出(&B)"
};

using ExitBackupTest = CoreUiTest;

// The inserted rows make the live data larger than the seed, so the later table comparison proves
// that the newest commits reached the archive.
TEST_P(ExitBackupTest, ArchiveUnpacksToADatabaseEqualToTheLiveOne) {
    // Rows beyond the seed, with Chinese text and a picture, committed just before the backup (on
    // SQLite still in the write-ahead log).
    db().exec(QStringLiteral("insert into Ck (ID, Name, [Add], [Default]) values (?, ?, ?, 1)"),
              {QStringLiteral("001"), QStringLiteral("总仓"), QStringLiteral("上海市'南京路'")});
    // The picture value contains a zero byte. The explicit length 11 keeps the bytes after it,
    // which a constructor reading up to the first zero would drop.
    db().exec(QStringLiteral("insert into Stuff (ID, Name, Image) values (?, ?, ?)"),
              {QStringLiteral("01001"), QStringLiteral("螺丝"), QByteArray("\x00\xFF\xD8 picture", 11)});

    QTemporaryDir backupDir;
    // The archive is looked for in this directory below; it is also the only place it may appear.
    SysWrite(QStringLiteral("BackupDir"), backupDir.path());
    OperatorInfo().OperatorID = QStringLiteral("admin");

    // The name stamp has whole seconds, so subtracting one second keeps EXPECT_GE from failing.
    // For example, with before at 10:00:00.900, a stamp of 10:00:00 would otherwise be earlier
    // than before.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    {
        ExitBackupWindow w;
        w.show();
        // The inner scope destroys the window before any file is inspected.
        EXPECT_TRUE(w.close());
    }
    // An empty log means the backup recorded no error.
    EXPECT_TRUE(logText().isEmpty()) << logText().toStdString();

    const QString ext = isPostgres() ? QStringLiteral("mb3") : QStringLiteral("ab3");
    const QStringList files = QDir(backupDir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString(); // no .bak left behind
    const QString archive = files.first();
    // The name must be exactly 14 digits plus the back-end's extension, for example
    // 20240102030405.ab3.
    ASSERT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{14}\\.") + ext + QLatin1Char('$')).match(archive).hasMatch())
        << archive.toStdString();
    const QDateTime stamp = QDateTime::fromString(archive.left(14), QStringLiteral("yyyyMMddHHmmss"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, QDateTime::currentDateTime());
    // The program's own Backup directory keeps no intermediate copy after the backup.
    EXPECT_TRUE(QDir(home(QStringLiteral("Backup"))).entryList(QDir::Files).isEmpty());

    // The database copy inside is named like the archive.
    const QString copyName = archive.left(14) + QStringLiteral(".bak");
    EXPECT_EQ(ArchiveEntries(QDir(backupDir.path()).filePath(archive)), QStringList{copyName});
    QTemporaryDir unpacked;
    // RestoreFile returns the path of the file it extracted into the target directory.
    const QString copy = RestoreFile(QDir(backupDir.path()).filePath(archive), copyName, unpacked.path());

    std::unique_ptr<Database> restored;
    QString restoredDatabase;
    if (isPostgres()) {
        // Twelve characters of a fresh UUID give a database name that no other run uses. template0
        // gives a database without anything added to the default template.
        restoredDatabase =
            QStringLiteral("warv_restored_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        auto admin =
            Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("restore-admin"));
        admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0").arg(restoredDatabase));
        RestoreServerDump(postgresSpec(restoredDatabase), copy);
        restored = Database::open(postgresSpec(restoredDatabase), QStringLiteral("restored"));
    } else {
        restored = Database::open(BuildConnectionStringOfAccess(copy), QStringLiteral("restored"));
    }
    const QStringList live = tableContents(db());
    // More than 20 lines ensures the equality below compares real content, not two empty lists.
    EXPECT_GT(live.size(), 20);
    EXPECT_EQ(tableContents(*restored), live);
    EXPECT_EQ(schema::storedVersion(*restored), schema::kVersion);

    // The restored connection is closed before the drop; WITH (FORCE) also ends any session still
    // attached.
    restored.reset();
    if (isPostgres()) {
        auto admin =
            Database::open(postgresSpec(QStringLiteral("postgres")), QStringLiteral("restore-admin"));
        admin->exec(QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(restoredDatabase));
    }
}

WARV_INSTANTIATE_BACKENDS(ExitBackupTest);

// VACUUM cannot copy from inside a transaction, and would miss what the transaction still holds.
using EmbeddedBackupTest = CoreUiTest;

TEST_P(EmbeddedBackupTest, BackupInsideATransactionIsRefused) {
    Transaction tx(db());
    EXPECT_THROW(BackupDatabase(db(), home(QStringLiteral("Backup/x.bak"))), std::runtime_error);
}

// Instantiated only for SQLite, the back-end whose copy is made with VACUUM.
INSTANTIATE_TEST_SUITE_P(Sqlite, EmbeddedBackupTest, ::testing::Values(Backend::Sqlite), backendName);

// ---- archives -------------------------------------------------------------------------------------

class ArchiveTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    void writeFile(const QString &name, const QByteArray &data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    static QByteArray readFile(const QString &file) {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QTemporaryDir m_dir;
};

TEST_F(ArchiveTest, PackedFileIsRestoredByNameWithTheSameBytes) {
    QByteArray data;
    // Byte i is i*7919 mod 251, a pattern repeating every 251 bytes (i=1 gives 138). It compresses
    // well, which the size check below relies on. The product stays below 2^32 for i under 300000.
    for (unsigned i = 0; i < 300000; ++i)
        data.append(char(i * 7919u % 251u));
    // A non-ASCII entry name checks that names survive packing and lookup.
    writeFile(QStringLiteral("备份20240102030405.bak"), data);
    PackFile(path(QStringLiteral("备份20240102030405.bak")), path(QStringLiteral("x.ab3")));
    EXPECT_LT(QFileInfo(path(QStringLiteral("x.ab3"))).size(), data.size());
    EXPECT_EQ(ArchiveEntries(path(QStringLiteral("x.ab3"))),
              QStringList{QStringLiteral("备份20240102030405.bak")});

    QTemporaryDir target;
    const QString restored =
        RestoreFile(path(QStringLiteral("x.ab3")), QStringLiteral("备份20240102030405.bak"), target.path());
    EXPECT_EQ(readFile(restored), data);

    // Packing again under the same archive name replaces its content.
    writeFile(QStringLiteral("other.bak"), "second");
    PackFile(path(QStringLiteral("other.bak")), path(QStringLiteral("x.ab3")));
    EXPECT_EQ(ArchiveEntries(path(QStringLiteral("x.ab3"))), QStringList{QStringLiteral("other.bak")});
}

// Each failing call must throw ArchiveError and write nothing into the target, which already holds
// b.bak.
TEST_F(ArchiveTest, MissingNameOrBrokenArchiveLeavesTheTargetAsItWas) {
    writeFile(QStringLiteral("a.bak"), "database copy");
    PackFile(path(QStringLiteral("a.bak")), path(QStringLiteral("a.ab3")));
    QTemporaryDir target;
    QFile existing(QDir(target.path()).filePath(QStringLiteral("b.bak")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();

    EXPECT_THROW(RestoreFile(path(QStringLiteral("a.ab3")), QStringLiteral("b.bak"), target.path()),
                 ArchiveError);
    // A name that climbs out of the target directory is refused like a missing one.
    EXPECT_THROW(RestoreFile(path(QStringLiteral("a.ab3")), QStringLiteral("../a.bak"), target.path()),
                 ArchiveError);
    // A file that is not a valid archive must also be refused with ArchiveError.
    writeFile(QStringLiteral("broken.ab3"), "PK\x03\x04 not really");
    EXPECT_THROW(RestoreFile(path(QStringLiteral("broken.ab3")), QStringLiteral("b.bak"), target.path()),
                 ArchiveError);
    EXPECT_THROW(PackFile(path(QStringLiteral("missing.bak")), path(QStringLiteral("m.ab3"))), ArchiveError);
    // A pack whose source is missing leaves no partial archive behind.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("m.ab3"))));

    EXPECT_EQ(readFile(existing.fileName()), QByteArray("keep me"));
    // The target still holds only its original file, so none of the failed restores created
    // anything.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files), QStringList{QStringLiteral("b.bak")});
}

} // namespace
