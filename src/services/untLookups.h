#pragma once

#include <QString>

// Existence checks and look-ups by code, name or input code. Text compares without regard to the
// case of Latin letters (the columns are case-insensitive); quotes and % in the text are just text.
// Database errors propagate (DbError).

// Number-exists check: true when `table` has a row whose `field` equals `value`. Table and field
// are identifiers written in the code; anything else throws std::invalid_argument.
bool NumberExists(const QString &table, const QString &value, const QString &field);

// Employee name lookup: the name of the employee with that code, empty when there is none.
QString EmployeeName(const QString &employeeId);

// The fields a partner look-up fills.
struct PartnerInfo {
    QString ID;
    QString Name;
    QString Linkman;
    QString Mp;
    QString Add;
};

// Partner lookup: the first partner whose code, name, pinyin code or Wubi code equals `text`, of
// the kind ("供应商" or "客户") when one is given. An empty text does nothing and returns false;
// otherwise `out` gets the row's fields, or empty texts when no partner matches.
bool FindPartner(const QString &text, const QString &kind, PartnerInfo &out);

struct EmployeeInfo {
    QString ID;
    QString Name;
    QString DeptID;
};

// Employee lookup, the same way; stopped employees only when `includeStopped`.
bool FindEmployee(const QString &text, bool includeStopped, EmployeeInfo &out);
