/*
 * Shared support for the widget tests: key presses through a screen's window, delivery of deferred
 * deletions, lookup of named children, and three small screens. The screens are built on the base
 * list, grid-edit and single-record editor classes, over the Ck and Employee tables. They count
 * the calls the base classes make (append, edit, view, print), so tests can check which action a
 * key or button set off. TestEditor::openAs mimics how a list opens an editor, with the screen
 * shown before its query opens.
 */
#pragma once

#include "ScriptedMessages.h"
#include "TestDatabase.h"
#include "untBaseGridEdit.h"
#include "untBaseList.h"
#include "untBaseMDIEdit.h"
#include "untBaseSDIEdit.h"
#include "untDBCtrls.h"
#include "untDates.h"
#include "untRecords.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QTest>

// Helpers of the widget tests: keys through the window's key preview, closing, component lookup.
namespace screentest {

// The window is activated and the target focused first, so the key reaches the window's key
// preview as a typed key would.
inline void pressKey(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QApplication::setActiveWindow(target->window());
    target->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(target, key, modifiers);
}

// Lets deferred deletions of closed screens happen.
inline void settle() {
    // Deletions queued by deleteLater are delivered explicitly first, then the rest of the queue,
    // so a closed screen is really gone before the next assert.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Returns null when no child of type T has that object name.
template <class T> T *child(QObject *screen, const char *name) {
    return screen->findChild<T *>(QString::fromLatin1(name));
}

inline QAction *action(QObject *screen, const char *name) {
    return child<QAction>(screen, name);
}

// A list over the warehouses that records what the base asked of it.
class TestList : public TfrmBaseList {
public:
    // The ID footer shows 合计 and the Name footer a count, so tests can read both kinds of footer.
    TestList() {
        query = new TDataSet(this);
        query->setSql(QStringLiteral("select * from Ck"));
        dsMaster->setDataSet(query);
        grdList->setColumns(
            {TColumn(QStringLiteral("ID"), QStringLiteral("编号")).withFooterText(QStringLiteral("合计")),
             TColumn(QStringLiteral("Name"), QStringLiteral("名称")).withFooterCount(),
             TColumn(QStringLiteral("Owner"), QStringLiteral("负责人"))});
    }
    // The counter rises before the throw, so a test sees both that the base asked and how it
    // handles a DataSetError.
    void AppendRecord() override {
        ++appended;
        if (failAppend)
            throw DataSetError(QStringLiteral("失败"));
    }
    void EditRecord() override { ++edited; }
    void ViewRecord() override { ++viewed; }
    void RefreshData() override { query->requery(); }
    void PrintList() override { ++printed; }

    TDataSet *query;
    int appended = 0, edited = 0, viewed = 0, printed = 0;
    bool failAppend = false;

protected:
    void FormShow() override {
        TfrmBaseList::FormShow();
        // With openOnShow false, the list shows over an unopened data set.
        if (openOnShow)
            query->open();
    }

public:
    bool openOnShow = true;
};

// The warehouse table edited in its grid.
class TestGridEdit : public TfrmBaseGridEdit {
public:
    TestGridEdit() {
        query = new TDataSet(this);
        query->setSql(QStringLiteral("select * from Ck"));
        // ID is required, so a grid row without an ID is refused on posting.
        query->setRequired(QStringLiteral("ID"));
        dsList->setDataSet(query);
        grdList->setColumns({TColumn(QStringLiteral("ID"), QStringLiteral("编号")),
                             TColumn(QStringLiteral("Name"), QStringLiteral("名称")),
                             TColumn(QStringLiteral("Note"), QStringLiteral("备注"))});
    }
    TDataSet *query;

protected:
    void FormShow() override {
        TfrmBaseGridEdit::FormShow();
        query->open();
    }
};

// A single-record editor of employees with a few inputs.
class TestEditor : public TfrmBaseSDIEdit {
public:
    TestEditor() {
        query = new TDataSet(this);
        // Cached updates keep edits in the data set until the editor saves them.
        query->setCachedUpdates(true);
        dsMaster->setDataSet(query);
        auto *layout = new QVBoxLayout(pnlContent);
        edtID = new TDBEdit(pnlContent);
        edtID->setObjectName(QStringLiteral("edtID"));
        edtName = new TDBEdit(pnlContent);
        edtName->setObjectName(QStringLiteral("edtName"));
        cbStop = new TDBCheckBox(QStringLiteral("离职"), pnlContent);
        cbStop->setObjectName(QStringLiteral("cbStop"));
        for (TDBControl *c : std::initializer_list<TDBControl *>{edtID, edtName, cbStop})
            c->setDataSource(dsMaster);
        edtID->setDataField(QStringLiteral("ID"));
        edtName->setDataField(QStringLiteral("Name"));
        cbStop->setDataField(QStringLiteral("Stop"));
        layout->addWidget(edtID);
        layout->addWidget(edtName);
        layout->addWidget(cbStop);
    }
    void FocusFirstInput() override { edtName->setFocus(); }
    void PrintRecord() override { ++printed; }

    // The opening protocol of the lists.
    void openAs(int mode, const QString &id) {
        // The order is: show the screen, set the caption, set the mode, open the query. A new
        // record selects with an empty ID to get no row, then appends one. Edit mode starts
        // editing the fetched row, and any other mode leaves it browsing.
        showScreen();
        setCaption(mode == omNew ? QStringLiteral("员工信息[新增]") : QStringLiteral("员工信息[%1]").arg(id));
        OpenMode = mode;
        query->setSql(QStringLiteral("select * from Employee where ID = ?"),
                      {mode == omNew ? QString() : id});
        query->open();
        if (mode == omNew)
            query->append();
        else if (mode == omEdit)
            query->edit();
    }

    TDataSet *query;
    TDBEdit *edtID;
    TDBEdit *edtName;
    TDBCheckBox *cbStop;
    int printed = 0;
};

} // namespace screentest
