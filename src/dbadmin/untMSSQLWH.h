#pragma once

#include "untDBWHBase.h"

// Database maintenance of the PostgreSQL back-end on this computer: backup to "<name>.mb3",
// restore (other sessions on the database are ended), clearing the data and importing an SQLite
// data file.
class TfrmMSSQLWH : public TfrmDBWHBase {
    Q_OBJECT
public:
    explicit TfrmMSSQLWH(QWidget *parent = nullptr);

protected:
    void ImportData() override;
    QString RestoreQuestion() const override;
    QString RestoreSuccess() const override;
    bool ServerReachable(bool forRestore) override;
};
