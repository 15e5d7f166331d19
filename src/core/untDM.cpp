/*
 * Holds the one data module that turns the stored link settings into an open database connection.
 * start() runs the start-up checks, fills TDBLink from the link store with defaults, checks the
 * database those settings name, and then either opens the connection or returns and reports why it
 * cannot. OpenConnection closes any earlier connection first, migrates a database that already has
 * a schema, and then publishes the connection as the shared Database. CloseConnection withdraws it
 * only while it is still the shared one. RunInfo().Connected follows the outcome of each of these
 * steps.
 */
#include "untDM.h"

#include "untDBCheck.h"
#include "untErrors.h"
#include "untLinkStore.h"
#include "untLog.h"
#include "untMessages.h"
#include "untRecords.h"
#include "untSchema.h"
#include "untStartup.h"

#include <QDir>
#include <exception>

namespace {
// Points at the last TfrmDM constructed, which is what instance() returns. The destructor clears
// it only while it still points at that object, so a later module replaces an earlier one.
TfrmDM *g_instance = nullptr;

// Turns backslashes into slashes and appends one slash to a non-empty path; for example, "C:\Data"
// becomes "C:/Data/". An empty path stays empty.
QString withTrailingSlash(QString path) {
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}
} // namespace

TfrmDM::TfrmDM(QObject *parent) : QObject(parent) {
    g_instance = this;
}

TfrmDM::~TfrmDM() {
    CloseConnection();
    if (g_instance == this)
        g_instance = nullptr;
}

TfrmDM *TfrmDM::instance() {
    return g_instance;
}

TfrmDM::StartState TfrmDM::start() {
    try {
        // When the checks fail, start() returns before the settings are read, so TDBLink keeps the
        // values it had.
        if (!RunStartupChecks())
            return StartState::ChecksFailed;
        ReadConnectionSettings();
    } catch (const std::exception &e) {
        HandleUnhandledError(QString::fromUtf8(e.what()));
        RunInfo().Connected = false;
        return StartState::NotConnected;
    }
    // The database is checked before any connection is opened. The Unusable and NoDatabase
    // outcomes therefore return without OpenConnection opening or migrating anything.
    const DatabaseCheck check = CheckDatabase(BuildConnectionSpec());
    switch (check.state) {
    case DatabaseState::Ready:
        return OpenConnection() ? StartState::Connected : StartState::NotConnected;
    case DatabaseState::Absent:
        return StartState::NoDatabase;
    case DatabaseState::Empty:
        // An empty database counts as a first start only when DBKind is not 1. With DBKind 1 it
        // breaks out to the report, whose text then adds the hint to create the tables.
        if (DBLink().DBKind != 1)
            return StartState::NoDatabase;
        break;
    case DatabaseState::Unreachable:
        AppendLog(QStringLiteral("连接数据库失败: %1: %2").arg(check.location, check.cause));
        RunInfo().Connected = false;
        return StartState::NotConnected;
    case DatabaseState::Damaged:
    case DatabaseState::Foreign:
    case DatabaseState::Newer:
        break;
    }
    // Reached from Damaged, Foreign and Newer, and from Empty when DBKind is 1.
    ReportUnusableDatabase(check);
    return StartState::Unusable;
}

void TfrmDM::ReportUnusableDatabase(const DatabaseCheck &check) {
    QString text = check.message();
    if (check.state == DatabaseState::Empty)
        text += QStringLiteral("\n请先在本机执行 warv --init 创建本程序的数据表。");
    AppendLog(text);
    MessageBox(text + QStringLiteral("\n程序将退出, 数据库未作任何改动。"), QStringLiteral("初始化"),
               MsgIcon::Warning, mbOK, mbOK);
}

void TfrmDM::ReadConnectionSettings() {
    const LinkStore store(LinkStore::defaultPath());
    TDBLink &link = DBLink();
    bool ok = false;
    // A DBKIND value that does not parse as an integer becomes 0. BuildConnectionSpec treats 0
    // like every value other than 1, that is, as the embedded data file.
    const int kind = store.read(QStringLiteral("DBKIND")).trimmed().toInt(&ok);
    link.DBKind = ok ? kind : 0;

    // A key that is missing or empty takes the fallback. Only the password is read without a
    // default, so it may stay empty.
    const auto valueOr = [&](const char *key, const QString &fallback) {
        const QString v = store.read(QString::fromLatin1(key));
        return v.isEmpty() ? fallback : v;
    };
    link.DBAdd = valueOr("DBADD", QString::fromUtf8(kLocationLocal));
    // Normalised because AccessDataFile appends the file name directly to DBPath.
    link.DBPath = withTrailingSlash(valueOr("DBPATH", RunInfo().ProgramDir + QStringLiteral("Data/")));
    link.IP = valueOr("IP", QStringLiteral("(local)"));
    link.DBName = valueOr("DBNAME", QStringLiteral("WARV"));
    link.UserName = valueOr("USERNAME", QStringLiteral("sa"));
    link.UserPwd = store.read(QStringLiteral("UserPwd"));
}

QString TfrmDM::AccessDataFile() {
    return DBLink().DBPath + QStringLiteral("WARV.DB3");
}

ConnectionSpec TfrmDM::BuildConnectionSpec() {
    const TDBLink &link = DBLink();
    if (link.DBKind == 1)
        return BuildConnectionStringOfMSSQL(link.IP, link.DBName, link.UserName, link.UserPwd);
    return BuildConnectionStringOfAccess(AccessDataFile());
}

bool TfrmDM::OpenConnection() {
    // Closing first means a repeated call never leaves two connections or a shared pointer to an
    // old one.
    CloseConnection();
    try {
        m_conn = Database::open(BuildConnectionSpec(), QString::fromLatin1(connectionName()));
        if (schema::hasSchema(*m_conn))
            schema::migrate(*m_conn); // a database of an older version of the program
        // The connection is shared only after opening and migration succeeded. If either throws,
        // m_conn is reset, and the shared pointer is already cleared by CloseConnection.
        Database::setShared(m_conn.get());
        RunInfo().Connected = true;
    } catch (const DbError &e) {
        AppendLog(QStringLiteral("连接数据库失败: %1").arg(e.message()));
        m_conn.reset();
        RunInfo().Connected = false;
    } catch (...) {
        m_conn.reset();
        RunInfo().Connected = false;
    }
    return RunInfo().Connected;
}

void TfrmDM::CloseConnection() {
    // The shared pointer is cleared only when it is this module's connection, so a Database shared
    // by another owner stays in place.
    if (m_conn && Database::shared() == m_conn.get())
        Database::setShared(nullptr);
    m_conn.reset();
    RunInfo().Connected = false;
}

bool TfrmDM::connected() const {
    // Asks the Database itself whether it is still open, rather than reading RunInfo().Connected.
    return m_conn && m_conn->isOpen();
}
