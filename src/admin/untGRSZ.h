#pragma once

#include "untSimpleBase.h"

#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;

// "个人使用设置": the logged-in operator's own input method, the colour of stopped records and the
// main window's background picture. Saved into the operator's row and taken into use at once.
class TfrmGRSZ : public TfrmSimpleBase {
    Q_OBJECT
public:
    explicit TfrmGRSZ(QWidget *parent = nullptr);

    QComboBox *cbbIME = nullptr;
    QComboBox *cbbColor = nullptr; // items: colour identifiers, with a swatch
    QRadioButton *rbNoBackground = nullptr;
    QRadioButton *rbHaveBackground = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnClose = nullptr;

    void rbHaveBackgroundMouseDown();
    void btnOKClick();

    // The picture file chosen in this dialog; empty when none.
    const QString &chosenPicture() const { return m_picture; }

    // Asks for a JPEG file in the given directory with the given filter; empty when cancelled.
    using PictureChooser = std::function<QString(QWidget *parent, const QString &dir, const QString &filter)>;
    static void setPictureChooser(PictureChooser chooser);

protected:
    void FormShow() override;

private:
    void SelectStopColor();
    bool HasBackground() const;

    QString m_picture;
};
