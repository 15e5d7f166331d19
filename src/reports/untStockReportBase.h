#pragma once

#include "untBase.h"
#include "untDBGrid.h"
#include "untPrint.h"
#include "untScreenCommon.h"
#include "untStockReports.h"

#include <QPushButton>

class QHBoxLayout;

// What the stock report screens share: the read-only grid grdMaster over the report's data set
// AQryMaster, its columns built from the report's fields (formats of the rule settings, two-level
// titles, title sort by the field or the key of a looked-up name), and the buttons "打印(&P)"
// Button2, "另存为" Button1 and "退出(&C)" btnCancel. Printing and export do nothing on an empty list.
class TfrmStockReportBase : public TfrmBase {
    Q_OBJECT
public:
    TDataSet *AQryMaster = nullptr;
    TDataSource *dsMaster = nullptr;
    TDBGrid *grdMaster = nullptr;
    QPushButton *Button2 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *btnCancel = nullptr;
    TSaveDialog *SaveDialog = nullptr;

    const QVector<ReportField> &fields() const { return m_fields; }

protected:
    // `updateTable` gives the data set its column types (the shape table of the report).
    TfrmStockReportBase(QWidget *parent, const QString &caption, const QString &updateTable,
                        const QVector<ReportField> &fields, const QString &exportCaption);

    // The filter bar above the grid; the buttons follow what the screen puts into it.
    QHBoxLayout *filterBar() const { return m_bar; }
    // The area beside the grid (empty unless the screen fills it).
    QVBoxLayout *sidePanel() const { return m_side; }
    // Adds the buttons at the end of the filter bar; screens call it after their own controls.
    void addButtons();

    // Opens the statement under the wait cursor with the grid's updates held back. A failure leaves
    // the list empty and goes to the unhandled-error handling.
    void openReport(const std::function<SqlFragment()> &statement);

    // The printout of the current list.
    virtual PrintRequest printRequest() = 0;
    // The preview caption.
    virtual QString printCaption() const = 0;

    void Button2Click();
    void Button1Click();
    void grdMasterTitleBtnClick(int column);

private:
    const QVector<ReportField> &m_fields;
    QHBoxLayout *m_bar = nullptr;
    QVBoxLayout *m_side = nullptr;
};

// The number formats and the footers every report grid shows: sums under quantities and money.
TColumn ReportColumn(const ReportField &field);

class QComboBox;
class QDateEdit;
class QToolButton;
class QMenu;

// A filter box: visible ones are editable, and leaving one with a text that is none of its items
// clears it; the hidden ones hold the IDs at the same index.
QComboBox *FilterCombo(QWidget *owner, const char *name, bool visible);
// Fills a visible combo box and its hidden ID partner from (ID, Name) rows, with the "all" item first.
void FillFilter(const QString &sql, QComboBox *names, QComboBox *ids, const QString &allText);
// The chosen ID: only an item above the first counts, and only while its text is shown.
QString ChosenId(const QComboBox *names, const QComboBox *ids);

// The report screens with a period: the date boxes dtp1 and dtp2 after a label, the date presets
// pmDate behind the arrow btnPMDate, and the period set to this month when the screen shows.
// Choosing a preset sets the period and runs the report.
class TfrmPeriodReportBase : public TfrmStockReportBase {
    Q_OBJECT
public:
    QDateEdit *dtp1 = nullptr;
    QDateEdit *dtp2 = nullptr;
    QToolButton *btnPMDate = nullptr;
    QMenu *pmDate = nullptr;

    void ApplyDatePreset(QAction *item);

protected:
    using TfrmStockReportBase::TfrmStockReportBase;
    // Puts the label and the two date boxes into the filter bar.
    void addPeriodBoxes(const QString &label);
    // Puts the preset arrow into the filter bar; its menu pops up below `anchor`.
    void addDatePresets(QWidget *anchor);
    // Adds the year and month presets and sets the period to this month (FormShow).
    void showPeriod();
    // Runs the report as the filter bar stands.
    virtual void runPeriod() = 0;
};

// The in-out-balance screens: the period and the warehouse and category filters, the date presets,
// and the printout heading mmoInfo.
class TfrmInOutReportBase : public TfrmPeriodReportBase {
    Q_OBJECT
public:
    QComboBox *cbbName = nullptr;
    QComboBox *cbbID = nullptr;
    QComboBox *cbbLBName = nullptr;
    QComboBox *cbbLBID = nullptr;
    QPushButton *btnOK = nullptr;

    // The period and filters as the filter bar stands.
    InOutPeriod period() const;
    // "日期:" + start + "/" + end + " 类别:" + the category box's text.
    QString infoText() const;
    // Runs the computation ("确定(&O)").
    void btnOKClick();

protected:
    TfrmInOutReportBase(QWidget *parent, const QString &caption, const QString &updateTable,
                        const QVector<ReportField> &fields, const QString &exportCaption);
    void FormShow() override;
    void runPeriod() override { btnOKClick(); }
    virtual SqlFragment prepare(Database &db, const InOutPeriod &period) = 0;
};
