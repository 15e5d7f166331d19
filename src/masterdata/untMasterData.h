#pragma once

#include "untPrint.h"

#include <QString>

class QWidget;
class TDataSet;
class TQuery;

// What the master data screens share: generated codes, the mnemonic codes of names, list printing.

// The next code of a table whose codes are `digits` decimal digits: the largest code of exactly
// that many digits plus one, with zeros in front up to `digits` characters ("001", ..., "999",
// "1000"); 1 when there is none. Codes of any other shape are ignored. The statement runs on
// `query`; with `swallowErrors` a failing statement counts as "no code yet", otherwise it throws.
QString NextMasterCode(TQuery &query, const QString &table, int digits, bool swallowErrors);

// PYJM and WBJM of the record being edited follow its Name: the pinyin initials and the Wubi
// codes (both empty for an empty name).
void SetMnemonicCodes(TDataSet &ds);

// A list printout: nothing when the data set is empty; an open preview with the caption comes to
// the front; otherwise the preview of the template with the company name.
void PrintDataSetList(QWidget *owner, const QString &caption, const QString &templateName,
                      const TDataSet &ds);
