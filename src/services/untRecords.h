#pragma once

#include <QString>

// Process-wide records, one instance each, filled at start-up and read everywhere.

// Run-time information.
struct TRunInfo {
    QString ProgramDir; // always ends with '/'
    bool Connected = false;
};

// Connection settings, read from LinkInfo.ocx.
struct TDBLink {
    int DBKind = 0; // 0 = embedded SQLite file, 1 = shared PostgreSQL server
    QString DBAdd;  // "本地" (this computer holds the database) or "远程"
    QString DBPath; // directory of the embedded data file, ends with '/'
    QString IP;     // server address: "(local)", "host", "host,port" or "host:port"
    QString DBName; // database name
    QString UserName;
    QString UserPwd; // never logged or shown

    bool isLocal() const;
};

TRunInfo &RunInfo();
TDBLink &DBLink();

// The location text of an installation whose database is on this computer.
inline const char *kLocationLocal = "本地";
inline const char *kLocationRemote = "远程";

// The logged-in operator; filled once by the login and unchanged until the program ends.
struct TOperatorInfo {
    QString OperatorID;   // login name
    QString OperatorName; // display name, written into audit columns
    QString Popedom;      // rights string, one character per rights-controlled action
    bool Administrator = false;
    QString IME;                   // input method name for text fields that take Chinese
    unsigned StopColor = 0xFF0000; // RGB of rows of stopped records (red by default)
};

// The company name printed in report headers and shown as the root of category trees.
struct TCorpInfo {
    QString CorpName;
};

// The cached rule settings with the display formats of quantities, prices and amounts.
struct TGSSSInfo {
    int SLXSD = 0; // quantity decimals
    QString SLFormat = QStringLiteral("0");
    int DJXSD = 2; // price decimals
    QString DJFormat = QStringLiteral("0.00");
    int JEXSD = 2; // money decimals
    QString JEFormat = QStringLiteral("0.00");
    bool HKCCK = true;  // issuing beyond the stock on hand is allowed
    bool KCZXKD = true; // above the stock upper limit
    bool KCXXKD = true; // below the stock lower limit
    bool SGXJKD = true; // receipt price above the highest receipt price
    bool SDXJKD = true; // issue price below the lowest issue price
    int KDMLDJ = 1;     // default price of a new line: 0 last transaction, 1 item price
};

TOperatorInfo &OperatorInfo();
TCorpInfo &CorpInfo();
TGSSSInfo &GSSSInfo();
