#pragma once

#include "untPickerBase.h"

#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QTreeWidget>

class TDelayedSearch;

// "选择物品": the item picker of the stock documents. Items in use (never stopped ones) by
// category or search, with their stock in the document's warehouse; the clerk marks items and
// "确定(&O)" appends one line per marked item that the document does not hold yet, priced from
// the reference or the latest price by the rule settings. The picker stays open beside its
// document (not modal) until the clerk is done.
class TfrmWlPick : public TfrmPickerBase {
    Q_OBJECT
public:
    explicit TfrmWlPick(QWidget *parent = nullptr);

    // Set by the opener: "WPCZ" puts the marked items into a document; the document's warehouse;
    // the line data set when it is not the owner's dsList; "RK" for documents that receive stock,
    // "CK" for those that issue it.
    QString Tag;
    QString WarehouseID;
    QPointer<TDataSet> TargetDataSet;
    QString Kind;

    // AQryMaster: the items; Pick is the picker's own mark, never written.
    TDataSet *AQryKcl = nullptr; // the stock balance of the warehouse
    TDataSet *AQryLb = nullptr;
    QToolButton *btnSelect = nullptr;
    QMenu *pmSelect = nullptr;
    QAction *miSelectAll = nullptr;
    QAction *miSelectNone = nullptr;
    QAction *miSelectInvert = nullptr;
    QPushButton *btnClose; // the base's cancel button
    QLineEdit *edtFilter = nullptr;
    QTreeWidget *tvWllbName = nullptr;
    TDelayedSearch *filterDelay = nullptr;

    // Shows or hides the marks and the select menu, keeps the kind (it decides which price
    // columns show), reads the stock of WarehouseID and shows every item of the root category.
    void Configure(bool showMarks, const QString &kind);
    void tvWllbNameChange();
    void edtFilterChange();
    // All, none, or each mark turned over.
    enum class Marks { All, None, Invert };
    void SetMarks(Marks marks);
    // Turns the mark of the current item over.
    void ToggleMark();
    void btnOKClick() override;

    // How a document editor opens the picker: an open picker with the caption comes to the
    // front; otherwise one owned by `editor` is created with the caption, Tag "WPCZ", the
    // warehouse, the target (nullptr: the editor's dsList) and the kind, and shown.
    static TfrmWlPick *Open(TfrmBase *editor, const QString &caption, const QString &warehouseId,
                            const QString &kind, TDataSet *target = nullptr);

protected:
    void FormShow() override;

private:
    TDataSet *targetDataSet() const;
    bool isMarked() const; // the current item
    void setMarked(const QString &id, bool marked);
    QSet<QString> m_marks; // codes in upper case: codes compare without regard to case
    void openItems(const QString &sql, const QVariantList &values);
};
