#pragma once

#include "untBaseMDIEdit.h"
#include "untDBCtrls.h"
#include "untDocKind.h"
#include "untLookups.h"

#include <QLabel>
#include <QPointer>
#include <functional>

struct StockMovement;

// A text box whose text is the user's entry for a look-up (a partner, an employee) rather than a
// field: typing never writes the row; the screen resolves the text when the focus leaves the box
// and shows the name it found. Switched read-only with the other inputs.
class TEntryEdit : public TDBButtonEdit {
    Q_OBJECT
public:
    explicit TEntryEdit(QWidget *parent = nullptr, bool withButton = true);
    std::function<void()> onExit; // the focus left the box

protected:
    void focusOutEvent(QFocusEvent *event) override;
};

// One movement of a line on the stock: what the posting routine takes.
struct StockMove {
    QString warehouseId;
    QString code;
    QString stuffId;
    double amount = 0;
    double money = 0;
    QDateTime date;
};

// Base of the stock documents (receipt, issue and the rest of the family): a header with
// warehouse, partner and handler, a grid of item lines, line entry by typed code, the checks and
// the save that reverses the stored document and posts the new one in one transaction, delete
// and printing. A member supplies its DocumentKind; where its shape differs it overrides the
// hooks below (see DEVELOPERS.md, "Document family").
class TfrmDocEdit : public TfrmBaseMDIEdit {
    Q_OBJECT
public:
    explicit TfrmDocEdit(const DocumentKind &kind, QWidget *parent = nullptr);

    const DocumentKind &Kind;

    TDataSet *AQryMaster = nullptr;
    TDataSet *AQryList = nullptr;
    TDataSet *AQryCk = nullptr; // the warehouses of edtWarehouse
    QLabel *labTitle = nullptr;
    QLabel *labCancel = nullptr; // "该单据已作废"
    TDBEdit *edtID = nullptr;
    TDBDateEdit *edtDate = nullptr;
    TDBLookupComboBox *edtWarehouse = nullptr;
    TDBLookupComboBox *edtInWarehouse = nullptr; // the second warehouse, when the kind has one
    TEntryEdit *edtSupplier = nullptr;           // the partner box (supplier or customer)
    TDBEdit *edtLinkman = nullptr;
    TDBEdit *edtTel = nullptr;
    TDBEdit *edtAdd = nullptr;
    TEntryEdit *edtJbrName = nullptr;
    TDBMemo *edtNote = nullptr;
    TDBEdit *edtOperatorName = nullptr;
    // The lower lines of a kind with two grids (assembly: the goods coming in).
    TDataSet *AQryRight = nullptr;
    TDBGrid *grdRight = nullptr;
    QLabel *labBand = nullptr;

    // The warehouse preset on the next new document: the one of the last save from this window.
    QString LastWarehouseID;

    // Opening (by the list): the statements of header and lines for a number ("" for a new one),
    // and whether the user types the numbers of this window's documents.
    void OpenDocument(const QString &number, bool manualNumbering);

    // ---- Handlers ----------------------------------------------------------------------------
    void edtSupplierExit();
    void edtJbrNameExit();
    // Leaving the item code of a line: the item typed by code, name, pinyin or Wubi code
    // (`lines`: the grid's data set, AQryList when none is given).
    void LookupLineItem(TDataSet *lines = nullptr);
    void grdListEnterKey();
    void grdRightEnterKey();
    void btnAddRowClick() override;
    void btnDelRowClick() override;
    // The lines the user worked in last: the picker fills them, 删除行 deletes from them.
    TDataSet *CurrentLines() const;
    void SetCurrentLines(TDataSet *lines);
    // The item side (proposed prices, hint, picker kind) of a grid's lines.
    const ItemSide &ItemsOf(const TDataSet *lines) const;

    // ---- Hooks of the family -------------------------------------------------------------------
    // Header checks before anything else of a save; false after telling the user why.
    virtual bool ValidateHeader();
    // Header fields copied into every line by the save.
    virtual QStringList HeaderFieldsIntoLines() const;
    // Which lines the save keeps (default: an item name and a quantity).
    virtual bool KeepLine(TDataSet &line) const;
    // The stock movements of a line, read through `field` (a current or a stored line).
    virtual QVector<StockMove> MovesOfLine(const std::function<QVariant(const QString &)> &field) const;
    // The warehouse the stock test of the save reads (the kind's warehouse field).
    virtual QString StockCheckWarehouseField() const { return Kind.warehouseField; }
    // The item hint of panel 0 for the current line (the figures of the grid's item side).
    virtual QString ItemHint(const QVariantMap &item, const ItemSide &side) const;
    // Opens the item picker / the partner picker (one place each, see the family notes).
    virtual void OpenItemPicker();
    virtual void OpenPartnerPicker();

    // ---- Document editor operations ------------------------------------------------------------
    Statement GetDeleteDetailSQL() override;
    bool SaveDocument() override;
    bool NumberDocument(int attempt) override;
    void BeforeStoredChange() override;
    void SaveWithinTransaction() override;
    void FocusFirstInput() override;
    void PrintRecord() override;
    void MasterAfterInsert(TDataSet &ds) override;

    bool manualNumbering() const { return m_manualNumbering; }

protected:
    void FormShow() override;
    void FormClose() override;

private:
    // One grid of lines and what the save does with them.
    struct LineGrid {
        TDataSet *ds = nullptr;
        TDBGrid *grid = nullptr;
        QString code;
        const ItemSide *items = nullptr;
        QString amountTotal, moneyTotal;
        bool stockTested = false;
    };
    void buildHeader();
    void buildGrid(TDBGrid *grid);
    void buildLowerGrid();
    void linesEnterKey(TDBGrid *grid, TDataSet *lines);
    void linesInserted(TDataSet &lines);
    void headerRowChanged();
    void showEntryTexts();
    void lineMoneyChange(TDataSet &line);
    bool checkNumber();
    // The price test before the transaction; false after showing the offending lines.
    bool checkPrices();
    // The stock test inside the transaction: locks the balance rows concerned and throws EAbort
    // with m_stockMessage set when a line takes more than its warehouse holds.
    void lockAndCheckStock();
    // The movements of one line (current or stored, read through `field`), values times `sign`.
    void addMovements(QVector<StockMovement> &movements,
                      const std::function<QVariant(const QString &)> &field, double sign) const;
    // Inside the save's or delete's transaction, before anything else: the stored document is
    // locked and must be as loaded (else DataSetError); the items of its stored and current lines
    // are locked for posting.
    void lockStoredDocument();
    void lockItems();
    QString storedLinesText(const TStoredRows &rows) const;
    void updateItems();
    void setHeaderTotals();
    QString partnerName(const QString &id) const;
    PartnerInfo partnerById(const QString &id) const; // empty when no partner of the kind has it
    // Writes the partner's code and contact fields into the header and shows its name.
    void setPartner(const PartnerInfo &partner);
    void partnerPicked();

    bool m_manualNumbering = false;
    bool m_saving = false;
    bool m_isNew = false;
    bool m_lookingUp = false;
    bool m_settingPartner = false;
    QString m_lastNumber; // the number the last numbering attempt gave
    QString m_stockMessage;
    QVector<LineGrid> m_grids; // upper, then lower
    QPointer<TDataSet> m_currentLines;
    TEventLinks m_hooks;
};
