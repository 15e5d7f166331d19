/*
 * Runs the built warv program as a separate process with its report subcommand, and checks what it
 * writes as JSON, CSV and PDF, plus how it fails. The fixture seeds items, posts two stock lines
 * through StockPosting, copies the kcb.rpt template into a temporary home, and writes a link store
 * there that points at the test database. run passes that home, the word "report" and the test's
 * arguments, then collects the exit code and both output streams. Expected values come either from
 * the same report run in-process or from literal screen texts.
 */
#include "MovementDocuments.h"
#include "TestDatabase.h"
#include "untLinkStore.h"
#include "untPosting.h"
#include "untReportCommand.h"
#include "untStockReports.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Outcome {
    // Stays at -1 when the process did not exit normally, so a crash never reads as success or as
    // a particular error code.
    int status = -1;
    QByteArray out, err;
};

// The program, run with a home whose link store names the test database.
class ReportCommandTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // A's name holds a comma so the CSV quoting can be checked. Only A is given a Kcxx value.
        for (const char *sql :
             {"insert into Ck (ID, Name) values ('001', '一号库')",
              "insert into CodeTree ([Code], ID, Name, Parent) values ('Wllb', '01', '五金', '--')",
              "insert into Stuff (ID, Name, LbID, Kcxx) values ('A', '螺钉, 大', '01', 10)",
              "insert into Stuff (ID, Name, LbID) values ('B', '钢板', '01')"})
            db().exec(QString::fromUtf8(sql));
        // The "*001" posting of A, 3 for 10, shows up below in the "*001Money" column as 10 and as
        // an in price of 10 / 3. The test later expects B, posted under "*003", to end March at
        // −2.
        StockPosting p(db());
        p.post(QStringLiteral("001"), QStringLiteral("*001"), QStringLiteral("A"), QStringLiteral("3"),
               QStringLiteral("10"), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        p.post(QStringLiteral("001"), QStringLiteral("*003"), QStringLiteral("B"), QStringLiteral("2"),
               QStringLiteral("5"), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
        // The PDF output reads its template from the Report folder under the home passed with
        // --home, so kcb.rpt is copied there.
        QDir(m_home.path()).mkpath(QStringLiteral("Report"));
        QFile::copy(QStringLiteral(WARV_PROGRAM_DIR "Report/kcb.rpt"),
                    m_home.filePath(QStringLiteral("Report/kcb.rpt")));
        LinkStore store(m_home.filePath(QStringLiteral("LinkInfo.ocx")));
        store.createEmpty();
        // For Postgres the link store gets DBKIND 1, host and port joined by a comma, the database
        // name and the credentials. Otherwise it gets DBKIND 0 and the folder holding the database
        // file.
        if (isPostgres()) {
            const ConnectionSpec conn = postgresSpec(testDb().location());
            store.write({{QStringLiteral("DBKIND"), QStringLiteral("1")},
                         {QStringLiteral("IP"), conn.host + QLatin1Char(',') + QString::number(conn.port)},
                         {QStringLiteral("DBNAME"), testDb().location()},
                         {QStringLiteral("USERNAME"), conn.userName},
                         {QStringLiteral("UserPwd"), conn.password}});
        } else {
            store.write({{QStringLiteral("DBKIND"), QStringLiteral("0")},
                         {QStringLiteral("DBPATH"), QFileInfo(testDb().location()).absolutePath()}});
        }
    }
    // An empty home means the fixture's prepared home; a different home is passed only to check a
    // missing link store.
    Outcome run(const QStringList &args, const QString &home = {}) {
        QProcess p;
        p.start(QStringLiteral(WARV_PROGRAM_DIR "warv"),
                QStringList{QStringLiteral("--home"), home.isEmpty() ? m_home.path() : home,
                            QStringLiteral("report")} +
                    args);
        // Waits at most 60 seconds for the program to finish.
        p.waitForFinished(60000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    QTemporaryDir m_home;
};

TEST_P(ReportCommandTest, JsonGivesTheScreensRowsUnroundedWithNulls) {
    const Outcome r =
        run({QStringLiteral("balance-detail"), QStringLiteral("--from"), QStringLiteral("2024-03-01"),
             QStringLiteral("--to"), QStringLiteral("2024-03-31"), QStringLiteral("--format=json")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    // Runs the same period with empty filters in-process, so the exported row count must match
    // what the screen's engine produces.
    const StockReportResult expected = RunStockReport(
        db(), PrepareInOutDetail(db(), {QDate(2024, 3, 1), QDate(2024, 3, 31), {}, {}}), InOutDetailFields());
    ASSERT_EQ(rows.size(), expected.rows.size());
    ASSERT_EQ(rows.size(), 2);
    const QJsonObject a = rows.at(0).toObject();
    EXPECT_EQ(a.value(QStringLiteral("StuffID")).toString(), QStringLiteral("A"));
    // A value the report leaves empty comes out as a JSON null rather than 0.
    EXPECT_TRUE(a.value(QStringLiteral("BeginAmount")).isNull());
    EXPECT_DOUBLE_EQ(a.value(QStringLiteral("*001Money")).toDouble(), 10);
    // Only the screen's displayed columns are exported, even though the underlying rows have more
    // fields.
    EXPECT_FALSE(a.contains(QStringLiteral("WarehouseID"))); // not a column of the screen
    EXPECT_DOUBLE_EQ(rows.at(1).toObject().value(QStringLiteral("EndAmount")).toDouble(), -2);

    const Outcome s = run({QStringLiteral("balance-summary"), QStringLiteral("--from"),
                           QStringLiteral("2024-03-01"), QStringLiteral("--to"), QStringLiteral("2024-03-31"),
                           QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(s.status, 0) << s.err.toStdString();
    const QJsonObject sa = QJsonDocument::fromJson(s.out).array().at(0).toObject();
    // The in price is exported unrounded: 10 money over 3 units.
    EXPECT_DOUBLE_EQ(sa.value(QStringLiteral("InUnitPrice")).toDouble(), 10.0 / 3); // unrounded
}

TEST_P(ReportCommandTest, CsvShowsTheDisplayedTextsAndPdfUsesTheTemplate) {
    const Outcome r = run({QStringLiteral("stock")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // CSV rows end in CRLF; the three lines are the header and the two items.
    const QStringList lines = QString::fromUtf8(r.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0),
              QStringLiteral("仓库,物品类别,物品编码,物品名称,规格,单位,数量,单价,金额,最近入库,最近出库"));
    // The name is quoted because of its comma. The price 10 / 3 is rounded to the displayed 3.33,
    // and the empty columns stay as bare commas.
    EXPECT_EQ(lines.at(1), QStringLiteral("一号库,五金,A,\"螺钉, 大\",,,3,3.33,10.00,,"));
    // The search keeps only item B, so the output is a header and one row, with two line ends.
    EXPECT_EQ(run({QStringLiteral("stock"), QStringLiteral("--find"), QStringLiteral("钢")}).out.count('\n'),
              2);

    const Outcome shortage = run({QStringLiteral("shortage")});
    EXPECT_TRUE(QString::fromUtf8(shortage.out).contains(QStringLiteral("低于库存下限")));

    const QString pdf = m_home.filePath(QStringLiteral("kcb.pdf"));
    const Outcome p = run({QStringLiteral("stock"), QStringLiteral("--format"), QStringLiteral("pdf"),
                           QStringLiteral("--out"), pdf});
    ASSERT_EQ(p.status, 0) << p.err.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Checks only the PDF file signature, not the page content.
    EXPECT_TRUE(file.read(5) == "%PDF-");

    // The heading's period reads as on the screen, in the program's Chinese date format.
    const QString crc = m_home.filePath(QStringLiteral("crc.pdf"));
    ASSERT_EQ(run({QStringLiteral("balance-detail"), QStringLiteral("--from"), QStringLiteral("2024-03-01"),
                   QStringLiteral("--to"), QStringLiteral("2024-03-31"), QStringLiteral("--format"),
                   QStringLiteral("pdf"), QStringLiteral("--out"), crc})
                  .status,
              0);
    QProcess text;
    // The period check needs the external pdftotext tool to extract the PDF's text to standard
    // output.
    text.start(QStringLiteral("pdftotext"), {crc, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    EXPECT_TRUE(
        QString::fromUtf8(text.readAllStandardOutput()).contains(QStringLiteral("日期:2024/3/1/2024/3/31")));
}

TEST_P(ReportCommandTest, MovementReportsWithFiltersAndGrouping) {
    // The partner type is bound as a parameter rather than written into the SQL text.
    db().exec(QStringLiteral("insert into Client (ID, [Type], Name) values ('S1', ?, '宏达')"),
              {QStringLiteral("供应商")});
    const QString rk = QStringLiteral("WlrkList");
    AddDocumentLine(db(), {rk, "*001", QDateTime(QDate(2024, 3, 2), QTime(0, 0)), "A", 3, 10, "001", "S1"},
                    1);
    AddDocumentLine(db(), {rk, "*002", QDateTime(QDate(2024, 3, 4), QTime(0, 0)), "A", 1, 2.5, "001", "S1"},
                    2);
    // This B line has no supplier, so filtering on S1 below drops it.
    AddDocumentLine(db(), {rk, "*001", QDateTime(QDate(2024, 3, 4), QTime(0, 0)), "B", 1, 1, "001", ""}, 3);
    const QStringList march{QStringLiteral("--from"), QStringLiteral("2024-03-01"), QStringLiteral("--to"),
                            QStringLiteral("2024-03-31")};

    const Outcome byDate = run(QStringList{QStringLiteral("receipt-summary")} + march +
                               QStringList{QStringLiteral("--group"), QStringLiteral("date"),
                                           QStringLiteral("--format"), QStringLiteral("json")});
    ASSERT_EQ(byDate.status, 0) << byDate.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(byDate.out).array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("X1")).toString(), QStringLiteral("2024-03-04"));
    // The 4 March row holds the "*002" line in its Out columns: 1 for 2.5.
    EXPECT_DOUBLE_EQ(rows.at(1).toObject().value(QStringLiteral("OutMoney")).toDouble(), 2.5);
    // The 2 March row has no out line, so OutAmount comes out as null.
    EXPECT_TRUE(rows.at(0).toObject().value(QStringLiteral("OutAmount")).isNull());
    EXPECT_DOUBLE_EQ(rows.at(0).toObject().value(QStringLiteral("EndUnitPrice")).toDouble(), 10.0 / 3);

    const Outcome detail = run(
        QStringList{QStringLiteral("receipt-detail"), QStringLiteral("--supplier"), QStringLiteral("S1")} +
        march);
    ASSERT_EQ(detail.status, 0) << detail.err.toStdString();
    const QStringList lines = QString::fromUtf8(detail.out).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0),
              QStringLiteral(
                  "物品编码,物品名称,规格,单位,入库数量,入库金额,退库数量,退库金额,实入数量,单价,实入金额"));
    // Worked row: received 3 for 10.00, returned 1 for 2.50, net 2 for 7.50, and a unit price of
    // 7.50 / 2 = 3.75.
    EXPECT_EQ(lines.at(1), QStringLiteral("A,\"螺钉, 大\",,,3,10.00,1,2.50,2,3.75,7.50"));

    const QString pdf = m_home.filePath(QStringLiteral("rk4.pdf"));
    const Outcome p = run(QStringList{QStringLiteral("receipt-summary"), QStringLiteral("--format"),
                                      QStringLiteral("pdf"), QStringLiteral("--out"), pdf} +
                          march);
    ASSERT_EQ(p.status, 0) << p.err.toStdString();
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST_P(ReportCommandTest, BadArgumentsAndMissingDatabasesWriteNothing) {
    const QString out = m_home.filePath(QStringLiteral("out.csv"));
    QTemporaryDir empty;
    // The cases are: an unknown report, an impossible date, a reversed period, options the report
    // does not take, an unknown format, warehouse, supplier or kind, a search combined with a
    // warehouse, and a home with no link store.
    struct Case {
        QStringList args;
        QString home;
    } cases[] = {
        {{QStringLiteral("nosuch")}, {}},
        {{QStringLiteral("balance-detail"), QStringLiteral("--from"), QStringLiteral("2024-02-30")}, {}},
        {{QStringLiteral("balance-detail"), QStringLiteral("--from"), QStringLiteral("2024-03-02"),
          QStringLiteral("--to"), QStringLiteral("2024-03-01")},
         {}},
        {{QStringLiteral("shortage"), QStringLiteral("--find"), QStringLiteral("x")}, {}},
        {{QStringLiteral("stock"), QStringLiteral("--format"), QStringLiteral("xml")}, {}},
        {{QStringLiteral("stock"), QStringLiteral("--warehouse"), QStringLiteral("009")}, {}},
        {{QStringLiteral("stock"), QStringLiteral("--find"), QStringLiteral("A"),
          QStringLiteral("--warehouse"), QStringLiteral("001")},
         {}},
        {{QStringLiteral("stock")}, empty.path()},
        {{QStringLiteral("receipt-summary"), QStringLiteral("--group"), QStringLiteral("client")}, {}},
        {{QStringLiteral("receipt-detail"), QStringLiteral("--group"), QStringLiteral("date")}, {}},
        {{QStringLiteral("receipt-detail"), QStringLiteral("--supplier"), QStringLiteral("S9")}, {}},
        {{QStringLiteral("assembly-detail"), QStringLiteral("--kind"), QStringLiteral("入库单")}, {}},
        {{QStringLiteral("transfer-summary"), QStringLiteral("--category"), QStringLiteral("01")}, {}},
    };
    for (const Case &c : cases) {
        // Each case asks for an output file, so a failure must leave that file absent as well as
        // return nonzero with a message on standard error.
        const Outcome r = run(c.args + QStringList{QStringLiteral("--out"), out}, c.home);
        EXPECT_NE(r.status, 0) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty());
        EXPECT_FALSE(QFile::exists(out));
    }
    // The empty home must still be empty afterwards, so a missing link store makes the program
    // create no files there.
    EXPECT_TRUE(QDir(empty.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Runs every test of this fixture once per configured backend.
WARV_INSTANTIATE_BACKENDS(ReportCommandTest);

} // namespace
