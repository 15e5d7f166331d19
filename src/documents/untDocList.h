#pragma once

#include "untBaseList.h"
#include "untDocKind.h"
#include "untQuery.h"

#include <QComboBox>

class TfrmDocEdit;

// Base of the stock document lists: the documents of one kind in a date range, narrowed to a
// warehouse and a partner; new, modify and view open the kind's editor (one window per number);
// the list printout. A member supplies its DocumentKind and creates its editor.
class TfrmDocList : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmDocList(const DocumentKind &kind, QWidget *parent = nullptr);

    const DocumentKind &Kind;

    TDataSet *AQryMaster = nullptr;
    QComboBox *cbbCKMC = nullptr; // warehouse names; cbbCKID holds their codes in parallel
    QComboBox *cbbCKID = nullptr;
    QComboBox *cbbName = nullptr; // partner names; cbbID holds their codes
    QComboBox *cbbID = nullptr;

    void AppendRecord() override;
    void EditRecord() override;
    void ViewRecord() override;
    void RefreshData() override;
    void PrintList() override;
    void ApplyDatePreset(QAction *item) override;

    // Opens the editor: 0 new, 1 modify, 2 view (of the current document).
    TfrmDocEdit *OpenEditor(int mode);

protected:
    // The member's editor, not yet shown (a new document's, or the current row's).
    virtual TfrmDocEdit *CreateEditor(bool isNew) = 0;
    // The kind of the editor opened (captions, numbering style): the list's own by default.
    virtual const DocumentKind &EditorKind(bool isNew) const {
        Q_UNUSED(isNew);
        return Kind;
    }
    // The conditions of the filter bar after the date condition (warehouse and partner).
    virtual SqlFragment FilterConditions() const;
    void FormShow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox *addCombo(const QString &label, const char *name, const char *codeName, QComboBox **codes);
    TDataSet *m_warehouses = nullptr;
    TDataSet *m_partners = nullptr;
    TDataSet *m_employees = nullptr;
};
