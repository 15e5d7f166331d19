#pragma once

#include "untBase.h"
#include "untDBGrid.h"
#include "untDataSet.h"
#include "untScreenCommon.h"

#include <QFrame>
#include <QToolBar>

// Base of the screens that edit a small table directly in the grid, one row at a time (the
// warehouses). "新增"/"保存" and "修改"/"取消" switch with the row's state and carry it: the caption
// of btnAppend reads "保存" exactly while a row is entered or changed. The data set writes each row
// when it is posted (not cached); refused rows stay editable with the user's input.
//
// The concrete screen assigns its data set to dsList and builds the grid columns; its FormShow
// calls this one first and then opens the data set.
class TfrmBaseGridEdit : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseGridEdit(QWidget *parent = nullptr);

    QWidget *CoolBar = nullptr;
    QToolBar *ToolBar = nullptr;
    QAction *btnAppend = nullptr;
    QAction *btnEdit = nullptr;
    QAction *btnDelete = nullptr;
    QAction *btnPrior = nullptr;
    QAction *btnNext = nullptr;
    QAction *btnRefresh = nullptr;
    QAction *btnExport = nullptr;
    QAction *btnPrint = nullptr;
    QAction *btnClose = nullptr;
    QFrame *pnlList = nullptr;
    TDBGrid *grdList = nullptr;
    QFrame *pnlFilter = nullptr; // below the grid, empty; subclasses use or hide it
    TDataSource *dsList = nullptr;
    TSaveDialog *SaveDialog = nullptr;

    // ---- Virtual operations (hooked as the data set's events in FormShow) -----------------------
    virtual void DataSetAfterInsert(TDataSet &ds);
    virtual void DataSetAfterCancel(TDataSet &ds);
    virtual void DataSetAfterPost(TDataSet &ds);
    virtual void DataSetAfterEdit(TDataSet &ds);
    virtual void ShowModifyInfo(TDataSet &ds);

    // ---- Handlers --------------------------------------------------------------------------------
    virtual void btnAppendClick();
    virtual void btnEditClick();
    virtual void btnDeleteClick();
    virtual void btnPriorClick();
    virtual void btnNextClick();
    virtual void btnRefreshClick();
    virtual void btnExportClick();
    virtual void btnPrintClick() {}
    virtual void btnCloseClick();
    virtual void grdListTitleBtnClick(int column);
    // Enter in the grid: next column; on the last one a further new row or the next row.
    virtual void grdListKeyPress();
    void dsListStateChange();
    // The post error event: the failure message, the row stays as typed.
    DataAction dsListPostError(TDataSet &ds, const std::exception &error);

    TDataSet *listDataSet() const { return dsList->dataSet(); }

protected:
    void FormShow() override;
    bool FormCloseQuery() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *event) override;
    // Esc: close when nothing is being edited, otherwise cancel the row.
    bool escapeKey(QKeyEvent *event);

private:
    TEventLinks m_hooks; // the data set's events while the screen is shown
};
