#pragma once

#include <QWidget>

// The splash screen shown while the program starts: borderless, centred, a picture filling the
// window with the text "正在启动".
class TfrmSplash : public QWidget {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    // Shows the window centred on the screen and paints it at once (before the event loop runs).
    void showAndPaint();

    QString statusText() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
