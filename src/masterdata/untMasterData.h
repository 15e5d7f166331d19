#pragma once

#include "untPrint.h"
#include "untQuery.h"

#include <QString>
#include <QStringList>

class Dialect;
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

// The look-up fields of the item screens: LbName (category name) from `categories` and, when
// given, CkName (warehouse name) from `warehouses`; both get their statements here.
void DeclareItemLookups(TDataSet *items, TDataSet *categories, TDataSet *warehouses);

// A LIKE pattern that finds `text` anywhere, for a condition written with escape '\': the
// wildcards % and _ and the escape character itself are escaped, so typed text stays text.
QString ContainsPattern(const QString &text);

// The quick search of the master data screens: "(F1 like ? escape '\' or F2 like ? ...)" over
// `fields`, every field bound to the contains-pattern of `text`.
SqlFragment ContainsAnyCondition(const QStringList &fields, const QString &text);

// The quick search of the master data lists and pickers: `select` ("select ... from Table") with
// `condition` (may be empty), the contains-condition of `text` over code, name, pinyin initials and
// Wubi code when `text` is not empty, "[Stop] = 0" with `activeOnly`, ordered by `orderColumn`
// (none when empty). No index serves '%text%': a search reads every row, so its matches are
// sorted after the scan instead of walking the code's index.
SqlFragment QuickSearchStatement(const Dialect &dialect, const QString &select, const SqlFragment &condition,
                                 const QString &text, bool activeOnly, const QString &orderColumn = {});

// The category printout "物品类别打印预览" (template wp2): the categories by code, read by the
// preview itself, owned by `owner`. An open one comes to the front.
void PrintCategoryList(QWidget *owner);

// A list printout: nothing when the data set is empty; an open preview with the caption comes to
// the front; otherwise the preview of the template with the company name.
void PrintDataSetList(QWidget *owner, const QString &caption, const QString &templateName,
                      const TDataSet &ds);
