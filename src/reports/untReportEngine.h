#pragma once

#include "untReportData.h"
#include "untReportTemplate.h"

#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <vector>

// The report engine: a template, the data sets bound to its data-set names, and the preparation of
// pages (page breaks, repeated column headings, groups, totals, page numbers). Prepared pages hold
// positioned texts and lines only, so the preview, the printer and PDF all paint the same pages.

// Data-set names the templates use.
inline const char *kMasterDataSet = "frDBMaster";
inline const char *kListDataSet = "frDBList";
inline const char *kList2DataSet = "frDBList2";

struct PreparedItem {
    enum class Kind { Text, Line };
    Kind kind = Kind::Text;
    QRectF rect;  // page coordinates in mm; a line runs from rect.topLeft() to rect.bottomRight()
    QString name; // the memo's name (empty for unnamed memos and lines)
    QString text;
    const MemoStyle *style = nullptr; // kept alive by PreparedReport::styles
};

struct PreparedPage {
    std::vector<PreparedItem> items;

    // The first text item of that memo on the page, or nullptr.
    const PreparedItem *find(const QString &memoName) const;
    // The texts of every copy of that memo on the page, top to bottom.
    QStringList texts(const QString &memoName) const;
};

struct PreparedReport {
    ReportPageSetup page;
    std::vector<PreparedPage> pages;
    std::vector<std::shared_ptr<const MemoStyle>> styles;

    int pageCount() const { return static_cast<int>(pages.size()); }
    bool isEmpty() const { return pages.empty(); }
};

// Shows a value as a memo with this display format shows it. Numbers are rounded half away from
// zero (formatRounded), never by printf.
QString formatDisplayValue(const QVariant &value, const struct DisplayFormat &format);

// The report number format: makes the memo's display format numeric with "%2." + n + "f", where n
// is the quantity decimals (GSSSInfo().SLXSD) for kind "SL", the money decimals (JEXSD) for "JE"
// and the unit-price decimals (DJXSD) for any other kind.
void ReportNumberFormat(ReportMemo &memo, const QString &kind);

class Report {
public:
    Report();
    ~Report();
    Report(Report &&) noexcept;
    Report &operator=(Report &&) noexcept;

    // Loads a template file, replacing the current one; false when it cannot be read or parsed
    // (the report is then empty).
    bool loadFromFile(const QString &path, QString *error = nullptr);
    bool isLoaded() const { return m_loaded; }
    void clear();

    ReportTemplate &reportTemplate() { return m_template; }
    const ReportTemplate &reportTemplate() const { return m_template; }

    // Binds a data set to a template data-set name (frDBMaster, frDBList, frDBList2). The engine
    // keeps its own copy of the rows; nullptr unbinds.
    void setDataSet(const QString &name, const ReportDataSource *source);
    void setDataSet(const QString &name, std::shared_ptr<const ReportDataSource> source);
    const ReportDataSource *dataSet(const QString &name) const;

    ReportMemo *findMemo(const QString &name) { return m_template.findMemo(name); }
    // Sets the text of a memo as plain text (brackets in it are not expressions); false (and nothing
    // changes) when the template has no such memo.
    bool setMemoText(const QString &memoName, const QString &text);
    // Applies the report number format to a memo; false when the template has no such memo.
    bool setNumberFormat(const QString &memoName, const QString &kind);

    PreparedReport prepare() const;

private:
    ReportTemplate m_template;
    bool m_loaded = false;
    std::map<QString, std::shared_ptr<const ReportDataSource>> m_dataSets; // key: lower-case name
};
