#include "untMasterData.h"

#include "untBase.h"
#include "untDataSet.h"
#include "untDb.h"
#include "untGDI.h"
#include "untPrint.h"

QString NextMasterCode(TQuery &query, const QString &table, int digits, bool swallowErrors) {
    const QString sql =
        QStringLiteral("select max(ID) from %1 where %2")
            .arg(table, query.database().dialect().digitsOnlyCondition(QStringLiteral("ID"), digits));
    if (swallowErrors) {
        query.openSql(sql);
    } else {
        query.setSql(sql);
        query.open();
    }
    const QString largest = query.value(0).toString().trimmed();
    query.close();
    const int number = largest.isEmpty() ? 1 : largest.toInt() + 1;
    return QStringLiteral("%1").arg(number, digits, 10, QLatin1Char('0'));
}

void SetMnemonicCodes(TDataSet &ds) {
    const QString name = ds.value(QStringLiteral("Name")).toString();
    ds.setValue(QStringLiteral("PYJM"), GetHZPY(name, 20));
    ds.setValue(QStringLiteral("WBJM"), GetWBBM(name));
}

void PrintDataSetList(QWidget *owner, const QString &caption, const QString &templateName,
                      const TDataSet &ds) {
    const DataSetReportSource source(ds);
    PrintList(owner, caption, templateName, source);
}
