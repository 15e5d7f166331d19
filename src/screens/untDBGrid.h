#pragma once

#include "untDataSet.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>

class TDBGrid;

enum class FooterKind { None, Text, Count, Sum };
// The sort marker of a column title: "down" sorts ascending, "up" descending.
enum class SortMarker { None, Down, Up };
// Where a column's number format comes from: its own text, or the rule settings (so a change of
// the decimals shows at once).
enum class FormatSource { Own, Quantity, Price, Money };

// A grid column: field, titles, display, footer, editing.
struct TColumn {
    TColumn() = default;
    TColumn(const QString &field, const QString &title) : fieldName(field), title(title) {}

    QString fieldName;
    QString title;
    QString group;  // upper line of a two-level title; neighbours with the same text share it
    QString format; // "0.00", "#,##0.00", "yyyy-mm-dd"; empty: plain
    FormatSource formatSource = FormatSource::Own;
    Qt::Alignment alignment; // empty: numbers right, booleans centred, the rest left
    int width = 0;           // 0: the grid's default
    bool readOnly = false;
    bool visible = true;
    bool titleButton = false;    // the title is a sort button
    bool inputMethod = true;     // the cell editor takes Chinese input
    QStringList pickList;        // values of a drop-down cell editor
    QString trueText, falseText; // booleans shown as text
    FooterKind footer = FooterKind::None;
    QString footerText;
    Qt::Alignment footerAlignment = Qt::AlignLeft;
    SortMarker marker = SortMarker::None;

    // Fluent set-up: TColumn("ID", "编号").withFooterText("合计", Qt::AlignCenter)
    TColumn &withFormat(const QString &f) {
        format = f, formatSource = FormatSource::Own;
        return *this;
    }
    TColumn &withFormat(FormatSource source) {
        formatSource = source;
        return *this;
    }
    TColumn &withGroup(const QString &g) {
        group = g;
        return *this;
    }
    TColumn &withWidth(int w) {
        width = w;
        return *this;
    }
    TColumn &withAlignment(Qt::Alignment a) {
        alignment = a;
        return *this;
    }
    TColumn &asReadOnly(bool on = true) {
        readOnly = on;
        return *this;
    }
    TColumn &withoutInputMethod() {
        inputMethod = false;
        return *this;
    }
    TColumn &withPickList(const QStringList &values) {
        pickList = values;
        return *this;
    }
    TColumn &withBoolTexts(const QString &whenTrue, const QString &whenFalse) {
        trueText = whenTrue, falseText = whenFalse;
        return *this;
    }
    TColumn &withFooterText(const QString &text, Qt::Alignment a = Qt::AlignLeft) {
        footer = FooterKind::Text, footerText = text, footerAlignment = a;
        return *this;
    }
    TColumn &withFooterCount(Qt::Alignment a = Qt::AlignLeft) {
        footer = FooterKind::Count, footerAlignment = a;
        return *this;
    }
    TColumn &withFooterSum(Qt::Alignment a = Qt::AlignRight) {
        footer = FooterKind::Sum, footerAlignment = a;
        return *this;
    }

    // The number format in use now.
    QString effectiveFormat() const;
};

// The rows of a data set as a table: no object per row, values read from the data set's cache
// when painted.
class TDBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TDBGridModel(TDBGrid *grid);

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_source; }
    TDataSet *dataSet() const { return m_source ? m_source->dataSet() : nullptr; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The data set field of a column, -1 when there is none.
    int fieldOf(int column) const;
    // The text a cell shows.
    QString displayText(int row, int column) const;
    void columnsChanged();

private:
    void bind();
    bool isStopped(int row) const;

    TDBGrid *m_grid;
    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_links;
    int m_rows = 0;
    mutable QVector<int> m_fieldOfColumn;
    mutable TDataSet *m_fieldsFor = nullptr;
    mutable int m_fieldsGeneration = -1;
};

// The title row: one or two lines (a group title over several columns), sort markers.
class TGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridHeader(TDBGrid *grid);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool twoLines() const;
    TDBGrid *m_grid;
};

// The footer row under the grid: text, row count or sum per column, aligned with the columns.
class TGridFooter : public QWidget {
    Q_OBJECT
public:
    explicit TGridFooter(TDBGrid *grid);
    QSize sizeHint() const override;
    void invalidate();
    QString cellText(int column) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TDBGrid *m_grid;
    mutable bool m_dirty = true;
    mutable QStringList m_texts;
};

// The grid view itself; keys go to the grid's hooks before the view handles them.
class TGridView : public QTableView {
    Q_OBJECT
public:
    explicit TGridView(TDBGrid *grid);
    // Closes an open cell editor, keeping what was typed when `commit`.
    void finishEditing(bool commit);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TDBGrid *m_grid;
};

// A data grid bound to a data source: column titles (two-level), display formats, footer row,
// title-click sort markers, in-place editing with read-only columns, the stop colour of stopped
// rows, and hooks for the screens' key rules.
class TDBGrid : public QWidget {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget *parent = nullptr);

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_model->dataSource(); }
    TDataSet *dataSet() const { return m_model->dataSet(); }

    // Columns.
    void setColumns(const QList<TColumn> &columns);
    void addColumn(const TColumn &column);
    int columnCount() const { return int(m_columns.size()); }
    TColumn &column(int index) { return m_columns[index]; }
    const TColumn &column(int index) const { return m_columns.at(index); }
    // The first column whose field is `fieldName` (without regard to case), -1 when none.
    int columnIndex(const QString &fieldName) const;
    // Marks every column title as a sort button.
    void setTitleButtons(bool on);
    void setColumnVisible(int index, bool visible);
    // Re-reads widths, visibility and titles after columns were changed in place.
    void refreshColumns();

    // Options.
    void setEditable(bool on); // in-place editing
    bool editable() const { return m_editable; }
    void setCancelOnExit(bool on) { m_cancelOnExit = on; } // leaving the grid drops an untouched new row
    void setFooterVisible(bool on);
    bool footerVisible() const;
    void setRowIndicator(bool on);
    void setAlwaysShowVerticalScrollBar(bool on);
    void setHorizontalScrollBarVisible(bool on);
    void setRowHeight(int pixels);
    // Rows whose field is true are painted in the operator's stop colour.
    void setStopField(const QString &field) { m_stopField = field; }
    const QString &stopField() const { return m_stopField; }

    // The selected column (the current cell's column).
    int selectedColumn() const;
    void setSelectedColumn(int column);
    void selectFirstColumn();
    int firstVisibleColumn() const;
    int lastVisibleColumn() const;
    int nextVisibleColumn(int column) const; // -1 after the last

    // Sort markers: the grid toggles them on a title click; one column carries a marker at a time.
    SortMarker sortMarker(int column) const { return m_columns.at(column).marker; }
    void setSortMarker(int column, SortMarker marker);
    void clearSortMarkers();

    // The texts of the titles and of every row as shown, for the export.
    QStringList exportTitles() const;
    QList<QStringList> exportRows() const;

    // Paint suspension while a screen walks the rows.
    void beginUpdate();
    void endUpdate();

    QTableView *view() const { return m_view; }
    TDBGridModel *model() const { return m_model; }
    TGridFooter *footer() const { return m_footer; }
    bool hasFocusInside() const;
    void setFocusToGrid();

    // Hooks of the screens (one handler each).
    std::function<bool(QKeyEvent *)> onKeyDown; // true when handled
    std::function<void()> onEnterKey;           // Enter in the grid (also after a cell edit)
    std::function<void(int column)> onTitleClick;
    std::function<void()> onDblClick;
    std::function<void()> onEnter; // the grid got the focus
    std::function<void()> onExit;  // the grid lost it

    // Called by the view and its cell editors.
    bool handleKey(QKeyEvent *event);
    void handleEnterKey();
    void handleDoubleClick();
    // Finds the text from the row after the current one in the selected column (Ctrl+F, F3).
    bool findNext(const QString &text);

private:
    void onCurrentChanged(const QModelIndex &current, const QModelIndex &previous);
    void onCursorMoved(int row);
    void onSectionClicked(int logical);
    void onFocusChanged(QWidget *old, QWidget *now);
    void showFindDialog();
    // Insert adds a row before the current one, Down on the last row appends one (editable grids).
    bool addsRowFor(int key);
    void applyColumnLayout();

    QList<TColumn> m_columns;
    TDBGridModel *m_model = nullptr;
    TGridView *m_view = nullptr;
    TGridHeader *m_header = nullptr;
    TGridFooter *m_footer = nullptr;
    QString m_stopField;
    QString m_findText;
    bool m_editable = false;
    bool m_cancelOnExit = false;
    bool m_syncing = false;
    bool m_hadFocus = false;
    int m_updateDepth = 0;
};

// The rule of a title click: nothing for a closed data set, a column without a field, or a
// calculated field; otherwise sort by the field (by its key fields for a look-up field), ascending
// unless the column's marker is "up". A column without a marker gets the "down" marker.
void GridTitleSort(TDBGrid *grid, int column);

// Writes every row of the grid to a workbook (kind 1) or an HTML page (kind 2) with the grid's
// titles and shown texts, under the wait cursor, and tells the user the result.
bool GridExport(TDBGrid *grid, const QString &fileNameWithoutExtension, int kind);
