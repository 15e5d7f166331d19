#pragma once

#include "untMovementReports.h"
#include "untStockReportBase.h"

#include <QMap>

class QActionGroup;

// The number formats of a movement report's printout, by how its rows are netted.
ReportFormats MovementReportNumberFormats(const MovementReport &report);

// The eight movement report screens: one screen built from a report's description. The filter bar
// holds the period (dtp1, dtp2), a box per filter with its hidden ID partner, "确定(&O)" btnFind,
// the date presets btnPMDate/pmDate and, for a grouped report, the grouping menu pmHz (radio
// marks, the default marked). The grid grdMaster shows the result set AQryMaster (shaped like
// Lscrtj) with the "合计" footer, the row count of a detail and the sums of amounts and money.
class TfrmMovementReportBase : public TfrmPeriodReportBase {
    Q_OBJECT
public:
    QPushButton *btnFind = nullptr;
    QMenu *pmHz = nullptr; // grouped reports only

    const MovementReport &report() const { return m_report; }
    // The visible box of a filter, by its key ("warehouse").
    QComboBox *filterBox(const QString &key) const;
    // What the filter bar asks for, with the marked grouping.
    MovementQuery query() const;
    // The marked grouping (grouped reports).
    int grouping() const;
    // Marks a grouping and runs the report with it.
    void chooseGrouping(int index);
    // Runs the report with the filter bar as it stands.
    void runReport();
    // "确定(&O)": a detail runs; a summary pops up its grouping menu below the button.
    void btnFindClick();
    // The printout's filter line.
    QString infoText() const;

protected:
    TfrmMovementReportBase(QWidget *parent, const MovementReport &report);
    void FormShow() override;
    void runPeriod() override { runReport(); }
    PrintRequest printRequest() override;
    QString printCaption() const override { return m_report.printCaption; }

private:
    struct Boxes {
        QComboBox *names = nullptr;
        QComboBox *ids = nullptr;
    };
    const MovementReport &m_report;
    QMap<QString, Boxes> m_boxes;
    QActionGroup *m_groupings = nullptr;
};
