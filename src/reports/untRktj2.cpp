/*
 * Builds the movement-report screen from the report definition looked up under receipt-summary.
 */
#include "untRktj2.h"

TfrmRktj2::TfrmRktj2(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("receipt-summary"))) {}
