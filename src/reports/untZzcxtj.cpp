/*
 * Creates the movement report screen from the "assembly-detail" report definition, with nothing
 * else added.
 */
#include "untZzcxtj.h"

TfrmZzcxtj::TfrmZzcxtj(QWidget *parent)
    : TfrmMovementReportBase(parent, *FindMovementReport(QStringLiteral("assembly-detail"))) {}
