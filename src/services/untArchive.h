#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// Backup archives: zip files holding one packed file each (a database copy "<name>.bak" inside
// "<name>.ab3" or "<name>.mb3"). The exit backup packs them; database maintenance packs and
// restores them.

class ArchiveError : public std::runtime_error {
public:
    explicit ArchiveError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// Packs the file into a new archive under its own file name, with the fastest compression. An
// existing archive of that name is replaced only once the new one is complete. Throws ArchiveError.
void PackFile(const QString &file, const QString &archivePath);

// The names of the files packed in the archive. Throws ArchiveError when it cannot be read.
QStringList ArchiveEntries(const QString &archivePath);

// Restores the file packed under `name` into the directory (replacing a file of that name there)
// and returns the path of the restored file. Throws ArchiveError when the archive cannot be read,
// holds no file of that name, or the file cannot be written; a file already in the directory is
// left as it was unless the restore completes.
QString RestoreFile(const QString &archivePath, const QString &name, const QString &targetDir);
