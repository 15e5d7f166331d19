/*
 * Builds the shared ground for the document tests: DocumentsTest extends BackendTest with a fixed
 * data set, a pinned clock and a program directory of report templates that the test owns, and
 * TearDown restores the global operator, settings and program directory. The helpers drive screens
 * the way a user does: open a list, open its editor, fill the header, type grid lines, save, then
 * close and keep the number for reopening later. snapshot and expectStockInvariant read the stock
 * tables directly. Tests use them to show that a refused save wrote nothing, and that balances,
 * ledger rows and document lines agree.
 */
#pragma once

#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untCkEdit.h"
#include "untCkList.h"
#include "untDates.h"
#include "untDocStock.h"
#include "untNumbers.h"
#include "untPosting.h"
#include "untRecords.h"
#include "untReportPreview.h"
#include "untRkEdit.h"
#include "untRkList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <thread>

// Shared by the document tests: the fixture and its helpers.

inline void settle() {
    // Deferred deletes are flushed first, so objects queued with deleteLater are destroyed before
    // the remaining events run and before the test goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Searches the screen's descendants by object name and returns null when none matches, so callers
// that trigger the result directly assume the action exists.
inline QAction *action(QObject *screen, const char *name) {
    return screen->findChild<QAction *>(QString::fromLatin1(name));
}

// The test sources hold UTF-8 literals, so SQL text and expected messages go through fromUtf8, not
// Latin-1.
inline QString text(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// Two warehouses, three items (one stopped), a supplier, a customer and an employee; the clock
// pinned, default settings, the report templates in a program directory of the test's own.
class DocumentsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // When the base skipped this backend, nothing global is touched; TearDown checks the same
        // flag, so it restores only what was saved here.
        if (IsSkipped())
            return;
        // Pins the current time, so anything dated from the clock gets the same value on every
        // run.
        setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        // The globals are saved before they are changed, and TearDown writes them back, so one
        // test's settings do not leak into the next.
        savedOperator = OperatorInfo();
        savedSettings = GSSSInfo();
        savedProgramDir = RunInfo().ProgramDir;
        OperatorInfo().OperatorName = text("测试员");
        // Default-constructed settings, so each test starts from the same flags and sets only the
        // ones it exercises, such as HKCCK and SGXJKD.
        GSSSInfo() = TGSSSInfo();
        QDir(home.path()).mkpath(QStringLiteral("Report"));
        // Copies each named template from the build's program directory into the temporary home;
        // ProgramDir is then pointed there so printing reads these copies.
        for (const char *name : {"rk", "rk2", "ck", "ck2", "tp", "tp2", "Zzcx", "Zzcx2"})
            QFile::copy(QStringLiteral(WARV_PROGRAM_DIR "Report/%1.rpt").arg(QLatin1String(name)),
                        home.filePath(QStringLiteral("Report/%1.rpt").arg(QLatin1String(name))));
        RunInfo().ProgramDir = home.path() + QLatin1Char('/');
        exec("insert into Ck (ID, [Name]) values ('01', '主仓'), ('02', '副仓')");
        // A3 is stopped; the assembly test relies on this, because typing it into a grid finds no
        // item and the line is dropped.
        exec("insert into Stuff (ID, [Name], Unit, Specs, PYJM, WBJM, Ckjj, Sgjj, Cksj, Sdsj, Kczx, Kcxx, "
             "Sjrkdj, Sjckdj, [Stop]) values "
             "('A1', '螺丝', '个', 'M6', 'LS', 'RWLL', 1.5, 2, 3, 2.5, 100, 5, 1.2, 2.8, 0), "
             "('A2', '垫片', '片', 'D6', 'DP', 'FTTH', 0.5, 0, 0.9, 0, 50, 2, 0.4, 0.8, 0), "
             "('A3', '旧件', '个', '', 'JJ', 'HHWW', 9, 9, 9, 9, 0, 0, 9, 9, 1)");
        exec("insert into [Client] (ID, [Type], [Name], Linkman, Mp, [Add], PYJM, WBJM) values "
             "('S01', '供应商', '甲供应', '王经理', '13800000000', '北京路1号', 'JGY', 'LWY'), "
             "('C01', '客户', '乙客户', '李经理', '13900000000', '上海路2号', 'YKH', 'NPK')");
        exec("insert into Employee (ID, [Name], PYJM, WBJM, [Stop]) values ('E01', '张三', 'ZS', 'XA', 0), "
             "('E02', '李四', 'LS4', 'SL', 1)");
    }
    void TearDown() override {
        if (!IsSkipped()) {
            // Every screen still open is deleted before the globals are restored, so no screen
            // outlives the settings it was built with; settle then processes what the deletions
            // leave queued.
            for (TfrmBase *s : TfrmBase::openScreens())
                delete s;
            settle();
            OperatorInfo() = savedOperator;
            GSSSInfo() = savedSettings;
            RunInfo().ProgramDir = savedProgramDir;
            clearPinnedNow();
        }
        BackendTest::TearDown();
    }

    // Raw SQL on the test connection, used for fixture rows and planted data rather than going
    // through the screens.
    void exec(const char *sql) { db().exec(text(sql)); }
    QVariant scalar(const char *sql) { return db().scalar(text(sql)); }
    double balance(const char *warehouse, const char *item) {
        return db()
            .scalar(QStringLiteral("select [Amount] from WlKcl where WarehouseID = ? and StuffID = ?"),
                    {QString::fromLatin1(warehouse), QString::fromLatin1(item)})
            .toDouble();
    }

    // The list is not deleted here; TearDown deletes whatever TfrmBase::openScreens still lists.
    template <class List> List *openList() {
        auto *list = new List;
        list->showScreen();
        return list;
    }
    template <class List> TfrmDocEdit *newDocument() {
        // The editor comes from the list, so the list is its owner screen; closed() relies on this
        // to close both at once.
        return openList<List>()->OpenEditor(TfrmEditorBase::omNew);
    }
    // Opens the stored document through its list, in the mode given.
    template <class List> TfrmDocEdit *stored(const QString &number, int mode) {
        List *list = openList<List>();
        // The EXPECT only records a failure: OpenEditor still runs on whatever row is current, and
        // the message carries the number that was not found.
        EXPECT_TRUE(list->AQryMaster->locate(QStringLiteral("ID"), number)) << number.toStdString();
        return list->OpenEditor(mode);
    }

    // Header entries as a user makes them: the warehouse, the partner and handler typed and left.
    void fillHeader(TfrmDocEdit *doc, const char *warehouse, const char *partner = "") {
        // The warehouse is chosen by key. The partner is typed as text, and edtSupplierExit runs
        // as it would when the user leaves the box.
        doc->edtWarehouse->chooseKey(QString::fromLatin1(warehouse));
        // When the screen has no partner box, the pointer is null and only the warehouse is set.
        if (doc->edtSupplier) {
            doc->edtSupplier->setText(text(partner));
            doc->edtSupplierExit();
        }
    }
    // A line typed into the grid: the item text in 物品编码, then quantity and price.
    void typeLine(TfrmDocEdit *doc, const char *item, QVariant amount = {}, QVariant price = {}) {
        TDataSet *lines = doc->AQryList;
        // A new line is appended unless the current line is still being edited and has no StuffID
        // yet. This reuses a blank starting line instead of leaving an empty row behind. An empty
        // grid always gets a fresh line; after 'A1' has been typed, the next call appends.
        if (lines->isEmpty() || !lines->editing() || !lines->value(QStringLiteral("StuffID")).isNull())
            lines->append();
        lines->setValue(QStringLiteral("StuffID"), text(item));
        // Quantity and price are written only when given, so a line can carry just its item.
        if (amount.isValid())
            lines->setValue(QStringLiteral("Amount"), amount);
        if (price.isValid())
            lines->setValue(QStringLiteral("UnitPrice"), price);
    }
    // The number of the document; its list and editor are closed.
    QString closed(TfrmDocEdit *doc) {
        // The number is read before the screens close; settle then lets the closed screens be
        // destroyed so the next step starts without them.
        const QString number = doc->AQryMaster->value(QStringLiteral("ID")).toString();
        doc->ownerScreen()->closeScreen();
        settle();
        return number;
    }
    bool save(TfrmDocEdit *doc) {
        // Messages are cleared first, so lastText after a refused save is this save's message and
        // not an earlier one.
        testMessages().clear();
        return doc->SaveDocument();
    }
    QString savedReceipt(const char *warehouse,
                         std::initializer_list<std::pair<const char *, double>> lines) {
        // Saves a receipt from S01 with one line per pair (quantity only, no price) and returns
        // its number; a failed save is recorded, but the number is still returned.
        TfrmDocEdit *doc = newDocument<TfrmRkList>();
        fillHeader(doc, warehouse, "S01");
        for (const auto &line : lines)
            typeLine(doc, line.first, line.second);
        EXPECT_TRUE(save(doc)) << testMessages().lastText().toStdString();
        return closed(doc);
    }
    QString savedIssue(const char *warehouse, std::initializer_list<std::pair<const char *, double>> lines) {
        // Same as savedReceipt, for an issue to customer C01.
        TfrmDocEdit *doc = newDocument<TfrmCkList>();
        fillHeader(doc, warehouse, "C01");
        for (const auto &line : lines)
            typeLine(doc, line.first, line.second);
        EXPECT_TRUE(save(doc)) << testMessages().lastText().toStdString();
        return closed(doc);
    }

    // What the stock tables and the documents hold, for before/after comparisons.
    QString snapshot() {
        QStringList parts;
        // Each query adds one value per column, formatted with four decimals, so two snapshots
        // compare as plain strings; a sum over no rows is null and formats as 0.0000.
        for (const char *sql : {"select count(*), sum([Amount]), sum([Money]) from WlrkMaster",
                                "select count(*), sum([Amount]), sum([Money]) from WlrkList",
                                "select count(*), sum([Amount]), sum([Money]) from WlckMaster",
                                "select count(*), sum([Amount]), sum([Money]) from WlckList",
                                "select count(*), sum([Amount]), sum([Money]) from WlKcl",
                                "select count(*), sum([Amount]), sum([Money]) from WlAnalyzer",
                                "select sum(Sjrkdj), sum(Sjckdj), count(Sjrksj), count(Sjcksj) from Stuff"}) {
            QSqlQuery q = db().exec(text(sql));
            // An aggregate without group by returns exactly one row, so the result of next() is
            // not checked.
            q.next();
            for (int i = 0; i < q.record().count(); ++i)
                parts << QString::number(q.value(i).toDouble(), 'f', 4);
        }
        return parts.join(QLatin1Char('/'));
    }

    // The stock invariant: every balance row is its opening stock plus the signed sum of its ledger
    // rows, and every ledger row the sum of the stored document lines of its key.
    void expectStockInvariant() {
        // Used only to ask which ledger codes raise stock and which lower it.
        StockPosting posting(db());
        std::map<QString, double> ledgerSums, lineSums;
        // Builds the key warehouse|code|day|item, for example 01|*005|2024-03-15|A1; reducing the
        // date to the day through the dialect lets lines and ledger rows of the same day meet
        // under one key.
        auto key = [this](const QSqlQuery &q) {
            const QDate date = db().dialect().fromDb(q.value(2), true).toDateTime().date();
            return q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|') +
                   date.toString(Qt::ISODate) + QLatin1Char('|') + q.value(3).toString();
        };
        QSqlQuery ledger = db().exec(
            QStringLiteral("select WarehouseID, [Code], [Date], StuffID, [Amount] from WlAnalyzer"));
        QList<std::pair<QString, double>> byItemAndCode; // read first: one open result per connection
        // Each ledger row adds to its dated key and is also kept under warehouse|item|code for the
        // balance check below.
        while (ledger.next()) {
            ledgerSums[key(ledger)] += ledger.value(4).toDouble();
            byItemAndCode.append({ledger.value(0).toString() + QLatin1Char('|') + ledger.value(3).toString() +
                                      QLatin1Char('|') + ledger.value(1).toString(),
                                  ledger.value(4).toDouble()});
        }
        std::map<QString, double> signedByItem;
        for (const auto &[k, amount] : byItemAndCode) {
            const QString code = k.section(QLatin1Char('|'), 2);
            // section(…, 2) takes the code, and section(…, 0, 1) takes the warehouse|item prefix;
            // amounts are signed by their code, so an increase of 6 and a decrease of 10 on 01|A1
            // sum to -4.
            signedByItem[k.section(QLatin1Char('|'), 0, 1)] += (posting.isIncrease(code) ? 1 : -1) * amount;
        }
        // Transfer lines have no code column: each one counts once as *005 from its out-warehouse
        // and once as *006 into its in-warehouse, matching the two ledger rows a transfer posts.
        for (const char *sql : {"select WarehouseID, [Code], [Date], StuffID, [Amount] from WlrkList",
                                "select WarehouseID, [Code], [Date], StuffID, [Amount] from WlckList",
                                "select WarehouseID, [Code], [Date], StuffID, [Amount] from ZzcxList",
                                "select OutWarehouseID, '*005', [Date], StuffID, [Amount] from WltpList",
                                "select InWarehouseID, '*006', [Date], StuffID, [Amount] from WltpList"}) {
            QSqlQuery lines = db().exec(text(sql));
            while (lines.next())
                lineSums[key(lines)] += lines.value(4).toDouble();
        }
        // The sums are compared in both directions, and operator[] reads the absent side as 0, so
        // a key found on only one side fails as well.
        for (const auto &[k, sum] : lineSums)
            EXPECT_NEAR(ledgerSums[k], sum, 1e-9) << "ledger " << k.toStdString();
        for (const auto &[k, sum] : ledgerSums)
            EXPECT_NEAR(lineSums[k], sum, 1e-9) << "lines " << k.toStdString();
        // coalesce makes a pair without opening stock count from 0.
        QSqlQuery balances = db().exec(QStringLiteral(
            "select b.WarehouseID, b.StuffID, b.[Amount], coalesce((select sum(o.[Amount]) from WlKcCsh o "
            "where o.WarehouseID = b.WarehouseID and o.StuffID = b.StuffID), 0) from WlKcl b"));
        while (balances.next()) {
            // The key matches the warehouse|item prefix built above; a balance row with no ledger
            // rows is compared against its opening stock alone.
            const QString k = balances.value(0).toString() + QLatin1Char('|') + balances.value(1).toString();
            EXPECT_NEAR(balances.value(2).toDouble(), balances.value(3).toDouble() + signedByItem[k], 1e-9)
                << "balance " << k.toStdString();
        }
    }

    // Temporary program directory, removed when the fixture is destroyed.
    QTemporaryDir home;
    // Globals as they were before SetUp, written back in TearDown.
    TOperatorInfo savedOperator;
    TGSSSInfo savedSettings;
    QString savedProgramDir;
};
