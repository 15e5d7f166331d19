#pragma once

#include "untDocList.h"

// "出库单": the issues of a date range.
class TfrmCkList : public TfrmDocList {
    Q_OBJECT
public:
    explicit TfrmCkList(QWidget *parent = nullptr);

protected:
    TfrmDocEdit *CreateEditor(bool isNew) override;
};
