#pragma once

#include "untDb.h"
#include "untGDI.h"

#include <QObject>

struct DatabaseCheck;
#include <memory>

// The data module: created once at start-up, it runs the start-up checks, reads the connection
// settings and opens the one shared connection ADOConn. It lives until the program ends.
class TfrmDM : public QObject {
    Q_OBJECT
public:
    enum class StartState {
        Connected,    // the shared connection is open
        NotConnected, // the server could not be reached (the reason is in the log)
        NoDatabase,   // the embedded data file does not exist yet or is empty: a first start
        Unusable,     // the database exists but cannot be used: reported, logged, left untouched
        ChecksFailed, // a required file is missing or unreadable: reported, logged
    };

    explicit TfrmDM(QObject *parent = nullptr);
    ~TfrmDM() override;

    static TfrmDM *instance();

    // Start-up checks, settings, a check of the database, connection. ChecksFailed and Unusable
    // have been shown and logged; the caller ends the program at once. Never throws: other errors go
    // to the unhandled-error handling and leave the connection closed.
    StartState start();

    // Reads TDBLink from LinkInfo.ocx, applying the defaults to empty values.
    static void ReadConnectionSettings();
    // The connection settings of TDBLink in the form the drivers take.
    static ConnectionSpec BuildConnectionSpec();
    // The embedded data file the settings name.
    static QString AccessDataFile();

    // Shows and logs why the database cannot be used.
    static void ReportUnusableDatabase(const DatabaseCheck &check);

    // Opens ADOConn from TDBLink. Never raises: a failure leaves the connected flag false and its
    // reason (never the password) in the log.
    bool OpenConnection();
    void CloseConnection();

    Database *ADOConn() const { return m_conn.get(); }
    bool connected() const;

    static const char *connectionName() { return "ADOConn"; }

private:
    std::unique_ptr<Database> m_conn;
};
