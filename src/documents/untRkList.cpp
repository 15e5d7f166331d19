/*
 * Lists receipts. Every editor it opens, whether new or existing, is a receipt editor.
 */
#include "untRkList.h"

#include "untRkEdit.h"

TfrmRkList::TfrmRkList(QWidget *parent) : TfrmDocList(ReceiptKind(), parent) {
    setObjectName(QStringLiteral("frmRkList"));
}

TfrmDocEdit *TfrmRkList::CreateEditor(bool) {
    return new TfrmRkEdit;
}
