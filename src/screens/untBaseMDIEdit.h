#pragma once

#include "untBaseEdit.h"
#include "untDBGrid.h"

#include <QMenu>
#include <QStringList>

// Base of the document editors: a header row (dsMaster) and its lines (dsList) in grdList. Both
// data sets should hold their changes as cached updates, so nothing reaches the database before
// the save sends them inside its transaction. The subclass puts its header inputs on pnlRoot and
// its note inputs on pnlNote.
//
// Save: one transaction on the header's connection. BeforeStoredChange runs first when a stored
// document is changed, the lines and the header are posted and written, then SaveWithinTransaction
// (stock postings belong here, so that stock and documents never disagree), then the commit, then
// AfterSaveCommitted. A failure rolls everything back and leaves the document as typed.
class TfrmBaseMDIEdit : public TfrmEditorBase {
    Q_OBJECT
public:
    explicit TfrmBaseMDIEdit(QWidget *parent = nullptr);
    ~TfrmBaseMDIEdit() override;

    QAction *btnAddRow = nullptr;
    QAction *btnDelRow = nullptr;
    QFrame *pnlRoot = nullptr; // header inputs
    QFrame *pnlGrid = nullptr;
    TDBGrid *grdList = nullptr;
    QFrame *pnlNote = nullptr;    // note inputs
    QWidget *pnlBottom = nullptr; // holds ToolBarEdit
    QMenu *pm1 = nullptr;
    TDataSource *dsList = nullptr;

    // True while the header is being entered or changed.
    bool Editing = false;
    // Runs the statement that deletes the lines of a document.
    TQuery *ExecQuery = nullptr;

    TDataSet *detailDataSet() const { return dsList->dataSet(); }

    // ---- Virtual operations ----------------------------------------------------------------------
    // The statement that deletes the lines of the current document, with its bound values.
    struct Statement {
        QString sql;
        QVariantList values;
    };
    virtual Statement GetDeleteDetailSQL() = 0;
    // The save skeleton; true when the document was written.
    virtual bool SaveDocument();
    // Inside the save transaction, after the lines and the header were written.
    virtual void SaveWithinTransaction() {}
    // After the save transaction was committed.
    virtual void AfterSaveCommitted() {}
    // Inside the transaction, before a stored document is overwritten or deleted.
    virtual void BeforeStoredChange() {}

    // ---- Handlers --------------------------------------------------------------------------------
    void btnPostClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    void btnPrintClick() override;
    void dsMasterStateChange() override;
    virtual void btnAddRowClick();
    virtual void btnDelRowClick();
    virtual void grdListTitleBtnClick(int column);

protected:
    void FormShow() override;
    void FormClose() override;
    void switchInputs(bool editable) override;
    bool saveBeforeClose() override { return SaveDocument(); }
    void discardBeforeClose() override { discardChanges(); }
    bool escapeKey(QKeyEvent *event) override;
    // Cancels the header and the lines and drops all their cached changes.
    void discardChanges();
};
