/*
 * Supplies the shared machinery of the modal dialog base: guarded handler bodies, password edits,
 * a panelled status bar, an application-wide key preview and the Enter-moves-focus helpers. A key
 * press reaches the filter, which finds the nearest KeyPreviewTarget above the receiving widget
 * and calls its previewKeyPress inside RunGuarded; TfrmSimpleBase answers through FormKeyDown and
 * formfocus::enterKey. On its first non-spontaneous show, a dialog without a parent centres
 * itself, then runs FormShow, then focuses the first data-bound edit, so FormShow can still change
 * what is visible before the focus is placed.
 */
#include "untSimpleBase.h"

#include "untErrors.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>

// EAbort derives from std::exception, so it must be caught first or it would be reported as an
// error.
void RunGuarded(const std::function<void()> &handler) {
    try {
        handler();
    } catch (const EAbort &) {
        // A silent stop: whoever aborted has already told the user.
    } catch (const std::exception &e) {
        HandleUnhandledError(QString::fromUtf8(e.what()));
    } catch (...) {
        HandleUnhandledError(QStringLiteral("未知错误"));
    }
}

void SetPasswordInput(QLineEdit *edit) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // '*'
    edit->setAttribute(Qt::WA_InputMethodEnabled, false);
}

// ---- Status bar -------------------------------------------------------------------------------

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    setSizeGripEnabled(false);
    // An empty width list still creates one panel stretching over the whole bar, so panel(0)
    // exists from construction.
    setPanelWidths({});
}

void TStatusBar::setPanelWidths(const QList<int> &widths) {
    // Rebuilding deletes every old panel with its text, so callers must set the texts again after
    // changing widths.
    for (QLabel *label : m_panels) {
        removeWidget(label);
        delete label;
    }
    m_panels.clear();
    // The <= makes widths.size()+1 panels: widths {100, 80} give panel0 100 px, panel1 80 px and
    // panel2 taking the rest with stretch 1.
    for (int i = 0; i <= widths.size(); ++i) {
        auto *label = new QLabel(this);
        label->setObjectName(QStringLiteral("panel%1").arg(i));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        if (i < widths.size()) {
            label->setFixedWidth(widths.at(i));
            addWidget(label);
        } else {
            addWidget(label, 1);
        }
        m_panels << label;
    }
}

QLabel *TStatusBar::panel(int index) const {
    // An out-of-range index yields nullptr, so panelText returns an empty string and setPanelText
    // does nothing for panels that do not exist.
    return m_panels.value(index, nullptr);
}

QString TStatusBar::panelText(int index) const {
    const QLabel *label = panel(index);
    return label ? label->text() : QString();
}

void TStatusBar::setPanelText(int index, const QString &text) {
    if (QLabel *label = panel(index))
        label->setText(text);
}

// ---- Key preview ------------------------------------------------------------------------------

namespace {

// Routes every key press to the window that contains the focused control, before the control.
class KeyPreviewFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        // A key travels up the parent chain when ignored; only its first receiver counts.
        QWidget *focus = QApplication::focusWidget();
        // With a focused control, only the delivery to that control is previewed; the same key
        // passed on to its parents after being ignored is let through, so the window sees each key
        // once.
        if (focus && widget != focus)
            return false;
        // The nearest KeyPreviewTarget decides, so a nested form with its preview off hides the
        // key from an outer one.
        for (QWidget *w = widget; w; w = w->parentWidget()) {
            if (auto *target = dynamic_cast<KeyPreviewTarget *>(w)) {
                if (!target->keyPreview())
                    return false;
                bool handled = false;
                // An exception in the handler leaves handled false, so the key still reaches the
                // control.
                RunGuarded([&] { handled = target->previewKeyPress(static_cast<QKeyEvent *>(event)); });
                return handled;
            }
            if (w->isWindow())
                return false; // a pop-up (such as an open drop-down list) keeps its keys
        }
        return false;
    }
};

} // namespace

void KeyPreviewTarget::installKeyPreviewFilter() {
    // One filter per process, parented to qApp; later calls do nothing. Without an application
    // object nothing is installed and the next call tries again.
    static KeyPreviewFilter *filter = nullptr;
    if (!filter && qApp) {
        filter = new KeyPreviewFilter(qApp);
        qApp->installEventFilter(filter);
    }
}

// ---- Focus helpers ----------------------------------------------------------------------------

namespace formfocus {

namespace {
bool takesTabFocus(const QWidget *w, const QWidget *form) {
    // Skips the form itself, hidden or disabled widgets, widgets that hand focus to a proxy, and
    // widgets without tab focus.
    return w != form && form->isAncestorOf(w) && w->isVisible() && w->isEnabled() && !w->focusProxy() &&
           (w->focusPolicy() & Qt::TabFocus);
}

QWidget *findFirstDataBound(QWidget *parent, QWidget *root) {
    for (QObject *child : parent->children()) {
        if (!child->isWidgetType())
            continue;
        auto *w = static_cast<QWidget *>(child);
        // isVisibleTo(root) lets this work before the form is shown; separate windows such as
        // pop-ups are not searched.
        if (w->isWindow() || !w->isVisibleTo(root))
            continue;
        // Depth-first in child creation order: a matching widget wins over its children, and the
        // first match ends the search.
        if (w->property(kDataBoundProperty).toBool() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
        if (QWidget *inner = findFirstDataBound(w, root))
            return inner;
    }
    return nullptr;
}
} // namespace

bool focusNextControl(QWidget *form) {
    QWidget *start = QApplication::focusWidget();
    // With no focus inside the form, the search starts at the form itself, so the first tab stop
    // after it is chosen.
    if (!start || !form->isAncestorOf(start))
        start = form;
    // Stops after one full turn of the focus chain, so a form with no eligible control returns
    // false instead of looping.
    for (QWidget *w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (takesTabFocus(w, form)) {
            w->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

QWidget *firstDataBoundEdit(QWidget *root) {
    return findFirstDataBound(root, root);
}

bool enterMovesFocus(QWidget *focused) {
    if (!focused)
        return true;
    if (auto *button = qobject_cast<QAbstractButton *>(focused); button && !button->isCheckable())
        return false; // Enter presses a focused push button
    if (qobject_cast<QPlainTextEdit *>(focused) || qobject_cast<QTextEdit *>(focused))
        return false; // a memo takes its line breaks
    if (auto *combo = qobject_cast<QComboBox *>(focused);
        combo && combo->view() && combo->view()->isVisible())
        return false;
    return true;
}

bool enterKey(QWidget *form, QKeyEvent *event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Ctrl+Enter and other keys are never handled here and reach the focused control unchanged.
    if (!enter || (event->modifiers() & Qt::ControlModifier))
        return false;
    QWidget *focused = QApplication::focusWidget();
    // A focused push button is pressed; a check box or radio button passes the focus on like an edit.
    auto *button = qobject_cast<QAbstractButton *>(focused);
    if (button && !button->isCheckable()) {
        // Returning true consumes the key, so the button does not also receive the same Enter.
        button->click();
        return true;
    }
    // When no control takes the focus, false lets Enter continue to the focused control.
    return enterMovesFocus(focused) && focusNextControl(form);
}

} // namespace formfocus

// ---- TfrmSimpleBase ---------------------------------------------------------------------------

TfrmSimpleBase::TfrmSimpleBase(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
    // Every dialog calls this; only the first call installs the filter.
    installKeyPreviewFilter();
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->setSizeConstraint(QLayout::SetFixedSize); // a single, non-resizable border
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(8, 8, 8, 8);
    // Set, not inherited from the outer layout's 0: rows and the layouts a dialog nests in them
    // (a row of buttons) keep a gap between their widgets.
    m_content->setSpacing(6);
    // Stretch 1 gives the content all spare height, keeping the status bar at the bottom.
    outer->addLayout(m_content, 1);
    StatusBar1 = new TStatusBar(this);
    outer->addWidget(StatusBar1);
}

bool TfrmSimpleBase::previewKeyPress(QKeyEvent *event) {
    return FormKeyDown(event);
}

bool TfrmSimpleBase::FormKeyDown(QKeyEvent *event) {
    return formfocus::enterKey(this, event);
}

void TfrmSimpleBase::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // m_shown makes the setup run once; spontaneous shows from the window system, such as
    // restoring a minimised dialog, are ignored.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    // A parented dialog is left for Qt to place; a parentless one is centred on the primary
    // screen's work area, e.g. 1920x1040 available and a 400x300 dialog gives top-left (959-199,
    // 519-149) = (760, 370).
    if (!parentWidget()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // Guarded, so an error in FormShow still leaves the dialog shown and the focus placed.
    RunGuarded([this] { FormShow(); });
    // Placed after FormShow so controls it shows or enables count; when none is found, Qt's own
    // initial focus stays.
    if (QWidget *first = formfocus::firstDataBoundEdit(this))
        first->setFocus(Qt::OtherFocusReason);
}
