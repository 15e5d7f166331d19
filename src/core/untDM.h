#pragma once

#include "untDb.h"
#include "untGDI.h"

#include <QObject>
#include <memory>

// The data module: created once at start-up, it runs the start-up checks, reads the connection
// settings and opens the one shared connection ADOConn. It lives until the program ends.
class TfrmDM : public QObject {
    Q_OBJECT
public:
    enum class StartState { Connected, NotConnected, ChecksFailed };

    explicit TfrmDM(QObject *parent = nullptr);
    ~TfrmDM() override;

    static TfrmDM *instance();

    // Start-up checks, settings, connection. Returns ChecksFailed when a required file is missing
    // (the caller ends the program at once). Never throws: other errors go to the unhandled-error
    // handling and leave the connection closed.
    StartState start();

    // Reads TDBLink from LinkInfo.ocx, applying the defaults to empty values.
    static void ReadConnectionSettings();
    // The connection settings of TDBLink in the form the drivers take.
    static ConnectionSpec BuildConnectionSpec();
    // The embedded data file the settings name.
    static QString AccessDataFile();

    // Opens ADOConn from TDBLink. Never raises: a failure only leaves the connected flag false.
    bool OpenConnection();
    void CloseConnection();

    Database *ADOConn() const { return m_conn.get(); }
    bool connected() const;

    static const char *connectionName() { return "ADOConn"; }

private:
    std::unique_ptr<Database> m_conn;
};
