#pragma once

#include "untBaseEdit.h"
#include "untDBGrid.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

// The lines of a document as they are stored: taken when the lines are loaded and again after
// each committed save, so that the save transaction can reverse what was stored (lines deleted
// or changed since included) also after the new lines were written.
class TStoredRows {
public:
    void take(const TDataSet &ds);
    int count() const { return int(m_rows.size()); }
    QVariant value(int row, const QString &field) const;
    const QStringList &fields() const { return m_fields; }

private:
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
};

// A field of the lines rounded to a number of decimals (half away from zero).
struct RoundedField {
    QString field;
    int decimals;
};

// Base of the document editors: a header row (dsMaster) and its lines (dsList in grdList, and any
// further line data sets registered with AddLineDataSet). Header and lines always hold their
// changes as cached updates (the base switches it on), so nothing reaches the database before the
// save sends them inside its transaction. The subclass puts its header inputs on pnlRoot and its
// note inputs on pnlNote.
//
// Save (one transaction on the header's connection): the lines being edited are posted; for a
// stored document BeforeStoredChange (StoredLines holds what is stored); for a new one
// NumberDocument; the header is posted; the lines and then the header are written;
// SaveWithinTransaction (stock postings belong here, so that stock and documents never disagree);
// commit; AfterSaveCommitted. A failure rolls all of it back and leaves the document as typed; a
// taken number that NumberDocument gave is retried with the next number.
class TfrmBaseMDIEdit : public TfrmEditorBase {
    Q_OBJECT
public:
    explicit TfrmBaseMDIEdit(QWidget *parent = nullptr);
    ~TfrmBaseMDIEdit() override;

    QAction *btnAddRow = nullptr;
    QAction *btnDelRow = nullptr;
    QFrame *pnlRoot = nullptr; // header inputs
    QFrame *pnlGrid = nullptr;
    TDBGrid *grdList = nullptr;
    QFrame *pnlNote = nullptr;    // note inputs
    QWidget *pnlBottom = nullptr; // holds ToolBarEdit
    QMenu *pm1 = nullptr;
    TDataSource *dsList = nullptr;

    // True while the header is being entered or changed.
    bool Editing = false;
    // Runs the statement that deletes the lines of a document.
    TQuery *ExecQuery = nullptr;

    TDataSet *detailDataSet() const { return dsList->dataSet(); }

    // ---- Virtual operations ----------------------------------------------------------------------
    // The statement that deletes the lines of the current document, with its bound values.
    struct Statement {
        QString sql;
        QVariantList values;
    };
    virtual Statement GetDeleteDetailSQL() = 0;
    // The save skeleton; true when the document was written.
    virtual bool SaveDocument();
    // Inside the save transaction of a new document, before the header is posted: gives it its
    // number (attempt 0 first; 1, 2, ... after the number given was taken meanwhile). True when it
    // gave one, so that a clash of that number is retried instead of failing the save.
    virtual bool NumberDocument(int attempt) {
        Q_UNUSED(attempt);
        return false;
    }
    // Inside the save transaction, after the lines and the header were written.
    virtual void SaveWithinTransaction() {}
    // After the save transaction was committed.
    virtual void AfterSaveCommitted() {}
    // Inside the transaction, before a stored document is overwritten or deleted (after the lines
    // being edited were posted); StoredLines() still holds what is stored.
    virtual void BeforeStoredChange() {}

    // How often a save tries again with the next number.
    static constexpr int kNumberAttempts = 5;

    // ---- Line data sets ----------------------------------------------------------------------------
    // A further line data set (a second grid); its grid, if given, is editable exactly while the
    // inputs are. dsList's data set is always the first line data set.
    void AddLineDataSet(TDataSet *lines, TDBGrid *grid = nullptr);
    QList<TDataSet *> lineDataSets() const;
    // Moving to another header row (opening, appending, prior/next) reloads these lines: their
    // statement's one `?` is bound to the header's `headerField`. Lines that are not open stay shut.
    void LinkLinesToHeader(TDataSet *lines, const QString &headerField = QStringLiteral("ID"));
    // The lines as stored (see TStoredRows); dsList's lines when none is given.
    const TStoredRows &StoredLines(TDataSet *lines = nullptr) const;
    // The line rewrite of a save: posts the line being edited, then goes through the lines from
    // the first with the grid quiet. A line `keep` refuses is deleted; every other line gets the
    // header's `fields`, and its `rounded` fields are rounded in the order given (a field's
    // on-change handler runs, so a money computed from quantity and price follows), then posted.
    void CopyHeaderIntoLines(TDataSet &lines, const QStringList &fields,
                             const std::vector<RoundedField> &rounded,
                             const std::function<bool(TDataSet &line)> &keep = {});

    // ---- Handlers --------------------------------------------------------------------------------
    void btnPostClick() override;
    void btnEditClick() override;
    void btnDelClick() override;
    void btnPrintClick() override;
    void btnAppendClick() override;
    void btnPriorClick() override;
    void btnNextClick() override;
    void dsMasterStateChange() override;
    virtual void btnAddRowClick();
    virtual void btnDelRowClick();
    virtual void grdListTitleBtnClick(int column);

protected:
    void FormShow() override;
    void FormClose() override;
    void switchInputs(bool editable) override;
    bool saveBeforeClose() override { return SaveDocument(); }
    void discardBeforeClose() override { discardChanges(); }
    bool escapeKey(QKeyEvent *event) override;
    QList<TDataSet *> editedDataSets() const override;
    // Cancels the header and the lines and drops all their cached changes.
    void discardChanges();
    // Before the header moves to another row (whose lines replace these): a document with typed
    // changes is saved (Yes), dropped (No) or kept, and the move stopped (Cancel). True to move.
    bool settleBeforeMove();

private:
    struct LineSet {
        QPointer<TDataSet> ds;
        QPointer<TDBGrid> grid;
        QString headerField; // empty when not linked to the header
        TStoredRows stored;
    };
    LineSet *lineSet(TDataSet *ds);
    const LineSet *lineSet(TDataSet *ds) const;
    void registerLines(TDataSet *lines, TDBGrid *grid);
    void reloadLinkedLines();
    bool documentModified() const;
    std::vector<std::unique_ptr<LineSet>> m_lines;
    TEventLinks m_lineHooks;
};
