#pragma once

#include "untDocList.h"

// "入库退出单": the receipt returns of a date range.
class TfrmRktcList : public TfrmDocList {
    Q_OBJECT
public:
    explicit TfrmRktcList(QWidget *parent = nullptr);

protected:
    TfrmDocEdit *CreateEditor(bool isNew) override;
};
