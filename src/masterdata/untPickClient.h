#pragma once

#include "untPickerBase.h"

#include <QLineEdit>

class TDelayedSearch;

// "选择单位": the partner picker of the receipt, receipt-return, issue and issue-return editors.
// Lists the partners of one kind (stopped ones too), searched by code, name or mnemonic code;
// the chosen partner's code goes into the field of the document that the tag names, and the
// picker closes. Not modal: it stays beside the document until a partner is chosen.
class TfrmPickClient : public TfrmPickerBase {
    Q_OBJECT
public:
    explicit TfrmPickClient(QWidget *parent = nullptr);

    // Which document field receives the choice: "RKDGYS" and "RKTCDGYS" SupplierID, "CKDKH" and
    // "CKTHDKH" ClientID (of the data set behind the owner's dsMaster).
    QString Tag;

    QLineEdit *edtValue = nullptr;
    TDelayedSearch *valueDelay = nullptr;

    // Keeps the tag and lists the partners of the type ("供应商" or "客户").
    void Configure(const QString &tag, const QString &partnerType);
    void edtValueChange();
    void btnOKClick() override;

    // The document field a tag writes; empty for an unknown tag.
    static QString TargetField(const QString &tag);
    // How a document editor opens the picker: an open picker with the caption comes to the front;
    // otherwise one owned by `editor` is created with the caption, configured and shown.
    static TfrmPickClient *Open(TfrmBase *editor, const QString &caption, const QString &tag,
                                const QString &partnerType);

private:
    QString m_partnerType;
};
