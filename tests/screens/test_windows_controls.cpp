/*
 * Drives the screen framework and its data-aware controls with QTest. WindowTest checks focus
 * moves on shown screens, lookup of screens by caption, closing of owned screens and the save
 * question CloseQuery asks; its teardown deletes any screens a test left open. ControlTest binds a
 * data source to an open employee dataset, and each control test checks that typing, clicks and
 * choices write the bound field and stop when the control is read-only. The date-edit test runs
 * outside the back-end suites with a pinned clock and an English default locale.
 */
#include "ScreenTestSupport.h"
#include "untSimpleBase.h"

#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using namespace screentest;

namespace {

// A child screen with a plain edit first, then data-bound edits, a memo and a button.
class FormWithInputs : public TfrmBase {
public:
    // The plain QLineEdit is added before the data-bound edits so the focus tests can show that
    // the first data-bound edit, not the first input, gets focus. Every widget is parented to the
    // form and goes with it.
    FormWithInputs() {
        plain = new QLineEdit(this);
        first = new TDBEdit(this);
        second = new TDBEdit(this);
        memo = new TDBMemo(this);
        button = new QPushButton(QStringLiteral("确定"), this);
        for (QWidget *w : std::initializer_list<QWidget *>{plain, first, second, memo, button})
            contentLayout()->addWidget(w);
        connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
    }
    QLineEdit *plain;
    TDBEdit *first;
    TDBEdit *second;
    TDBMemo *memo;
    QPushButton *button;
    int clicks = 0;
};

class WindowTest : public BackendTest {
protected:
    void TearDown() override {
        if (IsSkipped()) {
            BackendTest::TearDown();
            return;
        }
        // Deletes every screen a test left open, owned ones included, so no window outlives the
        // back-end.
        for (TfrmBase *s : TfrmBase::openScreens())
            delete s;
        settle();
        BackendTest::TearDown();
    }
};

TEST_P(WindowTest, ShownFormFocusesTheFirstDataBoundEditAndEnterMovesOn) {
    auto *form = new FormWithInputs;
    form->showScreen();
    // QApplication::focusWidget reports focus only inside the active window, so the form is made
    // active before any focus check.
    QApplication::setActiveWindow(form);
    EXPECT_EQ(form->focusWidget(), form->first);
    // Return and Enter both move on: Return takes focus from first to second, Enter from second to
    // memo.
    QTest::keyClick(form->first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->second);
    QTest::keyClick(form->second, Qt::Key_Enter);
    EXPECT_EQ(QApplication::focusWidget(), form->memo);
    // A memo takes its line breaks; a focused button is pressed by Enter.
    QTest::keyClick(form->memo, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->memo);
    form->button->setFocus();
    QTest::keyClick(form->button, Qt::Key_Return);
    EXPECT_EQ(form->clicks, 1);
    // Without key preview the control keeps the key.
    form->setKeyPreview(false);
    form->first->setFocus();
    QTest::keyClick(form->first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), form->first);
}

TEST_P(WindowTest, ModalDialogBaseFocusesItsFirstDataBoundEdit) {
    TfrmSimpleBase dialog;
    auto *plain = new QLineEdit(&dialog);
    auto *bound = new TDBEdit(&dialog);
    dialog.contentLayout()->addWidget(plain);
    dialog.contentLayout()->addWidget(bound);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    EXPECT_EQ(QApplication::focusWidget(), bound);
    // The bound edit is the last input added, and Return from it is expected to bring the plain
    // edit, added before it, into focus.
    QTest::keyClick(bound, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), plain);
    EXPECT_TRUE(dialog.StatusBar1);
}

TEST_P(WindowTest, ScreensAreFoundByCaptionAndClosingTheOwnerClosesWhatItOwns) {
    QPointer<TfrmBase> owner = new TfrmBase;
    owner->setCaption(QStringLiteral("列表"));
    owner->showScreen();
    QPointer<TfrmBase> owned = new TfrmBase;
    owned->setCaption(QStringLiteral("列表[1]"));
    owned->setOwnerScreen(owner);
    owned->showScreen();
    // Lookup matches the whole caption: the full caption with its index finds the owned screen,
    // while the same text without the closing bracket finds nothing.
    EXPECT_EQ(TfrmBase::findScreen(QStringLiteral("列表[1]")), owned.data());
    EXPECT_EQ(TfrmBase::findScreen(QStringLiteral("列表[")), nullptr);
    // Closing the owner closes the owned screen too; both QPointers turn null once their screens
    // are deleted, checked after settle.
    EXPECT_TRUE(owner->closeScreen());
    settle();
    EXPECT_TRUE(owned.isNull());
    EXPECT_TRUE(owner.isNull());
}

TEST_P(WindowTest, CloseQueryAsksOwnedEditorsWithoutClosingAnything) {
    db().exec(QStringLiteral("insert into Employee (ID, Name) values ('0001', '张三')"));
    QPointer<TestList> owner = new TestList;
    owner->showScreen();
    QPointer<TestEditor> editor = new TestEditor;
    editor->setOwnerScreen(owner);
    // The editor opens record 0001 in edit mode and its Name is changed, leaving unsaved changes
    // the owner must ask about.
    editor->openAs(TestEditor::omEdit, QStringLiteral("0001"));
    editor->query->setValue(QStringLiteral("Name"), QStringLiteral("改"));
    // Cancel makes the owner's CloseQuery return false; Yes saves the change and returns true.
    // CloseQuery only asks: the editor is still open afterwards and the owner is closed explicitly
    // at the end.
    testMessages().script({mbCancel});
    EXPECT_FALSE(owner->CloseQuery());
    EXPECT_EQ(testMessages().lastText(), QStringLiteral("数据已变动,是否需要保存数据?"));
    testMessages().script({mbYes});
    EXPECT_TRUE(owner->CloseQuery());
    settle();
    ASSERT_FALSE(editor.isNull()); // asked, saved, still open
    EXPECT_EQ(db().scalar(QStringLiteral("select Name from Employee")).toString(), QStringLiteral("改"));
    EXPECT_TRUE(owner->closeScreen());
}

// ---- Data-aware controls ------------------------------------------------------------------------

class ControlTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        // One employee with a midnight birthday and Stop set, and two warehouses ordered by ID,
        // give every control test a known current record and a two-row lookup list.
        db().exec(QStringLiteral("insert into Ck (ID, Name) values ('001', '原料库'), ('002', '成品库')"));
        db().exec(
            QStringLiteral("insert into Employee (ID, Name, Birthday, [Stop]) values ('0001', '张三', ?, 1)"),
            {QDateTime(QDate(1990, 5, 6), QTime(0, 0))});
        warehouses.setSql(QStringLiteral("select ID, Name from Ck order by ID"));
        warehouses.open();
        employee.setSql(QStringLiteral("select * from Employee"));
        employee.open();
        source.setDataSet(&employee);
    }
    TDataSet warehouses;
    TDataSet employee;
    TDataSource source;
};

TEST_P(ControlTest, TypingIntoABoundEditEditsTheRecordAndRefusedValuesAreReported) {
    TDBEdit name;
    name.setDataSource(&source);
    name.setDataField(QStringLiteral("Name"));
    EXPECT_EQ(name.text(), QStringLiteral("张三"));
    EXPECT_EQ(name.maxLength(), 50);
    // keyClicks appends at the end of the text, so typing starts an edit and Name becomes 张三Li;
    // cancel restores the shown text.
    QTest::keyClicks(&name, QStringLiteral("Li"));
    EXPECT_EQ(employee.state(), DataSetState::Edit);
    EXPECT_EQ(employee.value(QStringLiteral("Name")).toString(), QStringLiteral("张三Li"));
    employee.cancel();
    EXPECT_EQ(name.text(), QStringLiteral("张三"));
    // With auto-edit off, typing cannot put the dataset into Edit, so it stays in Browse and the
    // edit shows the stored name again.
    source.setAutoEdit(false);
    QTest::keyClicks(&name, QStringLiteral("x"));
    EXPECT_EQ(employee.state(), DataSetState::Browse);
    EXPECT_EQ(name.text(), QStringLiteral("张三"));
}

TEST_P(ControlTest, CheckBoxDateEditAndComboWriteTheirFieldsUnlessReadOnly) {
    TDBCheckBox stop(QStringLiteral("离职"));
    stop.setDataSource(&source);
    stop.setDataField(QStringLiteral("Stop"));
    EXPECT_TRUE(stop.isChecked());
    // A read-only check box ignores the click: it stays checked and the dataset stays in Browse.
    // Once writable, a click clears Stop.
    stop.setControlReadOnly(true);
    stop.click();
    EXPECT_TRUE(stop.isChecked());
    EXPECT_EQ(employee.state(), DataSetState::Browse);
    stop.setControlReadOnly(false);
    stop.click();
    EXPECT_FALSE(employee.value(QStringLiteral("Stop")).toBool());

    TDBDateEdit birthday;
    birthday.setDataSource(&source);
    birthday.setDataField(QStringLiteral("Birthday"));
    EXPECT_EQ(birthday.date(), QDate(1990, 5, 6));
    birthday.choose(QDate());
    EXPECT_TRUE(birthday.isNull());
    EXPECT_TRUE(employee.value(QStringLiteral("Birthday")).isNull());
    // With the clock pinned at 2024-03-15 10:00, the popup's today button writes that day at
    // 00:00, not the pinned time of day.
    setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    birthday.calendarWidget()->window()->findChild<QToolButton *>(QStringLiteral("btnToday"))->click();
    clearPinnedNow();
    EXPECT_EQ(employee.value(QStringLiteral("Birthday")).toDateTime(),
              QDateTime(QDate(2024, 3, 15), QTime(0, 0)));

    TDBComboBox sex;
    sex.setDataSource(&source);
    sex.setDataField(QStringLiteral("Sex"));
    sex.setItems({QStringLiteral("男"), QStringLiteral("女")});
    // The record has no Sex value, so no item is current at first; once read-only, choosing
    // another item leaves the field as it was.
    EXPECT_EQ(sex.currentIndex(), -1);
    sex.choose(QStringLiteral("女"));
    EXPECT_EQ(employee.value(QStringLiteral("Sex")).toString(), QStringLiteral("女"));
    sex.setControlReadOnly(true);
    sex.choose(QStringLiteral("男"));
    EXPECT_EQ(employee.value(QStringLiteral("Sex")).toString(), QStringLiteral("女"));
}

TEST(DateEditTest, ChineseCalendarOpensWholeAtTodayAndAnEmptyDateTakesTyping) {
    // The system locale is saved for restoring; the edit lives in the inner block so it is gone
    // before the clock pin and the locale are undone.
    const QLocale system;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // a machine set to English
    setPinnedNow(QDateTime(QDate(2024, 3, 15), QTime(10, 0)));
    {
        TDBDateEdit edit;
        edit.resize(160, 28);
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
        QCalendarWidget *calendar = edit.calendarWidget();
        EXPECT_EQ(calendar->locale().monthName(3), QStringLiteral("三月"));
        EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));

        edit.choose(QDate());
        ASSERT_TRUE(edit.isNull());
        // The click, six pixels from the right edge at mid height, is aimed at the drop-down
        // arrow; with the date empty the popup opens at the pinned today's month, March 2024.
        QTest::mouseClick(&edit, Qt::LeftButton, {}, QPoint(edit.width() - 6, edit.height() / 2));
        QWidget *popup = calendar->window();
        ASSERT_TRUE(popup->isVisible());
        EXPECT_EQ(calendar->yearShown(), 2024);
        EXPECT_EQ(calendar->monthShown(), 3);
        // Nothing of the calendar is cut off, the today button included.
        const auto *today = popup->findChild<QToolButton *>(QStringLiteral("btnToday"));
        ASSERT_NE(today, nullptr);
        EXPECT_TRUE(popup->rect().contains(QRect(today->mapTo(popup, QPoint(0, 0)), today->size())));
        // All six weeks of the month grid (a header row and six rows) are in view.
        const auto *grid = calendar->findChild<QTableView *>(QStringLiteral("qt_calendar_calendarview"));
        ASSERT_NE(grid, nullptr);
        const int last = grid->model()->rowCount() - 1;
        // rowViewportPosition plus rowHeight gives the bottom of the last row in viewport
        // coordinates, which must not pass the viewport height.
        EXPECT_LE(grid->rowViewportPosition(last) + grid->rowHeight(last), grid->viewport()->height());
        popup->hide();

        edit.setFocus();
        QTest::keyClicks(&edit, QStringLiteral("20230708"));
        EXPECT_EQ(edit.date(), QDate(2023, 7, 8));
    }
    clearPinnedNow();
    QLocale::setDefault(system);
}

TEST_P(ControlTest, LookupComboShowsNamesAndWritesTheKey) {
    TDBLookupComboBox warehouse;
    warehouse.setDataSource(&source);
    warehouse.setDataField(QStringLiteral("DeptID"));
    warehouse.setListSource(&warehouses, QStringLiteral("ID"), QStringLiteral("Name"));
    // Both warehouses are listed but the record has no DeptID, so nothing is current. chooseKey
    // writes key 002 while the combo shows that row's name; post then stores the key.
    EXPECT_EQ(warehouse.count(), 2);
    EXPECT_EQ(warehouse.currentIndex(), -1);
    warehouse.chooseKey(QStringLiteral("002"));
    EXPECT_EQ(employee.value(QStringLiteral("DeptID")).toString(), QStringLiteral("002"));
    EXPECT_EQ(warehouse.currentText(), QStringLiteral("成品库"));
    employee.post();
    EXPECT_EQ(db().scalar(QStringLiteral("select DeptID from Employee")).toString(), QStringLiteral("002"));
}

TEST_P(ControlTest, ButtonEditRunsItsPickerAndIsSwitchedWithTheInputs) {
    TestEditor editor;
    // Parented to the editor's content panel, the button edit is among the inputs
    // SetInputsEditable switches: off disables its button and makes it read-only, on undoes both.
    auto *edit = new TDBButtonEdit(editor.pnlContent);
    edit->setDataSource(&source);
    edit->setDataField(QStringLiteral("Name"));
    int picks = 0;
    edit->onButtonClick = [&] {
        ++picks;
    };
    edit->button()->trigger();
    EXPECT_EQ(picks, 1);
    editor.SetInputsEditable(false);
    EXPECT_FALSE(edit->button()->isEnabled());
    EXPECT_TRUE(edit->isReadOnly());
    editor.SetInputsEditable(true);
    EXPECT_TRUE(edit->button()->isEnabled());
    EXPECT_FALSE(edit->isReadOnly());
}

INSTANTIATE_TEST_SUITE_P(Sqlite, WindowTest, ::testing::Values(Backend::Sqlite), backendName);
WARV_INSTANTIATE_BACKENDS(ControlTest);

} // namespace
