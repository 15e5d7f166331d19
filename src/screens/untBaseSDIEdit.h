#pragma once

#include "untBaseEdit.h"

// Base of the editors of one record of one table (items, partners, employees). The subclass puts
// its inputs directly on pnlContent, assigns its data set to dsMaster, and supplies FocusFirstInput
// and PrintRecord; its SaveRecord checks, calls this SaveRecord and refreshes the owner list.
//
// Saving and deleting run in one transaction on the master's connection. A save that fails is
// rolled back and leaves the record as it was typed, still being edited, so it can be corrected
// and saved again (and closing still asks).
class TfrmBaseSDIEdit : public TfrmEditorBase {
    Q_OBJECT
public:
    explicit TfrmBaseSDIEdit(QWidget *parent = nullptr);

    QWidget *CoolBar1 = nullptr; // holds ToolBarEdit at the bottom

    // ---- Virtual operations ----------------------------------------------------------------------
    // The save skeleton: post, ApplyUpdates, commit in one transaction. True when the record was
    // written; on failure the transaction is rolled back, the error logged and "保存数据失败!" shown.
    virtual bool SaveRecord();
    // Sends the master's cached changes (when it caches them).
    virtual void ApplyUpdates();
    // Cancels the master's edit and drops its cached changes.
    virtual void CancelChanges();
    // Deletes the current master row.
    virtual void DeleteRecord();

    // ---- Handlers --------------------------------------------------------------------------------
    void btnPostClick() override;
    void btnEditClick() override;
    void btnDelClick() override;

protected:
    void FormClose() override;
    void switchInputs(bool editable) override;
    bool saveBeforeClose() override { return SaveRecord(); }
    void discardBeforeClose() override { CancelChanges(); }
    // The delete of "删除": asks, then deletes in one transaction. True when the row was deleted.
    bool deleteWithQuestion();
};
