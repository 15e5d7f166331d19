#pragma once

#include "untBaseList.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSplitter>
#include <QTreeWidget>
#include <functional>

class TfrmWlEdit;
class TfrmWLLB;

// "物品信息": the items, with the category tree and a quick search beside the grid. A category
// shows its items and those of its sub-categories; the search looks through code, name, pinyin
// initials and Wubi code of all categories. Stopped items are left out unless asked for.
class TfrmWlList : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmWlList(QWidget *parent = nullptr);

    TDataSet *AQryMaster = nullptr;
    TDataSet *AQryLb = nullptr; // the categories, for LbName
    TDataSet *AQryCk = nullptr; // the warehouses, for CkName
    QSplitter *Splitter1 = nullptr;
    QLineEdit *edtFilter = nullptr;
    QTreeWidget *tvWllbName = nullptr;
    QCheckBox *cbStop = nullptr;
    QAction *miPrintWp = nullptr; // "物品信息"
    QAction *miPrintLb = nullptr; // "物品类别"
    TDelayedSearch *filterDelay = nullptr;

    // Runs the category screen modally (tests answer it themselves).
    std::function<void(TfrmWLLB &)> ExecuteCategories;

    void AppendRecord() override;
    void EditRecord() override;
    void ViewRecord() override;
    void RefreshData() override;
    void PrintList() override;
    void btnPrintClick() override {} // the print button drops down its menu

    void tvWllbNameChange();
    void edtFilterChange();
    void tbSetClick();
    void FillTree();
    // Opens the editor: 0 new, 1 edit, 2 view (of the current item).
    TfrmWlEdit *OpenEditor(int mode);

protected:
    void FormShow() override;
};
