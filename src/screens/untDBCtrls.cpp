/*
 * Implements the data-aware controls: each owns a TFieldDataLink that watches a TDataSource and
 * calls the control's refresh when the data set, cursor, state, the current row or the bound field
 * changes. User input goes the other way through TFieldDataLink::write, which puts the record into
 * edit state when the source allows auto-edit and sets the field. While the link is writing, its
 * own notifications are ignored, and the controls use an m_loading flag so that text set from the
 * field is not written back. Read-only combos and check boxes ignore mouse, wheel and keys
 * themselves, while line edits, memos and date edits rely on setReadOnly.
 */
#include "untDBCtrls.h"
#include "untApplication.h"

#include "untDates.h"
#include "untDisplayFormat.h"
#include "untErrors.h"
#include "untMessages.h"
#include "untNumbers.h"
#include "untRecords.h"
#include "untSimpleBase.h"

#include <QAction>
#include <QBoxLayout>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>

namespace {

QString editText(const QVariant &v) {
    // Null and invalid values both show as an empty text; date-times and doubles go through the
    // program's display formats.
    if (v.isNull() || !v.isValid())
        return {};
    if (v.typeId() == QMetaType::QDateTime)
        return displayformat::dateTimeText(v.toDateTime());
    if (v.typeId() == QMetaType::Double)
        return decimalText(v.toDouble());
    return v.toString();
}

const QDate kNullDate(1752, 9, 14);

} // namespace

// ---- Link ---------------------------------------------------------------------------------------

TFieldDataLink::TFieldDataLink(QWidget *control, std::function<void()> refresh)
    : QObject(control), m_control(control), m_refresh(std::move(refresh)) {
    // The property is true only when the control is a QLineEdit (TDBEdit, TDBButtonEdit) and false
    // for the other controls.
    control->setProperty(kDataBoundProperty, qobject_cast<QLineEdit *>(control) != nullptr);
}

void TFieldDataLink::setDataSource(TDataSource *source) {
    // The connections to a previous source are dropped first, so a control never follows two
    // sources.
    for (const QMetaObject::Connection &c : m_links)
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        auto refresh = [this] {
            // Skipped while this link writes, so the field change it causes does not reload the
            // control that is being typed into.
            if (!m_writing)
                m_refresh();
        };
        m_links << connect(source, &TDataSource::dataSetReplaced, this, refresh);
        m_links << connect(source, &TDataSource::dataSetChanged, this, refresh);
        m_links << connect(source, &TDataSource::cursorMoved, this, refresh);
        m_links << connect(source, &TDataSource::stateChanged, this, refresh);
        m_links << connect(source, &TDataSource::fieldChanged, this, &TFieldDataLink::onFieldChanged);
        m_links << connect(source, &TDataSource::rowChanged, this, [this, refresh](int row) {
            // A change to another row (say row 3 while the cursor is on row 5) leaves the control
            // untouched.
            if (dataSet() && row == dataSet()->recNo())
                refresh();
        });
    }
    // Runs at once so the control shows the new source's field, or empty when the source is null.
    m_refresh();
}

void TFieldDataLink::setDataField(const QString &field) {
    m_field = field;
    m_refresh();
}

void TFieldDataLink::onFieldChanged(int field) {
    if (!m_writing && field == fieldIndex())
        m_refresh();
}

int TFieldDataLink::fieldIndex() const {
    TDataSet *ds = dataSet();
    // -1 when no data set is attached, it is closed, or the field name is unknown to it.
    return ds && ds->active() ? ds->fieldIndex(m_field) : -1;
}

const FieldDef *TFieldDataLink::fieldDef() const {
    const int i = fieldIndex();
    return i >= 0 ? &dataSet()->fieldDef(i) : nullptr;
}

QVariant TFieldDataLink::fieldValue() const {
    const int i = fieldIndex();
    // A recNo below 0 means no current record, for example an empty data set; the result is then a
    // null QVariant.
    if (i < 0 || dataSet()->recNo() < 0)
        return {};
    return dataSet()->value(i);
}

bool TFieldDataLink::write(const QVariant &value) {
    TDataSet *ds = dataSet();
    const int i = fieldIndex();
    if (!ds || i < 0)
        return false;
    bool ok = false;
    m_writing = true;
    try {
        // With auto-edit off a browsed record stays unchanged, ok remains false and the control is
        // refreshed back to the field.
        if (!ds->editing() && m_source->autoEdit())
            ds->edit();
        if (ds->editing()) {
            ds->setValue(i, value);
            ok = true;
        }
    } catch (const DataSetError &e) {
        // Data set errors are shown to the user, EAbort is silent, and other standard exceptions
        // go to HandleUnhandledError; in every case ok stays false.
        InfoBox(e.message());
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        HandleUnhandledError(QString::fromUtf8(e.what()));
    }
    m_writing = false;
    // On failure the control shows the stored value again, so what was typed does not linger
    // without being in the record.
    if (!ok)
        m_refresh();
    return ok;
}

// ---- Edits --------------------------------------------------------------------------------------

TDBEdit::TDBEdit(QWidget *parent) : QLineEdit(parent) {
    m_link = new TFieldDataLink(this, [this] { refresh(); });
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) { m_link->write(text); });
}

void TDBEdit::refresh() {
    const FieldDef *def = m_link->fieldDef();
    // A field with no size keeps the line edit's largest length, 32767.
    setMaxLength(def && def->size > 0 ? def->size : 32767);
    const QString text = editText(m_link->fieldValue());
    // Comparing first avoids setText when nothing changed, which would otherwise move the caret to
    // the end while the user types.
    if (text != this->text())
        setText(text);
}

TDBButtonEdit::TDBButtonEdit(QWidget *parent) : TDBEdit(parent) {
    m_button =
        addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    m_button->setObjectName(QStringLiteral("button"));
    connect(m_button, &QAction::triggered, this, [this] {
        if (onButtonClick)
            RunGuarded(onButtonClick);
    });
}

// The picker button is disabled along with the text, so a read-only record cannot be changed
// through it.
void TDBButtonEdit::setControlReadOnly(bool readOnly) {
    setReadOnly(readOnly);
    m_button->setEnabled(!readOnly);
}

TDBMemo::TDBMemo(QWidget *parent) : QPlainTextEdit(parent) {
    m_link = new TFieldDataLink(this, [this] { refresh(); });
    setTabChangesFocus(true);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // m_loading keeps text loaded from the field from being written back; read-only memos
        // never write.
        if (!m_loading && !isReadOnly())
            m_link->write(keepWhatFits());
    });
}

// The memo keeps as much of a typed or pasted text as the field holds, as a line edit does with
// its maximum length: a longer text could only fail when the record is saved.
QString TDBMemo::keepWhatFits() {
    const FieldDef *def = m_link->fieldDef();
    QString text = toPlainText();
    if (!def || def->size <= 0 || text.size() <= def->size)
        return text;
    text.truncate(def->size);
    // If the cut splits a surrogate pair its high half is dropped: with a size of 10 and an emoji
    // at positions 9–10, 9 characters remain.
    if (text.back().isHighSurrogate())
        text.chop(1);
    // setPlainText fires textChanged again; m_loading stops that from writing a second time, and
    // the caret is put back at the end.
    m_loading = true;
    setPlainText(text);
    moveCursor(QTextCursor::End);
    m_loading = false;
    return text;
}

void TDBMemo::refresh() {
    const QString text = editText(m_link->fieldValue());
    if (text == toPlainText())
        return;
    m_loading = true;
    setPlainText(text);
    m_loading = false;
}

// ---- Check box ----------------------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent) {
    m_link = new TFieldDataLink(this, [this] { refresh(); });
}

void TDBCheckBox::nextCheckState() {
    if (m_readOnly)
        return;
    const bool on = !isChecked();
    // The box changes only when the field took the value, so a refused write leaves the check mark
    // as it was.
    if (m_link->write(on))
        setChecked(on);
}

void TDBCheckBox::keyPressEvent(QKeyEvent *event) {
    if (m_readOnly && event->key() == Qt::Key_Space)
        return;
    QCheckBox::keyPressEvent(event);
}

void TDBCheckBox::refresh() {
    // A null field shows as unchecked.
    setChecked(m_link->fieldValue().toBool());
}

// ---- Combo boxes --------------------------------------------------------------------------------

TDBComboBox::TDBComboBox(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    m_link = new TFieldDataLink(this, [this] { refresh(); });
    connect(this, &QComboBox::activated, this, [this](int index) { m_link->write(itemText(index)); });
}

void TDBComboBox::setItems(const QStringList &items) {
    clear();
    addItems(items);
    // Reselects the field's value among the new items, since clear() removed the selection.
    refresh();
}

void TDBComboBox::choose(const QString &text) {
    const int index = findText(text);
    if (index < 0 || m_readOnly)
        return;
    setCurrentIndex(index);
    // Emitting activated reuses the user path, so the field is written exactly as for a mouse
    // choice.
    emit activated(index);
}

void TDBComboBox::showPopup() {
    if (!m_readOnly)
        QComboBox::showPopup();
}

void TDBComboBox::keyPressEvent(QKeyEvent *event) {
    // Tab and Backtab still pass through, so focus can leave a read-only combo.
    if (m_readOnly && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return;
    QComboBox::keyPressEvent(event);
}

void TDBComboBox::wheelEvent(QWheelEvent *event) {
    if (!m_readOnly)
        QComboBox::wheelEvent(event);
}

void TDBComboBox::refresh() {
    const QVariant v = m_link->fieldValue();
    // A value not among the items gives -1 from findText, which shows no selection instead of a
    // wrong item.
    setCurrentIndex(v.isNull() ? -1 : findText(v.toString()));
}

TDBLookupComboBox::TDBLookupComboBox(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    m_link = new TFieldDataLink(this, [this] { refresh(); });
    connect(this, &QComboBox::activated, this, [this](int index) { m_link->write(itemData(index)); });
}

void TDBLookupComboBox::setListSource(TDataSet *list, const QString &keyField, const QString &listField) {
    // Signals from a previous list are disconnected, so only the current list reloads the items.
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_keyField = keyField;
    m_listField = listField;
    if (list) {
        connect(list, &TDataSet::dataSetChanged, this, &TDBLookupComboBox::reloadItems);
        connect(list, &TDataSet::rowChanged, this, &TDBLookupComboBox::reloadItems);
        connect(list, &TDataSet::rowRemoved, this, &TDBLookupComboBox::reloadItems);
    }
    reloadItems();
}

void TDBLookupComboBox::reloadItems() {
    // refresh is held off while the items are rebuilt and runs once at the end, selecting the
    // field's key among the new items.
    m_loading = true;
    clear();
    if (m_list && m_list->active()) {
        const int key = m_list->fieldIndex(m_keyField);
        const int shown = m_list->fieldIndex(m_listField);
        // If either the key or the list field is unknown to the list data set, no items are added.
        for (int row = 0; row < m_list->rowCount() && key >= 0 && shown >= 0; ++row)
            addItem(m_list->rowValue(row, shown).toString(), m_list->rowValue(row, key));
    }
    m_loading = false;
    refresh();
}

void TDBLookupComboBox::chooseKey(const QVariant &key) {
    const int index = findData(key);
    if (index < 0 || m_readOnly)
        return;
    setCurrentIndex(index);
    emit activated(index);
}

void TDBLookupComboBox::showPopup() {
    if (!m_readOnly)
        QComboBox::showPopup();
}

void TDBLookupComboBox::keyPressEvent(QKeyEvent *event) {
    if (m_readOnly && event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return;
    QComboBox::keyPressEvent(event);
}

void TDBLookupComboBox::wheelEvent(QWheelEvent *event) {
    if (!m_readOnly)
        QComboBox::wheelEvent(event);
}

void TDBLookupComboBox::refresh() {
    if (m_loading)
        return;
    const QVariant v = m_link->fieldValue();
    int index = -1;
    for (int i = 0; i < count() && !v.isNull(); ++i) {
        // Keys are matched as text without regard to case, so a field holding "ab" selects the
        // item whose key is "AB".
        if (itemData(i).toString().compare(v.toString(), Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    setCurrentIndex(index);
}

// ---- Date edit ----------------------------------------------------------------------------------

TDBDateEdit::TDBDateEdit(QWidget *parent) : QDateEdit(parent) {
    m_link = new TFieldDataLink(this, [this] { refresh(); });
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setMinimumDate(kNullDate); // the minimum stands for "no date"
    setSpecialValueText(QStringLiteral(" "));
    // Chinese month and day names whatever the system's language.
    setLocale(ProgramLocale());
    setCalendarPopup(true);
    calendarWidget()->setLocale(ProgramLocale());
    calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    // An empty date opens the calendar at today's month, not at the stand-in for "no date".
    calendarWidget()->window()->installEventFilter(this);
    // The calendar offers a button that picks today. It goes below the calendar in the pop-up, whose
    // size follows its layout; inside the calendar it would take room from the last week.
    if (auto *box = qobject_cast<QBoxLayout *>(calendarWidget()->window()->layout())) {
        auto *today = new QToolButton(calendarWidget()->window());
        today->setObjectName(QStringLiteral("btnToday"));
        today->setText(QStringLiteral("今天"));
        box->addWidget(today);
        connect(today, &QToolButton::clicked, this, [this] {
            QDate day = QDate::currentDate();
            // Today() runs guarded; if it throws, the machine's date from QDate::currentDate is
            // used instead.
            RunGuarded([&] { day = Today(); });
            choose(day);
            calendarWidget()->window()->hide();
        });
    }
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (!m_loading && !isReadOnly())
            m_link->write(d == minimumDate() ? QVariant() : QVariant(QDateTime(d, QTime(0, 0))));
    });
}

void TDBDateEdit::choose(const QDate &date) {
    if (isReadOnly())
        return;
    // An invalid date becomes the minimum, which the dateChanged handler writes as a null field.
    setDate(date.isValid() ? date : minimumDate());
}

void TDBDateEdit::keyPressEvent(QKeyEvent *event) {
    if (!isReadOnly() && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) &&
        event->modifiers() == Qt::ControlModifier) {
        choose(QDate());
        return;
    }
    // A digit typed into an empty date starts a date: today's, with its year being overwritten,
    // so that "20240305" typed in gives 2024-03-05.
    if (!isReadOnly() && isNull() && event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9 &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QDate day = QDate::currentDate();
        RunGuarded([&] { day = Today(); });
        choose(day);
        setCurrentSection(QDateTimeEdit::YearSection);
        setSelectedSection(QDateTimeEdit::YearSection);
    }
    // The key is passed on after the year section is selected, so the typed digit starts
    // overwriting the year.
    QDateEdit::keyPressEvent(event);
}

bool TDBDateEdit::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Show && watched == calendarWidget()->window() && isNull()) {
        QDate day = QDate::currentDate();
        RunGuarded([&] { day = Today(); });
        calendarWidget()->setCurrentPage(day.year(), day.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

void TDBDateEdit::refresh() {
    const QVariant v = m_link->fieldValue();
    // m_loading keeps the dateChanged handler from writing the loaded date back into the field.
    m_loading = true;
    setDate(v.isNull() ? minimumDate() : v.toDateTime().date());
    m_loading = false;
}

// ---- Input methods ------------------------------------------------------------------------------

void SetOperatorInputMethod(QWidget *control) {
    control->setAttribute(Qt::WA_InputMethodEnabled, true);
    // The operator's IME setting is kept in the "inputMethodName" property; SetInputMethodOff
    // clears it to an empty string.
    control->setProperty("inputMethodName", OperatorInfo().IME);
}

void SetInputMethodOff(QWidget *control) {
    control->setAttribute(Qt::WA_InputMethodEnabled, false);
    control->setProperty("inputMethodName", QString());
}
