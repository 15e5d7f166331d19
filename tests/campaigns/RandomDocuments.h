#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <random>

class Database;
class ScriptedMessages;

// Random work on the stock documents, done the way a user does it: through the document lists and
// editors (and the opening stock dialog), typed into their inputs and data sets, saved and deleted
// with their buttons. Shared by the randomised test, the crash campaign's worker and the
// concurrency campaign's clients.

// Warehouses W1..Wn, items I01..Inn (a category each), a supplier S01, a customer C01.
void SeedRandomMasterData(Database &db, int warehouses, int items);

struct RandomOperationsOptions {
    int warehouses = 3;
    int items = 8;
    // Negative stock (HKCCK) is switched at random before every operation; false keeps it forbidden.
    bool switchNegativeStock = true;
    // Only work that can never take a balance below zero while negative stock is forbidden: no
    // opening stock, receipts and returns added but never changed or deleted; issues, receipt
    // returns, transfers and assemblies added, changed and deleted (these take stock and are tested).
    bool stockSafe = false;
    // Changes and deletions choose among this many documents of the kind with the highest numbers
    // (0: among all), so that concurrent clients meet on the same documents.
    int recentDocuments = 0;
    // Back-dated documents reach this many days into the past.
    int backdateDays = 400;
};

class RandomDocumentOperations {
public:
    enum class Outcome { Saved, Refused, Failed };
    struct Result {
        QString operation; // "新增 入库单", "修改 调拨单", "删除 出库单", "库存初始化"
        Outcome outcome = Outcome::Saved;
        QString message; // what the user was told (and the log's reason for a failure)
    };

    // `db` is the shared connection the screens use; `messages` answers their questions.
    RandomDocumentOperations(Database &db, ScriptedMessages &messages, quint32 seed,
                             RandomOperationsOptions options = {});
    ~RandomDocumentOperations();

    // One random operation; every screen it opened is closed again.
    Result step();

    // Operations per "operation outcome" text, for reports.
    const QMap<QString, int> &tally() const { return m_tally; }

    struct Kind;

private:
    Result newDocument(const Kind &kind);
    Result changeDocument(const Kind &kind, bool remove);
    Result openingStock();
    Result finish(Result result, bool saved);
    void fillLines(class TfrmDocEdit *doc, bool lower, int count);
    void typeLine(class TDataSet *lines, bool fresh);
    QString randomStored(const Kind &kind);
    QString item();
    QString warehouse();
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }
    QString logTail();

    Database &m_db;
    ScriptedMessages &m_messages;
    RandomOperationsOptions m_options;
    std::mt19937 m_random;
    QMap<QString, int> m_tally;
    qint64 m_logSize = 0;
};
