/*
 * Creates the movement report screen from the "assembly-summary" report definition, with nothing
 * else added.
 */
#include "untZzcxtj2.h"

TfrmZzcxtj2::TfrmZzcxtj2(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("assembly-summary"))) {}
