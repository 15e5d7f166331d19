#pragma once

#include "untBase.h"
#include "untDataSet.h"
#include "untScreenCommon.h"

#include <QFrame>
#include <QToolBar>

class TDBGrid;

// What the single-record editor and the document editor share: the opening mode, the tool bars,
// the master data source with its button rule and after-events, the "编辑"/"取消" caption switch,
// read-only inputs outside editing, and the close query. Screens derive from TfrmBaseSDIEdit or
// TfrmBaseMDIEdit, not from this class.
//
// Opening protocol (every opener): create the editor with the opener as owner screen and show it
// (its FormShow runs while the data sets are closed), set the caption and OpenMode, set the SQL of
// the data sets and open them, then Append (new), Edit (editing) or nothing (viewing), and bring
// the editor to the front.
class TfrmEditorBase : public TfrmBase {
    Q_OBJECT
public:
    enum OpenModes { omNew = 0, omEdit = 1, omView = 2 };

    explicit TfrmEditorBase(QWidget *parent = nullptr);

    // 0 new record, 1 editing, 2 viewing; set by the opener, read by the subclasses' save.
    int OpenMode = 0;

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
    // Esc in a grid the subclass places on the screen closes the screen.
    void hookGridEscape(TDBGrid *grid);

protected:
    // Connects the tool buttons every editor has to their handlers, once the layout made them.
    void connectEditorButtons();

    void FormShow() override;
    void FormClose() override;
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
    // The owner screen keeps the master's events while hooked.
    void hookMasterEvents(TDataSet *ds);
    void unhookMasterEvents(TDataSet *ds);
    bool hasRows() const;
    // Logs a failed save: the message, "[", the caption, "]".
    void logSaveError(const QString &message) const;
};
