#pragma once

#include "untDocList.h"

// "调拨单": the transfers of a date range, narrowed by out- and in-warehouse.
class TfrmTpList : public TfrmDocList {
    Q_OBJECT
public:
    explicit TfrmTpList(QWidget *parent = nullptr);

protected:
    TfrmDocEdit *CreateEditor(bool isNew) override;
};
