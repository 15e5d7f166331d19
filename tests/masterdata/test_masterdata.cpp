/*
 * Checks the company, warehouse and employee screens against a database prepared by BackendTest,
 * with the clock pinned and the operator and company names replaced for each test. MasterDataTest
 * copies the global operator and company records before changing them. In TearDown it deletes
 * every open screen, flushes deferred deletes and restores the globals, so no screen or setting
 * leaks into the next test. Tests open screens through open<T>(), trigger named actions or
 * buttons, and script the answers to message boxes. They then read results from the screens' data
 * sets and from stored rows through scalar and dateTime.
 */
#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untCK.h"
#include "untCorp.h"
#include "untDates.h"
#include "untEmployeeEdit.h"
#include "untEmployeeList.h"
#include "untGDI.h"
#include "untRecords.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {

// Delivers pending deferred deletes first, then processes the other posted events. A screen that
// closes itself is only destroyed here, so a QPointer null check on it must follow settle().
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Looks up a child QAction by object name; returns null when the screen has no such action.
QAction *action(QObject *screen, const char *name) {
    return screen->findChild<QAction *>(QString::fromLatin1(name));
}

// A fresh database per test, the clock pinned, a named operator; every screen opened is freed.
class MasterDataTest : public BackendTest {
protected:
    // The clock is pinned so Creatime and ModifyTime can be compared exactly. The global operator
    // and company records are copied before being overwritten, so TearDown can put them back.
    void SetUp() override {
        BackendTest::SetUp();
        setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        savedOperator = OperatorInfo();
        savedCorp = CorpInfo();
        OperatorInfo().OperatorName = QStringLiteral("测试员");
        CorpInfo().CorpName = QStringLiteral("示例公司");
    }
    // Open screens are deleted before the globals are restored and before the base TearDown, so
    // none of them outlives the test's database. settle() then flushes any deleteLater the
    // deletions queued.
    void TearDown() override {
        for (TfrmBase *s : TfrmBase::openScreens())
            delete s;
        settle();
        OperatorInfo() = savedOperator;
        CorpInfo() = savedCorp;
        clearPinnedNow();
        BackendTest::TearDown();
    }
    // Creates the screen with no parent and shows it. The test deletes it, the screen closes
    // itself, or TearDown deletes it.
    template <class T> T *open() {
        auto *screen = new T;
        screen->showScreen();
        return screen;
    }
    QVariant scalar(const char *sql) { return db().scalar(QString::fromUtf8(sql)); }
    // Passes the raw value through the dialect's fromDb, so the comparison is made on a QDateTime
    // rather than on whatever form the backend returned.
    QDateTime dateTime(const char *sql) { return db().dialect().fromDb(scalar(sql), true).toDateTime(); }

    TOperatorInfo savedOperator;
    TCorpInfo savedCorp;
};

// ---- Company ------------------------------------------------------------------------------------

TEST_P(MasterDataTest, CompanyScreenInsertsTheFirstRowThenEditsIt) {
    // With no Corp row, the screen opens in insert state and shows the company name from CorpInfo
    // in a read-only field. Saving creates the single row, stamps Creator and Creatime from the
    // operator and the pinned clock, shows the success message and closes the screen.
    db().exec(QStringLiteral("delete from Corp"));
    QPointer<TfrmCorp> corp = open<TfrmCorp>();
    EXPECT_EQ(corp->AQryCorp->state(), DataSetState::Insert);
    EXPECT_EQ(corp->edtCorpName->text(), QStringLiteral("示例公司"));
    EXPECT_TRUE(corp->edtCorpName->isReadOnly());
    corp->edtAdd->setText(QStringLiteral("北京路1号"));
    // setText does not emit textEdited, so the signal is emitted here to reach the handler a
    // user's typing would trigger.
    emit corp->edtAdd->textEdited(corp->edtAdd->text());
    corp->btnOK->click();
    settle();
    EXPECT_TRUE(corp.isNull());
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("保存成功!"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("提示"));
    EXPECT_EQ(scalar("select count(*) from Corp").toInt(), 1);
    EXPECT_EQ(scalar("select Creator from Corp").toString(), QStringLiteral("测试员"));
    EXPECT_EQ(dateTime("select Creatime from Corp"), QDateTime(QDate(2024, 3, 15), QTime(10, 0)));

    // With a later pinned time, the existing row opens in edit mode. Saving stamps Mender and
    // ModifyTime, and the table still holds one row.
    setPinnedNow(QDateTime(QDate(2024, 3, 16), QTime(9, 0)));
    corp = open<TfrmCorp>();
    EXPECT_EQ(corp->AQryCorp->state(), DataSetState::Edit);
    EXPECT_EQ(corp->edtAdd->text(), QStringLiteral("北京路1号"));
    corp->btnOK->click();
    EXPECT_EQ(scalar("select Mender from Corp").toString(), QStringLiteral("测试员"));
    EXPECT_EQ(dateTime("select ModifyTime from Corp"), QDateTime(QDate(2024, 3, 16), QTime(9, 0)));
    EXPECT_EQ(scalar("select count(*) from Corp").toInt(), 1);
}

// Unsaved typing is discarded on close: closeScreen returns true, no message is shown, and Owner
// stays null.
TEST_P(MasterDataTest, ClosingTheCompanyScreenDropsChangesWithoutAQuestion) {
    QPointer<TfrmCorp> corp = open<TfrmCorp>();
    corp->edtOwner->setText(QStringLiteral("王五"));
    emit corp->edtOwner->textEdited(corp->edtOwner->text());
    EXPECT_TRUE(corp->closeScreen());
    settle();
    EXPECT_TRUE(testMessages().shown().isEmpty());
    EXPECT_TRUE(scalar("select Owner from Corp").isNull());
}

// ---- Warehouses ---------------------------------------------------------------------------------

TEST_P(MasterDataTest, WarehouseCodesCountOnlyThreeDigitCodes) {
    // The proposed ID is one above the highest three-digit numeric code. 001 and 002 with A01 give
    // 003. 999 gives 1000, and 1000 is proposed again while 1000 exists, because that code is not
    // counted.
    struct Case {
        QStringList existing;
        const char *expected;
    };
    const Case cases[] = {
        {{}, "001"},
        {{"001", "002", "A01"}, "003"},
        {{"999"}, "1000"},
        {{"999", "1000"}, "1000"}, // four-digit codes are not counted
    };
    for (const Case &c : cases) {
        // The table is emptied for every case so earlier codes cannot raise the maximum. Each case
        // cancels its insert and deletes its screen before the next case.
        db().exec(QStringLiteral("delete from Ck"));
        for (const QString &id : c.existing)
            db().exec(QStringLiteral("insert into Ck (ID) values (?)"), {id});
        QPointer<TfrmCK> ck = open<TfrmCK>();
        action(ck, "btnAppend")->trigger();
        EXPECT_EQ(ck->AQryCK->value(QStringLiteral("ID")).toString(), QString::fromLatin1(c.expected))
            << c.existing.join(QLatin1Char(',')).toStdString();
        ck->AQryCK->cancel();
        delete ck.data();
    }
}

// With 999 and 1000 present the proposal is 1000, which already exists. The first save therefore
// fails with the duplicate-code message under the caption 保存, the record stays in insert state,
// and no row is written. Changing the ID to 100 lets the next save through, with Creator stamped.
TEST_P(MasterDataTest, AGeneratedDuplicateCodeIsRefusedWhenSaved) {
    db().exec(QStringLiteral("insert into Ck (ID) values ('999')"));
    db().exec(QStringLiteral("insert into Ck (ID) values ('1000')"));
    QPointer<TfrmCK> ck = open<TfrmCK>();
    action(ck, "btnAppend")->trigger();
    ck->AQryCK->setValue(QStringLiteral("Name"), QStringLiteral("新库"));
    action(ck, "btnAppend")->trigger(); // "保存"
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("保存数据失败,请检查编码不可重复且不可为空值"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("保存"));
    EXPECT_EQ(ck->AQryCK->state(), DataSetState::Insert);
    EXPECT_EQ(scalar("select count(*) from Ck").toInt(), 2);
    ck->AQryCK->setValue(QStringLiteral("ID"), QStringLiteral("100"));
    action(ck, "btnAppend")->trigger();
    EXPECT_EQ(scalar("select Name from Ck where ID = '100'").toString(), QStringLiteral("新库"));
    EXPECT_EQ(scalar("select Creator from Ck where ID = '100'").toString(), QStringLiteral("测试员"));
}

// Editing the name through the grid recomputes PYJM and WBJM from GetHZPY and GetWBBM, and
// clearing the name clears both. The non-empty check makes sure the first comparison is not
// between two empty strings.
TEST_P(MasterDataTest, WarehouseMnemonicCodesFollowTheName) {
    QPointer<TfrmCK> ck = open<TfrmCK>();
    action(ck, "btnAppend")->trigger();
    const int nameColumn = ck->grdList->columnIndex(QStringLiteral("Name"));
    // setData with EditRole on the grid's model stands in for typing into the cell.
    ck->grdList->model()->setData(ck->grdList->model()->index(0, nameColumn), QStringLiteral("原料仓库"),
                                  Qt::EditRole);
    EXPECT_EQ(ck->AQryCK->value(QStringLiteral("PYJM")).toString(), GetHZPY(QStringLiteral("原料仓库")));
    EXPECT_EQ(ck->AQryCK->value(QStringLiteral("WBJM")).toString(), GetWBBM(QStringLiteral("原料仓库")));
    EXPECT_FALSE(ck->AQryCK->value(QStringLiteral("PYJM")).toString().isEmpty());
    ck->grdList->model()->setData(ck->grdList->model()->index(0, nameColumn), QString(), Qt::EditRole);
    EXPECT_TRUE(ck->AQryCK->value(QStringLiteral("PYJM")).toString().isEmpty());
    EXPECT_TRUE(ck->AQryCK->value(QStringLiteral("WBJM")).toString().isEmpty());
}

// The grid's titles must match the screen's own column titles exactly, including the trailing
// space in 位置. The footer shows 合计 and the row count 2, and the filter panel stays hidden.
TEST_P(MasterDataTest, WarehouseGridShowsTheTitlesAndFooterOfTheScreen) {
    db().exec(QStringLiteral("insert into Ck (ID, Name) values ('001', '甲'), ('002', '乙')"));
    QPointer<TfrmCK> ck = open<TfrmCK>();
    QStringList titles;
    for (int c = 0; c < ck->grdList->columnCount(); ++c)
        titles << ck->grdList->column(c).title;
    EXPECT_EQ(titles, QStringList({"编号", "名称", "位置 ", "负责人", "电话号码", "备注"}));
    EXPECT_EQ(ck->grdList->footer()->cellText(0), QStringLiteral("合计"));
    EXPECT_EQ(ck->grdList->footer()->cellText(1), QStringLiteral("2"));
    // isVisibleTo judges visibility relative to the screen, whether or not its window is on
    // screen.
    EXPECT_FALSE(ck->pnlFilter->isVisibleTo(ck));
}

// The first print opens a preview found by its caption. The screen count is taken after that, so a
// second print must not add another screen.
TEST_P(MasterDataTest, WarehousePrintOpensOnePreview) {
    db().exec(QStringLiteral("insert into Ck (ID, Name) values ('001', '甲')"));
    QPointer<TfrmCK> ck = open<TfrmCK>();
    action(ck, "btnPrint")->trigger();
    ASSERT_TRUE(TfrmBase::findScreen(QStringLiteral("仓库信息打印预览")));
    const int screens = TfrmBase::openScreens().size();
    action(ck, "btnPrint")->trigger();
    EXPECT_EQ(TfrmBase::openScreens().size(), screens);
}

// ---- Employees ----------------------------------------------------------------------------------

class EmployeeTest : public MasterDataTest {
protected:
    // Inserts a row directly, with PYJM and WBJM computed from the name as the editor would
    // compute them. The ID is read as Latin-1 and the name as UTF-8, matching the literals the
    // tests pass in.
    void addEmployee(const char *id, const char *name, bool stopped = false) {
        db().exec(
            QStringLiteral("insert into Employee (ID, Name, PYJM, WBJM, [Stop]) values (?, ?, ?, ?, ?)"),
            {QString::fromLatin1(id), QString::fromUtf8(name), GetHZPY(QString::fromUtf8(name)),
             GetWBBM(QString::fromUtf8(name)), stopped});
    }
    // Types into the search box: nothing is queried before typing pauses; then the search runs.
    void typeSearch(TfrmEmployeeList *list, const QString &text) {
        const QStringList before = listedIds(list);
        list->edtFind->setText(text);
        ASSERT_TRUE(list->findDelay->pending());
        EXPECT_EQ(listedIds(list), before);
        // runNow fires the pending search immediately instead of waiting for the pause, and
        // afterwards nothing is left pending.
        list->findDelay->runNow();
        EXPECT_FALSE(list->findDelay->pending());
    }
    // Collects the ID of every row of the query in row order.
    QStringList listedIds(TfrmEmployeeList *list) {
        QStringList ids;
        for (int r = 0; r < list->AQryEmployee->rowCount(); ++r)
            ids << list->AQryEmployee->rowValue(r, list->AQryEmployee->fieldIndex(QStringLiteral("ID")))
                       .toString();
        return ids;
    }
};

// The first proposal is 0001, and a new employee starts not stopped. Afterwards only four-digit
// numeric IDs count: 0007 gives 0008, while A0100 and the five-digit 12345 are ignored.
TEST_P(EmployeeTest, TheFirstEmployeeGets0001AndOtherShapesAreIgnored) {
    QPointer<TfrmEmployeeList> list = open<TfrmEmployeeList>();
    TfrmEmployeeEdit *editor = list->OpenEditor(TfrmEditorBase::omNew);
    EXPECT_EQ(editor->AQryEmployee->value(QStringLiteral("ID")).toString(), QStringLiteral("0001"));
    EXPECT_FALSE(editor->AQryEmployee->value(QStringLiteral("Stop")).toBool());
    EXPECT_EQ(editor->caption(), QStringLiteral("员工信息[新增]"));
    // Deleted without saving, so the next OpenEditor call builds a fresh editor for a new record.
    delete editor;
    addEmployee("0007", "甲");
    addEmployee("A0100", "乙");
    addEmployee("12345", "丙");
    editor = list->OpenEditor(TfrmEditorBase::omNew);
    EXPECT_EQ(editor->AQryEmployee->value(QStringLiteral("ID")).toString(), QStringLiteral("0008"));
}

// Two of the three employees are active, so the list starts with two rows. One lower-case initial
// finds 张三 alone. The quoted text and a bare % both find only O'Neil 100%. 李 finds nothing because
// 李四 is stopped.
TEST_P(EmployeeTest, SearchFindsByPartOfTheInitialsAndTheStopFilterShowsLeavers) {
    addEmployee("0001", "张三");
    addEmployee("0002", "李四", true);
    addEmployee("0003", "O'Neil 100%");
    QPointer<TfrmEmployeeList> list = open<TfrmEmployeeList>();
    EXPECT_EQ(listedIds(list).size(), 2);
    typeSearch(list, GetHZPY(QStringLiteral("张三")).left(1).toLower());
    EXPECT_EQ(listedIds(list), QStringList({"0001"}));
    typeSearch(list, QStringLiteral("'Neil 100%"));
    EXPECT_EQ(listedIds(list), QStringList({"0003"}));
    typeSearch(list, QStringLiteral("%"));
    EXPECT_EQ(listedIds(list), QStringList({"0003"}));
    typeSearch(list, QStringLiteral("李"));
    EXPECT_TRUE(listedIds(list).isEmpty());
    // With the stop box on, the 李 search still applies and now finds the stopped 李四. Clearing the
    // search then lists all three, stopped included.
    list->cbStop->click();
    EXPECT_EQ(listedIds(list), QStringList({"0002"}));
    const int status = list->grdList->columnIndex(QStringLiteral("Stop"));
    EXPECT_EQ(list->grdList->model()->index(0, status).data().toString(), QStringLiteral("离职"));
    EXPECT_EQ(list->grdList->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
              QColor(QRgb(OperatorInfo().StopColor)));
    typeSearch(list, QString());
    EXPECT_EQ(listedIds(list).size(), 3);
    // Refresh keeps the same three rows and leaves no sort order on the query.
    action(list, "btnRefresh")->trigger();
    EXPECT_EQ(listedIds(list).size(), 3);
    EXPECT_TRUE(list->AQryEmployee->sort().isEmpty());
}

// Viewing disables the post, edit and delete actions and makes every data control read-only.
// Asking to edit the same employee returns the open viewer, which belongs to the list.
TEST_P(EmployeeTest, ViewingOpensReadOnlyAndASecondOpenBringsTheSameEditor) {
    addEmployee("0001", "张三");
    QPointer<TfrmEmployeeList> list = open<TfrmEmployeeList>();
    QPointer<TfrmEmployeeEdit> editor = list->OpenEditor(TfrmEditorBase::omView);
    EXPECT_EQ(editor->caption(), QStringLiteral("员工信息[张三]"));
    EXPECT_FALSE(action(editor, "btnPost")->isEnabled());
    EXPECT_FALSE(action(editor, "btnEdit")->isEnabled());
    EXPECT_FALSE(action(editor, "btnDel")->isEnabled());
    for (TDBControl *c : std::initializer_list<TDBControl *>{editor->edtID, editor->edtName, editor->cbbSex,
                                                             editor->dtpBirthday, editor->cbbNation,
                                                             editor->edtNote, editor->cbStop})
        EXPECT_TRUE(c->controlReadOnly());
    EXPECT_EQ(list->OpenEditor(TfrmEditorBase::omEdit), editor.data());
    EXPECT_EQ(editor->ownerScreen(), list.data());
}

// The nation box holds 58 entries, and its first and last entries are checked.
TEST_P(EmployeeTest, EditorChecksSavesAndShowsTheSavedEmployeesInTheList) {
    addEmployee("0001", "张三");
    QPointer<TfrmEmployeeList> list = open<TfrmEmployeeList>();
    TfrmEmployeeEdit *editor = list->OpenEditor(TfrmEditorBase::omNew);
    EXPECT_EQ(editor->cbbNation->count(), 58);
    EXPECT_EQ(editor->cbbNation->itemText(0), QStringLiteral("汉族"));
    EXPECT_EQ(editor->cbbNation->itemText(57), QStringLiteral("外国血统中国籍"));

    action(editor, "btnPost")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("员工姓名不能为空!"));
    // The proposed ID was already filled in, so the first refusal named the missing name. Clearing
    // the ID now produces the ID message instead.
    editor->AQryEmployee->setValue(QStringLiteral("ID"), QString());
    editor->AQryEmployee->setValue(QStringLiteral("Name"), QStringLiteral("王五"));
    action(editor, "btnPost")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("员工编号不能为空!"));
    // Still only the seeded 0001: neither refused post wrote a row.
    EXPECT_EQ(scalar("select count(*) from Employee").toInt(), 1);

    editor->AQryEmployee->setValue(QStringLiteral("ID"), QStringLiteral("0002"));
    editor->cbbSex->choose(QStringLiteral("女"));
    editor->cbbNation->choose(QStringLiteral("满族"));
    // A date chosen without a time is read back as midnight on that day.
    editor->dtpBirthday->choose(QDate(1990, 5, 6));
    action(editor, "btnPost")->trigger();
    EXPECT_EQ(scalar("select Name from Employee where ID = '0002'").toString(), QStringLiteral("王五"));
    EXPECT_EQ(scalar("select Nation from Employee where ID = '0002'").toString(), QStringLiteral("满族"));
    EXPECT_EQ(scalar("select Sex from Employee where ID = '0002'").toString(), QStringLiteral("女"));
    EXPECT_EQ(dateTime("select Birthday from Employee where ID = '0002'"),
              QDateTime(QDate(1990, 5, 6), QTime(0, 0)));
    EXPECT_EQ(scalar("select PYJM from Employee where ID = '0002'").toString(),
              GetHZPY(QStringLiteral("王五")));
    // After a new employee the list shows the employees this editor saved, on the saved one.
    EXPECT_EQ(listedIds(list), QStringList({"0002"}));
    // Append proposes 0003 because 0002 is now saved. After posting, the list holds both saved IDs
    // and its current record is the newest one.
    action(editor, "btnAppend")->trigger();
    EXPECT_EQ(editor->AQryEmployee->value(QStringLiteral("ID")).toString(), QStringLiteral("0003"));
    editor->AQryEmployee->setValue(QStringLiteral("Name"), QStringLiteral("赵六"));
    action(editor, "btnPost")->trigger();
    EXPECT_EQ(listedIds(list), QStringList({"0002", "0003"}));
    EXPECT_EQ(list->AQryEmployee->value(QStringLiteral("ID")).toString(), QStringLiteral("0003"));
}

// Emptying the name through a textEdited signal empties both mnemonic fields in the editor.
TEST_P(EmployeeTest, ClearingTheNameClearsTheMnemonicCodes) {
    addEmployee("0001", "张三");
    QPointer<TfrmEmployeeList> list = open<TfrmEmployeeList>();
    TfrmEmployeeEdit *editor = list->OpenEditor(TfrmEditorBase::omEdit);
    EXPECT_FALSE(editor->edtPYJM->text().isEmpty());
    editor->edtName->setText(QString());
    emit editor->edtName->textEdited(QString());
    EXPECT_TRUE(editor->edtPYJM->text().isEmpty());
    EXPECT_TRUE(editor->edtWBJM->text().isEmpty());
}

// Answering Yes to the delete question closes the editor once settle() runs, and the list reloads
// without 0001.
TEST_P(EmployeeTest, DeletingFromTheEditorRefreshesTheListAndClosesTheEditor) {
    addEmployee("0001", "张三");
    addEmployee("0002", "李四");
    QPointer<TfrmEmployeeList> list = open<TfrmEmployeeList>();
    QPointer<TfrmEmployeeEdit> editor = list->OpenEditor(TfrmEditorBase::omEdit);
    testMessages().script({mbYes});
    action(editor, "btnDel")->trigger();
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_EQ(listedIds(list), QStringList({"0002"}));
}

// Closing the list asks each open editor first. Cancel on the unsaved-changes question keeps both
// screens open; No discards the change and lets both close.
TEST_P(EmployeeTest, ClosingTheListClosesItsEditorsFirst) {
    addEmployee("0001", "张三");
    QPointer<TfrmEmployeeList> list = open<TfrmEmployeeList>();
    QPointer<TfrmEmployeeEdit> editor = list->OpenEditor(TfrmEditorBase::omEdit);
    editor->AQryEmployee->setValue(QStringLiteral("Name"), QStringLiteral("改"));
    testMessages().script({mbCancel});
    EXPECT_FALSE(list->closeScreen()); // the editor keeps its unsaved input, so the list stays
    testMessages().script({mbNo});
    EXPECT_TRUE(list->closeScreen());
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(list.isNull());
}

WARV_INSTANTIATE_BACKENDS(MasterDataTest);
WARV_INSTANTIATE_BACKENDS(EmployeeTest);

} // namespace
