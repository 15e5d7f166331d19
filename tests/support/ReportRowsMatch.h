/*
 * Turns the report comparison into a GoogleTest assertion: success when no difference is found,
 * otherwise a failure whose message is the first difference.
 */
#pragma once

#include "ReportRows.h"

#include <gtest/gtest.h>

// EXPECT_TRUE(SameReportRows(program, expected)) names the first difference when it fails.
inline ::testing::AssertionResult SameReportRows(const StockReportResult &program,
                                                 const StockReportResult &expected) {
    const QString difference = FirstReportDifference(program, expected);
    if (difference.isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << difference.toStdString();
}
