#pragma once

#include <QString>

// The maker's helper routines: input codes of Chinese names, connection settings for the two
// back-ends and the plain text-file write used by the start-up checks.

// Pinyin initials of the text, at most maxLength characters (callers pass 20).
QString GetHZPY(const QString &text, int maxLength = 20);
// Wubi 86 input code of the text: the first key of each character's code.
QString GetWBBM(const QString &text);

// Where and how to open a database. Qt's drivers take the parts separately, so this stands in for
// the OLE DB connection string; toString() shows it for logs and messages with the password masked.
struct ConnectionSpec {
    QString driver;       // "QSQLITE" or "QPSQL"
    QString databaseName; // file path (SQLite) or database name (PostgreSQL)
    QString host;         // empty: the local server's Unix socket
    int port = -1;        // -1: the driver's default
    QString userName;
    QString password;
    QString options;

    QString toString() const;
    // Adds (or replaces) the named Qt connection configured with these settings; does not open it.
    void configure(const QString &connectionName) const;
};

// The embedded back-end: the data file alone. The file has no password, user or workgroup file.
ConnectionSpec BuildConnectionStringOfAccess(const QString &dataFile);
// The server back-end. serverAddress is "(local)" (this computer's server), "host", "host,port"
// or "host:port"; the database name is folded to lower case as the server stores it.
ConnectionSpec BuildConnectionStringOfMSSQL(const QString &serverAddress, const QString &databaseName,
                                            const QString &userName, const QString &password);

// Writes the text to the file, appending when it exists. Returns false when it cannot be written.
bool WriteFileTxt(const QString &path, const QString &text);
