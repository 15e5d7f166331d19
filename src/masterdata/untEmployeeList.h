#pragma once

#include "untBaseList.h"

#include <QCheckBox>
#include <QLineEdit>

class TfrmEmployeeEdit;

// "员工信息": the employees, with a quick search over code, name and mnemonic codes and the
// choice to leave out those who have left (painted in the stop colour when shown).
class TfrmEmployeeList : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmEmployeeList(QWidget *parent = nullptr);

    TDataSet *AQryEmployee = nullptr;
    QLineEdit *edtFind = nullptr;
    QCheckBox *cbStop = nullptr;
    // Runs the search once typing pauses.
    TDelayedSearch *findDelay = nullptr;

    void AppendRecord() override;
    void EditRecord() override;
    void ViewRecord() override;
    void RefreshData() override;
    void PrintList() override;

    // The search of the filter bar (typed text, "不显示离职员工").
    void edtFindChange();
    // Opens the editor: 0 new, 1 edit, 2 view (of the current employee).
    TfrmEmployeeEdit *OpenEditor(int mode);

protected:
    void FormShow() override;
};
