/*
 * Builds the input codes of Chinese text through the hanzi routines and the connection settings
 * for the SQLite and PostgreSQL back-ends, and appends text to files. The two builders fill a
 * ConnectionSpec. toString renders it for display with the password masked, and configure
 * registers it as a named Qt SQL connection without opening it.
 */
#include "untGDI.h"

#include "untHanzi.h"

#include <QFile>
#include <QSqlDatabase>

// Pinyin initials are built for the whole text first and only then cut to maxLength.
QString GetHZPY(const QString &text, int maxLength) {
    return hanzi::pinyinInitials(text).left(maxLength);
}

QString GetWBBM(const QString &text) {
    return hanzi::wubiInitials(text);
}

// Empty host, user and password and a port of 0 or less are left out, and the options never
// appear: "Driver=QPSQL;Host=db;Port=5433;Database=sales;User ID=sa;Password=******".
QString ConnectionSpec::toString() const {
    QStringList parts;
    parts << QStringLiteral("Driver=") + driver;
    if (!host.isEmpty())
        parts << QStringLiteral("Host=") + host;
    if (port > 0)
        parts << QStringLiteral("Port=") + QString::number(port);
    parts << QStringLiteral("Database=") + databaseName;
    if (!userName.isEmpty())
        parts << QStringLiteral("User ID=") + userName;
    if (!password.isEmpty())
        parts << QStringLiteral("Password=******");
    return parts.join(QLatin1Char(';'));
}

void ConnectionSpec::configure(const QString &connectionName) const {
    // An existing connection of that name is removed first, so addDatabase registers a fresh one
    // instead of replacing it with a warning.
    if (QSqlDatabase::contains(connectionName))
        QSqlDatabase::removeDatabase(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, connectionName);
    // Optional parts are set only when given, so the driver's defaults stay in force otherwise.
    db.setDatabaseName(databaseName);
    if (!host.isEmpty())
        db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    if (!userName.isEmpty())
        db.setUserName(userName);
    if (!password.isEmpty())
        db.setPassword(password);
    if (!options.isEmpty())
        db.setConnectOptions(options);
}

ConnectionSpec BuildConnectionStringOfAccess(const QString &dataFile) {
    ConnectionSpec settings;
    settings.driver = QStringLiteral("QSQLITE");
    settings.databaseName = dataFile;
    // SQLite waits up to 5000 ms for a lock held by another connection before the statement fails.
    settings.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
    return settings;
}

ConnectionSpec BuildConnectionStringOfMSSQL(const QString &serverAddress, const QString &databaseName,
                                            const QString &userName, const QString &password) {
    ConnectionSpec settings;
    settings.driver = QStringLiteral("QPSQL");
    settings.databaseName = databaseName.trimmed().toLower();
    settings.userName = userName;
    settings.password = password;
    // libpq gives up connecting after 5 seconds.
    settings.options = QStringLiteral("connect_timeout=5");

    QString address = serverAddress.trimmed();
    // These aliases of this computer's server become an empty host, which the driver takes as the
    // local socket.
    if (address.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 ||
        address == QLatin1String(".") ||
        address.compare(QLatin1String("(localdb)"), Qt::CaseInsensitive) == 0)
        address.clear();
    // "host,port" is how the original server addresses carried a port; "host:port" is accepted too
    // (but not for bare IPv6 addresses, which contain colons of their own).
    qsizetype sep = address.lastIndexOf(QLatin1Char(','));
    // A colon is used as the separator only when there is no comma and exactly one colon:
    // "db:5433" splits into host "db" and port 5433, while "::1" stays whole.
    if (sep < 0 && address.count(QLatin1Char(':')) == 1)
        sep = address.indexOf(QLatin1Char(':'));
    if (sep >= 0) {
        bool ok = false;
        // A port that is not a positive number is ignored, but its suffix is still cut off:
        // "db,abc" gives host "db" and the driver's default port.
        const int port = address.mid(sep + 1).trimmed().toInt(&ok);
        if (ok && port > 0)
            settings.port = port;
        address = address.left(sep).trimmed();
        // With a port given, a local alias needs a host to carry it: "(local),5433" gives host
        // "localhost", port 5433.
        if (address.compare(QLatin1String("(local)"), Qt::CaseInsensitive) == 0 ||
            address == QLatin1String("."))
            address = QStringLiteral("localhost");
    }
    settings.host = address;
    return settings;
}

// Append mode creates the file when it does not exist; the result tells only whether every byte
// was written.
bool WriteFileTxt(const QString &path, const QString &text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = text.toUtf8();
    return f.write(bytes) == bytes.size();
}
