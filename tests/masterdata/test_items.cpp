/*
 * Drives the item list, the item editor and the item picker through their widgets and data sets,
 * then checks the results both on screen and in the stored rows. ItemTest adds two helpers that
 * work the list the way a user would: one picks a node in the category tree, the other types into
 * the filter box and flushes its delay so the query runs at once. ItemPickerTest seeds three
 * items, one of them stopped, plus stock in two warehouses. It opens a LineScreen whose line data
 * set receives whatever the picker adds. The test suites are parameterized and are instantiated by
 * WARV_INSTANTIATE_BACKENDS at the end.
 */
#include "MasterDataTest.h"
#include "untBaseMDIEdit.h"
#include "untGlobalUI.h"
#include "untWlEdit.h"
#include "untWlList.h"
#include "untWlPick.h"

#include <QPointer>

namespace {

class ItemTest : public MasterDataScreenTest {
protected:
    // Walks every node of the tree and matches on the code stored under kCategoryCodeRole rather
    // than on the displayed name. It makes the first match current, and the list's contents follow
    // from that. If no node carries the code, it records a non-fatal failure and leaves the
    // selection as it was.
    void selectCategory(TfrmWlList *list, const QString &code) {
        QTreeWidgetItemIterator it(list->tvWllbName);
        for (; *it; ++it)
            if ((*it)->data(0, kCategoryCodeRole).toString() == code)
                return list->tvWllbName->setCurrentItem(*it);
        ADD_FAILURE() << "no node " << code.toStdString();
    }
    // Sets the filter text and calls runNow so the pending delayed filter fires immediately
    // instead of waiting on a timer. It returns the IDs the master query then holds. The tree
    // selection is not touched.
    QStringList search(TfrmWlList *list, const QString &text) {
        list->edtFilter->setText(text);
        list->filterDelay->runNow();
        return idsOf(*list->AQryMaster);
    }
};

// NextItemCode proposes the category followed by a number one above the highest existing ID that
// is exactly the category plus three digits. With 01001 to 01009 and 01A01, only the nine numeric
// IDs count, so the maximum is 9 and the result is 01010. With only 01999 the next number is 1000,
// giving 011000.
TEST_P(ItemTest, GeneratedCodesCountOnlyThreeDigitSuffixes) {
    struct Case {
        QStringList existing;
        const char *category;
        const char *expected;
    };
    const Case cases[] = {
        {{}, "01", "01001"},
        {{"01001", "01002", "01003", "01004", "01005", "01006", "01007", "01008", "01009", "01A01"},
         "01",
         "01010"},
        {{"01999"}, "01", "011000"},
        {{"01999", "011000"}, "01", "011000"}, // four-digit suffixes do not count
        {{"0100", "0199"}, "0", "0200"},       // a shorter category reads its own three digits
        {{"0_001", "0X002"}, "0_", "0_002"},   // the code is text: _ is no wildcard
        {{"AB001"}, "ab", "ab002"},            // codes compare without regard to case
    };
    for (const Case &c : cases) {
        // Each case starts from an empty Stuff table, so IDs left by the previous case cannot
        // raise the maximum.
        db().exec(QStringLiteral("delete from Stuff"));
        for (const QString &id : c.existing)
            db().exec(QStringLiteral("insert into Stuff (ID, Name) values (?, 'x')"), {id});
        // The existing IDs are streamed into the failure text, so a failing case can be
        // identified.
        EXPECT_EQ(TfrmWlEdit::NextItemCode(QString::fromLatin1(c.category)), QString::fromLatin1(c.expected))
            << c.existing.join(QLatin1Char(',')).toStdString();
    }
}

// The tree opens on the all-categories node, which lists every item except the stopped 02003.
// Choosing 01 lists 01's own item together with 0101001 from its sub-category 0101, while 02's
// items drop out.
TEST_P(ItemTest, ListShowsACategoryWithItsSubCategoriesAndSearchesAllOfThem) {
    addCategory("01", "五金", "--");
    addCategory("0101", "螺丝", "01");
    addCategory("02", "电器", "--");
    addItem("01001", "扳手", "01");
    addItem("0101001", "螺丝钉", "0101");
    addItem("02001", "电灯泡", "02");
    // A name that holds a quote, a percent sign, an underscore and a backslash, so the searches
    // below can show that each is matched as a literal character.
    addItem("02002", "O'Neil 50%_x\\y", "02");
    // The trailing true adds 02003 as stopped: it stays out of the list until cbStop is clicked,
    // and then its status column reads 停用.
    addItem("02003", "旧电线", "02", true);
    QPointer<TfrmWlList> list = open<TfrmWlList>();
    EXPECT_EQ(list->tvWllbName->currentItem()->text(0), QStringLiteral("所有类别"));
    EXPECT_EQ(idsOf(*list->AQryMaster), QStringList({"01001", "0101001", "02001", "02002"}));
    // Right after opening, the current record is the first one listed, 01001, and its LbName
    // column carries its category's name.
    EXPECT_EQ(list->AQryMaster->value(QStringLiteral("LbName")).toString(), QStringLiteral("五金"));
    selectCategory(list, QStringLiteral("01"));
    EXPECT_EQ(idsOf(*list->AQryMaster), QStringList({"01001", "0101001"}));

    // The search ignores the category: pinyin initials in lower case, Wubi code, typed wildcards.
    EXPECT_EQ(search(list, GetHZPY(QStringLiteral("电灯泡")).toLower()), QStringList({"02001"}));
    // Only the first four characters of the GetWBBM code are typed, so a partial code is enough to
    // match.
    EXPECT_EQ(search(list, GetWBBM(QStringLiteral("螺丝钉")).left(4).toLower()), QStringList({"0101001"}));
    EXPECT_EQ(search(list, QStringLiteral("o'neil")), QStringList({"02002"}));
    // Each of these texts must find only 02002, the one name that contains it literally, so none
    // of them acts as a pattern character.
    for (const char *text : {"%", "_", "\\", "50%_"})
        EXPECT_EQ(search(list, QString::fromLatin1(text)), QStringList({"02002"})) << text;
    // The two characters %' never occur together in any name, so the result is empty, and a quote
    // in the text must not make the query fail.
    EXPECT_TRUE(search(list, QStringLiteral("%'")).isEmpty());
    // 电线 occurs only in the stopped item's name, so nothing is found while stopped items are
    // hidden.
    EXPECT_TRUE(search(list, QStringLiteral("电线")).isEmpty());
    list->cbStop->click();
    EXPECT_EQ(idsOf(*list->AQryMaster), QStringList({"02003"}));
    // The Stop column is found by field name rather than position. The row's first cell must be
    // painted with OperatorInfo().StopColor.
    const int status = list->grdList->columnIndex(QStringLiteral("Stop"));
    EXPECT_EQ(list->grdList->model()->index(0, status).data().toString(), QStringLiteral("停用"));
    EXPECT_EQ(list->grdList->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
              QColor(QRgb(OperatorInfo().StopColor)));
}

// A new item opened while category 02 is current starts in 02. Leaving the category field fills
// the ID from the existing codes: 02 with 02001 present gives 02002, and switching to the empty
// category 01 gives 01001.
TEST_P(ItemTest, TheEditorProposesCodesCopiesAndRoundsPricesAndListsWhatItSaved) {
    addCategory("01", "五金", "--");
    addCategory("02", "电器", "--");
    addItem("02001", "电灯泡", "02");
    // Set before the list opens. The saved values below come back with prices at 2 decimals (1.005
    // becomes 1.01, 2.345 becomes 2.35) and Kczx at 0 decimals (7.5 becomes 8).
    GSSSInfo().DJXSD = 2;
    GSSSInfo().SLXSD = 0;
    QPointer<TfrmWlList> list = open<TfrmWlList>();
    selectCategory(list, QStringLiteral("02"));
    TfrmWlEdit *editor = list->OpenEditor(TfrmEditorBase::omNew);
    EXPECT_EQ(editor->caption(), QStringLiteral("物品[新增]"));
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("LbID")).toString(), QStringLiteral("02"));
    // Calling the exit handler directly stands in for the user leaving the category field; the ID
    // is proposed only at that point.
    editor->edtWllbNameExit();
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("ID")).toString(), QStringLiteral("02002"));
    editor->edtWllbName->chooseKey(QStringLiteral("01"));
    editor->edtWllbNameExit();
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("ID")).toString(), QStringLiteral("01001"));
    editor->AQryMaster->setValue(QStringLiteral("Name"), QStringLiteral("扳手"));
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("PYJM")).toString(), GetHZPY(QStringLiteral("扳手")));
    // Setting Ckjj copies the raw 1.005 into Sdsj at once, before any rounding. After posting,
    // Cksj holds the rounded 1.01.
    editor->AQryMaster->setValue(QStringLiteral("Ckjj"), 1.005);
    EXPECT_DOUBLE_EQ(editor->AQryMaster->value(QStringLiteral("Sdsj")).toDouble(), 1.005);
    editor->AQryMaster->setValue(QStringLiteral("Sgjj"), 2.345);
    editor->AQryMaster->setValue(QStringLiteral("Kczx"), 7.5);
    // A null Kcxx is saved as 0 rather than NULL, as the last two checks show.
    editor->AQryMaster->setValue(QStringLiteral("Kcxx"), QVariant());
    editor->btnPost->trigger();
    // Reads one numeric column of the saved 01001 row. The field name is spliced into the SQL
    // text, so only the fixed column names below are passed.
    auto stored = [&](const char *field) {
        return scalar(QStringLiteral("select %1 from Stuff where ID = '01001'").arg(QLatin1String(field)))
            .toDouble();
    };
    EXPECT_DOUBLE_EQ(stored("Ckjj"), 1.01);
    EXPECT_DOUBLE_EQ(stored("Sgjj"), 2.35);
    EXPECT_DOUBLE_EQ(stored("Cksj"), 1.01);
    EXPECT_DOUBLE_EQ(stored("Kczx"), 8);
    EXPECT_DOUBLE_EQ(stored("Kcxx"), 0);
    EXPECT_FALSE(scalar(QStringLiteral("select Kcxx from Stuff where ID = '01001'")).isNull());

    // The next new item starts in the category of the one saved; the list shows exactly those two.
    editor->btnAppend->trigger();
    // After Append, the category carries over from the record just saved. Leaving the field then
    // gives 01002, because 01001 now exists.
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("LbID")).toString(), QStringLiteral("01"));
    editor->edtWllbNameExit();
    EXPECT_EQ(editor->AQryMaster->value(QStringLiteral("ID")).toString(), QStringLiteral("01002"));
    // An empty name is refused with a message and nothing is written. The editor stays on the new
    // record, so setting a name and posting again saves 01002.
    editor->AQryMaster->setValue(QStringLiteral("Name"), QString());
    editor->btnPost->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("物品名称不能为空!"));
    editor->AQryMaster->setValue(QStringLiteral("Name"), QStringLiteral("钳子"));
    editor->btnPost->trigger();
    // The seeded 02001 is absent even though it exists, because after new items the list shows
    // only what this editor saved.
    EXPECT_EQ(idsOf(*list->AQryMaster), QStringList({"01001", "01002"}));

    // Editing: the reference receipt price copies nothing.
    list->AQryMaster->locate(QStringLiteral("ID"), QStringLiteral("01001"));
    QPointer<TfrmWlEdit> edit = list->OpenEditor(TfrmEditorBase::omEdit);
    // Here the caption carries the item's ID, where the new-record caption above carried a 新增
    // marker.
    EXPECT_EQ(edit->caption(), QStringLiteral("物品[01001]"));
    edit->AQryMaster->setValue(QStringLiteral("Ckjj"), 9);
    EXPECT_DOUBLE_EQ(edit->AQryMaster->value(QStringLiteral("Cksj")).toDouble(), 1.01);
    // Asking to view the record already open for editing returns that same editor instead of
    // opening a second one.
    EXPECT_EQ(list->OpenEditor(TfrmEditorBase::omView), edit.data());
}

// A document editor stand-in: owns a header and a line data set the pickers write into.
class LineScreen : public TfrmBase {
public:
    // Both queries select an ID of none, so they open empty, and cached updates keep appended
    // lines in memory only. The data sources carry the object names dsMaster and dsList. The
    // header is put into insert state so there is a current header record. Unless another target
    // is passed to TfrmWlPick::Open, the picker's lines land in lines.
    LineScreen() {
        header = new TDataSet(this);
        header->setSql(QStringLiteral("select * from WlrkMaster where ID = ?"), {QStringLiteral("none")});
        header->setCachedUpdates(true);
        lines = new TDataSet(this);
        lines->setSql(QStringLiteral("select * from WlrkList where ID = ?"), {QStringLiteral("none")});
        lines->setCachedUpdates(true);
        dsMaster = new TDataSource(this);
        dsMaster->setObjectName(QStringLiteral("dsMaster"));
        dsMaster->setDataSet(header);
        dsList = new TDataSource(this);
        dsList->setObjectName(QStringLiteral("dsList"));
        dsList->setDataSet(lines);
        header->open();
        header->append();
        lines->open();
    }
    TDataSet *header, *lines;
    TDataSource *dsMaster, *dsList;
};

// Seeds the catalog shared by the picker tests: 01003 is stopped, and 01002 has stock rows in
// warehouses 001 and 002, so the stock column can be checked against the warehouse the picker is
// given.
class ItemPickerTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        // Seeding runs only when m_test is set after the base SetUp.
        if (!m_test)
            return;
        addCategory("01", "五金", "--");
        addItem("01001", "扳手", "01");
        addItem("01002", "钳子", "01");
        addItem("01003", "旧锤", "01", true);
        db().exec(QStringLiteral("insert into WlKcl (WarehouseID, StuffID, Amount, Money) values "
                                 "('001', '01002', 12, 60), ('002', '01002', 99, 1)"));
        editor = open<LineScreen>();
    }
    // Moves the picker's master query to the given item and toggles its mark. Because ASSERT_TRUE
    // inside a helper returns only from the helper, a missing ID records a fatal failure, but the
    // calling test carries on.
    void mark(TfrmWlPick *picker, const char *id) {
        ASSERT_TRUE(picker->AQryMaster->locate(QStringLiteral("ID"), QString::fromLatin1(id)));
        picker->ToggleMark();
    }
    QPointer<LineScreen> editor;
};

// Each case pairs a KDMLDJ value with a document kind, and the added line's UnitPrice must come
// from the price that pair selects. With KDMLDJ 1, RK takes Ckjj (1.5) and CK takes Cksj (2.5).
// With 0, RK takes Sjrkdj (3.5) and CK takes Sjckdj (4.5).
TEST_P(ItemPickerTest, MarkedItemsBecomeLinesOnceWithThePriceOfTheKind) {
    struct Case {
        int kdmldj;
        const char *kind;
        double price;
    };
    // Ckjj 1.5, Cksj 2.5, Sjrkdj 3.5, Sjckdj 4.5.
    const Case cases[] = {{1, "RK", 1.5}, {1, "CK", 2.5}, {0, "RK", 3.5}, {0, "CK", 4.5}};
    for (const Case &c : cases) {
        GSSSInfo().KDMLDJ = c.kdmldj;
        // Drops the lines cached by the previous case, so each case checks a document holding
        // exactly one line.
        editor->lines->cancelUpdates();
        const QString caption = QStringLiteral("选择物品-入库单");
        QPointer<TfrmWlPick> picker =
            TfrmWlPick::Open(editor, caption, QStringLiteral("001"), QString::fromLatin1(c.kind));
        EXPECT_EQ(idsOf(*picker->AQryMaster), QStringList({"01001", "01002"})); // never a stopped item
        mark(picker, "01001");
        // Scripts the Yes answer to the continue question that btnOKClick asks after adding lines.
        testMessages().script({mbYes});
        picker->btnOKClick();
        EXPECT_EQ(testMessages().lastText(), QStringLiteral("添加完毕,是否继续添加?"));
        EXPECT_EQ(idsOf(*editor->lines, "StuffID"), QStringList({"01001"}));
        EXPECT_DOUBLE_EQ(editor->lines->value(QStringLiteral("UnitPrice")).toDouble(), c.price)
            << c.kdmldj << c.kind;
        EXPECT_EQ(editor->lines->value(QStringLiteral("StuffName")).toString(), QStringLiteral("扳手"));
        // Once its line is added, 01001 is no longer marked in the picker.
        EXPECT_FALSE(picker->AQryMaster->value(QStringLiteral("Pick")).toBool());
        ASSERT_FALSE(picker.isNull()); // "Yes" keeps it open
        // Opening again with the same caption returns the picker that is already open. Deleting it
        // afterwards lets the next case build a new picker under the new KDMLDJ.
        EXPECT_EQ(TfrmWlPick::Open(editor, caption, QStringLiteral("001"), QString::fromLatin1(c.kind)),
                  picker.data());
        delete picker.data();
    }
    // After all the cases, no Stuff row is left with a nonzero Pick.
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from Stuff where Pick <> 0")).toInt(), 0);
}

// Items the document already holds are skipped silently. Marking 01002 again and pressing OK adds
// no line and asks nothing, and the item stays marked.
TEST_P(ItemPickerTest, ItemsTheDocumentHoldsAreSkippedAndStayMarked) {
    QPointer<TfrmWlPick> picker = TfrmWlPick::Open(editor, QStringLiteral("选择物品-入库单"),
                                                   QStringLiteral("001"), QStringLiteral("RK"));
    // Nothing marked: nothing added, nothing asked.
    picker->btnOKClick();
    EXPECT_TRUE(testMessages().shown().isEmpty());
    EXPECT_EQ(editor->lines->recordCount(), 0);

    // Marks every listed item. The stopped 01003 is not listed, so only 01001 and 01002 become
    // lines.
    picker->SetMarks(TfrmWlPick::Marks::All);
    testMessages().script({mbYes});
    picker->btnOKClick();
    EXPECT_EQ(idsOf(*editor->lines, "StuffID"), QStringList({"01001", "01002"}));
    mark(picker, "01002");
    // Clears the recorded messages so the emptiness check below covers only this second OK.
    testMessages().clear();
    picker->btnOKClick();
    EXPECT_TRUE(testMessages().shown().isEmpty());
    EXPECT_EQ(editor->lines->recordCount(), 2);
    EXPECT_TRUE(picker->AQryMaster->value(QStringLiteral("Pick")).toBool());

    // The stock column reads the document's warehouse; "No" closes the picker.
    EXPECT_DOUBLE_EQ(picker->AQryMaster->value(QStringLiteral("Kcl")).toDouble(), 12);
    // The Kcl of 12 read above is 01002's row in warehouse 001, which the picker was opened with,
    // not 99 from 002 and not their sum.
    EXPECT_TRUE(picker->grdList->column(7).visible);   // 参考入库价 shows for receipts
    EXPECT_FALSE(picker->grdList->column(12).visible); // 参考出库价 does not
    // Emptying the lines makes 01002 new to the document again, so this OK adds it and asks the
    // question. After No, the picker is gone only once settle() has run.
    editor->lines->cancelUpdates();
    testMessages().script({mbNo});
    picker->btnOKClick();
    settle();
    EXPECT_TRUE(picker.isNull());
}

// A data set passed as the fifth argument to Open receives the lines instead of editor->lines. The
// filter narrows the list to 01002 alone, so inverting the marks marks just that item.
TEST_P(ItemPickerTest, ASecondLineDataSetCanBeTheTarget) {
    // Built the same way as LineScreen's lines: the WlrkList query on ID none, with cached
    // updates, opened empty.
    auto *second = new TDataSet(editor);
    second->setSql(QStringLiteral("select * from WlrkList where ID = ?"), {QStringLiteral("none")});
    second->setCachedUpdates(true);
    second->open();
    QPointer<TfrmWlPick> picker = TfrmWlPick::Open(editor, QStringLiteral("选择物品-组装单"),
                                                   QStringLiteral("001"), QStringLiteral("CK"), second);
    picker->edtFilter->setText(GetHZPY(QStringLiteral("钳子")).toLower());
    picker->filterDelay->runNow();
    EXPECT_EQ(idsOf(*picker->AQryMaster), QStringList({"01002"}));
    picker->SetMarks(TfrmWlPick::Marks::Invert);
    testMessages().script({mbNo});
    picker->btnOKClick();
    EXPECT_EQ(idsOf(*second, "StuffID"), QStringList({"01002"}));
    EXPECT_EQ(editor->lines->recordCount(), 0);
}

// Each parameterized test suite is instantiated on its own; ItemPickerTest gets no instantiation
// from ItemTest's line.
WARV_INSTANTIATE_BACKENDS(ItemTest);
WARV_INSTANTIATE_BACKENDS(ItemPickerTest);

} // namespace
