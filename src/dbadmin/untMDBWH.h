#pragma once

#include "untDBWHBase.h"

// Database maintenance of the embedded SQLite back-end: backup to "<name>.ab3", restore, clearing
// the data and importing from the PostgreSQL database of the connection settings.
class TfrmMDBWH : public TfrmDBWHBase {
    Q_OBJECT
public:
    explicit TfrmMDBWH(QWidget *parent = nullptr);

protected:
    void ImportData() override;
    QString RestoreQuestion() const override;
    QString RestoreSuccess() const override;
};
