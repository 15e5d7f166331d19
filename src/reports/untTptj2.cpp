/*
 * Creates the movement report screen from the "transfer-summary" report definition, with nothing
 * else added.
 */
#include "untTptj2.h"

TfrmTptj2::TfrmTptj2(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("transfer-summary"))) {}
