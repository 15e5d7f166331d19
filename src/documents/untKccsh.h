#pragma once

#include "untDBGrid.h"
#include "untSimpleBase.h"

#include <QComboBox>
#include <QPushButton>

class TDataSet;
class TDataSource;

// "库存初始化": the opening stock of every warehouse and item in use (plus the stored rows of
// stopped items), entered in one grid and saved together. Saving rewrites WlKcCsh and moves the
// stock balance by the difference to what was stored, in one transaction; no ledger rows.
class TfrmKccsh : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmKccsh(QWidget *parent = nullptr);

    QComboBox *cbbName = nullptr; // warehouse names; cbbID their codes
    QComboBox *cbbID = nullptr;
    QComboBox *cbbLBName = nullptr; // category names; cbbLBID their codes
    QComboBox *cbbLBID = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    TDBGrid *grdMaster = nullptr;
    TDataSet *AQryMaster = nullptr;

    // Reads the rows: the stored ones and one prepared row per warehouse and item in use without
    // one (a single statement).
    void PrepareRows();
    // Shows only the rows of the chosen warehouse and category.
    void ApplyFilter();
    // Writes every row (also the hidden ones); true when saved. On failure the changes are dropped.
    bool Save();
    void btnOKClick();
    void btnCancelClick();

protected:
    void FormShow() override;

private:
    void rowChanged();
    void gridEnterKey();
    TDataSource *m_source = nullptr;
};
