#pragma once

#include <QString>

// Process-wide records, one instance each, filled at start-up and read everywhere.

// Run-time information.
struct TRunInfo {
    QString ProgramDir;  // always ends with '/'
    bool Connected = false;
};

// Connection settings, read from LinkInfo.ocx.
struct TDBLink {
    int DBKind = 0;              // 0 = embedded SQLite file, 1 = shared PostgreSQL server
    QString DBAdd;               // "本地" (this computer holds the database) or "远程"
    QString DBPath;              // directory of the embedded data file, ends with '/'
    QString IP;                  // server address: "(local)", "host", "host,port" or "host:port"
    QString DBName;              // database name
    QString UserName;
    QString UserPwd;             // never logged or shown

    bool isLocal() const;
};

TRunInfo &RunInfo();
TDBLink &DBLink();

// The location text of an installation whose database is on this computer.
inline const char *kLocationLocal = "本地";
inline const char *kLocationRemote = "远程";
