/*
 * The transfer list, built on the transfer kind, opens a new transfer editor for every record.
 */
#include "unttpList.h"

#include "unttpEdit.h"

TfrmTpList::TfrmTpList(QWidget *parent) : TfrmDocList(TransferKind(), parent) {
    setObjectName(QStringLiteral("frmTpList"));
}

TfrmDocEdit *TfrmTpList::CreateEditor(bool) {
    return new TfrmTpEdit;
}
