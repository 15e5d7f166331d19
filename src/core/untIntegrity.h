#pragma once

#include "untDBMaintenance.h"

#include <QStringList>

// The stock balance (WlKcl), the ledger (WlAnalyzer) and the monthly closings (WlQmye) are derived
// data: the stored documents and the opening stock (WlKcCsh) are the truth. CheckIntegrity compares
// the two and the documents' own consistency; RebuildStockFromDocuments derives the balance, the
// ledger and the closings again. Neither uses widgets; both never throw.

struct IntegrityReport {
    bool ok = true;          // false when the check itself failed (error says why)
    QString error;           // in Chinese
    QStringList differences; // one readable Chinese line per difference found
    // Those of the differences that concern the documents themselves (numbers stored twice, lines
    // without a header, lines disagreeing with their header, unknown movement codes): a rebuild
    // does not mend them, a person has to judge. The others are derived data a rebuild restores.
    QStringList documentProblems;
    bool clean() const { return ok && differences.isEmpty(); }
    qsizetype derivedCount() const { return differences.size() - documentProblems.size(); }
};

// Reads every document, the opening stock, the balance, the ledger and the closings and reports:
// balance, ledger and closing rows that differ from what the documents imply; document numbers
// stored twice in a header table; lines without a header; lines whose date, warehouse, movement
// code, kind or partner differ from their header's; movement codes missing from ChangeCode.
IntegrityReport CheckIntegrity(Database &db, const MaintenanceProgress &progress = {});

// Replaces balance, ledger and closings by what the documents with a header and the opening stock
// imply, in one transaction, posting through StockPosting as the documents do.
MaintenanceResult RebuildStockFromDocuments(Database &db, const MaintenanceProgress &progress = {});
