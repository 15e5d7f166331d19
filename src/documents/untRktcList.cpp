/*
 * Lists receipt returns. Every editor it opens, whether new or existing, is a receipt-return
 * editor.
 */
#include "untRktcList.h"

#include "untRktcEdit.h"

TfrmRktcList::TfrmRktcList(QWidget *parent) : TfrmDocList(ReceiptReturnKind(), parent) {
    setObjectName(QStringLiteral("frmRktcList"));
}

TfrmDocEdit *TfrmRktcList::CreateEditor(bool) {
    return new TfrmRktcEdit;
}
