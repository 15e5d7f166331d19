/*
 * Counts other active administrators with a single count query, and matches a user code against
 * the logged-in operator's code without regard to case; an empty code never matches.
 */
#include "untAdmin.h"

#include "untDb.h"
#include "untRecords.h"

int OtherActiveAdministrators(Database &db, const QString &operatorId) {
    return db
        .scalar(QStringLiteral("select count(*) from Operator where Administrator <> 0 and [Stop] = 0 "
                               "and OperatorID <> ?"),
                {operatorId})
        .toInt();
}

bool IsLoggedInOperator(const QString &operatorId) {
    return !operatorId.isEmpty() && operatorId.compare(OperatorInfo().OperatorID, Qt::CaseInsensitive) == 0;
}
