/*
 * Sets up the movement report screen with the description registered under the name
 * "issue-detail".
 */
#include "untCktj.h"

TfrmCktj::TfrmCktj(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("issue-detail"))) {}
