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

DataSetReportSource::DataSetReportSource(const TDataSet &ds)
    : m_ds(ds), m_skipsNewRow(ds.active() && ds.rowCount() > ds.recordCount()) {}

int DataSetReportSource::rowCount() const {
    return m_ds.active() ? m_ds.recordCount() : 0;
}

QStringList DataSetReportSource::fields() const {
    return m_ds.fieldNames();
}

QVariant DataSetReportSource::value(int row, int column) const {
    // A new row not yet posted sits at the cursor; the rows after it move up by one.
    if (m_skipsNewRow && row >= m_ds.recNo())
        ++row;
    return m_ds.rowValue(row, column);
}

void PrintDataSetList(QWidget *owner, const QString &caption, const QString &templateName,
                      const TDataSet &ds) {
    const DataSetReportSource source(ds);
    PrintList(owner, caption, templateName, source);
}
