#pragma once

#include "untBase.h"
#include "untDBGrid.h"
#include "untDataSet.h"
#include "untScreenCommon.h"

#include <QDateEdit>
#include <QFrame>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

// Base of the browse screens that show one query in a grid and open a separate editor for a record
// (items, partners, employees, users, the stock document lists). The concrete list assigns its data
// set to dsMaster, builds its grid columns, and supplies the five abstract operations; its FormShow
// calls this one first and then opens its data set.
class TfrmBaseList : public TfrmBase {
    Q_OBJECT
public:
    explicit TfrmBaseList(QWidget *parent = nullptr);

    // Components (object names as written).
    QWidget *CoolBar = nullptr;
    QToolBar *ToolBar = nullptr;
    QAction *btnAppend = nullptr;
    QAction *btnEdit = nullptr;
    QAction *btnDelete = nullptr; // hidden unless a list shows it
    QAction *btnPrior = nullptr;
    QAction *btnNext = nullptr;
    QAction *btnRefresh = nullptr;
    QAction *btnExport = nullptr;
    QAction *btnPrint = nullptr;
    QAction *tbSet = nullptr; // drops down pmSet
    QAction *btnClose = nullptr;
    QFrame *pnlFilter = nullptr;
    QDateEdit *dtp1 = nullptr;
    QDateEdit *dtp2 = nullptr;
    QPushButton *btnFind = nullptr; // the concrete list connects it
    QToolButton *btnPMDate = nullptr;
    TDBGrid *grdList = nullptr;
    TDataSource *dsMaster = nullptr;
    QMenu *pmDate = nullptr;
    QMenu *pmSet = nullptr;
    TSaveDialog *SaveDialog = nullptr;

    // ---- Virtual operations ----------------------------------------------------------------------
    virtual void AppendRecord() = 0;
    virtual void EditRecord() = 0;
    virtual void ViewRecord() = 0;
    virtual void RefreshData() = 0;
    virtual void PrintList() = 0;
    // The modification line in panel 1; the data set's after-scroll event.
    virtual void ShowModifyInfo(TDataSet &ds);
    // Sets the two date pickers from a date-preset item.
    virtual void ApplyDatePreset(QAction *item);

    // ---- Handlers --------------------------------------------------------------------------------
    virtual void btnAppendClick();
    virtual void btnEditClick();
    virtual void grdListDblClick();
    virtual void btnPriorClick();
    virtual void btnNextClick();
    virtual void btnRefreshClick();
    virtual void btnPrintClick();
    virtual void btnExportClick();
    virtual void btnCloseClick();
    virtual void btnPMDateClick();
    virtual void grdListTitleBtnClick(int column);
    void dsMasterStateChange();

    TDataSet *masterDataSet() const { return dsMaster->dataSet(); }
    // True when the data set is open with rows.
    bool hasRows() const;

protected:
    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *event) override;
    // The shortcuts shared by the form and the grid.
    bool listShortcut(QKeyEvent *event);

private:
    void buildDateMenu();
    QAction *m_yearItem = nullptr;
    TEventLinks m_hooks; // the data set's events while the screen is shown
};
