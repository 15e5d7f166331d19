#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The connection settings store LinkInfo.ocx: a one-table SQLite file in the program directory
// with the columns DName, DValue and Note. Every row written carries Note = "WARV" and every read
// filters on it; keys match without regard to case. The file is readable by its owner only, since
// it may hold the server password.
class LinkStore {
public:
    explicit LinkStore(QString filePath);

    static QString defaultPath(); // program directory + "LinkInfo.ocx"
    const QString &path() const { return m_path; }
    bool exists() const;

    // Creates an empty store (no rows) when the file is missing.
    void createEmpty() const;

    // The value of the key; empty text when no row matches. Throws DbError when the file cannot be read.
    QString read(const QString &key) const;

    // Replaces the rows of the given keys with the given values, then stamps the file time.
    void write(const QList<QPair<QString, QString>> &values) const;
    // Deletes the rows of the given keys (without inserting).
    void remove(const QStringList &keys) const;

    // The modification time every write leaves on the file.
    static QDateTime stampTime();

private:
    template <typename Work> void withConnection(bool forWrite, Work work) const;
    void finishWrite() const;

    QString m_path;
};

inline const char *kLinkStoreProduct = "WARV";
