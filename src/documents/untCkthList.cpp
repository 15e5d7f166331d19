/*
 * The generic document list run with the issue return kind; each document opens in a new
 * TfrmCkthEdit.
 */
#include "untCkthList.h"

#include "untCkthEdit.h"

TfrmCkthList::TfrmCkthList(QWidget *parent) : TfrmDocList(IssueReturnKind(), parent) {
    setObjectName(QStringLiteral("frmCkthList"));
}

TfrmDocEdit *TfrmCkthList::CreateEditor(bool) {
    return new TfrmCkthEdit;
}
