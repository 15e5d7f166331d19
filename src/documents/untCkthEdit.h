#pragma once

#include "untDocEdit.h"

// The issue return (出库退回单): issued goods coming back from a customer. Stored with the
// issues, it brings stock in as a receipt does.
const DocumentKind &IssueReturnKind();

class TfrmCkthEdit : public TfrmDocEdit {
    Q_OBJECT
public:
    explicit TfrmCkthEdit(QWidget *parent = nullptr);
};
