#pragma once

#include "untDocList.h"

// "出库退回单": the issue returns of a date range.
class TfrmCkthList : public TfrmDocList {
    Q_OBJECT
public:
    explicit TfrmCkthList(QWidget *parent = nullptr);

protected:
    TfrmDocEdit *CreateEditor(bool isNew) override;
};
