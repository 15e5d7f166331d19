#pragma once

#include "untBase.h"
#include "untDataSet.h"
#include "untScreenCommon.h"

#include <QFrame>
#include <QStringList>
#include <QToolBar>
#include <functional>

class TDBGrid;

// What the single-record editor and the document editor share: the opening mode, the tool bars,
// the master data source with its button rule and after-events, the "编辑"/"取消" caption switch,
// read-only inputs outside editing, and the close query. Screens derive from TfrmBaseSDIEdit or
// TfrmBaseMDIEdit, not from this class.
//
// Opening protocol (every opener, through OpenEditor below): create the editor with the opener as
// owner screen and show it (its FormShow runs while the data sets are closed), set the caption and
// OpenMode, set the SQL of the data sets and open them, then Append (new), Edit (editing) or
// nothing (viewing), and bring the editor to the front.
class TfrmEditorBase : public TfrmBase {
    Q_OBJECT
public:
    enum OpenModes { omNew = 0, omEdit = 1, omView = 2 };

    explicit TfrmEditorBase(QWidget *parent = nullptr);

    // 0 new record, 1 editing, 2 viewing; set by the opener, read by the subclasses' save.
    int OpenMode = 0;
    // Codes of the records saved from this editor (plain codes, bound as values when a list shows
    // them); filled by RefreshOwnerWithSaved, emptied by subclasses that show only the last one.
    QStringList SavedIDs;

    QWidget *CoolBar = nullptr;
    QToolBar *ToolBar = nullptr;
    QAction *btnAppend = nullptr;
    QAction *btnPrior = nullptr;
    QAction *btnNext = nullptr;
    QAction *btnPrint = nullptr;
    QAction *btnClose = nullptr;
    QFrame *pnlContent = nullptr;
    QToolBar *ToolBarEdit = nullptr;
    QAction *btnPost = nullptr;
    QAction *btnEdit = nullptr;
    QAction *btnDel = nullptr;
    TDataSource *dsMaster = nullptr;

    TDataSet *masterDataSet() const { return dsMaster->dataSet(); }

    // ---- Virtual operations of the master's events ----------------------------------------------
    virtual void MasterAfterInsert(TDataSet &ds);
    virtual void MasterAfterEdit(TDataSet &ds);
    virtual void MasterAfterCancel(TDataSet &ds);
    virtual void MasterAfterPost(TDataSet &ds);
    // Called after "新增" started a new record.
    virtual void FocusFirstInput() = 0;
    // Called by "打印".
    virtual void PrintRecord() = 0;

    // Inputs read-only or editable together (only controls with a tab stop are switched).
    void SetInputsEditable(bool editable);

    // ---- Handlers --------------------------------------------------------------------------------
    virtual void btnAppendClick();
    virtual void btnPostClick() = 0;
    virtual void btnEditClick() = 0;
    virtual void btnDelClick() = 0;
    virtual void btnPriorClick();
    virtual void btnNextClick();
    virtual void btnPrintClick();
    virtual void btnCloseClick();
    virtual void dsMasterStateChange();

    // The data set behind the owner screen's dsMaster (the list that opened the editor), or nullptr.
    TDataSet *ownerMasterDataSet() const;
    // Closes and reopens it, so the list shows what was saved or deleted.
    void refreshOwnerList();
    // The list refresh after a save, under the hourglass: adds `code` to SavedIDs, reopens the
    // owner list and moves it to the code. With `savedOnly` the list's statement first becomes
    // "select * from <table> WHERE ID in (<SavedIDs>)", so it shows exactly the records saved from
    // this editor. Without an owner list only SavedIDs changes.
    void RefreshOwnerWithSaved(const QString &table, const QString &code, bool savedOnly);

protected:
    // Connects the tool buttons every editor has to their handlers, once the layout made them.
    void connectEditorButtons();

    void FormShow() override;
    bool FormCloseQuery() override;
    bool FormKeyDown(QKeyEvent *event) override;

    // The parts the two editors do differently.
    virtual void switchInputs(bool editable) = 0;
    // Saves for the close query; true when the record was written.
    virtual bool saveBeforeClose() = 0;
    // Drops the unsaved input for the close query's "No".
    virtual void discardBeforeClose() = 0;
    virtual bool escapeKey(QKeyEvent *event);

    // After a save failed and the data sets went back to their state before it: the buttons and
    // inputs of the record being edited again.
    void restoreEditingControls();
    // The data sets a save or delete writes (the master first).
    virtual QList<TDataSet *> editedDataSets() const;
    // Something typed is not yet in the database: a data set of the screen is being edited, or
    // holds changes it has not written (a record the browse check posted into the cache).
    bool hasUnsavedChanges() const;
    // 保存 is enabled exactly while there is something to save.
    void updateSaveButton();
    // The skeleton of every save and delete: `work` runs in one transaction on `db`. On success
    // it is committed and nullptr returned. On any failure the transaction is rolled back, the
    // edited data sets go back to how they were before (the user's input still being edited),
    // and the error is returned, not thrown.
    std::exception_ptr runInTransaction(Database &db, const std::function<void()> &work);
    // Tells a failed save: nothing for a silent stop (EAbort); otherwise the log line
    // "message[caption]" and "保存数据失败!".
    void reportSaveFailure(const std::exception_ptr &error);
    // Tells a failed delete: the log line "message[caption]" and "删除数据失败".
    void reportDeleteFailure(const std::exception_ptr &error);
    // The owner screen keeps the master's events while hooked.
    void hookMasterEvents(TDataSet *ds);
    void unhookMasterEvents();
    bool hasRows() const;
    // Logs a failed save: the message, "[", the caption, "]".
    void logSaveError(const QString &message) const;

private:
    TEventLinks m_masterHooks;
};

// How a list opens an editor (the opening protocol).
struct EditorOpening {
    QString caption;
    int mode = TfrmEditorBase::omNew;
    // Sets the statements of the editor's data sets and opens them.
    std::function<void(TfrmEditorBase &)> openDataSets;
    // After Append (new) or Edit (editing), and for viewing after the open: further fields of the
    // new record (a category, a kind), an empty first line, read-only pages.
    std::function<void(TfrmEditorBase &)> afterStart;
};

// Opens an editor owned by `owner`. For editing and viewing, an open screen with the same caption
// is brought to the front instead and returned (nullptr when it is not an editor); every "new"
// opens a further editor. When opening the data sets fails, the new editor closes again and the
// error propagates.
TfrmEditorBase *OpenEditor(TfrmBase *owner, const EditorOpening &opening,
                           const std::function<TfrmEditorBase *()> &create);

template <class Editor>
Editor *OpenEditor(TfrmBase *owner, const QString &caption, int mode,
                   const std::function<void(Editor &)> &openDataSets,
                   const std::function<void(Editor &)> &afterStart = {}) {
    EditorOpening opening;
    opening.caption = caption;
    opening.mode = mode;
    opening.openDataSets = [&](TfrmEditorBase &e) {
        openDataSets(static_cast<Editor &>(e));
    };
    if (afterStart)
        opening.afterStart = [&](TfrmEditorBase &e) {
            afterStart(static_cast<Editor &>(e));
        };
    return dynamic_cast<Editor *>(OpenEditor(owner, opening, [] { return new Editor; }));
}
