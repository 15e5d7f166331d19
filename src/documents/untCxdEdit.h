#pragma once

#include "untDocEdit.h"

// The disassembly (拆卸单): the products of the upper grid leave the warehouse (*009), the parts
// of the lower grid enter it (*010).
const DocumentKind &DisassemblyKind();

class TfrmCxdEdit : public TfrmDocEdit {
    Q_OBJECT
public:
    explicit TfrmCxdEdit(QWidget *parent = nullptr);
};
