#pragma once

#include "untSimpleBase.h"

// The local database reset dialog, offered when the database cannot be opened: it resets the
// connection settings to the embedded database in the program's Data directory. It cannot be
// closed before its button has been used; the program ends after it.
class TfrmDJMDBSet : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmDJMDBSet(QWidget *parent = nullptr);

public slots:
    void reject() override; // Esc: refused until the button has been used

protected:
    void closeEvent(QCloseEvent *event) override;

private slots:
    void btnOKClick();

private:
    bool m_buttonUsed = false;
};
