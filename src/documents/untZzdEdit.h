#pragma once

#include "untDocEdit.h"

// The assembly (组装单): the parts of the upper grid leave the warehouse (*007), the products of
// the lower grid enter it (*008).
const DocumentKind &AssemblyKind();

class TfrmZzdEdit : public TfrmDocEdit {
    Q_OBJECT
public:
    explicit TfrmZzdEdit(QWidget *parent = nullptr);
};
