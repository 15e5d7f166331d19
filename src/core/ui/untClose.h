#pragma once

#include "untSimpleBase.h"

// The exit prompt of a local installation: back up and leave, leave, or stay.
class TfrmClose : public TfrmSimpleBase {
    Q_OBJECT
public:
    enum Choice { BackupAndExit = 0, Exit = 1, Cancel = 2 };

    explicit TfrmClose(QWidget *parent = nullptr);

    // The button used; Cancel unless "备份退出(&B)" or "直接退出(&O)" was chosen.
    Choice choice() const { return m_choice; }

private:
    void choose(Choice choice);
    Choice m_choice = Cancel;
};
