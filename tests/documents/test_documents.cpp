/*
 * Drives the receipt and issue document editors through the DocumentsFixture helpers (newDocument,
 * fillHeader, typeLine, save, stored, openList) and checks the results in the editors' data sets,
 * the status bar, the scripted message log and the tables themselves. The tests cover line and
 * header entry, the item and partner pickers, saving, resaving and deleting, the price and stock
 * checks, concurrent saves on separate connections, and the lists and print previews. Stock
 * effects are read through balance() and expectStockInvariant(). snapshot() compares the whole
 * database before and after a refused save. Each case switches fields of GSSSInfo() to pick the
 * price proposal and decide which checks apply.
 */
#include "DocumentsFixture.h"
#include "untPickClient.h"
#include "untWlPick.h"

namespace {

// ---- Line entry -------------------------------------------------------------------------------------

TEST_P(DocumentsTest, TypedItemTextFindsTheItemByCodeNamePinyinOrWubiButNeverAStoppedOne) {
    // One typed entry and the item it must resolve to. An empty stuffId and name mean the line
    // stays without an item.
    struct Case {
        const char *typed;
        const char *stuffId; // "" when nothing matches
        const char *name;
    };
    // A1 is reached by its code, its name, a spelled abbreviation and a stroke-code abbreviation.
    // JJ and A3 resolve to nothing, and neither does the quote-laden text: it is matched as plain
    // text and finds no item.
    const Case cases[] = {
        {"A1", "A1", "螺丝"},   {"螺丝", "A1", "螺丝"}, {"ls", "A1", "螺丝"}, {"RWLL", "A1", "螺丝"},
        {"FTTH", "A2", "垫片"}, {"JJ", "", ""},         {"A3", "", ""},       {"x' or '1'='1", "", ""},
    };
    TfrmDocEdit *doc = newDocument<TfrmRkList>();
    fillHeader(doc, "01");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        typeLine(doc, c.typed);
        EXPECT_EQ(doc->AQryList->value(QStringLiteral("StuffID")).toString(), QString::fromLatin1(c.stuffId));
        EXPECT_EQ(doc->AQryList->value(QStringLiteral("StuffName")).toString(), text(c.name));
        // The hint panel is filled exactly when an item was found. So an empty panel must go with
        // an empty stuffId, tested by its first character being zero.
        EXPECT_EQ(doc->StatusBar1->panelText(0).isEmpty(), *c.stuffId == 0);
        // Drops the typed line so that each case starts on a fresh row instead of overwriting the
        // previous match.
        doc->AQryList->cancel();
    }
}

TEST_P(DocumentsTest, TypedItemProposesTheKindsPriceAndShowsItsHint) {
    // Gives warehouse 01 a stock row of 7 units of A1, so the hint's remaining stock reads 7
    // rather than 0.
    exec("insert into WlKcl (WarehouseID, StuffID, [Amount], [Money]) values ('01', 'A1', 7, 0)");
    TfrmDocEdit *receipt = newDocument<TfrmRkList>();
    fillHeader(receipt, "01");
    typeLine(receipt, "A1", 2);
    // On a receipt with the default setting, the proposed price is 1.5. Money follows as quantity
    // times price: 2 × 1.5 = 3.0.
    EXPECT_DOUBLE_EQ(receipt->AQryList->value(QStringLiteral("UnitPrice")).toDouble(), 1.5); // Ckjj
    EXPECT_DOUBLE_EQ(receipt->AQryList->value(QStringLiteral("Money")).toDouble(), 3.0);
    EXPECT_EQ(receipt->StatusBar1->panelText(0),
              text("螺丝 最近成交价:1.20 参考入库价:1.50 最高入库价:2.00 库存上限:100 剩余库存:7"));

    // With this setting at 0, the issue below proposes the latest transaction price, 2.8, instead
    // of a reference price. The issue runs against warehouse 02, which has no stock row, so the
    // hint's remaining stock is 0.
    GSSSInfo().KDMLDJ = 0; // the latest transaction price
    TfrmDocEdit *issue = newDocument<TfrmCkList>();
    fillHeader(issue, "02");
    typeLine(issue, "A1");
    EXPECT_DOUBLE_EQ(issue->AQryList->value(QStringLiteral("UnitPrice")).toDouble(), 2.8); // Sjckdj
    EXPECT_EQ(issue->StatusBar1->panelText(0),
              text("螺丝 最近成交价:2.80 参考出库价:3.00 最低出库价:2.50 库存下限:5 剩余库存:0"));
}

// Enter moves across the editable columns of the current line only. Leaving the last editable
// column appends a new line and returns to the item column.
TEST_P(DocumentsTest, EnterWalksOverTheEditableColumnsAndAppendsALineOnANewDocument) {
    TfrmDocEdit *doc = newDocument<TfrmRkList>();
    fillHeader(doc, "01");
    typeLine(doc, "A1", 1);
    TDBGrid *grid = doc->grdList;
    // Starts from the item column so that the three Enter presses that follow walk through every
    // editable column.
    grid->setSelectedColumn(grid->columnIndex(QStringLiteral("StuffID")));
    doc->grdListEnterKey();
    EXPECT_EQ(grid->column(grid->selectedColumn()).fieldName, QStringLiteral("Amount"));
    doc->grdListEnterKey();
    EXPECT_EQ(grid->column(grid->selectedColumn()).fieldName, QStringLiteral("UnitPrice"));
    doc->grdListEnterKey(); // Money is skipped
    EXPECT_EQ(grid->column(grid->selectedColumn()).fieldName, QStringLiteral("Note"));
    doc->grdListEnterKey(); // past the last column: a new line
    EXPECT_EQ(grid->column(grid->selectedColumn()).fieldName, QStringLiteral("StuffID"));
    // The line typed above plus the line that Enter appended.
    EXPECT_EQ(doc->AQryList->rowCount(), 2);
}

// ---- Header entry -----------------------------------------------------------------------------------

TEST_P(DocumentsTest, LeavingThePartnerAndHandlerBoxesFillsTheHeaderFromTheTypedText) {
    // A new document's caption carries the placeholder number until the first save.
    TfrmDocEdit *doc = newDocument<TfrmRkList>();
    EXPECT_EQ(doc->caption(), text("入库单[*]"));
    // Leaving the partner box with "jgy" typed resolves it to supplier S01. The header then takes
    // that partner's contacts, and the box shows the partner's full name.
    fillHeader(doc, "01", "jgy");
    TDataSet *h = doc->AQryMaster;
    EXPECT_EQ(h->value(QStringLiteral("SupplierID")).toString(), QStringLiteral("S01"));
    EXPECT_EQ(h->value(QStringLiteral("Linkman")).toString(), text("王经理"));
    EXPECT_EQ(h->value(QStringLiteral("Tel")).toString(), QStringLiteral("13800000000"));
    EXPECT_EQ(h->value(QStringLiteral("Add")).toString(), text("北京路1号"));
    EXPECT_EQ(doc->edtSupplier->text(), text("甲供应"));

    // A name that belongs to a partner of the other type clears the partner ID, the copied
    // contacts and the box text, instead of keeping the previous supplier.
    doc->edtSupplier->setText(text("乙客户")); // a customer is no supplier
    doc->edtSupplierExit();
    EXPECT_TRUE(h->value(QStringLiteral("SupplierID")).toString().isEmpty());
    EXPECT_TRUE(h->value(QStringLiteral("Linkman")).toString().isEmpty());
    EXPECT_TRUE(doc->edtSupplier->text().isEmpty());

    // The handler box resolves typed text the same way, filling JbrID and replacing the text with
    // the handler's name.
    doc->edtJbrName->setText(QStringLiteral("zs"));
    doc->edtJbrNameExit();
    EXPECT_EQ(h->value(QStringLiteral("JbrID")).toString(), QStringLiteral("E01"));
    EXPECT_EQ(doc->edtJbrName->text(), text("张三"));
    // Handler E02 can no longer be chosen, so leaving the box with that name empties JbrID.
    doc->edtJbrName->setText(text("李四")); // has left
    doc->edtJbrNameExit();
    EXPECT_TRUE(h->value(QStringLiteral("JbrID")).toString().isEmpty());
}

// ---- Pickers ------------------------------------------------------------------------------------------

TEST_P(DocumentsTest, ItemPickerAddsEachMarkedItemOnceWithThePriceOfTheDocumentsSide) {
    // One pass of the picker test. issue selects the issue editor, kdmldj is stored into the price
    // option, caption finds the picker window, and a2Price is the price A2 must arrive with.
    struct Case {
        bool issue;
        int kdmldj;
        const char *caption;
        double a2Price; // A2: Ckjj 0.5, Cksj 0.9, Sjrkdj 0.4, Sjckdj 0.8
    };
    // The latest prices first: the saves of the loop record new ones.
    const Case cases[] = {{false, 0, "选择物品-入库单", 0.4},
                          {true, 0, "选择物品-出库单", 0.8},
                          {false, 1, "选择物品-入库单", 0.5},
                          {true, 1, "选择物品-出库单", 0.9}};
    // The case order matters: each save records new latest prices, so the cases that read latest
    // prices come before any save changes them.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption + std::to_string(c.kdmldj));
        GSSSInfo().KDMLDJ = c.kdmldj;
        TfrmDocEdit *doc = c.issue ? newDocument<TfrmCkList>() : newDocument<TfrmRkList>();
        // Cleared so that lastText below can only come from this click.
        testMessages().clear();
        // Without a warehouse in the header, the picker refuses to open and only warns.
        doc->btnAddRowClick(); // no warehouse yet
        EXPECT_EQ(testMessages().lastText(), text("请先选择仓库!"));
        EXPECT_EQ(TfrmBase::findScreen(text(c.caption)), nullptr);

        // Warehouse 02 and a line for A1 already on the document, so the picker must skip A1.
        fillHeader(doc, "02");
        typeLine(doc, "A1", 1);
        doc->btnAddRowClick();
        QPointer<TfrmWlPick> picker = qobject_cast<TfrmWlPick *>(TfrmBase::findScreen(text(c.caption)));
        ASSERT_FALSE(picker.isNull());
        EXPECT_EQ(picker->WarehouseID, QStringLiteral("02"));
        EXPECT_EQ(picker->Kind, QString::fromLatin1(c.issue ? "CK" : "RK"));
        // Both A1 and A2 are marked. A1 is already on the document, so only A2 should be added.
        picker->SetMarks(TfrmWlPick::Marks::All); // A1 and A2; A1 is on the document already
        // Answers yes to the one confirmation that pressing OK asks for.
        testMessages().script({mbYes});
        picker->btnOKClick();
        // Asking again while the picker is open brings the same window forward. Comparing the
        // found screen with the kept pointer proves there is no second picker.
        doc->btnAddRowClick(); // the open picker comes forward, no second one
        EXPECT_EQ(TfrmBase::findScreen(text(c.caption)), picker.data());
        EXPECT_EQ(doc->AQryList->locate(QStringLiteral("StuffID"), QStringLiteral("A1")), true);
        EXPECT_DOUBLE_EQ(doc->AQryList->value(QStringLiteral("Amount")).toDouble(), 1); // untouched
        // Counts A2 lines to prove a single addition, and gives each one a quantity so that the
        // save below stores it.
        int a2Lines = 0;
        for (doc->AQryList->first(); !doc->AQryList->eof(); doc->AQryList->next())
            if (doc->AQryList->value(QStringLiteral("StuffID")).toString() == QStringLiteral("A2")) {
                ++a2Lines;
                EXPECT_EQ(doc->AQryList->value(QStringLiteral("StuffName")).toString(), text("垫片"));
                EXPECT_DOUBLE_EQ(doc->AQryList->value(QStringLiteral("UnitPrice")).toDouble(), c.a2Price);
                doc->AQryList->edit();
                doc->AQryList->setValue(QStringLiteral("Amount"), 1);
            }
        EXPECT_EQ(a2Lines, 1);
        // The picked line must post stock like a typed one: a receipt adds 1, an issue takes 1
        // away.
        const double before = balance("02", "A2");
        EXPECT_TRUE(save(doc)) << testMessages().lastText().toStdString(); // saved like typed lines
        EXPECT_DOUBLE_EQ(balance("02", "A2"), before + (c.issue ? -1 : 1));
        closed(doc);
        // The QPointer nulls when the picker is destroyed, which shows that closing the document
        // took its picker with it.
        EXPECT_TRUE(picker.isNull()); // closed with its document
    }
    // After four saves across both kinds, the stock totals must still agree with the stored
    // documents.
    expectStockInvariant();
}

TEST_P(DocumentsTest, PartnerPickerPutsTheChosenPartnerWithItsContactsIntoTheHeader) {
    // A second partner of each type with the first one's name.
    exec("insert into [Client] (ID, [Type], [Name], Linkman, Mp, [Add]) values "
         "('S02', '供应商', '甲供应', '赵经理', '137', '南京路3号'), "
         "('C02', '客户', '乙客户', '钱经理', '136', '广州路4号')");
    // One pass of the partner picker test. tag is the picker's Tag, field is the header column
    // that gets the partner ID, and chosen and linkman name the second partner of the same name.
    struct Case {
        bool issue;
        const char *caption;
        const char *tag;
        const char *field;
        const char *chosen;
        const char *linkman;
    };
    const Case cases[] = {{false, "选择供应商-入库单", "RKDGYS", "SupplierID", "S02", "赵经理"},
                          {true, "选择客户-出库单", "CKDKH", "ClientID", "C02", "钱经理"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        TfrmDocEdit *doc = c.issue ? newDocument<TfrmCkList>() : newDocument<TfrmRkList>();
        fillHeader(doc, "01");
        // The partner box's button opens the picker matching the document's side: suppliers for
        // receipts, customers for issues.
        doc->edtSupplier->onButtonClick();
        QPointer<TfrmPickClient> picker =
            qobject_cast<TfrmPickClient *>(TfrmBase::findScreen(text(c.caption)));
        ASSERT_FALSE(picker.isNull());
        EXPECT_EQ(picker->Tag, QString::fromLatin1(c.tag));
        // Two rows: the fixture's partner of this type and the one inserted above. Partners of the
        // other type are filtered out.
        EXPECT_EQ(picker->AQryMaster->rowCount(), 2); // the partners of the document's type only
        ASSERT_TRUE(picker->AQryMaster->locate(QStringLiteral("ID"), QString::fromLatin1(c.chosen)));
        picker->btnOKClick();
        // Lets the picker's deferred close run, so the QPointer can be tested for null.
        settle();
        EXPECT_TRUE(picker.isNull());
        TDataSet *h = doc->AQryMaster;
        EXPECT_EQ(h->value(QString::fromLatin1(c.field)).toString(), QString::fromLatin1(c.chosen));
        EXPECT_EQ(h->value(QStringLiteral("Linkman")).toString(), text(c.linkman));
        EXPECT_EQ(doc->edtSupplier->text(), text(c.issue ? "乙客户" : "甲供应"));
        // Both partners share one name. Leaving the box with the chosen one still selected must
        // not re-resolve the name to S01 or C01.
        doc->edtSupplierExit(); // leaving the box keeps the chosen one, not the first of that name
        EXPECT_EQ(h->value(QString::fromLatin1(c.field)).toString(), QString::fromLatin1(c.chosen));
        EXPECT_EQ(h->value(QStringLiteral("Linkman")).toString(), text(c.linkman));
        closed(doc);
    }
}

// ---- Save ---------------------------------------------------------------------------------------------

TEST_P(DocumentsTest, SavingANewReceiptStoresRoundedLinesPostsStockAndRecordsTheItemPrice) {
    // A new receipt with one valid line and two lines that the save must drop.
    TfrmDocEdit *doc = newDocument<TfrmRkList>();
    fillHeader(doc, "01", "S01");
    // A price of 1.236 is stored rounded to 1.24, so the line's money is 3 × 1.24 = 3.72.
    typeLine(doc, "A1", 3, 1.236);
    typeLine(doc, "A2");              // no quantity: dropped
    typeLine(doc, "nothing", 5, 1.0); // no item: dropped
    ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();

    // After the save, the placeholder number is replaced by a generated one, which also shows up
    // in the caption.
    const QString number = doc->AQryMaster->value(QStringLiteral("ID")).toString();
    EXPECT_NE(number, QStringLiteral("*"));
    EXPECT_EQ(doc->caption(), text("入库单[") + number + QLatin1Char(']'));
    EXPECT_EQ(doc->AQryMaster->state(), DataSetState::Browse);
    // Reads the stored lines. The header's supplier and warehouse are copied onto each line, and
    // the receipt lines carry code *001.
    QSqlQuery line = db().exec(QStringLiteral("select [Amount], UnitPrice, [Money], SupplierID, [Code], "
                                              "WarehouseID from WlrkList where ID = ?"),
                               {number});
    ASSERT_TRUE(line.next());
    EXPECT_DOUBLE_EQ(line.value(0).toDouble(), 3);
    EXPECT_DOUBLE_EQ(line.value(1).toDouble(), 1.24);
    EXPECT_DOUBLE_EQ(line.value(2).toDouble(), 3.72);
    EXPECT_EQ(line.value(3).toString(), QStringLiteral("S01"));
    EXPECT_EQ(line.value(4).toString(), QStringLiteral("*001"));
    // Only one line was stored: the two incomplete ones were left out.
    EXPECT_FALSE(line.next());
    EXPECT_DOUBLE_EQ(
        db().scalar(QStringLiteral("select [Money] from WlrkMaster where ID = ?"), {number}).toDouble(),
        3.72);
    // The save records the rounded price and the date of this receipt on the item.
    EXPECT_DOUBLE_EQ(scalar("select Sjrkdj from Stuff where ID = 'A1'").toDouble(), 1.24);
    EXPECT_EQ(
        db().dialect().fromDb(scalar("select Sjrksj from Stuff where ID = 'A1'"), true).toDateTime().date(),
        QDate(2024, 3, 15));
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 3);
    expectStockInvariant();
    // The list that opened the editor shows the saved document.
    TDataSet *list = doc->ownerMasterDataSet();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->value(QStringLiteral("ID")).toString(), number);
    EXPECT_EQ(list->value(QStringLiteral("SupplierName")).toString(), text("甲供应"));
}

TEST_P(DocumentsTest, ResavingAStoredReceiptReversesWhatWasStoredAndPostsTheNewLines) {
    // A stored receipt of 5 × A1 and 2 × A2. The item date is then cleared to check that a resave
    // leaves it alone.
    const QString number = savedReceipt("01", {{"A1", 5}, {"A2", 2}});
    exec("update Stuff set Sjrksj = null");
    TfrmDocEdit *doc = stored<TfrmRkList>(number, TfrmEditorBase::omEdit);
    ASSERT_EQ(doc->AQryList->rowCount(), 2);
    doc->AQryList->first();
    doc->AQryList->edit();
    doc->AQryList->setValue(QStringLiteral("Amount"), 7);
    doc->AQryList->post();
    doc->AQryList->last();
    // A deleted grid row must also be taken back from stock. Otherwise A2 would keep its 2 units.
    doc->AQryList->deleteRecord(); // removed from the grid: reversed too
    ASSERT_TRUE(save(doc)) << testMessages().lastText().toStdString();
    // The old lines are reversed and the new ones posted: A1 becomes 7 and A2 0.
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 7);
    EXPECT_DOUBLE_EQ(balance("01", "A2"), 0);
    EXPECT_TRUE(scalar("select Sjrksj from Stuff where ID = 'A1'").isNull()); // only new documents set it
    expectStockInvariant();

    // Moving the document to the other warehouse moves its stock.
    doc->AQryMaster->edit();
    // Changing only the warehouse and saving again moves all 7 units from 01 to 02.
    doc->edtWarehouse->chooseKey(QStringLiteral("02"));
    ASSERT_TRUE(save(doc));
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 0);
    EXPECT_DOUBLE_EQ(balance("02", "A1"), 7);
    expectStockInvariant();
}

TEST_P(DocumentsTest, DeletingADocumentReversesItsStockAndRemovesHeaderAndLines) {
    // Two lines of the same item. The issue takes 4 + 1 = 5 from an empty warehouse, leaving −5.
    const QString number = savedIssue("01", {{"A1", 4}, {"A1", 1}});
    EXPECT_DOUBLE_EQ(balance("01", "A1"), -5);
    TfrmDocEdit *doc = stored<TfrmCkList>(number, TfrmEditorBase::omEdit);
    testMessages().clear();
    // Confirms the delete prompt.
    testMessages().script({mbYes});
    action(doc, "btnDel")->trigger();
    // Deleting removes the header and every line, and puts the 5 units back.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlckMaster where ID = ?"), {number}).toInt(),
              0);
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlckList where ID = ?"), {number}).toInt(), 0);
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 0);
    expectStockInvariant();
}

// A save that fails after the posting started leaves every table as it was, and the editor
// still holds the user's input.
TEST_P(DocumentsTest, ASaveThatFailsDuringThePostingWritesNothing) {
    // The stored receipt gives the resave below something to reverse before it fails.
    const QString number = savedReceipt("01", {{"A1", 5}, {"A2", 2}});
    // A trigger on the stock-analysis table rejects any A2 row. Posting then fails after A1 has
    // already been written, so only a full rollback leaves the tables unchanged. Each back-end
    // needs its own trigger syntax.
    if (isPostgres()) {
        exec("create function planted_failure() returns trigger as $$ begin "
             "if new.StuffID = 'A2' then raise exception 'planted'; end if; return new; end $$ language "
             "plpgsql");
        exec("create trigger planted before insert on WlAnalyzer for each row execute function "
             "planted_failure()");
    } else {
        exec("create trigger planted before insert on WlAnalyzer when new.StuffID = 'A2' "
             "begin select raise(abort, 'planted'); end");
    }
    // Taken after the trigger exists, so both saves are compared against the same state.
    const QString before = snapshot();
    TfrmDocEdit *doc = stored<TfrmRkList>(number, TfrmEditorBase::omEdit);
    doc->AQryList->first();
    doc->AQryList->edit();
    doc->AQryList->setValue(QStringLiteral("Amount"), 9);
    doc->AQryList->setValue(QStringLiteral("UnitPrice"), 4.5);
    doc->AQryList->post();
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(), text("保存数据失败!"));
    EXPECT_EQ(snapshot(), before);
    // After the failure, the editor stays in edit mode and keeps the changed quantity, so the user
    // can retry.
    EXPECT_TRUE(doc->AQryMaster->editing());
    doc->AQryList->first();
    EXPECT_DOUBLE_EQ(doc->AQryList->value(QStringLiteral("Amount")).toDouble(), 9);

    // A new document fails the same way.
    TfrmDocEdit *fresh = newDocument<TfrmRkList>();
    fillHeader(fresh, "02", "S01");
    typeLine(fresh, "A1", 1);
    typeLine(fresh, "A2", 1);
    EXPECT_FALSE(save(fresh));
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(fresh->AQryMaster->value(QStringLiteral("ID")).toString(), QStringLiteral("*"));
    EXPECT_EQ(fresh->AQryMaster->state(), DataSetState::Insert);
}

// With manual numbering, the number box is editable and the save checks the typed number.
TEST_P(DocumentsTest, ManualNumbersMustBeGivenAndUniqueAcrossTheHeaderTable) {
    exec("update IDStyle set Kind = '手工编号' where ID = '入库单'");
    // RT1 sits in the same header table under a different code. A number must not repeat even
    // across codes.
    exec("insert into WlrkMaster (ID, [Code], WarehouseID) values ('RT1', '*002', '01')");
    TfrmDocEdit *doc = newDocument<TfrmRkList>();
    EXPECT_TRUE(doc->edtID->isEnabled());
    fillHeader(doc, "01");
    typeLine(doc, "A1", 1);
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(), text("单号不能为空"));
    // A number already taken in the header table is refused, even though it belongs to a document
    // with a different code.
    doc->AQryMaster->setValue(QStringLiteral("ID"), QStringLiteral("RT1")); // a receipt return's number
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(), text("单号已存在"));
    doc->AQryMaster->setValue(QStringLiteral("ID"), QStringLiteral("RK9"));
    ASSERT_TRUE(save(doc));

    // A stored document's number changed to a taken one is refused too.
    doc->AQryMaster->edit();
    doc->AQryMaster->setValue(QStringLiteral("ID"), QStringLiteral("RT1"));
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(), text("单号已存在"));
}

// With this option off, receipt prices above the item's maximum are refused. The price is rounded
// before the comparison.
TEST_P(DocumentsTest, MaximumReceiptPriceIsCheckedAfterRoundingWhenHigherPricesAreNotAllowed) {
    GSSSInfo().SGXJKD = false;
    struct Case {
        const char *item;
        double price;
        bool passes;
    };
    // A1's maximum is 2.00. A price of 2.004 rounds to 2.00 and passes, while 2.006 rounds to 2.01
    // and is refused. For A2, 0.01 is refused and 0 passes.
    const Case cases[] = {{"A1", 2.004, true}, {"A1", 2.006, false}, {"A2", 0.01, false}, {"A2", 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + std::to_string(c.price));
        TfrmDocEdit *doc = newDocument<TfrmRkList>();
        fillHeader(doc, "01");
        typeLine(doc, c.item, 1, c.price);
        EXPECT_EQ(save(doc), c.passes);
        if (!c.passes) {
            EXPECT_TRUE(testMessages().lastText().startsWith(text("以下物品单价超出最高入库价:\n\n")))
                << testMessages().lastText().toStdString();
        }
    }
    // Only the two passing cases stored a header. The refused ones left nothing behind.
    EXPECT_EQ(scalar("select count(*) from WlrkMaster").toInt(), 2);
}

// ---- Issue checks -------------------------------------------------------------------------------------

TEST_P(DocumentsTest, IssueRefusesMoreThanTheWarehouseHoldsOnlyWhenNegativeStockIsForbidden) {
    // 5 × A1 in warehouse 01. The option is then set so that issues beyond stock are refused.
    savedReceipt("01", {{"A1", 5}});
    GSSSInfo().HKCCK = false;
    TfrmDocEdit *doc = newDocument<TfrmCkList>();
    fillHeader(doc, "01", "C01");
    // Two lines of the same item, 3 + 3 = 6 against 5. The check adds up the lines per item, so
    // neither line alone is short.
    typeLine(doc, "A1", 3);
    typeLine(doc, "A1", 3);
    const QString before = snapshot();
    EXPECT_FALSE(save(doc));
    // The message lists the item with its remaining stock. The snapshot shows that nothing was
    // written.
    EXPECT_EQ(testMessages().lastText(), text("以下物品库存不足!\n\n螺丝 剩余库存:5"));
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(doc->AQryMaster->editing());

    // With the option allowed, the same editor saves and the stock goes to 5 − 6 = −1.
    GSSSInfo().HKCCK = true;
    ASSERT_TRUE(save(doc));
    EXPECT_DOUBLE_EQ(balance("01", "A1"), -1);
    expectStockInvariant();
}

// For a stored issue, only the quantity beyond what the document already takes is tested in its
// own warehouse. In a different warehouse the whole quantity is tested.
TEST_P(DocumentsTest, AModifiedIssueIsTestedForWhatItTakesInAdditionOrInFullInAnotherWarehouse) {
    savedReceipt("01", {{"A1", 7}});
    savedReceipt("02", {{"A1", 5}});
    const QString number = savedIssue("01", {{"A1", 4}}); // 3 left in 01
    GSSSInfo().HKCCK = false;
    struct Case {
        const char *warehouse;
        double amount;
        bool passes;
    };
    // 01: 4 -> 6 takes 2 more of 3; 4 -> 8 takes 4 more. 02 holds 5: the whole 6 is tested there.
    const Case cases[] = {{"01", 8, false}, {"02", 6, false}, {"01", 6, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.warehouse) + " " + std::to_string(c.amount));
        // Each case reopens the stored issue, so that every case starts from the 4 units stored.
        TfrmDocEdit *doc = stored<TfrmCkList>(number, TfrmEditorBase::omEdit);
        doc->edtWarehouse->chooseKey(QString::fromLatin1(c.warehouse));
        doc->AQryList->first();
        doc->AQryList->edit();
        doc->AQryList->setValue(QStringLiteral("Amount"), c.amount);
        EXPECT_EQ(save(doc), c.passes) << testMessages().lastText().toStdString();
        // The editor is closed and settled before the next case opens the same document, since
        // only one window per document exists.
        doc->closeScreen();
        settle();
    }
    // Only the last case saved: 7 − 6 = 1 left in 01.
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 1);
    expectStockInvariant();
}

TEST_P(DocumentsTest, IssuePriceTestComesFirstAndQuantitiesCompareRounded) {
    // 3.6 units of A1 in 01. Quantities are compared after rounding to whole units.
    exec("insert into WlKcl (WarehouseID, StuffID, [Amount], [Money]) values ('01', 'A1', 3.6, 0)");
    GSSSInfo().HKCCK = false;
    GSSSInfo().SDXJKD = false;
    TfrmDocEdit *doc = newDocument<TfrmCkList>();
    fillHeader(doc, "01", "C01");
    // Both the price (2.49 below 2.50) and the quantity (9 over 3.6) fail. Only the price message
    // appears, because the price test runs first and stops the save.
    typeLine(doc, "A1", 9, 2.49);
    typeLine(doc, "A2", 1, 0.01); // no minimum price: never below it
    EXPECT_FALSE(save(doc));
    EXPECT_EQ(testMessages().lastText(),
              text("以下物品单价低于最低出库价!\n\n螺丝 单价:2.49 最低出库价:2.50"));
    // Exactly one message box was shown, so the stock test never ran.
    EXPECT_EQ(testMessages().shown().size(), 1);

    doc->AQryList->first();
    doc->AQryList->edit();
    doc->AQryList->setValue(QStringLiteral("UnitPrice"), 2.5);
    // 4 against 3.6, which rounds to 4, is not a shortage.
    doc->AQryList->setValue(QStringLiteral("Amount"), 4); // 4 against 3.6 rounded to 4
    doc->AQryList->post();
    // Stock for A2 so that its line passes the stock test too.
    exec("insert into WlKcl (WarehouseID, StuffID, [Amount], [Money]) values ('01', 'A2', 1, 0)");
    EXPECT_TRUE(save(doc)) << testMessages().lastText().toStdString();
}

// Two workstations issue the last units of an item at the same moment: the stock test of each
// save runs inside its transaction, so exactly one of them succeeds.
TEST_P(DocumentsTest, TwoSavesCannotBothTakeTheLastUnits) {
    // Needs two real connections contending for locks on one server, which only the Postgres
    // back-end provides here.
    if (!isPostgres())
        GTEST_SKIP() << "several workstations share the server back-end";
    exec("insert into WlKcl (WarehouseID, StuffID, [Amount], [Money]) values ('01', 'A1', 5, 0)");
    std::atomic<int> ready{0}, succeeded{0};
    auto workstation = [&](int n) {
        // Each thread runs on its own connection, like a separate workstation.
        std::unique_ptr<Database> own = testDb().openAnother(QStringLiteral("ws%1").arg(n));
        {
            Transaction tx(*own);
            // Both transactions are open before either checks, so the checks truly overlap.
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            // Locks the stock row and checks it inside the transaction. The second caller waits
            // for the first to commit and then sees 0 left.
            const QString shortages = LockStockAndFindShortages(*own, QStringLiteral("01"),
                                                                {{QStringLiteral("A1"), text("螺丝"), 5}}, 0);
            if (shortages.isEmpty()) {
                // The pause keeps the lock held while the other thread is blocked, making the race
                // certain rather than timing-dependent.
                std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the other one now waits
                // Posting 5 under issue code *003 takes the whole stock: 5 → 0.
                StockPosting(*own).post(QStringLiteral("01"), QStringLiteral("*003"), QStringLiteral("A1"),
                                        QStringLiteral("5"), QStringLiteral("0"),
                                        QDateTime(QDate(2024, 3, 15), {}));
                tx.commit();
                ++succeeded;
            }
        }
        // Closed after the Transaction scope has ended. The losing thread never commits.
        own->close();
    };
    std::thread first(workstation, 1), second(workstation, 2);
    first.join();
    second.join();
    // One thread succeeded, and the stock is 0, not −5.
    EXPECT_EQ(succeeded.load(), 1);
    EXPECT_DOUBLE_EQ(balance("01", "A1"), 0);
}

// Another workstation changes (or deletes) a document after this editor loaded it: this editor's
// save and delete are refused, because their reversal would take back what is no longer stored.
TEST_P(DocumentsTest, ADocumentChangedElsewhereSinceItWasOpenedIsNeitherSavedNorDeletedOverIt) {
    // A stored issue of 4 × A1 and 1 × A2. Each change below alters it the way another
    // workstation's save would, posting the matching stock change so the totals stay consistent.
    const QString number = savedIssue("01", {{"A1", 4}, {"A2", 1}});
    struct Elsewhere {
        const char *name;
        std::function<void()> change;
    };
    // Time part 00:00, the same value for both posts.
    const QDateTime date(QDate(2024, 3, 15), QTime(0, 0));
    const std::vector<Elsewhere> changes = {
        {"quantity changed",
         [&] {
             // Another workstation raises A1 from 4 to 6, and stock takes 2 more.
             db().exec(QStringLiteral(
                           "update WlckList set [Amount] = [Amount] + 2 where ID = ? and StuffID = 'A1'"),
                       {number});
             StockPosting(db()).post(QStringLiteral("01"), QStringLiteral("*003"), QStringLiteral("A1"),
                                     QStringLiteral("2"), QStringLiteral("0"), date);
         }},
        {"line removed",
         [&] {
             // Another workstation drops the A2 line and returns its 1 unit to stock.
             db().exec(QStringLiteral("delete from WlckList where ID = ? and StuffID = 'A2'"), {number});
             StockPosting(db()).post(QStringLiteral("01"), QStringLiteral("*003"), QStringLiteral("A2"),
                                     QStringLiteral("-1"), QStringLiteral("0"), date);
         }},
    };
    for (const Elsewhere &elsewhere : changes) {
        for (const bool remove : {false, true}) {
            SCOPED_TRACE(std::string(elsewhere.name) +
                         (remove ? ", then deleted here" : ", then saved here"));
            // Loaded before the change, so the editor holds the old lines that its reversal would
            // rely on.
            TfrmDocEdit *doc = stored<TfrmCkList>(number, TfrmEditorBase::omEdit);
            // The change runs inside this transaction so that rollback restores the stored issue
            // for the next case.
            Transaction other(db()); // undone after the case
            elsewhere.change();
            const QString before = snapshot();
            testMessages().clear();
            if (remove) {
                testMessages().script({mbYes});
                action(doc, "btnDel")->trigger();
                EXPECT_EQ(testMessages().lastText(), text("删除数据失败"));
                // The message box only says that the delete failed. The reason, that the document
                // was changed or deleted by another user, goes to the log file.
                QFile log(home.filePath(QStringLiteral("log.txt"))); // with the reason
                ASSERT_TRUE(log.open(QIODevice::ReadOnly));
                EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(text("已被其他用户修改或删除")));
            } else {
                doc->AQryList->first();
                doc->AQryList->edit();
                doc->AQryList->setValue(QStringLiteral("Amount"), 3);
                EXPECT_FALSE(save(doc));
                EXPECT_EQ(testMessages().lastText(), text("保存数据失败!"));
            }
            EXPECT_EQ(snapshot(), before);
            expectStockInvariant();
            // Discards the refused editor with its unsaved state, so the next case loads the
            // document afresh.
            for (TfrmBase *s : TfrmBase::openScreens())
                delete s;
            settle();
            other.rollback();
        }
    }
    // Unchanged elsewhere, the same editor saves.
    TfrmDocEdit *doc = stored<TfrmCkList>(number, TfrmEditorBase::omEdit);
    doc->AQryList->first();
    doc->AQryList->edit();
    doc->AQryList->setValue(QStringLiteral("Amount"), 3);
    EXPECT_TRUE(save(doc)) << testMessages().lastText().toStdString();
    EXPECT_DOUBLE_EQ(balance("01", "A1"), -3);
    expectStockInvariant();
}

// The list still shows a document another workstation has deleted: opening it tells so and opens
// nothing (editing it would silently start a new document).
TEST_P(DocumentsTest, ADocumentDeletedElsewhereAfterTheListShowedItIsNotOpened) {
    const QString number = savedReceipt("01", {{"A1", 2}});
    // Checked for both edit and view modes.
    for (const int mode : {TfrmEditorBase::omEdit, TfrmEditorBase::omView}) {
        TfrmRkList *list = openList<TfrmRkList>();
        ASSERT_TRUE(list->AQryMaster->locate(QStringLiteral("ID"), number));
        // The list still shows the row. The delete happens afterwards and is rolled back after
        // each mode.
        Transaction other(db());
        db().exec(QStringLiteral("delete from WlrkList where ID = ?"), {number});
        db().exec(QStringLiteral("delete from WlrkMaster where ID = ?"), {number});
        testMessages().clear();
        // Opening returns nothing and shows the deleted-by-another-user message rather than an
        // empty editor.
        EXPECT_EQ(list->OpenEditor(mode), nullptr);
        EXPECT_EQ(testMessages().lastText().toStdString(), "该记录已被其他用户删除!");
        settle();
        // No editor window was left open.
        EXPECT_EQ(TfrmBase::openScreens().size(), 1); // the list only
        other.rollback();
        list->closeScreen();
        settle();
    }
}

// Two saves that post the same items in opposite orders (in two warehouses, so that the stock rows
// differ, while the items' own rows are shared) both go through: the item locks order them.
TEST_P(DocumentsTest, SavesPostingTheSameItemsInOppositeOrdersDoNotDeadlock) {
    // Like the last-units test, this needs two connections on one server.
    if (!isPostgres())
        GTEST_SKIP() << "several workstations share the server back-end";
    std::atomic<int> failures{0};
    auto workstation = [&](int n) {
        std::unique_ptr<Database> own = testDb().openAnother(QStringLiteral("order%1").arg(n));
        try {
            Transaction tx(*own);
            // The two workstations name the same items in opposite orders.
            const QStringList items = n == 1 ? QStringList{QStringLiteral("A1"), QStringLiteral("A2")}
                                             : QStringList{QStringLiteral("A2"), QStringLiteral("A1")};
            // Takes the item locks before any row is written. The shared Stuff updates below then
            // run one transaction after the other instead of crossing.
            LockItemsForPosting(*own, items);
            StockPosting posting(*own);
            for (const QString &item : items) {
                // Writes the shared item row in list order. Without the item locks, the two
                // threads could each hold one row while waiting for the other.
                own->exec(QStringLiteral("update Stuff set Sjrkdj = 1 where ID = ?"), {item});
                std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the other one is under way
                // Each workstation posts to its own warehouse, 01 or 02, so the stock rows differ.
                posting.post(QStringLiteral("0%1").arg(n), QStringLiteral("*001"), item, QStringLiteral("1"),
                             QStringLiteral("1"), QDateTime(QDate(2024, 3, 15), {}));
            }
            tx.commit();
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
            ++failures;
        }
        own->close();
    };
    std::thread first(workstation, 1), second(workstation, 2);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
    // Each warehouse received one unit of each item. Adding A1 in 01 and A2 in 02 checks one
    // posting from each thread: 1 + 1 = 2.
    EXPECT_DOUBLE_EQ(balance("01", "A1") + balance("02", "A2"), 2);
}

// ---- Lists and printing ---------------------------------------------------------------------------------

TEST_P(DocumentsTest, ListsShowTheirOwnKindFilteredByDateWarehouseAndPartner) {
    // Two receipts in different warehouses, and one issue that the receipt list must not show.
    const QString inMain = savedReceipt("01", {{"A1", 1}});
    const QString inSecond = savedReceipt("02", {{"A1", 2}});
    savedIssue("01", {{"A1", 1}});
    // RT1 shares the receipt header table but has a different code, and the receipt list leaves it
    // out.
    exec("insert into WlrkMaster (ID, [Code], WarehouseID, [Date]) values ('RT1', '*002', '01', "
         "'2024-03-15')");
    // Collects the numbers of all listed rows, sorted, so the comparisons do not depend on row
    // order.
    auto numbers = [](TfrmDocList *list) {
        QStringList ids;
        for (int r = 0; r < list->AQryMaster->rowCount(); ++r)
            ids << list->AQryMaster->rowView(r).value(QStringLiteral("ID")).toString();
        ids.sort();
        return ids;
    };
    TfrmRkList *list = openList<TfrmRkList>();
    EXPECT_EQ(numbers(list), QStringList({inMain, inSecond}));
    // Filtering by the second warehouse keeps only its receipt.
    list->cbbCKMC->setCurrentIndex(list->cbbCKMC->findText(text("副仓")));
    list->btnFind->click();
    EXPECT_EQ(numbers(list), QStringList({inSecond}));
    // All partners are selected while the start date is moved after the documents' date, so the
    // date alone empties the list.
    list->cbbName->setCurrentIndex(list->cbbName->findText(text("<--全部供应商-->")));
    list->dtp1->setDate(QDate(2024, 3, 16));
    list->btnFind->click();
    EXPECT_TRUE(numbers(list).isEmpty());
    // The issue list shows just the one issue.
    EXPECT_EQ(numbers(openList<TfrmCkList>()).size(), 1);

    // One window per document: modifying it again brings the open one forward.
    list->dtp1->setDate(QDate(2024, 3, 1));
    // Index 0 of the warehouse filter restores all warehouses so that inMain can be located again.
    list->cbbCKMC->setCurrentIndex(0);
    list->btnFind->click();
    list->AQryMaster->locate(QStringLiteral("ID"), inMain);
    TfrmDocEdit *first = list->OpenEditor(TfrmEditorBase::omEdit);
    // The second open returns the window already open for that document.
    EXPECT_EQ(list->OpenEditor(TfrmEditorBase::omEdit), first);
    EXPECT_EQ(first->caption(), text("入库单[") + inMain + QLatin1Char(']'));
}

TEST_P(DocumentsTest, DocumentsAndListsPrintToThePreview) {
    const QString number = savedIssue("01", {{"A1", 2}, {"A2", 3}});
    // Opened read-only, since printing needs no editing.
    TfrmDocEdit *doc = stored<TfrmCkList>(number, TfrmEditorBase::omView);
    action(doc, "btnPrint")->trigger();
    // Finds the preview by its caption, which carries the document number.
    auto *preview = qobject_cast<TfrmReportPreview *>([&]() -> QWidget * {
        for (TfrmBase *s : TfrmBase::openScreens())
            if (s->caption() == text("出库单打印预览[") + number + QLatin1Char(']'))
                return s;
        return nullptr;
    }());
    ASSERT_NE(preview, nullptr);
    EXPECT_GE(preview->pageCount(), 1);
    QTemporaryDir out;
    // Exporting the preview to PDF in a temporary directory must succeed.
    EXPECT_TRUE(preview->exportPdf(out.filePath(QStringLiteral("ck.pdf"))));

    // The editor's owner is the issue list that opened it. Its print action produces a summary
    // preview.
    auto *list = qobject_cast<TfrmDocList *>(doc->ownerScreen());
    ASSERT_NE(list, nullptr);
    action(list, "btnPrint")->trigger();
    bool listPreview = false;
    for (TfrmBase *s : TfrmBase::openScreens())
        listPreview = listPreview || s->caption() == text("出库单汇总打印预览");
    EXPECT_TRUE(listPreview);
}

} // namespace

// Instantiates the parameterised suite once per back-end. The tests that need several connections
// skip themselves unless isPostgres() holds.
WARV_INSTANTIATE_BACKENDS(DocumentsTest);
