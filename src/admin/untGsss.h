#pragma once

#include "untSimpleBase.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// "规则设置": the rules every workstation shares (decimals, stock and price limits, the default
// line price) and, on the machine that holds the database, the default backup directory. Saving
// writes them all or none and puts them into use at once.
class TfrmGsss : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmGsss(QWidget *parent = nullptr);

    QTabWidget *pcSettings = nullptr;
    QSpinBox *seSL = nullptr;
    QSpinBox *seDJ = nullptr;
    QSpinBox *seJE = nullptr;
    QComboBox *cbbHKCCK = nullptr;
    QComboBox *cbbSGXJKD = nullptr;
    QComboBox *cbbSDXJKD = nullptr;
    QComboBox *cbbKCZXKD = nullptr; // hidden, written back unchanged
    QComboBox *cbbKCXXKD = nullptr; // hidden, written back unchanged
    QComboBox *cbbKdmldj = nullptr;
    QLineEdit *edtPath = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnClose = nullptr;

    void edtPathButtonClick();
    void btnOKClick();

    // Asks for a directory, starting at the given one; empty when cancelled. Tests install their own.
    using DirectoryChooser = std::function<QString(QWidget *parent, const QString &start)>;
    static void setDirectoryChooser(DirectoryChooser chooser);

protected:
    void FormShow() override;

private:
    // Writes every key in one transaction; false when any write failed (nothing is kept then).
    bool WriteSettings();
};
