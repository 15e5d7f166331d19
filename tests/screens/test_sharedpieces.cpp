/*
 * Tests pieces shared by screens: data set events that keep one assigned handler alongside any
 * number of connected ones, opening editors by caption from an owner list, refreshing the owner
 * with saved codes, audit fields with the modification line in a status bar, and a delayed search.
 * SharedPiecesTest seeds employee 0001 and shows a TestList owner that editors open from. TearDown
 * deletes other open screens before the owner. OpenEditor runs the given lambda to load each
 * editor's data.
 */
#include "ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>

using namespace screentest;

namespace {

// ---- Events with several handlers ---------------------------------------------------------------

TEST(NotifyEvent, AddedHandlersRunFirstAndNeitherKindReplacesTheOther) {
    // Connected handlers run before the assigned one, in the order they were connected. Assigning
    // replaces only the assigned handler, and disconnectAll removes only the connected ones.
    TDataSet ds;
    QStringList calls;
    ds.afterPost = [&](TDataSet &) {
        calls << QStringLiteral("screen");
    };
    TEventLinks links;
    links.connect(&ds, &TDataSet::afterPost, [&](TDataSet &) { calls << QStringLiteral("base"); });
    links.connect(&ds, &TDataSet::afterPost, [&](TDataSet &) { calls << QStringLiteral("helper"); });
    ds.afterPost(ds);
    EXPECT_EQ(calls, QStringList({"base", "helper", "screen"}));

    // The screen replacing its handler keeps the bases'; the bases leaving keep the screen's.
    calls.clear();
    ds.afterPost = [&](TDataSet &) {
        calls << QStringLiteral("screen2");
    };
    ds.afterPost(ds);
    EXPECT_EQ(calls, QStringList({"base", "helper", "screen2"}));
    calls.clear();
    links.disconnectAll();
    ds.afterPost(ds);
    EXPECT_EQ(calls, QStringList({"screen2"}));
    ds.afterPost = nullptr;
    EXPECT_FALSE(ds.afterPost);
}

TEST(NotifyEvent, AHandlerMayRemoveItselfWhileTheEventRuns) {
    TDataSet ds;
    int runs = 0;
    TNotifyEvent::Id id = 0;
    // `id` is captured by reference, so the handler sees the value connect returned and can
    // disconnect itself during its first run.
    id = ds.afterScroll.connect([&](TDataSet &set) {
        ++runs;
        set.afterScroll.disconnect(id);
    });
    ds.afterScroll(ds);
    ds.afterScroll(ds);
    EXPECT_EQ(runs, 1);
}

// ---- Opening protocol, audit fields, delayed search ------------------------------------------------

class SharedPiecesTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        db().exec(QStringLiteral("insert into Employee (ID, Name) values ('0001', '张三')"));
        // The shown list is the owner that every editor in these tests opens from.
        owner = new TestList;
        owner->showScreen();
    }
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        // Other screens are deleted before the owner that opened them.
        for (TfrmBase *screen : TfrmBase::openScreens())
            if (screen != owner)
                delete screen;
        delete owner.data();
        settle();
        BackendTest::TearDown();
    }
    TestEditor *openEditor(int mode, bool failOpen = false) {
        const QString caption = mode == TfrmEditorBase::omNew ? QStringLiteral("员工信息[新增]")
                                                              : QStringLiteral("员工信息[0001]");
        // With failOpen the query names a table that does not exist, so its open throws inside
        // OpenEditor.
        return OpenEditor<TestEditor>(owner, caption, mode, [failOpen](TestEditor &e) {
            e.query->setSql(failOpen ? QStringLiteral("select * from NoSuchTable")
                                     : QStringLiteral("select * from Employee where ID = '0001'"));
            e.query->open();
        });
    }
    QPointer<TestList> owner;
};

TEST_P(SharedPiecesTest, OneEditorPerCaptionButEveryNewOpensAnother) {
    TestEditor *edit = openEditor(TfrmEditorBase::omEdit);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->ownerScreen(), owner.data());
    EXPECT_EQ(edit->OpenMode, TfrmEditorBase::omEdit);
    EXPECT_EQ(edit->query->state(), DataSetState::Edit);
    // Same caption, so the existing editor is returned even though the mode differs.
    EXPECT_EQ(openEditor(TfrmEditorBase::omView), edit); // same caption: brought forward

    // omNew opens a new editor each time, although both share the caption ending in [新增].
    TestEditor *first = openEditor(TfrmEditorBase::omNew);
    TestEditor *second = openEditor(TfrmEditorBase::omNew);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->query->state(), DataSetState::Insert);
    EXPECT_EQ(second->caption(), QStringLiteral("员工信息[新增]"));
}

TEST_P(SharedPiecesTest, AnEditorWhoseDataCannotOpenClosesAgain) {
    // The exception leaves OpenEditor, and after settle() no screen with that caption is left.
    EXPECT_THROW(openEditor(TfrmEditorBase::omView, true), std::exception);
    settle();
    EXPECT_FALSE(TfrmBase::findScreen(QStringLiteral("员工信息[0001]")));
}

TEST_P(SharedPiecesTest, SavedCodesRefreshShowsExactlyTheRecordsSavedFromTheEditor) {
    db().exec(QStringLiteral("insert into Employee (ID, Name) values ('0002', '李四')"));
    db().exec(QStringLiteral("insert into Employee (ID, Name) values ('0003', '王五')"));
    owner->query->setSql(QStringLiteral("select * from Employee"));
    owner->query->open();
    TestEditor *editor = openEditor(TfrmEditorBase::omNew);
    // With true, the owner shows only the codes saved so far: two codes give 2 rows, positioned on
    // the last one saved. SavedIDs keeps the save order.
    editor->RefreshOwnerWithSaved(QStringLiteral("Employee"), QStringLiteral("0003"), true);
    editor->RefreshOwnerWithSaved(QStringLiteral("Employee"), QStringLiteral("0001"), true);
    EXPECT_EQ(editor->SavedIDs, QStringList({"0003", "0001"}));
    EXPECT_EQ(owner->query->recordCount(), 2);
    EXPECT_EQ(owner->query->value(QStringLiteral("ID")).toString(), QStringLiteral("0001"));
    // Not only the saved ones: the list keeps its statement and moves to the code.
    owner->query->setSql(QStringLiteral("select * from Employee"));
    // With false, the owner keeps its full statement of 3 rows and moves to 0002.
    editor->RefreshOwnerWithSaved(QStringLiteral("Employee"), QStringLiteral("0002"), false);
    EXPECT_EQ(owner->query->recordCount(), 3);
    EXPECT_EQ(owner->query->value(QStringLiteral("ID")).toString(), QStringLiteral("0002"));
}

TEST_P(SharedPiecesTest, AuditFieldsAndTheModificationLineFollowTheDataSet) {
    // Pins the clock so the audit times can be compared exactly; the pin and the operator name are
    // restored at the end.
    setPinnedNow(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    const QString savedName = OperatorInfo().OperatorName;
    OperatorInfo().OperatorName = QStringLiteral("审计员");
    TDataSet ds;
    ds.setSql(QStringLiteral("select * from Employee"));
    TStatusBar bar;
    bar.setPanelWidths({100});
    TEventLinks links;
    LinkAuditFields(links, &ds);
    LinkModifyInfo(links, &ds, &bar, QStringLiteral("时间:"), QStringLiteral(" 人:"));
    ds.open();
    // Panel 1 stays empty for a record that was never modified.
    EXPECT_TRUE(bar.panelText(1).isEmpty()); // never modified
    ds.edit();
    EXPECT_EQ(ds.value(QStringLiteral("Mender")).toString(), QStringLiteral("审计员"));
    ds.post();
    ds.first();
    // The line is built as the time prefix, the time, the person prefix and the operator name.
    EXPECT_TRUE(bar.panelText(1).startsWith(QStringLiteral("时间:2024-05-06")));
    EXPECT_TRUE(bar.panelText(1).endsWith(QStringLiteral(" 人:审计员")));
    ds.append();
    EXPECT_EQ(ds.value(QStringLiteral("Creator")).toString(), QStringLiteral("审计员"));
    EXPECT_EQ(ds.value(QStringLiteral("Creatime")).toDateTime(),
              QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    OperatorInfo().OperatorName = savedName;
    clearPinnedNow();
}

WARV_INSTANTIATE_BACKENDS(SharedPiecesTest);

TEST(DelayedSearch, KeystrokesInQuickSuccessionRunOneSearchAfterThePause) {
    QLineEdit edit;
    int searches = 0;
    // A 30 ms pause. The three quick setText calls are expected to run a single search once the
    // pause has passed, waiting at most 2000 ms.
    auto *search = new TDelayedSearch(
        &edit, [&] { ++searches; }, 30);
    for (const char *text : {"a", "ab", "abc"})
        edit.setText(QString::fromLatin1(text));
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(search->pending());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !search->pending(); }, 2000));
    EXPECT_EQ(searches, 1);
    // runNow searches at once, so the count goes from 1 to 2.
    search->runNow(); // a filter click runs at once
    EXPECT_EQ(searches, 2);
}

} // namespace
