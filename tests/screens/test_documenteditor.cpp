/*
 * Tests the document editor base through RecordingDocument, a subclass whose save hooks record
 * their order, snapshot what they see, write a row into Ck and can throw on request.
 * DocumentEditorTest seeds one stored header RK1 with two WlrkList lines and one WlckList part,
 * and opens a fresh RecordingDocument for each test. Tests press toolbar actions by object name
 * and then compare the recorded calls, the hook snapshots and the row counts in the database. A
 * second connection, `other`, sees only committed data, so a hook can tell whether the transaction
 * has committed yet. Every test runs once per backend.
 */
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace screentest;

namespace {

// A document with a header, its lines (grdList) and a second line data set (grdParts), whose hooks
// record their order and what they see, write a table of their own, and fail on request.
class RecordingDocument : public TfrmBaseMDIEdit {
public:
    // Builds three data sets owned by the document. The header goes to dsMaster and the lines to
    // dsList, and parts gets its own source and a second grid placed in the same panel. `other` is
    // kept as a raw pointer, so the fixture resets it only after the document has been deleted.
    explicit RecordingDocument(Database *other) : other(other) {
        header = new TDataSet(this);
        lines = new TDataSet(this);
        parts = new TDataSet(this);
        dsMaster->setDataSet(header);
        dsList->setDataSet(lines);
        dsParts = new TDataSource(this);
        dsParts->setDataSet(parts);
        grdParts = new TDBGrid(pnlGrid);
        grdParts->setObjectName(QStringLiteral("grdParts"));
        grdParts->setDataSource(dsParts);
        pnlGrid->layout()->addWidget(grdParts);
        grdList->setColumns({TColumn(QStringLiteral("StuffID"), QStringLiteral("物品")),
                             TColumn(QStringLiteral("Amount"), QStringLiteral("数量"))});
        grdParts->setColumns({TColumn(QStringLiteral("StuffID"), QStringLiteral("配件"))});
        edtID = new TDBEdit(pnlRoot);
        edtID->setDataSource(dsMaster);
        edtID->setDataField(QStringLiteral("ID"));
        edtNote = new TDBMemo(pnlNote);
        edtNote->setDataSource(dsMaster);
        edtNote->setDataField(QStringLiteral("Note"));
        // Registers parts as a further line data set. Without this, the cancel and close test
        // would find parts still holding its typed row.
        AddLineDataSet(parts, grdParts);
        LinkLinesToHeader(lines);
        LinkLinesToHeader(parts);
    }
    void FocusFirstInput() override {}
    void PrintRecord() override {}
    // Only records its name and does not call hook, so deleting a document adds no Ck row from
    // here. The statement is bound to the header's current ID.
    Statement GetDeleteDetailSQL() override {
        calls << QStringLiteral("GetDeleteDetailSQL");
        return {QStringLiteral("delete from WlrkList where ID = ?"), {header->value(QStringLiteral("ID"))}};
    }
    // Returns false when no numbers were supplied. Otherwise `attempt` indexes `numbers`, and an
    // index past the end yields an empty QString. The ID is then copied into each row of both line
    // sets; the new-document test expects a typed Amount of 1.005 to be stored as 1.01.
    bool NumberDocument(int attempt) override {
        hook(QStringLiteral("NumberDocument"));
        if (numbers.isEmpty())
            return false;
        header->setValue(QStringLiteral("ID"), numbers.value(attempt));
        for (TDataSet *set : {lines, parts})
            CopyHeaderIntoLines(*set, {QStringLiteral("ID")}, {{QStringLiteral("Amount"), 2}});
        return true;
    }
    // Snapshots the stored line counts before anything is written; the stored-save test expects 2
    // lines and 1 part, the counts as loaded.
    void BeforeStoredChange() override {
        hook(QStringLiteral("BeforeStoredChange"));
        storedLinesSeen = StoredLines().count();
        storedPartsSeen = StoredLines(parts).count();
    }
    // Two reads with opposite views: db() shares the editor's transaction and so sees its
    // uncommitted writes, while `other` sees only committed rows.
    void SaveWithinTransaction() override {
        // The writes are done, the commit is not.
        writtenLinesSeen = db().scalar(QStringLiteral("select count(*) from WlrkList where ID = ?"),
                                       {header->value(QStringLiteral("ID"))})
                               .toInt();
        visibleToOthers = other
                              ->scalar(QStringLiteral("select count(*) from WlrkMaster where ID = ?"),
                                       {header->value(QStringLiteral("ID"))})
                              .toInt();
        storedLinesSeen = StoredLines().count();
        hook(QStringLiteral("SaveWithinTransaction"));
    }
    void AfterSaveCommitted() override { calls << QStringLiteral("AfterSaveCommitted"); }

    // Records the hook, writes a row of its own, and fails when told to.
    void hook(const QString &name) {
        calls << name;
        db().exec(QStringLiteral("insert into Ck (ID, Name) values (?, ?)"),
                  {QString::number(calls.size()), name});
        if (name == failIn) {
            if (reopenBeforeFailing)
                lines->requery();
            throw DataSetError(QStringLiteral("钩子失败"));
        }
    }
    Database &db() { return header->database(); }

    // OpenMode is set before the screen is shown, and all three queries are bound to the same id.
    // omNew appends a header over an empty result, omEdit puts the stored header into edit, and
    // any other mode leaves it browsing.
    void openDocument(const QString &id, int mode) {
        OpenMode = mode;
        showScreen();
        setCaption(QStringLiteral("测试单"));
        header->setSql(QStringLiteral("select * from WlrkMaster where ID = ?"), {id});
        lines->setSql(QStringLiteral("select * from WlrkList where ID = ?"), {id});
        parts->setSql(QStringLiteral("select * from WlckList where ID = ?"), {id});
        header->open();
        lines->open();
        parts->open();
        if (mode == omNew)
            header->append();
        else if (mode == omEdit)
            header->edit();
    }
    // Leaves the new row unposted. Tests either post it or leave it "still being entered" when the
    // document is saved.
    void addLine(TDataSet *set, const char *stuff, double amount = 1) {
        set->append();
        set->setValue(QStringLiteral("ID"), header->value(QStringLiteral("ID")));
        set->setValue(QStringLiteral("StuffID"), QString::fromLatin1(stuff));
        set->setValue(QStringLiteral("Amount"), amount);
    }

    Database *other;
    TDataSet *header, *lines, *parts;
    TDataSource *dsParts;
    TDBGrid *grdParts;
    TDBEdit *edtID;
    TDBMemo *edtNote;
    QStringList calls;
    QStringList numbers;
    QString failIn;
    bool reopenBeforeFailing = false;
    // A value of -1 means the hook that sets it never ran.
    int storedLinesSeen = -1, storedPartsSeen = -1, writtenLinesSeen = -1, visibleToOthers = -1;
};

class DocumentEditorTest : public BackendTest {
protected:
    // Points ProgramDir at a temporary directory for the length of the test. The seeded rows make
    // contents() start as "1/2/1/0/旧".
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        savedProgramDir = RunInfo().ProgramDir;
        RunInfo().ProgramDir = logDir.path() + QLatin1Char('/');
        other = testDb().openAnother(QStringLiteral("other"));
        db().exec(QStringLiteral("insert into WlrkMaster (ID, Note) values ('RK1', '旧')"));
        db().exec(QStringLiteral("insert into WlrkList (ID, StuffID, Amount) values ('RK1', 'A1', 2)"));
        db().exec(QStringLiteral("insert into WlrkList (ID, StuffID, Amount) values ('RK1', 'A2', 3)"));
        db().exec(QStringLiteral("insert into WlckList (ID, StuffID, Amount) values ('RK1', 'P1', 1)"));
    }
    // Deletes the document before resetting `other`, because the document holds a raw pointer to
    // it. Deleting through the QPointer does nothing when a test has already deleted the document.
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        delete doc.data();
        settle();
        other.reset();
        // ProgramDir is restored only when SetUp saved a value.
        if (!savedProgramDir.isNull())
            RunInfo().ProgramDir = savedProgramDir;
        BackendTest::TearDown();
    }
    RecordingDocument *open(const QString &id, int mode) {
        doc = new RecordingDocument(other.get());
        doc->openDocument(id, mode);
        return doc;
    }
    int count(const QString &sql) { return db().scalar(sql).toInt(); }
    // What the database holds: headers, their lines of both kinds, rows the hooks wrote.
    QString contents() {
        // Formats as headers/lines/parts/Ck rows/Note of RK1. For example, after a stored save
        // that deleted a line, added a part and ran two hooks, the result is "1/1/2/2/新".
        return QStringLiteral("%1/%2/%3/%4/%5")
            .arg(count(QStringLiteral("select count(*) from WlrkMaster")))
            .arg(count(QStringLiteral("select count(*) from WlrkList")))
            .arg(count(QStringLiteral("select count(*) from WlckList")))
            .arg(count(QStringLiteral("select count(*) from Ck")))
            .arg(db().scalar(QStringLiteral("select Note from WlrkMaster where ID = 'RK1'")).toString());
    }

    std::unique_ptr<Database> other;
    QPointer<RecordingDocument> doc;
    QString savedProgramDir;
    QTemporaryDir logDir;
};

// One row of the document editor's state table.
struct DocState {
    const char *situation;
    bool append, post;
    const char *editCaption;
    bool edit, del, priorNextVisible, print, rowButtonsVisible, inputsEditable;
};

// The edit action doubles as cancel, so its caption is compared as well as its enabled state.
// inputsEditable is checked against Editing, against both edits being read-only, and against both
// grids being editable.
void checkState(RecordingDocument *d, const DocState &x) {
    SCOPED_TRACE(x.situation);
    EXPECT_EQ(action(d, "btnAppend")->isEnabled(), x.append);
    EXPECT_EQ(action(d, "btnPost")->isEnabled(), x.post);
    EXPECT_EQ(action(d, "btnEdit")->text(), QString::fromUtf8(x.editCaption));
    EXPECT_EQ(action(d, "btnEdit")->isEnabled(), x.edit);
    EXPECT_EQ(action(d, "btnDel")->isEnabled(), x.del);
    EXPECT_EQ(action(d, "btnPrior")->isVisible(), x.priorNextVisible);
    EXPECT_EQ(action(d, "btnNext")->isVisible(), x.priorNextVisible);
    EXPECT_EQ(action(d, "btnPrint")->isEnabled(), x.print);
    EXPECT_EQ(action(d, "btnAddRow")->isVisible(), x.rowButtonsVisible);
    EXPECT_EQ(action(d, "btnDelRow")->isVisible(), x.rowButtonsVisible);
    EXPECT_EQ(d->Editing, x.inputsEditable);
    EXPECT_EQ(d->edtID->isReadOnly(), !x.inputsEditable);
    EXPECT_EQ(d->edtNote->isReadOnly(), !x.inputsEditable);
    EXPECT_EQ(d->grdList->editable(), x.inputsEditable);
    EXPECT_EQ(d->grdParts->editable(), x.inputsEditable);
}

TEST_P(DocumentEditorTest, StateTableRowByRow) {
    //                    situation            新增   保存   编辑/取消 enabled 删除  上/下  打印  行按钮
    //                    editable
    const DocState viewing{
        "opened for viewing", false, false, "编辑", false, false, false, true, false, false};
    const DocState editing{"opened for editing", false, true, "取消", true, true, false, false, true, true};
    const DocState adding{"opened for a new one", false, true, "取消", true, false, false, false, true, true};
    const DocState saved{
        "after a save or a cancel", true, false, "编辑", false, false, false, true, false, false};
    const DocState again{
        "新增 pressed after a save", false, true, "取消", true, false, true, false, true, true};

    checkState(open(QStringLiteral("RK1"), TfrmEditorBase::omView), viewing);
    delete doc.data();
    checkState(open(QStringLiteral("RK1"), TfrmEditorBase::omEdit), editing);
    // With the caption showing 取消, this trigger cancels the edit, which leads to the same state as
    // after a save.
    action(doc, "btnEdit")->trigger();
    checkState(doc, saved);
    delete doc.data();

    open(QString(), TfrmEditorBase::omNew);
    checkState(doc, adding);
    doc->header->setValue(QStringLiteral("ID"), QStringLiteral("RK2"));
    action(doc, "btnAddRow")->trigger();
    // The add-row action is expected to leave the lines in Insert, ready for typing.
    EXPECT_EQ(doc->lines->state(), DataSetState::Insert);
    doc->lines->setValue(QStringLiteral("StuffID"), QStringLiteral("B1"));
    action(doc, "btnPost")->trigger();
    checkState(doc, saved);
    action(doc, "btnAppend")->trigger();
    checkState(doc, again);
}

// Edits RK1, deletes one of its two lines and leaves a new part unposted before saving. Only
// BeforeStoredChange and SaveWithinTransaction call hook, which gives the 2 in the Ck count.
TEST_P(DocumentEditorTest, SavingAStoredDocumentRunsTheHooksInOrderInsideOneTransaction) {
    open(QStringLiteral("RK1"), TfrmEditorBase::omEdit);
    doc->header->setValue(QStringLiteral("Note"), QStringLiteral("新"));
    doc->lines->first();
    doc->lines->deleteRecord();
    doc->addLine(doc->parts, "P2"); // still being entered when 保存 is pressed
    action(doc, "btnPost")->trigger();

    EXPECT_EQ(doc->calls, QStringList({"BeforeStoredChange", "SaveWithinTransaction", "AfterSaveCommitted"}));
    EXPECT_EQ(doc->storedPartsSeen, 1);  // as loaded: the new part was not stored
    EXPECT_EQ(doc->storedLinesSeen, 2);  // still the stored lines after the writes
    EXPECT_EQ(doc->writtenLinesSeen, 1); // the writes came before SaveWithinTransaction
    EXPECT_EQ(doc->visibleToOthers, 1);  // the header existed before
    // After commit: 1 header, 1 line, 2 parts (P1 and P2), 2 hook rows, and the new note.
    EXPECT_EQ(contents(), QStringLiteral("1/1/2/2/新"));
    // After the commit the stored lines are the saved ones.
    EXPECT_EQ(doc->StoredLines().count(), 1);
    EXPECT_EQ(doc->StoredLines(doc->parts).count(), 2);
}

// For a new document the expected sequence has NumberDocument and no BeforeStoredChange.
TEST_P(DocumentEditorTest, ANewDocumentIsNumberedInsideTheTransactionAndCommittedAfterTheHooks) {
    open(QString(), TfrmEditorBase::omNew);
    doc->numbers = {QStringLiteral("RK7")};
    doc->addLine(doc->lines, "B1", 1.005);
    doc->addLine(doc->parts, "P1");
    action(doc, "btnPost")->trigger();
    EXPECT_EQ(doc->calls, QStringList({"NumberDocument", "SaveWithinTransaction", "AfterSaveCommitted"}));
    EXPECT_EQ(doc->visibleToOthers, 0); // not committed while SaveWithinTransaction ran
    EXPECT_EQ(db().scalar(QStringLiteral("select Amount from WlrkList where ID = 'RK7'")).toDouble(), 1.01);
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlckList where ID = 'RK7'")), 1);
}

// Attempt 0 yields RK1, which clashes with the seeded header, and attempt 1 yields RK2. The
// attempt is expected to be retried quietly, with no message.
TEST_P(DocumentEditorTest, ATakenNumberIsRetriedWithTheNextOne) {
    open(QString(), TfrmEditorBase::omNew);
    doc->numbers = {QStringLiteral("RK1"), QStringLiteral("RK2")}; // RK1 is taken
    doc->addLine(doc->lines, "B1");
    action(doc, "btnPost")->trigger();
    EXPECT_TRUE(testMessages().shown().isEmpty());
    EXPECT_EQ(doc->calls.count(QStringLiteral("NumberDocument")), 2);
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlrkList where ID = 'RK2'")), 1);
    // RK1 still has just its two seeded lines, so nothing from the clashing attempt remained.
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlrkList where ID = 'RK1'")), 2);
    EXPECT_EQ(doc->header->value(QStringLiteral("ID")).toString(), QStringLiteral("RK2"));
}

// Each case starts from the seeded contents, changes the note, adds a posted line B1 and an
// unposted part P9, then fails in the named hook. After that the same input is saved again without
// the failure.
TEST_P(DocumentEditorTest, AFailureInAnyHookRollsBackHeaderAllLinesAndWhatTheHooksWrote) {
    struct Case {
        const char *hook;
        int mode;
        bool reopen;
    };
    const Case cases[] = {
        {"BeforeStoredChange", TfrmEditorBase::omEdit, false},
        {"BeforeStoredChange", TfrmEditorBase::omEdit, true}, // the hook re-opened a line data set
        {"SaveWithinTransaction", TfrmEditorBase::omEdit, false},
        {"NumberDocument", TfrmEditorBase::omNew, false},
        {"SaveWithinTransaction", TfrmEditorBase::omNew, true},
    };
    const QString before = contents();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hook) + (c.reopen ? " after a re-open" : ""));
        testMessages().clear();
        // A new document is opened with an empty id, so its queries load no rows.
        open(c.mode == TfrmEditorBase::omNew ? QString() : QStringLiteral("RK1"), c.mode);
        doc->failIn = QString::fromLatin1(c.hook);
        doc->reopenBeforeFailing = c.reopen;
        if (c.mode == TfrmEditorBase::omNew)
            doc->numbers = {QStringLiteral("RK8")};
        doc->header->setValue(QStringLiteral("Note"), QStringLiteral("改"));
        doc->addLine(doc->lines, "B1");
        doc->lines->post();
        doc->addLine(doc->parts, "P9");
        action(doc, "btnPost")->trigger();

        // Database unchanged: no header, line, part or Ck row from the failed save survives.
        EXPECT_EQ(contents(), before);
        EXPECT_EQ(testMessages().lastText(), QStringLiteral("保存数据失败!"));
        EXPECT_FALSE(doc->calls.contains(QStringLiteral("AfterSaveCommitted")));
        // Still the document as typed, still being edited.
        EXPECT_TRUE(doc->header->editing());
        EXPECT_EQ(doc->header->value(QStringLiteral("Note")).toString(), QStringLiteral("改"));
        EXPECT_TRUE(doc->lines->hasPendingUpdates());
        EXPECT_EQ(doc->parts->value(QStringLiteral("StuffID")).toString(), QStringLiteral("P9"));
        EXPECT_TRUE(action(doc, "btnPost")->isEnabled());
        EXPECT_FALSE(doc->edtNote->isReadOnly());
        // Corrected, the same input saves.
        doc->failIn.clear();
        action(doc, "btnPost")->trigger();
        EXPECT_FALSE(doc->header->editing());
        EXPECT_FALSE(doc->lines->hasPendingUpdates());
        // Removes what the successful save wrote and restores the note, so the next case starts
        // from the same `before`.
        db().exec(QStringLiteral("delete from WlrkList where StuffID = 'B1'"));
        db().exec(QStringLiteral("delete from WlckList where StuffID = 'P9'"));
        db().exec(QStringLiteral("delete from WlrkMaster where ID = 'RK8'"));
        db().exec(QStringLiteral("update WlrkMaster set Note = '旧'"));
        db().exec(QStringLiteral("delete from Ck"));
        // Deleted here rather than in TearDown, because the next case's open() replaces `doc`.
        delete doc.data();
    }
}

// The document uses its own connection, so the fixture's db() sees only committed rows. The
// beforeDelete handler throws after BeforeStoredChange and the line statement have run. The mbYes
// answers the delete confirmation.
TEST_P(DocumentEditorTest, DeleteRunsTheHookAndTheLineStatementInsideTheHeadersTransaction) {
    // The document lives on a connection other than the shared one.
    auto docDb = testDb().openAnother(QStringLiteral("doc"));
    doc = new RecordingDocument(other.get());
    for (TDataSet *set : {doc->header, doc->lines, doc->parts})
        set->setDatabase(docDb.get());
    doc->openDocument(QStringLiteral("RK1"), TfrmEditorBase::omEdit);
    doc->header->beforeDelete.connect([](TDataSet &) { throw DataSetError(QStringLiteral("拒绝")); });
    testMessages().script({mbYes});
    action(doc, "btnDel")->trigger();
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("删除数据失败"));
    EXPECT_EQ(doc->calls.first(), QStringLiteral("BeforeStoredChange"));
    // Both seeded lines remain and the hook's Ck insert is gone, so both writes were undone with
    // the header's transaction.
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlrkList")), 2); // the line delete was rolled back
    EXPECT_EQ(count(QStringLiteral("select count(*) from Ck")), 0);
    // Deleted before docDb is destroyed at the end of scope, because its data sets use that
    // connection.
    delete doc.data();
}

// Saves RK2 with one line, then starts RK3 with two posted lines and moves back. Answering Cancel
// keeps the unsaved document; answering Yes saves RK3 before moving.
TEST_P(DocumentEditorTest, MovingToAnotherHeaderLoadsItsLinesAndAsksAboutTypedChanges) {
    open(QString(), TfrmEditorBase::omNew);
    doc->header->setValue(QStringLiteral("ID"), QStringLiteral("RK2"));
    doc->addLine(doc->lines, "B2");
    action(doc, "btnPost")->trigger();
    action(doc, "btnAppend")->trigger(); // a new document starts without lines
    EXPECT_EQ(doc->lines->recordCount(), 0);
    doc->header->setValue(QStringLiteral("ID"), QStringLiteral("RK3"));
    doc->addLine(doc->lines, "B3");
    doc->addLine(doc->lines, "B4");
    doc->lines->post();

    testMessages().script({mbCancel});
    action(doc, "btnPrior")->trigger();
    EXPECT_EQ(doc->header->state(), DataSetState::Insert); // stayed, nothing lost
    EXPECT_EQ(doc->lines->recordCount(), 2);

    testMessages().script({mbYes});
    action(doc, "btnPrior")->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlrkList where ID = 'RK3'")), 2);
    EXPECT_EQ(doc->header->value(QStringLiteral("ID")).toString(), QStringLiteral("RK2"));
    // Only RK2's single line B2 is loaded, not RK3's lines.
    EXPECT_EQ(doc->lines->recordCount(), 1); // the lines of RK2
    EXPECT_EQ(doc->lines->value(QStringLiteral("StuffID")).toString(), QStringLiteral("B2"));
}

// A posted but unsaved part is dropped by cancel. Closing then discards the next typed part when
// the save question is answered No, so WlckList keeps only the seeded P1.
TEST_P(DocumentEditorTest, CloseQueryAndCancelCoverEveryLineDataSet) {
    open(QStringLiteral("RK1"), TfrmEditorBase::omEdit);
    doc->addLine(doc->parts, "P5");
    doc->parts->post();
    action(doc, "btnEdit")->trigger(); // 取消
    EXPECT_FALSE(doc->parts->hasPendingUpdates());
    EXPECT_EQ(doc->parts->recordCount(), 1);

    doc->header->edit();
    doc->addLine(doc->parts, "P6");
    testMessages().script({mbNo});
    EXPECT_TRUE(doc->closeScreen());
    settle();
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlckList")), 1);
}

// Down on the last line adds a row only while the header is being edited. The new row is held
// until the document is saved.
TEST_P(DocumentEditorTest, DownOnTheLastLineAddsALineOnlyWhileTheDocumentIsEdited) {
    open(QStringLiteral("RK1"), TfrmEditorBase::omView);
    doc->lines->last();
    pressKey(doc->grdList->view(), Qt::Key_Down);
    EXPECT_EQ(doc->lines->state(), DataSetState::Browse);
    EXPECT_EQ(doc->lines->rowCount(), 2);

    doc->header->edit();
    doc->lines->last();
    pressKey(doc->grdList->view(), Qt::Key_Down);
    ASSERT_EQ(doc->lines->state(), DataSetState::Insert);
    EXPECT_EQ(doc->lines->rowCount(), 3);
    doc->lines->setValue(QStringLiteral("ID"), QStringLiteral("RK1"));
    doc->lines->setValue(QStringLiteral("StuffID"), QStringLiteral("A3"));
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlrkList")), 2); // held until saved
    action(doc, "btnPost")->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from WlrkList where StuffID = 'A3'")), 1);
}

WARV_INSTANTIATE_BACKENDS(DocumentEditorTest);

} // namespace
