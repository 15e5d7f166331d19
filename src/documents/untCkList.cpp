/*
 * The generic document list run with the issue kind; its editor is always a new TfrmCkEdit.
 */
#include "untCkList.h"

#include "untCkEdit.h"

TfrmCkList::TfrmCkList(QWidget *parent) : TfrmDocList(IssueKind(), parent) {
    setObjectName(QStringLiteral("frmCkList"));
}

TfrmDocEdit *TfrmCkList::CreateEditor(bool) {
    return new TfrmCkEdit;
}
