#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The connection settings store LinkInfo.ocx: a one-table SQLite file in the program directory
// with the columns DName, DValue and Note. Every row written carries Note = "WARV" and every read
// filters on it; keys match without regard to case. The file is readable by its owner only, since
// it may hold the server password.
//
// An empty file, or one without tables, is an empty store: every key reads as empty. A file that
// holds something else (not an SQLite file, or a table of another layout) cannot be read: readProblem()
// says why and read() throws, so that such a file is never taken for the defaults.
//
// Writes never change the file in place: the new store is made in a temporary file beside it and
// renamed over it, so a failed or interrupted write leaves the previous settings whole.
class LinkStore {
public:
    explicit LinkStore(QString filePath);

    static QString defaultPath(); // program directory + "LinkInfo.ocx"
    const QString &path() const { return m_path; }
    bool exists() const;

    // Creates an empty store (no rows) when the file is missing.
    void createEmpty() const;

    // Why the existing file cannot be read as the store, in Chinese; empty when it can (or is missing).
    QString readProblem() const;

    // The value of the key; empty text when no row matches. Throws DbError when the file cannot be read.
    QString read(const QString &key) const;

    enum class Base { Current, Fresh };
    // Replaces the rows of the given keys with the given values, then stamps the file time. With
    // Base::Fresh the new store holds only these rows (the old file need not be readable).
    void write(const QList<QPair<QString, QString>> &values, Base base = Base::Current) const;
    // Deletes the rows of the given keys (without inserting).
    void remove(const QStringList &keys) const;

    // The modification time every write leaves on the file.
    static QDateTime stampTime();

private:
    template <typename Work> void replaceWith(Base base, Work work) const;

    QString m_path;
};

inline const char *kLinkStoreProduct = "WARV";
