/*
 * Packs a single file into a zip archive with libzip, lists an archive's entry names and extracts
 * one entry into a directory. Every archive is held in a ZipHandle whose deleter discards it, so
 * an early throw leaves the file on disk as it was. Only a successful zip_close in PackFile writes
 * anything, after which the handle is released. Extraction writes through QSaveFile, so the target
 * is replaced only on commit. Each failing step becomes an ArchiveError whose message includes
 * libzip's or Qt's error text.
 */
#include "untArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <zip.h>

#include <memory>

namespace {

struct ZipCloser {
    // zip_discard closes the handle without writing changes, so a handle dropped on an exception
    // never alters the archive.
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

QString zipErrorText(int code) {
    // Turns the code reported by zip_open into text. The error struct is built from the code and
    // freed once the message has been copied.
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return text;
}

QString archiveErrorText(zip_t *archive) {
    return QString::fromLocal8Bit(zip_strerror(archive));
}

ZipHandle openArchive(const QString &path, int flags) {
    int code = 0;
    // QFile::encodeName gives libzip the path in the file system's encoding, so non-ASCII names
    // open correctly.
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), flags, &code);
    if (!archive)
        throw ArchiveError(QStringLiteral("无法打开压缩文件 %1: %2")
                               .arg(QDir::toNativeSeparators(path), zipErrorText(code)));
    return ZipHandle(archive);
}

// Only plain file names are restored: a name with a directory part could write outside the target.
bool isPlainFileName(const QString &name) {
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           name != QLatin1String(".") && name != QLatin1String("..");
}

} // namespace

ArchiveError::ArchiveError(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message) {}

void PackFile(const QString &file, const QString &archivePath) {
    const QFileInfo info(file);
    if (!info.isFile())
        throw ArchiveError(QStringLiteral("要压缩的文件不存在: %1").arg(QDir::toNativeSeparators(file)));

    // ZIP_TRUNCATE starts from an empty archive even when the file already exists. The old file is
    // replaced only when zip_close succeeds.
    ZipHandle archive = openArchive(archivePath, ZIP_CREATE | ZIP_TRUNCATE);
    zip_source_t *source = zip_source_file(archive.get(), QFile::encodeName(file).constData(), 0, 0);
    if (!source)
        throw ArchiveError(QStringLiteral("无法读取文件 %1: %2")
                               .arg(QDir::toNativeSeparators(file), archiveErrorText(archive.get())));
    const QByteArray entryName = info.fileName().toUtf8();
    const zip_int64_t index =
        zip_file_add(archive.get(), entryName.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // The archive takes ownership of the source only when zip_file_add succeeds, so the source is
    // freed here on failure alone.
    if (index < 0) {
        zip_source_free(source);
        throw ArchiveError(
            QStringLiteral("无法压缩文件 %1: %2").arg(info.fileName(), archiveErrorText(archive.get())));
    }
    // Deflate level 1 is the fastest compression.
    zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);

    // zip_close writes a temporary file and renames it over the archive when everything is written.
    if (zip_close(archive.get()) != 0)
        throw ArchiveError(QStringLiteral("无法写入压缩文件 %1: %2")
                               .arg(QDir::toNativeSeparators(archivePath), archiveErrorText(archive.get())));
    // A successful zip_close has already freed the handle, and releasing it keeps the deleter from
    // discarding it a second time. If zip_close fails, the handle stays and the deleter discards
    // it.
    archive.release();
}

QStringList ArchiveEntries(const QString &archivePath) {
    ZipHandle archive = openArchive(archivePath, ZIP_RDONLY);
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char *name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    return names;
}

QString RestoreFile(const QString &archivePath, const QString &name, const QString &targetDir) {
    // The name is checked before anything is opened, so "../x" or "a/b" fails without touching the
    // archive.
    if (!isPlainFileName(name))
        throw ArchiveError(QStringLiteral("无效的文件名: %1").arg(name));
    ZipHandle archive = openArchive(archivePath, ZIP_RDONLY);
    const zip_int64_t index = zip_name_locate(archive.get(), name.toUtf8().constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        throw ArchiveError(
            QStringLiteral("压缩文件 %1 中没有文件 %2").arg(QDir::toNativeSeparators(archivePath), name));

    std::unique_ptr<zip_file_t, ZipFileCloser> packed(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!packed)
        throw ArchiveError(QStringLiteral("无法读取 %1: %2").arg(name, archiveErrorText(archive.get())));

    const QString target = QDir(targetDir).filePath(name);
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw ArchiveError(
            QStringLiteral("无法写入文件 %1: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
    // Copies in 1 MiB blocks, so a large database copy never has to fit in memory.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const zip_int64_t n =
            zip_fread(packed.get(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
        if (n < 0)
            throw ArchiveError(QStringLiteral("压缩文件已损坏 %1: %2")
                                   .arg(QDir::toNativeSeparators(archivePath),
                                        QString::fromLocal8Bit(zip_file_strerror(packed.get()))));
        // zip_fread returns 0 at the end of the entry.
        if (n == 0)
            break;
        // A short write fails the restore. Leaving without commit lets QSaveFile discard the
        // partial file, so the existing target stays.
        if (out.write(buffer.constData(), n) != n)
            throw ArchiveError(QStringLiteral("无法写入文件 %1: %2")
                                   .arg(QDir::toNativeSeparators(target), out.errorString()));
    }
    // commit replaces the target file only now, after every byte has been written.
    if (!out.commit())
        throw ArchiveError(
            QStringLiteral("无法写入文件 %1: %2").arg(QDir::toNativeSeparators(target), out.errorString()));
    return target;
}
