/*
 * Creates the movement report screen from the "transfer-detail" report definition, with nothing
 * else added.
 */
#include "untTptj.h"

TfrmTptj::TfrmTptj(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("transfer-detail"))) {}
