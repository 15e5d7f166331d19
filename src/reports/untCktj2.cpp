/*
 * Sets up the movement report screen with the description registered under the name
 * "issue-summary".
 */
#include "untCktj2.h"

TfrmCktj2::TfrmCktj2(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("issue-summary"))) {}
