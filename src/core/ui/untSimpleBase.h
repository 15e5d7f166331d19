#pragma once

#include <QDialog>
#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>
#include <exception>
#include <functional>

class QKeyEvent;

// A silent stop: the operation ends without a message (a refused post, a check that already showed
// its message). Handlers run through RunGuarded() swallow it.
class EAbort : public std::exception {
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// Runs an event handler body. EAbort ends it silently; any other error goes to the unhandled-error
// handling (a log line once the main window runs). Nothing escapes into the event loop.
void RunGuarded(const std::function<void()> &handler);

// Widgets that carry this dynamic property (true) are data-bound edit boxes: the window bases give
// the first of them the focus when they are shown.
inline constexpr char kDataBoundProperty[] = "warvDataBound";

// The status bar of every window: fixed-width panels and a last one that takes the rest.
class TStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(QWidget *parent = nullptr);

    // Widths of the leading panels; one more panel takes the rest.
    void setPanelWidths(const QList<int> &widths);
    int panelCount() const { return int(m_panels.size()); }
    QLabel *panel(int index) const;
    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);

private:
    QList<QLabel *> m_panels;
};

// Windows that look at every key before their controls do (the form's key preview).
class KeyPreviewTarget {
public:
    virtual ~KeyPreviewTarget() = default;
    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }

    // Called for a key pressed anywhere inside the window while the preview is on. Returns true when
    // the key was handled and must not reach the focused control.
    virtual bool previewKeyPress(QKeyEvent *event) = 0;

protected:
    // Installs the one application-wide filter that routes keys to their window's preview.
    static void installKeyPreviewFilter();

private:
    bool m_keyPreview = true;
};

// Focus helpers shared by the window bases.
namespace formfocus {
// Moves the focus to the next control inside `form` in tab order (wrapping around). Returns false
// when there is none.
bool focusNextControl(QWidget *form);
// The first visible data-bound edit box with a tab stop inside `root`, in creation order.
QWidget *firstDataBoundEdit(QWidget *root);
// True when Enter on this control should move to the next control (it is not a button, a
// multi-line text or an open drop-down list).
bool enterMovesFocus(QWidget *focused);
// The Enter rule of the window bases: Enter (without Ctrl) presses a focused button and otherwise
// moves to the next control; memos and open drop-down lists keep it. True when handled.
bool enterKey(QWidget *form, QKeyEvent *event);
} // namespace formfocus

// A password input: typed text shows as "*" and is typed without the input method.
void SetPasswordInput(class QLineEdit *edit);

// Base of the modal dialogs: single border with system menu and minimise button, centred, key
// preview on, a status bar StatusBar1; Enter moves to the next control; when shown, the first
// data-bound edit box gets the focus.
class TfrmSimpleBase : public QDialog, public KeyPreviewTarget {
    Q_OBJECT
public:
    explicit TfrmSimpleBase(QWidget *parent = nullptr);

    TStatusBar *StatusBar1 = nullptr;

    // The layout above the status bar; subclasses put their controls here.
    QVBoxLayout *contentLayout() const { return m_content; }

    bool previewKeyPress(QKeyEvent *event) override;

protected:
    // Runs once, when the dialog is first shown, before the focus is placed.
    virtual void FormShow() {}
    // Key preview: the base moves the focus on Enter. Return true when the key was handled.
    virtual bool FormKeyDown(QKeyEvent *event);

    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *m_content = nullptr;
    bool m_shown = false;
};
