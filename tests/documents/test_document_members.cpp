/*
 * Tests the document kinds that share tables with others or have two sides: receipt and issue
 * returns, transfers between warehouses, assembly and disassembly, the opening stock dialog, and
 * printing. Each test drives the screens through DocumentsTest's helpers, checks messages and
 * balances, and usually ends with expectStockInvariant. A refused or failed save is checked by
 * comparing fullSnapshot before and after it. plantFailure adds a trigger that makes one write
 * abort partway through a save, and stock writes opening stock straight into the tables to give a
 * starting balance.
 */
#include "DocumentsFixture.h"

#include "untCkthList.h"
#include "untKccsh.h"
#include "untPeriodBalances.h"
#include "untRktcList.h"
#include "untStockReports.h"
#include "untZzcxList.h"
#include "unttpList.h"

namespace {

// Adds to the fixture the readers and writers this file needs beyond receipts and issues: transfer
// and assembly tables, opening stock and a planted database failure.
class DocumentMembersTest : public DocumentsTest {
protected:
    // Everything the documents of this file and the opening stock write.
    QString fullSnapshot() {
        // Extends snapshot with the transfer, assembly and opening stock tables; max(ID) also
        // catches an opening stock row replaced under a new ID when its count and sum stay the
        // same.
        QStringList parts = {snapshot()};
        for (const char *sql :
             {"select count(*), sum([Amount]) from WltpList", "select count(*) from WltpMaster",
              "select count(*), sum([Amount]) from ZzcxList", "select count(*) from ZzcxMaster",
              "select count(*), sum([Amount]), max(ID) from WlKcCsh"}) {
            QSqlQuery q = db().exec(text(sql));
            q.next();
            for (int i = 0; i < q.record().count(); ++i)
                parts << QString::number(q.value(i).toDouble(), 'f', 4);
        }
        return parts.join(QLatin1Char('/'));
    }
    // Same reuse rule as typeLine, but it takes the data set, so either grid of an assembly can be
    // filled; no price is set.
    static void typeInto(TDataSet *lines, const char *item, QVariant amount = {}) {
        if (lines->isEmpty() || !lines->editing() || !lines->value(QStringLiteral("StuffID")).isNull())
            lines->append();
        lines->setValue(QStringLiteral("StuffID"), text(item));
        if (amount.isValid())
            lines->setValue(QStringLiteral("Amount"), amount);
    }
    // Opening stock of an item, as the opening stock dialog stores it.
    void stock(const char *warehouse, const char *item, double amount) {
        // The ID is one past the largest present, or 1 on an empty table. The balance row is then
        // set directly to the amount with money 0, so the pair starts with opening stock and no
        // ledger rows.
        db().exec(QStringLiteral("insert into WlKcCsh (ID, WarehouseID, StuffID, [Amount], [Money]) "
                                 "values ((select coalesce(max(ID), 0) + 1 from WlKcCsh), ?, ?, ?, 0)"),
                  {QString::fromLatin1(warehouse), QString::fromLatin1(item), amount});
        StockPosting(db()).balance(QString::fromLatin1(warehouse), QString::fromLatin1(item),
                                   QString::number(amount), QStringLiteral("0"));
    }
    TfrmDocEdit *newTransfer(const char *out, const char *in) {
        // Out- and in-warehouse are set by key. Passing the same key twice is allowed here, so a
        // test can watch the save refuse it.
        TfrmDocEdit *doc = newDocument<TfrmTpList>();
        doc->edtWarehouse->chooseKey(QString::fromLatin1(out));
        doc->edtInWarehouse->chooseKey(QString::fromLatin1(in));
        return doc;
    }
    TfrmDocEdit *newAssembly(bool disassembly) {
        // true opens a disassembly and false an assembly, as the captions checked in the tests
        // show.
        return openList<TfrmZzcxList>()->AppendDocument(disassembly);
    }
    void plantFailure(const char *table, const char *condition) {
        // Both branches create a row-level trigger that aborts the statement when the condition
        // holds for the new row; the condition is pasted in as SQL, for example new.StuffID =
        // 'A2'. On PostgreSQL it fires on update as well as insert; the other branch fires on
        // insert only.
        if (isPostgres()) {
            db().exec(
                QStringLiteral("create function planted_failure() returns trigger as $$ begin if %1 then "
                               "raise exception 'planted'; end if; return new; end $$ language plpgsql")
                    .arg(QLatin1String(condition)));
            db().exec(
                QStringLiteral("create trigger planted before insert or update on %1 for each row execute "
                               "function planted_failure()")
                    .arg(QLatin1String(table)));
        } else {
            db().exec(QStringLiteral("create trigger planted before insert on %1 when %2 begin select "
                                     "raise(abort, 'planted'); end")
                          .arg(QLatin1String(table), QLatin1String(condition)));
        }
    }
};

// ---- Returns ----------------------------------------------------------------------------------------

TEST_P(DocumentMembersTest, ReceiptReturnTakesStockOutAndIsTestedLikeAnIssue) {
    // The receipt leaves 6 of A1 in warehouse 01, and the return of 10 then exceeds it.
    const QString receipt = savedReceipt("01", {{"A1", 6}});
    // With HKCCK off, the shortage refuses the save; with it on, the same document saves and
    // drives the balance to 6 - 10 = -4.
    GSSSInfo().HKCCK = false;
    TfrmDocEdit *doc = newDocument<TfrmRktcList>();
    EXPECT_EQ(doc->caption(), text("入库退出单[*]"));
    fillHeader(doc, "01", "S01");
    typeLine(doc, "A1", 10);
    const QString before = fullSnapshot();
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(), text("以下物品库存不足!\n\n螺丝 剩余库存:6"));
    // The refused save wrote nothing, not even the header.
    EXPECT_EQ(fullSnapshot(), before);

    GSSSInfo().HKCCK = true;
    ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
    const QString number = doc->AQryMaster->value(QStringLiteral("ID")).toString();
    // The return gets its own number prefix, even though it is stored in the receipt tables.
    EXPECT_TRUE(number.startsWith(QStringLiteral("RT"))) << number.toStdString();
    EXPECT_DOUBLE_EQ(balance("01", "A1"), -4);
    EXPECT_DOUBLE_EQ(scalar("select Sjckdj from Stuff where ID = 'A1'").toDouble(), 3); // Cksj proposed
    // The line sits in WlrkList under code *002, and expectStockInvariant signs it through
    // isIncrease.
    EXPECT_EQ(db().scalar(QStringLiteral("select [Code] from WlrkList where ID = ?"), {number}).toString(),
              QStringLiteral("*002"));
    expectStockInvariant();

    // Each list shows its own kind from the shared table.
    auto ids = [](TfrmDocList *list) {
        QStringList found;
        for (int r = 0; r < list->AQryMaster->rowCount(); ++r)
            found << list->AQryMaster->rowView(r).value(QStringLiteral("ID")).toString();
        return found;
    };
    EXPECT_EQ(ids(openList<TfrmRktcList>()), QStringList{number});
    EXPECT_EQ(ids(openList<TfrmRkList>()), QStringList{receipt});
}

TEST_P(DocumentMembersTest, IssueReturnBringsStockInAndIsTestedAgainstTheMaximumReceiptPrice) {
    // With SGXJKD off, a price above the item's Sgjj of 2 is refused; lowering it to 2 lets the
    // save pass.
    GSSSInfo().SGXJKD = false;
    TfrmDocEdit *doc = newDocument<TfrmCkthList>();
    fillHeader(doc, "02", "C01");
    typeLine(doc, "A1", 4, 2.5); // above Sgjj 2
    EXPECT_FALSE(save(doc));
    EXPECT_TRUE(testMessages().lastText().startsWith(text("以下物品单价超出最高入库价:")));
    doc->AQryList->first();
    doc->AQryList->edit();
    doc->AQryList->setValue(QStringLiteral("UnitPrice"), 2);
    ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
    // The issue return adds stock, taking warehouse 02 from 0 to 4, and its price of 2 becomes the
    // item's Sjrkdj.
    EXPECT_DOUBLE_EQ(balance("02", "A1"), 4);
    EXPECT_DOUBLE_EQ(scalar("select Sjrkdj from Stuff where ID = 'A1'").toDouble(), 2);
    // Stored in WlckMaster under code *004, alongside issues.
    EXPECT_EQ(scalar("select count(*) from WlckMaster where [Code] = '*004'").toInt(), 1);
    expectStockInvariant();
}

// ---- Transfer ---------------------------------------------------------------------------------------

TEST_P(DocumentMembersTest, TransferMovesStockBetweenTwoDifferentWarehouses) {
    // Opening stock of 5 gives the transfer something to exceed.
    stock("01", "A1", 5);
    GSSSInfo().HKCCK = false;
    // The same warehouse on both sides; this is refused before any stock is checked.
    TfrmDocEdit *doc = newTransfer("01", "01");
    typeLine(doc, "A1", 8);
    typeLine(doc, "A2"); // no quantity: kept with 0
    const QString before = fullSnapshot();
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(), text("调出、调入仓库不可一致!"));
    doc->edtInWarehouse->chooseKey(QStringLiteral("02"));
    EXPECT_FALSE(save(doc));
    // The shortage message names the out-warehouse and lists only A1.
    EXPECT_EQ(testMessages().lastText(), text("主仓以下物品库存不足!\n\n螺丝 剩余库存:5"));
    EXPECT_EQ(fullSnapshot(), before);

    // The first line is A1; cutting it to 3 lets the save pass, leaving 5 - 3 = 2 in 01 and 3 in
    // 02.
    doc->AQryList->first();
    doc->AQryList->edit();
    doc->AQryList->setValue(QStringLiteral("Amount"), 3);
    ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 2);
    EXPECT_DOUBLE_EQ(balance("02", "A1"), 3);
    // The A2 line without a quantity is stored with 0, and the master total is the sum of the
    // lines: 3 + 0.
    EXPECT_EQ(scalar("select count(*) from WltpList where [Amount] = 0").toInt(), 1);
    EXPECT_DOUBLE_EQ(scalar("select [Amount] from WltpMaster").toDouble(), 3);
    expectStockInvariant();

    // Changing the out-warehouse moves the reversal to the stored one and the posting to the new.
    doc->AQryMaster->edit();
    // A warehouse added mid-edit; requery lets the editor's warehouse data set see it before
    // chooseKey.
    db().exec(text("insert into Ck (ID, [Name]) values ('03', '三仓')"));
    doc->AQryCk->requery();
    doc->edtWarehouse->chooseKey(QStringLiteral("03"));
    // HKCCK on, because 03 holds nothing: the posting takes 03 to -3, while the reversal gives 01
    // back its 5.
    GSSSInfo().HKCCK = true;
    ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 5);
    EXPECT_DOUBLE_EQ(balance("03", "A1"), -3);
    expectStockInvariant();

    // Reopened through a fresh list in edit mode; the scripted Yes answers the delete
    // confirmation.
    TfrmDocEdit *opened = stored<TfrmTpList>(closed(doc), TfrmEditorBase::omEdit);
    testMessages().clear();
    testMessages().script({mbYes});
    action(opened, "btnDel")->trigger();
    // Deleting reverses both sides, taking 03 and 02 back to 0.
    EXPECT_DOUBLE_EQ(balance("03", "A1"), 0) << testMessages().lastText().toStdString();
    EXPECT_DOUBLE_EQ(balance("02", "A1"), 0);
    EXPECT_EQ(scalar("select count(*) from WltpList").toInt(), 0);
    expectStockInvariant();
}

// After a save the window only browses; 修改 on the list for that document brings the same window
// up in modification, where 删除 asks and deletes, as in a window the list opened for it.
TEST_P(DocumentMembersTest, ModifyingTheDocumentJustSavedInItsWindowAllowsDeletingIt) {
    // Runs once for a receipt and once for a transfer, the two paths described above.
    for (const bool transfer : {false, true}) {
        SCOPED_TRACE(transfer ? "transfer" : "receipt");
        TfrmDocEdit *doc = transfer ? newTransfer("01", "02") : newDocument<TfrmRkList>();
        if (!transfer)
            fillHeader(doc, "01", "S01");
        typeLine(doc, "A1", 3);
        ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
        EXPECT_FALSE(action(doc, "btnDel")->isEnabled()); // after a save: 新增, 打印, 退出

        // The window's owner is the list that created it; asking that list to edit the saved row
        // must return the same window object, now editing.
        auto *list = static_cast<TfrmDocList *>(doc->ownerScreen());
        ASSERT_TRUE(
            list->AQryMaster->locate(QStringLiteral("ID"), doc->AQryMaster->value(QStringLiteral("ID"))));
        ASSERT_EQ(list->OpenEditor(TfrmEditorBase::omEdit), doc);
        EXPECT_TRUE(doc->Editing);
        ASSERT_TRUE(action(doc, "btnDel")->isEnabled());
        testMessages().clear();
        testMessages().script({mbYes});
        action(doc, "btnDel")->trigger();
        // Exactly one message is shown, the confirmation, with nothing after it.
        ASSERT_EQ(testMessages().shown().size(), 1);
        EXPECT_EQ(testMessages().lastText(), text("删除数据后不可恢复,确定要删除数据吗?"));
        // Both warehouses are checked for either kind: the receipt touched only 01, the transfer
        // touched both, and after the delete each reads 0.
        EXPECT_DOUBLE_EQ(balance("01", "A1"), 0);
        EXPECT_DOUBLE_EQ(balance("02", "A1"), 0);
        // The combined count is 0 whichever kind this pass saved, because each pass leaves only
        // its own lines.
        EXPECT_EQ(scalar("select count(*) from WltpList").toInt() +
                      scalar("select count(*) from WlrkList").toInt(),
                  0);
        expectStockInvariant();
        // Closing the list closes its editor too, as in closed(), so the next pass starts without
        // screens.
        list->closeScreen();
        settle();
    }
}

// Two workstations transfer the last units out of one warehouse at once: one succeeds.
TEST_P(DocumentMembersTest, TwoTransfersCannotBothTakeTheLastUnits) {
    // Needs a second connection to the same database, which only the PostgreSQL backend offers
    // here.
    if (!isPostgres())
        GTEST_SKIP() << "several workstations share the server back-end";
    stock("01", "A1", 5);
    // ready makes both threads hold an open transaction before either checks stock; succeeded
    // counts the commits.
    std::atomic<int> ready{0}, succeeded{0};
    auto workstation = [&](int n) {
        // Each thread opens its own connection rather than using the fixture's.
        std::unique_ptr<Database> own = testDb().openAnother(QStringLiteral("tp%1").arg(n));
        {
            Transaction tx(*own);
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            // Both threads ask for all 5 units of A1 in 01 under the stock lock; the test expects
            // only one of them to find no shortage.
            if (LockStockAndFindShortages(*own, QStringLiteral("01"),
                                          {{QStringLiteral("A1"), text("螺丝"), 5}}, 0)
                    .isEmpty()) {
                // The pause keeps the winning transaction open, so the other thread's check
                // overlaps it instead of running after the commit.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                StockPosting posting(*own);
                const QDateTime date(QDate(2024, 3, 15), {});
                // Posts the transfer's two sides by hand: *005 out of 01 and *006 into 02.
                posting.post(QStringLiteral("01"), QStringLiteral("*005"), QStringLiteral("A1"),
                             QStringLiteral("5"), QStringLiteral("0"), date);
                posting.post(QStringLiteral("02"), QStringLiteral("*006"), QStringLiteral("A1"),
                             QStringLiteral("5"), QStringLiteral("0"), date);
                // The losing thread never reaches commit; its Transaction ends with the block.
                tx.commit();
                ++succeeded;
            }
        }
        // The connection is closed only after the transaction's scope has ended.
        own->close();
    };
    std::thread first(workstation, 1), second(workstation, 2);
    first.join();
    second.join();
    // One transfer went through: 01 is emptied and 02 holds 5.
    EXPECT_EQ(succeeded.load(), 1);
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 0);
    EXPECT_DOUBLE_EQ(balance("02", "A1"), 5);
}

// ---- Assembly and disassembly ---------------------------------------------------------------------------

TEST_P(DocumentMembersTest, AssemblyTakesThePartsOutAndBringsTheProductInOneWarehouse) {
    // 3 units of A1 are in 01; the first try takes 4.
    stock("01", "A1", 3);
    GSSSInfo().HKCCK = false;
    TfrmDocEdit *doc = newAssembly(false);
    EXPECT_EQ(doc->caption(), text("组装单[*]"));
    doc->edtWarehouse->chooseKey(QStringLiteral("01"));
    typeInto(doc->AQryList, "A1", 4);
    typeInto(doc->AQryRight, "A3"); // stopped: not found, dropped
    typeInto(doc->AQryRight, "A2", 1);
    const QString before = fullSnapshot();
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(
        testMessages().lastText(),
        text("以下物品库存不足,无法将上列表格里的出库物品组装成下列表格里的入库物品!\n\n螺丝 剩余库存:3"));
    EXPECT_EQ(fullSnapshot(), before);

    // Cutting the part to 2 leaves 3 - 2 = 1 of A1, and the product A2 comes into the same
    // warehouse.
    doc->AQryList->first();
    doc->AQryList->edit();
    doc->AQryList->setValue(QStringLiteral("Amount"), 2);
    ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 1);
    EXPECT_DOUBLE_EQ(balance("01", "A2"), 1);
    EXPECT_EQ(scalar("select count(*) from ZzcxList where [Code] = '*008' and Kind = '组装单'").toInt(), 1);
    // Folds both totals into one number: ZzAmount 2 plus 10 times CxAmount 1 gives 12, so swapped
    // totals (1 + 20) would not match.
    EXPECT_DOUBLE_EQ(scalar("select ZzAmount + 10 * CxAmount from ZzcxMaster").toDouble(), 12);
    expectStockInvariant();
    const QString number = closed(doc);

    // A disassembly opened from the list keeps its two sides apart.
    TfrmDocEdit *cx = newAssembly(true);
    cx->edtWarehouse->chooseKey(QStringLiteral("02"));
    // HKCCK on, because 02 holds no A2; otherwise taking 5 out would be refused, as the first save
    // was.
    GSSSInfo().HKCCK = true;
    typeInto(cx->AQryList, "A2", 5);
    typeInto(cx->AQryRight, "A1", 7);
    ASSERT_TRUE(save(cx)) << testMessages().lastText().toStdString();
    const QString cxNumber = closed(cx);
    TfrmZzcxList *list = openList<TfrmZzcxList>();
    // With the kind filter at index 2, the search finds one row, the disassembly, as the caption
    // check below confirms.
    list->cbbKind->setCurrentIndex(2);
    list->btnFind->click();
    ASSERT_EQ(list->AQryMaster->rowCount(), 1);
    TfrmDocEdit *opened = list->OpenEditor(TfrmEditorBase::omEdit);
    EXPECT_EQ(opened->caption(), text("拆卸单[") + cxNumber + QLatin1Char(']'));
    // After reloading, the upper line still carries *009 and the lower grid keeps the 7 typed, so
    // the sides were not swapped.
    EXPECT_EQ(opened->AQryList->value(QStringLiteral("Code")).toString(), QStringLiteral("*009"));
    EXPECT_DOUBLE_EQ(opened->AQryRight->value(QStringLiteral("Amount")).toDouble(), 7);
    for (TDBGrid *grid : {opened->grdList, opened->grdRight}) { // both grids total their lines
        EXPECT_TRUE(grid->footerVisible()) << grid->objectName().toStdString();
        EXPECT_EQ(grid->footer()->cellText(grid->columnIndex(QStringLiteral("StuffID"))), text("合计"));
    }
    // The lower grid's footer sums its single line: 7.
    EXPECT_EQ(opened->grdRight->footer()->cellText(opened->grdRight->columnIndex(QStringLiteral("Amount"))),
              QStringLiteral("7"));

    // Deleting the assembly restores all its items.
    TfrmDocEdit *zz = stored<TfrmZzcxList>(number, TfrmEditorBase::omEdit);
    testMessages().clear();
    testMessages().script({mbYes});
    action(zz, "btnDel")->trigger();
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 3);
    EXPECT_DOUBLE_EQ(balance("01", "A2"), 0);
    EXPECT_EQ(scalar("select count(*) from ZzcxList where Kind = '组装单'").toInt(), 0);
    // The disassembly's two lines remain.
    EXPECT_EQ(scalar("select count(*) from ZzcxList where Kind = '拆卸单'").toInt(), 2);
    expectStockInvariant();
}

// Lines without an item are never written: one added and left untouched, one with only a quantity,
// in the single grid of a receipt and in both grids of an assembly.
TEST_P(DocumentMembersTest, LinesWithoutAnItemAreDroppedAtSave) {
    TfrmDocEdit *rk = newDocument<TfrmRkList>();
    fillHeader(rk, "01", "S01");
    typeLine(rk, "A1", 2);
    rk->AQryList->append();
    rk->AQryList->setValue(QStringLiteral("Amount"), 5); // a quantity, no item
    rk->AQryList->append();                              // untouched, still being edited
    // The second line has only a quantity and the third nothing; only the A1 line is written.
    ASSERT_TRUE(save(rk)) << testMessages().lastText().toStdString();
    EXPECT_EQ(scalar("select count(*) from WlrkList").toInt(), 1);
    // The master total is the 2 of the written line, not 2 + 5.
    EXPECT_DOUBLE_EQ(scalar("select [Amount] from WlrkMaster").toDouble(), 2);

    TfrmDocEdit *zz = newAssembly(false); // each grid starts with an untouched line
    zz->edtWarehouse->chooseKey(QStringLiteral("01"));
    typeInto(zz->AQryList, "A1", 1);
    // A blank line appended to the upper grid; the lower grid keeps its untouched starting line,
    // and neither is written.
    zz->AQryList->append();
    ASSERT_TRUE(save(zz)) << testMessages().lastText().toStdString();
    EXPECT_EQ(scalar("select count(*) from ZzcxList").toInt(), 1);
    // The receipt brought 2 and the assembly took 1: 2 - 1 = 1.
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 1);
    expectStockInvariant();
}

TEST_P(DocumentMembersTest, AFailedAssemblySaveWritesNoneOfTheDocument) {
    // The abort comes partway through, on a line coded *008, so everything the save wrote before
    // it must be undone.
    plantFailure("ZzcxList", "new.[Code] = '*008'");
    const QString before = fullSnapshot();
    TfrmDocEdit *doc = newAssembly(false);
    doc->edtWarehouse->chooseKey(QStringLiteral("01"));
    typeInto(doc->AQryList, "A1", 2);
    typeInto(doc->AQryRight, "A2", 1);
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(), text("保存数据失败!"));
    // No part of the document remains, and no balance moved.
    EXPECT_EQ(fullSnapshot(), before);
    // The lower grid still holds its line after the failed save.
    EXPECT_EQ(doc->AQryRight->rowCount(), 1);
}

// ---- Opening stock ------------------------------------------------------------------------------------

TEST_P(DocumentMembersTest, OpeningStockOffersEveryPairAndSavesAllRowsAsTheBalanceDifference) {
    exec("insert into WlKcCsh (ID, WarehouseID, StuffID, StuffName, [Amount], [Money]) values "
         "(7, '01', 'A3', '旧件', 2, 18)"); // a stopped item's stored row
    // Its balance row is set to match, the way the dialog would have left it.
    StockPosting(db()).balance(QStringLiteral("01"), QStringLiteral("A3"), QStringLiteral("2"),
                               QStringLiteral("18"));
    // Locates a row by the two-field key, with the field names separated by ';'.
    auto find = [](TfrmKccsh &dlg, const char *warehouse, const char *item) {
        return dlg.AQryMaster->locate(QStringLiteral("WarehouseID;StuffID"),
                                      {QString::fromLatin1(warehouse), QString::fromLatin1(item)});
    };
    // Each change is posted before the next locate.
    auto set = [](TfrmKccsh &dlg, QVariant amount) {
        dlg.AQryMaster->edit();
        dlg.AQryMaster->setValue(QStringLiteral("Amount"), amount);
        dlg.AQryMaster->post();
    };
    {
        TfrmKccsh dlg;
        dlg.show();
        // The fixed-size dialog is as large as its grid asks, with room for the columns.
        EXPECT_GE(dlg.width(), 880);
        EXPECT_EQ(dlg.AQryMaster->rowCount(), 5); // 2 warehouses x 2 items in use + the stored row
        ASSERT_TRUE(find(dlg, "02", "A2"));
        // A row without opening stock shows a null amount and 0.5 as the price for A2.
        EXPECT_DOUBLE_EQ(dlg.AQryMaster->value(QStringLiteral("UnitPrice")).toDouble(), 0.5);
        EXPECT_TRUE(dlg.AQryMaster->value(QStringLiteral("Amount")).isNull());
        set(dlg, 10);
        dlg.cbbName->setCurrentIndex(1); // 主仓 only: the row of 副仓 is hidden, saved all the same
        EXPECT_EQ(dlg.AQryMaster->rowCount(), 3);
        testMessages().clear();
        EXPECT_TRUE(dlg.Save());
    }
    // The new row's ID continues after the stored 7, so it is 8.
    EXPECT_DOUBLE_EQ(scalar("select ID from WlKcCsh where StuffID = 'A2'").toDouble(), 8);
    EXPECT_DOUBLE_EQ(balance("02", "A2"), 10);
    // The balance follows the opening stock, and saving opening stock writes no ledger rows.
    EXPECT_EQ(scalar("select count(*) from WlAnalyzer").toInt(), 0);
    expectStockInvariant();
    {
        TfrmKccsh dlg;
        dlg.show();
        EXPECT_EQ(dlg.AQryMaster->rowCount(), 5);
        ASSERT_TRUE(find(dlg, "02", "A2"));
        set(dlg, 12);
        ASSERT_TRUE(find(dlg, "01", "A3"));
        set(dlg, QVariant()); // cleared: the stored row goes
        EXPECT_TRUE(dlg.Save());
    }
    // Saved as a difference: 02/A2 goes from 10 to 12, and 01/A3 loses its 2 along with its row,
    // leaving one WlKcCsh row.
    EXPECT_DOUBLE_EQ(balance("02", "A2"), 12);
    EXPECT_DOUBLE_EQ(balance("01", "A3"), 0);
    EXPECT_EQ(scalar("select count(*) from WlKcCsh").toInt(), 1);
    expectStockInvariant();
}

// Opening stock saved after months were closed reaches those closings in the same save, and a
// report of a closed month (read from the closings alone) shows it.
TEST_P(DocumentMembersTest, OpeningStockSavedAfterMonthsWereClosedReachesTheirReports) {
    // Posted and closed before any opening stock exists, so January's closing holds 4 for 01/A1
    // and nothing for A2.
    StockPosting(db()).post(QStringLiteral("01"), QStringLiteral("*001"), QStringLiteral("A1"),
                            QStringLiteral("4"), QStringLiteral("8"),
                            QDateTime(QDate(2024, 1, 10), QTime(0, 0)));
    PeriodBalances(db()).closeThrough(MonthNumber(QDate(2024, 1, 1)));
    {
        TfrmKccsh dlg;
        dlg.show();
        for (const auto &[warehouse, item, amount] :
             {std::tuple{"01", "A1", 10}, std::tuple{"02", "A2", 3}}) {
            ASSERT_TRUE(dlg.AQryMaster->locate(QStringLiteral("WarehouseID;StuffID"),
                                               {QString::fromLatin1(warehouse), QString::fromLatin1(item)}));
            dlg.AQryMaster->edit();
            dlg.AQryMaster->setValue(QStringLiteral("Amount"), amount);
            dlg.AQryMaster->post();
        }
        ASSERT_TRUE(dlg.Save());
    }
    const InOutPeriod january{QDate(2024, 1, 1), QDate(2024, 1, 31), {}, {}};
    const StockReportResult d = RunStockReport(db(), PrepareInOutDetail(db(), january), InOutDetailFields());
    // Two rows: 01/A1 begins at 10 and ends at 10 + 4 = 14, and 02/A2 begins at 3, reached only
    // through the closing updated in the same save.
    ASSERT_EQ(d.rows.size(), 2);
    EXPECT_DOUBLE_EQ(d.value(0, QStringLiteral("BeginAmount")).toDouble(), 10);
    EXPECT_DOUBLE_EQ(d.value(0, QStringLiteral("EndAmount")).toDouble(), 14);
    EXPECT_EQ(d.value(1, QStringLiteral("StuffID")).toString(), QStringLiteral("A2"));
    EXPECT_DOUBLE_EQ(d.value(1, QStringLiteral("BeginAmount")).toDouble(), 3);
}

TEST_P(DocumentMembersTest, AFailedOpeningStockSaveLeavesTheDatabaseAsItWas) {
    // A stored row of 4 for 01/A1 with its balance, so a failing save has something to leave
    // alone.
    exec("insert into WlKcCsh (ID, WarehouseID, StuffID, StuffName, [Amount], [Money]) values "
         "(1, '01', 'A1', '螺丝', 4, 6)");
    StockPosting(db()).balance(QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("4"),
                               QStringLiteral("6"));
    // A save touching both pairs fails on A2's insert, and the 01/A1 change made in the same save
    // must not remain.
    plantFailure("WlKcCsh", "new.StuffID = 'A2'");
    const QString before = fullSnapshot();
    TfrmKccsh dlg;
    dlg.show();
    ASSERT_TRUE(dlg.AQryMaster->locate(QStringLiteral("WarehouseID;StuffID"),
                                       {QStringLiteral("01"), QStringLiteral("A1")}));
    dlg.AQryMaster->edit();
    dlg.AQryMaster->setValue(QStringLiteral("Amount"), 9);
    ASSERT_TRUE(dlg.AQryMaster->locate(QStringLiteral("WarehouseID;StuffID"),
                                       {QStringLiteral("02"), QStringLiteral("A2")}));
    dlg.AQryMaster->edit();
    dlg.AQryMaster->setValue(QStringLiteral("Amount"), 1);
    testMessages().clear();
    EXPECT_FALSE(dlg.Save());
    EXPECT_EQ(testMessages().lastText(), text("保存失败!"));
    EXPECT_EQ(fullSnapshot(), before);
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 4);
}

// Another workstation saves the opening stock of a pair after this dialog loaded it: this dialog's
// save is refused instead of moving the balance by a difference to what is no longer stored.
TEST_P(DocumentMembersTest, OpeningStockChangedElsewhereSinceTheDialogOpenedIsNotSavedOverIt) {
    // A stored 4 of 01/A1 for the dialog to load.
    stock("01", "A1", 4);
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "cleared here" : "changed here");
        TfrmKccsh dlg;
        dlg.show();
        ASSERT_TRUE(dlg.AQryMaster->locate(QStringLiteral("WarehouseID;StuffID"),
                                           {QStringLiteral("01"), QStringLiteral("A1")}));
        dlg.AQryMaster->edit();
        // Changed to 9 in one pass and cleared in the other, each posted in the dialog before the
        // outside change.
        dlg.AQryMaster->setValue(QStringLiteral("Amount"), removed ? QVariant() : QVariant(9));
        dlg.AQryMaster->post();
        Transaction other(db()); // the other workstation's save, undone after the case
        // Opening stock goes from 4 to 6 and the balance moves by the difference of 2, as a save
        // elsewhere would leave them.
        exec("update WlKcCsh set [Amount] = 6 where StuffID = 'A1'");
        StockPosting(db()).balance(QStringLiteral("01"), QStringLiteral("A1"), QStringLiteral("2"),
                                   QStringLiteral("0"));
        const QString before = fullSnapshot();
        testMessages().clear();
        // The dialog still holds the 4 it loaded, so it refuses rather than saving a difference
        // from it, and the snapshot stays as the outside change left it.
        EXPECT_FALSE(dlg.Save());
        EXPECT_EQ(testMessages().lastText().toStdString(), "保存失败!");
        EXPECT_EQ(fullSnapshot(), before);
        expectStockInvariant();
        // Undoes the outside change before the next pass.
        other.rollback();
    }
}

// ---- Printing -------------------------------------------------------------------------------------------

TEST_P(DocumentMembersTest, EveryNewDocumentPrintsToThePreviewAndToPdf) {
    // A transfer, an assembly and a receipt return, each saved and left open in its editor.
    TfrmDocEdit *tp = newTransfer("01", "02");
    typeLine(tp, "A1", 1);
    ASSERT_TRUE(save(tp));
    TfrmDocEdit *zz = newAssembly(false);
    zz->edtWarehouse->chooseKey(QStringLiteral("01"));
    typeInto(zz->AQryList, "A1", 1);
    typeInto(zz->AQryRight, "A2", 1);
    ASSERT_TRUE(save(zz));
    TfrmDocEdit *rt = newDocument<TfrmRktcList>();
    fillHeader(rt, "01", "S01");
    typeLine(rt, "A1", 1);
    ASSERT_TRUE(save(rt));
    QTemporaryDir out;
    int n = 0;
    for (TfrmDocEdit *doc : {tp, zz, rt}) {
        const QString caption =
            doc->Kind.previewCaption(doc->AQryMaster->value(QStringLiteral("ID")).toString());
        SCOPED_TRACE(caption.toStdString());
        action(doc, "btnPrint")->trigger();
        // Printing from the editor opens a preview captioned for the document number, and printing
        // from its list opens one captioned for the list.
        action(doc->ownerScreen(), "btnPrint")->trigger();
        TfrmReportPreview *preview = nullptr;
        bool listPreview = false;
        // Scans every open screen for both captions; the document preview must also be a
        // TfrmReportPreview.
        for (TfrmBase *s : TfrmBase::openScreens()) {
            if (s->caption() == caption)
                preview = qobject_cast<TfrmReportPreview *>(s);
            listPreview =
                listPreview ||
                s->caption() == qobject_cast<TfrmDocList *>(doc->ownerScreen())->Kind.listPreviewCaption();
        }
        ASSERT_NE(preview, nullptr);
        EXPECT_TRUE(listPreview);
        // Each PDF gets its own file name, in a directory removed when the test ends.
        EXPECT_TRUE(preview->exportPdf(out.filePath(QStringLiteral("doc%1.pdf").arg(n++))));
    }
}

} // namespace

// Instantiates the tests for each backend the macro provides; isPostgres tells them apart inside a
// test.
WARV_INSTANTIATE_BACKENDS(DocumentMembersTest);
