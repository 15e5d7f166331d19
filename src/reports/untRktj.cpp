/*
 * Builds the movement-report screen from the report definition looked up under receipt-detail.
 */
#include "untRktj.h"

TfrmRktj::TfrmRktj(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("receipt-detail"))) {}
