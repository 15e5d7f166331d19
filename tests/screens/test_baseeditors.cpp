/*
 * Drives the single-record editor base and the master/detail document editor base through their
 * buttons, keys and close protocol on each backend, then checks button states, database rows,
 * shown messages and the log. Each fixture changes some globals, seeds the database, and in
 * TearDown deletes any screen still alive before putting the globals back. Message boxes are
 * answered from a script that is set before the action that shows them. settle() is called after a
 * close, so a screen that closes itself is gone and its QPointer reads null.
 */
#include "ScreenTestSupport.h"
#include "untLog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace screentest;

namespace {

// ---- Single-record editor -------------------------------------------------------------------------

class EditorTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skipped backend returns before any global is touched, and TearDown makes the same
        // check so it restores nothing that was not saved.
        if (IsSkipped())
            return;
        // A pinned clock makes audit timestamps predictable.
        setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
        // The operator is saved before the name is replaced, so the Creator column can be compared
        // with a known value; TearDown restores the saved copy.
        savedOperator = OperatorInfo();
        OperatorInfo().OperatorName = QStringLiteral("测试员");
        savedProgramDir = RunInfo().ProgramDir;
        // Redirected into the per-test temporary directory, which QTemporaryDir removes when the
        // fixture is destroyed.
        RunInfo().ProgramDir = logDir.path() + QLatin1Char('/');
        // Every editor test starts with employee 0001. That is the default id open() loads and the
        // id that counts as taken in the duplicate tests, so employees() starts at 1.
        db().exec(QStringLiteral("insert into Employee (ID, Name) values ('0001', '张三')"));
    }
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        // Deleting a null pointer is a no-op, so a test whose editor already closed itself needs
        // no special case here.
        delete editor.data();
        OperatorInfo() = savedOperator;
        RunInfo().ProgramDir = savedProgramDir;
        clearPinnedNow();
        BackendTest::TearDown();
    }
    // Builds a fresh editor and opens it in the given mode on the given id. Holding it in the
    // QPointer lets tests and TearDown notice when the screen deletes itself.
    TestEditor *open(int mode, const QString &id = QStringLiteral("0001")) {
        editor = new TestEditor;
        editor->openAs(mode, id);
        return editor;
    }
    int employees() { return db().scalar(QStringLiteral("select count(*) from Employee")).toInt(); }
    // Reads the whole log as UTF-8, or returns an empty string when the file cannot be opened, so
    // contains() checks just fail.
    QString log() {
        QFile f(LogFilePath());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QPointer<TestEditor> editor;
    TOperatorInfo savedOperator;
    QString savedProgramDir;
    QTemporaryDir logDir;
};

// One row of the table of resulting states.
struct Expected {
    // Label passed to SCOPED_TRACE, so a failing expectation names the table row it came from.
    const char *situation;
    bool append, post;
    const char *editCaption;
    // Enabled states of 编辑/取消, 删除 and 打印, the shared visibility of 上/下, and whether the three
    // inputs are read-only.
    bool edit, del, priorNextVisible, print, inputsReadOnly;
};

// Compares every tracked button and input with one expected row. Prior and next are checked
// against one flag because the table expects them shown or hidden together, and the checkbox's
// read-only state is read through controlReadOnly().
void checkState(TestEditor *e, const Expected &x) {
    SCOPED_TRACE(x.situation);
    EXPECT_EQ(action(e, "btnAppend")->isEnabled(), x.append);
    EXPECT_EQ(action(e, "btnPost")->isEnabled(), x.post);
    EXPECT_EQ(action(e, "btnEdit")->text(), QString::fromUtf8(x.editCaption));
    EXPECT_EQ(action(e, "btnEdit")->isEnabled(), x.edit);
    EXPECT_EQ(action(e, "btnDel")->isEnabled(), x.del);
    EXPECT_EQ(action(e, "btnPrior")->isVisible(), x.priorNextVisible);
    EXPECT_EQ(action(e, "btnNext")->isVisible(), x.priorNextVisible);
    EXPECT_EQ(action(e, "btnPrint")->isEnabled(), x.print);
    EXPECT_EQ(e->edtName->isReadOnly(), x.inputsReadOnly);
    EXPECT_EQ(e->edtID->isReadOnly(), x.inputsReadOnly);
    EXPECT_EQ(e->cbStop->controlReadOnly(), x.inputsReadOnly);
}

// Walks the editor through each opening mode and the transitions out of it, checking the full
// state after each one. The editor is deleted between modes so each open starts from scratch.
TEST_P(EditorTest, ResultingStatesUnderTheOpeningProtocol) {
    //                 situation                 新增   保存   编辑/取消  enabled 删除   上/下  打印 read-only
    const Expected viewing{"opened for viewing", false, false, "编辑", false, false, false, true, true};
    const Expected editing{"opened for editing", false, true, "取消", true, true, false, false, false};
    const Expected adding{"opened for a new record", false, true, "取消", true, false, false, false, false};
    const Expected saved{"after a save or a cancel", true, false, "编辑", false, false, false, true, true};
    // Only 新增 pressed after a save shows 上/下; opening directly in new mode leaves them hidden.
    const Expected again{"新增 pressed after a save", false, true, "取消", true, false, true, false, false};

    checkState(open(TestEditor::omView), viewing);
    delete editor.data();
    checkState(open(TestEditor::omEdit), editing);
    action(editor, "btnEdit")->trigger(); // cancel
    checkState(editor, saved);
    delete editor.data();

    open(TestEditor::omNew);
    checkState(editor, adding);
    // setText does not emit textEdited, so the signal is emitted by hand to push the id into the
    // data set the way typing would.
    editor->edtID->setText(QStringLiteral("0002"));
    emit editor->edtID->textEdited(QStringLiteral("0002"));
    action(editor, "btnPost")->trigger();
    checkState(editor, saved);
    // The seeded 0001 plus the new 0002.
    EXPECT_EQ(employees(), 2);
    action(editor, "btnAppend")->trigger();
    checkState(editor, again);
    EXPECT_EQ(editor->focusWidget(), editor->edtName); // FocusFirstInput ran
}

TEST_P(EditorTest, SavingTwiceInARowAppendsToTheSameDataSet) {
    open(TestEditor::omNew);
    // The first pass is already inserting from omNew. The second pass needs 新增 after the first
    // save, and the state check decides which case applies.
    for (const char *id : {"0002", "0003"}) {
        if (editor->query->state() != DataSetState::Insert)
            action(editor, "btnAppend")->trigger();
        editor->query->setValue(QStringLiteral("ID"), QString::fromLatin1(id));
        editor->query->setValue(QStringLiteral("Name"), QStringLiteral("员工"));
        action(editor, "btnPost")->trigger();
    }
    EXPECT_EQ(employees(), 3);
    // Both new records stay in the one data set: two rows cached, and three in the table counting
    // the seed.
    EXPECT_EQ(editor->query->recordCount(), 2);
    // Creator is filled from the operator name set in SetUp.
    EXPECT_EQ(db().scalar(QStringLiteral("select Creator from Employee where ID = '0003'")).toString(),
              QStringLiteral("测试员"));
    EXPECT_TRUE(action(editor, "btnAppend")->isEnabled());
}

// Leaving an unposted new record with 上 posts it into the cache but not into the database. 保存
// therefore stays enabled, closing still asks, and answering yes writes the record.
TEST_P(EditorTest, ARecordLeftWithPriorIsStillSavedOrAskedFor) {
    open(TestEditor::omNew);
    editor->query->setValue(QStringLiteral("ID"), QStringLiteral("0002"));
    action(editor, "btnPost")->trigger();
    action(editor, "btnAppend")->trigger();
    editor->query->setValue(QStringLiteral("ID"), QStringLiteral("0003"));
    editor->query->setValue(QStringLiteral("Name"), QStringLiteral("王五"));
    action(editor, "btnPrior")->trigger(); // the browse check posts it into the cache only
    ASSERT_FALSE(editor->query->editing());
    EXPECT_TRUE(action(editor, "btnPost")->isEnabled());
    testMessages().script({mbYes});
    EXPECT_TRUE(editor->closeScreen());
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("数据已变动,是否需要保存数据?"));
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Employee where ID = '0003'")).toString(),
              QStringLiteral("王五"));
}

TEST_P(EditorTest, AViewedRecordClosesOnEscWithoutAQuestion) {
    open(TestEditor::omView);
    pressKey(editor->edtName, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(editor.isNull());
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

// A new record counts as changed, so Esc asks. Answering no closes the screen without writing,
// which leaves only the seed.
TEST_P(EditorTest, ANewRecordClosedWithEscAsksAndNoWritesNothing) {
    open(TestEditor::omNew);
    testMessages().script({mbNo});
    pressKey(editor->edtName, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(editor.isNull());
    ASSERT_EQ(testMessages().shown().size(), 1);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("数据已变动,是否需要保存数据?"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("退出"));
    EXPECT_EQ(employees(), 1);
}

// ID 0001 collides with the seed, so the save fails. The save question and the failure notice make
// two messages, the failure is logged, and closing is refused with the input kept in insert state.
TEST_P(EditorTest, CloseQueryWithAFailingSaveKeepsTheInputForAnotherTry) {
    open(TestEditor::omNew);
    editor->query->setValue(QStringLiteral("ID"), QStringLiteral("0001")); // taken
    editor->query->setValue(QStringLiteral("Name"), QStringLiteral("李四"));

    testMessages().script({mbYes});
    EXPECT_FALSE(editor->closeScreen());
    ASSERT_EQ(testMessages().shown().size(), 2);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("保存数据失败!"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("保存"));
    EXPECT_EQ(testMessages().shown().last().icon, MsgIcon::Information);
    // The log entry carries the bracketed screen title checked here.
    EXPECT_TRUE(log().contains(QStringLiteral("[员工信息[新增]]")));
    // Still the record being entered: editable, savable, asked about again.
    EXPECT_EQ(editor->query->state(), DataSetState::Insert);
    EXPECT_EQ(editor->edtName->text(), QStringLiteral("李四"));
    EXPECT_FALSE(editor->edtName->isReadOnly());
    EXPECT_TRUE(action(editor, "btnPost")->isEnabled());

    // Cancel on the question keeps the screen open and writes nothing.
    testMessages().script({mbCancel});
    EXPECT_FALSE(editor->closeScreen());
    EXPECT_EQ(employees(), 1);

    // Corrected, it saves and the screen closes.
    editor->query->setValue(QStringLiteral("ID"), QStringLiteral("0002"));
    testMessages().script({mbYes});
    EXPECT_TRUE(editor->closeScreen());
    settle();
    EXPECT_EQ(employees(), 2);
}

// Answering no on close discards the edit, and the database keeps the seeded name.
TEST_P(EditorTest, CloseQueryNoDropsTheChanges) {
    open(TestEditor::omEdit);
    editor->query->setValue(QStringLiteral("Name"), QStringLiteral("改名"));
    testMessages().script({mbNo});
    EXPECT_TRUE(editor->closeScreen());
    settle();
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Employee where ID = '0001'")).toString(),
              QStringLiteral("张三"));
}

// The first attempt is answered no and must leave the row in place. The second, answered yes,
// removes it and leaves nothing to post.
TEST_P(EditorTest, DeleteAsksWithAWarningAndDeletesInATransaction) {
    open(TestEditor::omEdit);
    testMessages().script({mbNo});
    action(editor, "btnDel")->trigger();
    EXPECT_EQ(employees(), 1);
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("删除数据后不可恢复,确定要删除数据吗?"));
    EXPECT_EQ(testMessages().shown().last().icon, MsgIcon::Warning);
    testMessages().script({mbYes});
    action(editor, "btnDel")->trigger();
    EXPECT_EQ(employees(), 0);
    EXPECT_FALSE(action(editor, "btnPost")->isEnabled());
}

// The row is removed straight from the database first, so the editor's delete fails. The failure
// is reported and the cached record is kept, so the count is still 1.
TEST_P(EditorTest, ADeleteThatFailsIsRolledBackAndReported) {
    open(TestEditor::omEdit);
    db().exec(QStringLiteral("delete from Employee")); // gone behind the editor's back
    testMessages().script({mbYes});
    action(editor, "btnDel")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("删除数据失败"));
    EXPECT_EQ(editor->query->recordCount(), 1);
}

WARV_INSTANTIATE_BACKENDS(EditorTest);

// ---- Document editor --------------------------------------------------------------------------------

class TestDocument : public TfrmBaseMDIEdit {
public:
    // Builds a document on two cached-update data sets: the header feeds dsMaster, and the lines
    // feed dsList and the grid, whose 数量 column shows a footer sum.
    TestDocument() {
        header = new TDataSet(this);
        header->setCachedUpdates(true);
        lines = new TDataSet(this);
        lines->setCachedUpdates(true);
        dsMaster->setDataSet(header);
        dsList->setDataSet(lines);
        grdList->setColumns({TColumn(QStringLiteral("StuffID"), QStringLiteral("物品")),
                             TColumn(QStringLiteral("Amount"), QStringLiteral("数量")).withFooterSum()});
        // Each new line takes the header's current ID, so lines added after the header ID is set
        // belong to that document.
        lines->afterInsert = [this](TDataSet &set) {
            set.setValue(QStringLiteral("ID"), header->value(QStringLiteral("ID")));
        };
    }
    // No-op overrides keep focus handling and printing out of these tests.
    void FocusFirstInput() override {}
    void PrintRecord() override {}
    // Removes this document's lines by header ID. With failDetailDelete set, the statement names a
    // table that does not exist, so the line delete fails.
    Statement GetDeleteDetailSQL() override {
        if (failDetailDelete)
            return {QStringLiteral("delete from NoSuchTable where ID = ?"),
                    {header->value(QStringLiteral("ID"))}};
        return {QStringLiteral("delete from WlrkList where ID = ?"), {header->value(QStringLiteral("ID"))}};
    }
    // The screen is shown before the data sets open. An id with no header row starts a new header
    // in insert state; otherwise edit decides between edit state and browsing.
    void openDocument(const QString &id, bool edit) {
        showScreen();
        setCaption(QStringLiteral("入库单"));
        header->setSql(QStringLiteral("select * from WlrkMaster where ID = ?"), {id});
        lines->setSql(QStringLiteral("select * from WlrkList where ID = ?"), {id});
        header->open();
        lines->open();
        if (header->isEmpty())
            header->append();
        else if (edit)
            header->edit();
    }
    TDataSet *header;
    TDataSet *lines;
    // Set by a test to make GetDeleteDetailSQL fail.
    bool failDetailDelete = false;
};

class DocumentTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        savedProgramDir = RunInfo().ProgramDir;
        RunInfo().ProgramDir = logDir.path() + QLatin1Char('/');
        // One document RK1 with one line, A1 × 2, so both tables start at one row.
        db().exec(QStringLiteral("insert into WlrkMaster (ID) values ('RK1')"));
        db().exec(QStringLiteral("insert into WlrkList (ID, StuffID, Amount) values ('RK1', 'A1', 2)"));
    }
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        delete doc.data();
        RunInfo().ProgramDir = savedProgramDir;
        BackendTest::TearDown();
    }
    // Defaults to edit, so an existing document is opened for change.
    TestDocument *open(const QString &id, bool edit = true) {
        doc = new TestDocument;
        doc->openDocument(id, edit);
        return doc;
    }
    // The table name is spliced into the SQL text because table names cannot be bound as
    // parameters.
    int count(const char *table) {
        return db().scalar(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(table))).toInt();
    }
    QPointer<TestDocument> doc;
    QString savedProgramDir;
    QTemporaryDir logDir;
};

// A line still in insert state when 保存 is pressed is written too. Afterwards the document stops
// editing, so the add-row button hides and Editing is false.
TEST_P(DocumentTest, ALineStillBeingEditedIsSavedWithTheDocument) {
    open(QStringLiteral("RK2"));
    doc->header->setValue(QStringLiteral("ID"), QStringLiteral("RK2"));
    EXPECT_TRUE(action(doc, "btnAddRow")->isVisible());
    action(doc, "btnAddRow")->trigger();
    doc->lines->setValue(QStringLiteral("ID"), QStringLiteral("RK2"));
    doc->lines->setValue(QStringLiteral("StuffID"), QStringLiteral("B1"));
    ASSERT_EQ(doc->lines->state(), DataSetState::Insert);
    action(doc, "btnPost")->trigger();
    // One line for RK2, and two headers counting the seed.
    EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from WlrkList where ID = 'RK2'")).toInt(), 1);
    EXPECT_EQ(count("WlrkMaster"), 2);
    EXPECT_FALSE(action(doc, "btnAddRow")->isVisible());
    EXPECT_FALSE(doc->Editing);
}

// The header id RK1 collides with the seed, so the whole save fails. Neither table gains a row,
// and both data sets stay in insert state with the typed line kept for another try.
TEST_P(DocumentTest, AFailedSaveWritesNeitherHeaderNorLines) {
    open(QStringLiteral("NEW"));
    doc->header->setValue(QStringLiteral("ID"), QStringLiteral("RK1")); // taken
    action(doc, "btnAddRow")->trigger();
    doc->lines->setValue(QStringLiteral("ID"), QStringLiteral("RK1"));
    doc->lines->setValue(QStringLiteral("StuffID"), QStringLiteral("B1"));
    action(doc, "btnPost")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("保存数据失败!"));
    EXPECT_EQ(count("WlrkList"), 1);
    EXPECT_EQ(count("WlrkMaster"), 1);
    EXPECT_EQ(doc->header->state(), DataSetState::Insert);
    EXPECT_EQ(doc->lines->state(), DataSetState::Insert);
    EXPECT_EQ(doc->lines->value(QStringLiteral("StuffID")).toString(), QStringLiteral("B1"));
}

// With failDetailDelete set, the delete is reported as failed, both tables are unchanged and the
// screen stays open. With it cleared, the same action removes header and line, and the screen
// closes.
TEST_P(DocumentTest, DeletingWithAFailingLineStatementDeletesNothing) {
    open(QStringLiteral("RK1"));
    doc->failDetailDelete = true;
    testMessages().script({mbYes});
    action(doc, "btnDel")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("删除数据失败"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("删除"));
    EXPECT_EQ(count("WlrkMaster"), 1);
    EXPECT_EQ(count("WlrkList"), 1);
    settle();
    EXPECT_FALSE(doc.isNull());

    doc->failDetailDelete = false;
    testMessages().script({mbYes});
    action(doc, "btnDel")->trigger();
    settle();
    EXPECT_TRUE(doc.isNull());
    EXPECT_EQ(count("WlrkMaster"), 0);
    EXPECT_EQ(count("WlrkList"), 0);
}

// RK9 has no lines, so 删除行 shows nothing. Once a line is posted, it asks first and then removes
// the line.
TEST_P(DocumentTest, DeleteRowAsksOnlyWhenThereIsALine) {
    open(QStringLiteral("RK9"));
    action(doc, "btnDelRow")->trigger();
    EXPECT_TRUE(testMessages().shown().isEmpty());
    action(doc, "btnAddRow")->trigger();
    doc->lines->setValue(QStringLiteral("StuffID"), QStringLiteral("B1"));
    doc->lines->post();
    testMessages().script({mbYes});
    action(doc, "btnDelRow")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("确定要删除吗?"));
    EXPECT_EQ(testMessages().lastCaption(), QStringLiteral("询问"));
    EXPECT_EQ(doc->lines->recordCount(), 0);
}

// The first Esc from the grid, while a line is being inserted, drops every unsaved change of the
// document: the Note edit, the posted B2 line and the unposted B3. Only the seeded line remains
// and the header is left browsing. The second Esc closes without asking, since nothing is left
// changed.
TEST_P(DocumentTest, EscWhileALineIsEditedDropsTheDocumentsChangesThenCloses) {
    open(QStringLiteral("RK1"));
    doc->header->setValue(QStringLiteral("Note"), QStringLiteral("改"));
    action(doc, "btnAddRow")->trigger();
    doc->lines->setValue(QStringLiteral("StuffID"), QStringLiteral("B2"));
    doc->lines->post();
    action(doc, "btnAddRow")->trigger();
    doc->lines->setValue(QStringLiteral("StuffID"), QStringLiteral("B3"));
    pressKey(doc->grdList->view(), Qt::Key_Escape);
    settle();
    ASSERT_FALSE(doc.isNull());
    EXPECT_EQ(doc->header->state(), DataSetState::Browse);
    EXPECT_TRUE(doc->header->value(QStringLiteral("Note")).isNull());
    EXPECT_EQ(doc->lines->recordCount(), 1);
    EXPECT_FALSE(doc->lines->hasPendingUpdates());
    pressKey(doc->grdList->view(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(doc.isNull());
    EXPECT_TRUE(testMessages().shown().isEmpty());
}

WARV_INSTANTIATE_BACKENDS(DocumentTest);

} // namespace
