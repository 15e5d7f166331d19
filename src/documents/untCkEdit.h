#pragma once

#include "untDocEdit.h"

// The issue (出库单): goods issued from a warehouse to a customer, collected by an employee.
const DocumentKind &IssueKind();

class TfrmCkEdit : public TfrmDocEdit {
    Q_OBJECT
public:
    explicit TfrmCkEdit(QWidget *parent = nullptr);
};
