#pragma once

#include "untBaseList.h"

#include <QPointer>

#include "untOperatorEdit.h"

// "用户": the users of the program. New, changed and viewed users go through the user dialog,
// which edits the current row of this list.
class TfrmOperator : public TfrmBaseList {
    Q_OBJECT
public:
    explicit TfrmOperator(QWidget *parent = nullptr);

    TDataSet *AQryOperator = nullptr;
    QMenu *PopupMenu = nullptr;
    QAction *miAppend = nullptr;
    QAction *miEdit = nullptr;
    QAction *miDelete = nullptr;
    QAction *miClose = nullptr;

    void AppendRecord() override;
    void EditRecord() override;
    void ViewRecord() override;
    void RefreshData() override;
    void PrintList() override {}

    void btnDeleteClick();
    void PopupMenuPopup();

    // The user dialog while it is open.
    TfrmOperatorEdit *editor() const { return m_editor; }

protected:
    void FormShow() override;
    void FormClose() override;

private:
    // Creates the dialog when it is not open and sets it up for the current row.
    TfrmOperatorEdit *PrepareEditor(const QString &caption);
    void RunEditor();
    void DeleteCurrentUser();

    QPointer<TfrmOperatorEdit> m_editor;
};
