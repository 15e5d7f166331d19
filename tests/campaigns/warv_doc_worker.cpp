// A workstation that saves random documents through the editors until its time is up (or until it
// is killed, for the crash campaign). It prints "ready" once connected, a line per operation that
// was not saved ("refused\t<operation>\t<message>" or "failed\t..."), and at the end
// "done\t<saved>\t<deleted>\t<refused>\t<failed>".
//
//   warv_doc_worker --backend sqlite|postgres --location FILE|DATABASE --seed N
//                   [--seconds S] [--stock-safe] [--warehouses N] [--items N]
//
// --stock-safe: negative stock forbidden, only work that cannot take a balance below zero, changes
// and deletions among the three newest documents of a kind (clients meet on them).

#include "RandomDocuments.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untDb.h"
#include "untGDI.h"
#include "untRecords.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform's notes on window calls it ignores, and the missing runtime directory
    // of a session without a desktop, are no news here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (!message.startsWith(QStringLiteral("This plugin does not support")) &&
            !message.startsWith(QStringLiteral("QStandardPaths: XDG_RUNTIME_DIR")))
            std::cerr << qPrintable(qFormatLogMessage(type, {}, message)) << std::endl;
    });
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption backend(QStringLiteral("backend"), QString(), QStringLiteral("kind"));
    const QCommandLineOption location(QStringLiteral("location"), QString(), QStringLiteral("where"));
    const QCommandLineOption seed(QStringLiteral("seed"), QString(), QStringLiteral("n"),
                                  QStringLiteral("1"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QString(), QStringLiteral("s"),
                                     QStringLiteral("0"));
    const QCommandLineOption stockSafe(QStringLiteral("stock-safe"));
    const QCommandLineOption warehouses(QStringLiteral("warehouses"), QString(), QStringLiteral("n"),
                                        QStringLiteral("3"));
    const QCommandLineOption items(QStringLiteral("items"), QString(), QStringLiteral("n"),
                                   QStringLiteral("8"));
    parser.addOptions({backend, location, seed, seconds, stockSafe, warehouses, items});
    parser.process(app);

    const bool postgres = parser.value(backend) == QStringLiteral("postgres");
    const ConnectionSpec conn = postgres ? postgresSpec(parser.value(location))
                                         : BuildConnectionStringOfAccess(parser.value(location));
    std::unique_ptr<Database> db;
    try {
        db = Database::open(conn, QStringLiteral("worker"));
    } catch (const std::exception &e) {
        std::cerr << "cannot open the database: " << e.what() << std::endl;
        return 2;
    }
    Database::setShared(db.get());
    ScriptedMessages messages;
    QTemporaryDir home;
    RunInfo().ProgramDir = home.path() + QLatin1Char('/');
    OperatorInfo().OperatorName = QStringLiteral("工作站");
    GSSSInfo() = TGSSSInfo();

    RandomOperationsOptions options;
    options.warehouses = parser.value(warehouses).toInt();
    options.items = parser.value(items).toInt();
    if (parser.isSet(stockSafe)) {
        options.stockSafe = true;
        options.switchNegativeStock = false;
        options.recentDocuments = 3;
    }
    int saved = 0, deleted = 0, refused = 0, failed = 0;
    {
        RandomDocumentOperations random(*db, messages, parser.value(seed).toUInt(), options);
        std::cout << "ready" << std::endl;
        const qint64 limit = parser.value(seconds).toLongLong() * 1000;
        QElapsedTimer clock;
        clock.start();
        while (limit == 0 || clock.elapsed() < limit) {
            const RandomDocumentOperations::Result r = random.step();
            switch (r.outcome) {
            case RandomDocumentOperations::Outcome::Saved:
                ++(r.operation.startsWith(QStringLiteral("删除")) ? deleted : saved);
                break;
            case RandomDocumentOperations::Outcome::Refused:
                ++refused;
                std::cout << "refused\t" << r.operation.toStdString() << '\t'
                          << r.message.simplified().toStdString() << std::endl;
                break;
            case RandomDocumentOperations::Outcome::Failed:
                ++failed;
                std::cout << "failed\t" << r.operation.toStdString() << '\t'
                          << r.message.simplified().toStdString() << std::endl;
                break;
            }
        }
    }
    std::cout << "done\t" << saved << '\t' << deleted << '\t' << refused << '\t' << failed << std::endl;
    Database::setShared(nullptr);
    db->close();
    return 0;
}
