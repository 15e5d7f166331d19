#pragma once

#include "untBaseList.h"

#include <QCheckBox>
#include <QComboBox>

class TfrmClientEdit;

// "往来单位": the suppliers and customers, filtered by kind; stopped partners are left out unless
// asked for and painted in the stop colour when shown.
class TfrmClientList : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmClientList(QWidget *parent = nullptr);

    static constexpr const char *kAllKinds = "<--全部类别-->";

    TDataSet *AQryMaster = nullptr;
    QComboBox *cbbClientKind = nullptr;
    QCheckBox *cbStop = nullptr;

    void AppendRecord() override;
    void EditRecord() override;
    void ViewRecord() override;
    void RefreshData() override;
    void PrintList() override;

    // The query of the kind filter and the stop check box.
    void cbbClientKindChange();
    // Opens the editor: 0 new, 1 edit, 2 view (of the current partner).
    TfrmClientEdit *OpenEditor(int mode);

protected:
    void FormShow() override;
};
