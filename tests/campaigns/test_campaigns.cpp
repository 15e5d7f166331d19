#include "Campaigns.h"
#include "RandomDocuments.h"
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untIntegrity.h"
#include "untRecords.h"

#include <QTemporaryDir>

#include <random>

namespace {

quint32 seedFromEnvironment() {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("WARV_RANDOM_SEED").toUInt(&ok);
    return ok ? seed : std::random_device{}();
}

int numberFromEnvironment(const char *name, int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok ? n : fallback;
}

// A database with a few warehouses and items, an operator and the default settings; the log goes
// into a directory of the test's own.
class RandomOperationsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        savedOperator = OperatorInfo();
        savedSettings = GSSSInfo();
        savedProgramDir = RunInfo().ProgramDir;
        OperatorInfo().OperatorName = QStringLiteral("测试员");
        GSSSInfo() = TGSSSInfo();
        RunInfo().ProgramDir = home.path() + QLatin1Char('/');
        SeedRandomMasterData(db(), 3, 8);
    }
    void TearDown() override {
        if (!IsSkipped()) {
            OperatorInfo() = savedOperator;
            GSSSInfo() = savedSettings;
            RunInfo().ProgramDir = savedProgramDir;
        }
        BackendTest::TearDown();
    }

    QTemporaryDir home;
    TOperatorInfo savedOperator;
    TGSSSInfo savedSettings;
    QString savedProgramDir;
};

// Thousands of random document operations (every kind and the opening stock: new, changed lines,
// removed lines, added lines, back-dated, deleted), negative stock allowed or forbidden at random:
// none fails other than by a stock refusal, and the balance, ledger and closings always agree with
// the documents. The check runs after each of the first operations and then after every tenth.
TEST_P(RandomOperationsTest, StockAlwaysAgreesWithTheDocuments) {
    const quint32 seed = seedFromEnvironment();
    const int operations = numberFromEnvironment("WARV_RANDOM_OPERATIONS", 1500);
    const int checkedEach = numberFromEnvironment("WARV_RANDOM_CHECKED_EACH", 250);
    SCOPED_TRACE("WARV_RANDOM_SEED=" + std::to_string(seed));
    RandomDocumentOperations random(db(), testMessages(), seed);
    for (int n = 1; n <= operations; ++n) {
        const RandomDocumentOperations::Result r = random.step();
        ASSERT_NE(r.outcome, RandomDocumentOperations::Outcome::Failed)
            << "operation " << n << ": " << r.operation.toStdString() << ": " << r.message.toStdString();
        if (n <= checkedEach || n % 10 == 0 || n == operations) {
            const IntegrityReport report = CheckIntegrity(db());
            ASSERT_TRUE(report.clean()) << "after operation " << n << " (" << r.operation.toStdString()
                                        << "): " << report.error.toStdString()
                                        << report.differences.join(QLatin1Char('\n')).toStdString();
        }
    }
    // Every kind was created, changed and deleted, and the stock test refused some saves.
    const QMap<QString, int> &tally = random.tally();
    QStringList summary;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        summary << it.key() + QLatin1Char('=') + QString::number(it.value());
    for (const char *kind : {"入库单", "入库退货单", "出库单", "出库退货单", "调拨单", "组装单", "拆卸单"})
        for (const char *operation : {"新增 ", "修改 ", "删除 "})
            EXPECT_GT(tally.value(QString::fromUtf8(operation) + QString::fromUtf8(kind) +
                                  QStringLiteral(" saved")),
                      0)
                << operation << kind << "\n"
                << summary.join(QLatin1Char(' ')).toStdString();
    EXPECT_GT(tally.value(QStringLiteral("库存初始化 saved")), 0);
    int refused = 0;
    for (auto it = tally.cbegin(); it != tally.cend(); ++it)
        refused += it.key().endsWith(QStringLiteral("refused")) ? it.value() : 0;
    EXPECT_GT(refused, 0);
    std::cout << summary.join(QLatin1Char(' ')).toStdString() << std::endl;
}

WARV_INSTANTIATE_BACKENDS(RandomOperationsTest);

std::string lines(const QStringList &list) {
    return list.join(QLatin1Char('\n')).toStdString();
}

class CampaignTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres && !postgresConfigured())
            GTEST_SKIP() << "no PostgreSQL test cluster";
    }
};

// A worker saving random documents is killed at random moments: after every kill the database
// opens, is sound, and holds every document whole with its postings, or not at all.
TEST_P(CampaignTest, AKilledWorkerLeavesEachDocumentWholeOrAbsent) {
    const quint32 seed = seedFromEnvironment();
    SCOPED_TRACE("WARV_RANDOM_SEED=" + std::to_string(seed));
    const int kills = GetParam() == Backend::Sqlite ? 20 : 8;
    const CrashCampaignResult result =
        RunCrashCampaign(QStringLiteral(WARV_DOC_WORKER), GetParam(), kills, seed);
    EXPECT_EQ(result.kills, kills);
    EXPECT_EQ(lines(result.differences), "");
    EXPECT_GT(result.documents, 0);
}

// Two clients save, change and delete documents of a few items at once with negative stock
// forbidden: no balance goes negative, no number is taken twice, nothing is lost, and nobody sees
// an error other than a stock refusal or a document changed meanwhile.
TEST_P(CampaignTest, ConcurrentClientsKeepStockNumbersAndBalancesSound) {
    if (GetParam() != Backend::Postgres)
        GTEST_SKIP() << "clients share the server back-end";
    const quint32 seed = seedFromEnvironment();
    SCOPED_TRACE("WARV_RANDOM_SEED=" + std::to_string(seed));
    const ConcurrencyCampaignResult result =
        RunConcurrencyCampaign(QStringLiteral(WARV_DOC_WORKER), 2, 5, seed);
    EXPECT_EQ(lines(result.errors), "");
    EXPECT_EQ(lines(result.differences), "");
    EXPECT_GT(result.saves, 0);
}

WARV_INSTANTIATE_BACKENDS(CampaignTest);

} // namespace
