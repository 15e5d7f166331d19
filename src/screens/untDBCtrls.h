#pragma once

#include "untDataSet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

// The link between one control and one field of a data source, both ways: the control shows the
// field of the current record and follows every change; what the user types is written to the
// field, putting a browsed record into edit state first (when the source allows it).
class TFieldDataLink : public QObject {
    Q_OBJECT
public:
    TFieldDataLink(QWidget *control, std::function<void()> refresh);

    void setDataSource(TDataSource *source);
    TDataSource *dataSource() const { return m_source; }
    void setDataField(const QString &field);
    const QString &dataField() const { return m_field; }

    TDataSet *dataSet() const { return m_source ? m_source->dataSet() : nullptr; }
    int fieldIndex() const;
    const FieldDef *fieldDef() const;
    // The field of the current record; null when there is none.
    QVariant fieldValue() const;
    // Writes a value typed by the user. False when the record cannot take it (the control should
    // show the field again).
    bool write(const QVariant &value);
    bool writing() const { return m_writing; }

private:
    void onFieldChanged(int field);

    QWidget *m_control;
    std::function<void()> m_refresh;
    QPointer<TDataSource> m_source;
    QList<QMetaObject::Connection> m_links;
    QString m_field;
    bool m_writing = false;
};

// What the screen bases switch between read-only and editable.
class TDBControl {
public:
    enum class Kind { Edit, Memo, CheckBox, ComboBox, DateEdit, ButtonEdit, LookupCombo };
    virtual ~TDBControl() = default;
    virtual Kind controlKind() const = 0;
    virtual void setControlReadOnly(bool readOnly) = 0;
    virtual bool controlReadOnly() const = 0;

    void setDataSource(TDataSource *source) { m_link->setDataSource(source); }
    void setDataField(const QString &field) { m_link->setDataField(field); }
    const QString &dataField() const { return m_link->dataField(); }
    TFieldDataLink *dataLink() const { return m_link; }

protected:
    TFieldDataLink *m_link = nullptr;
};

// Data-aware line edit.
class TDBEdit : public QLineEdit, public TDBControl {
    Q_OBJECT
public:
    explicit TDBEdit(QWidget *parent = nullptr);
    Kind controlKind() const override { return Kind::Edit; }
    void setControlReadOnly(bool readOnly) override { setReadOnly(readOnly); }
    bool controlReadOnly() const override { return isReadOnly(); }

protected:
    void refresh();
};

// Data-aware edit with a button on its right (a picker): the button runs onButtonClick.
class TDBButtonEdit : public TDBEdit {
    Q_OBJECT
public:
    explicit TDBButtonEdit(QWidget *parent = nullptr);
    Kind controlKind() const override { return Kind::ButtonEdit; }
    void setControlReadOnly(bool readOnly) override;
    QAction *button() const { return m_button; }

    std::function<void()> onButtonClick;

private:
    QAction *m_button;
};

// Data-aware memo.
class TDBMemo : public QPlainTextEdit, public TDBControl {
    Q_OBJECT
public:
    explicit TDBMemo(QWidget *parent = nullptr);
    Kind controlKind() const override { return Kind::Memo; }
    void setControlReadOnly(bool readOnly) override { setReadOnly(readOnly); }
    bool controlReadOnly() const override { return isReadOnly(); }

private:
    void refresh();
    QString keepWhatFits();
    bool m_loading = false;
};

// Data-aware check box on a boolean field.
class TDBCheckBox : public QCheckBox, public TDBControl {
    Q_OBJECT
public:
    explicit TDBCheckBox(const QString &text, QWidget *parent = nullptr);
    Kind controlKind() const override { return Kind::CheckBox; }
    void setControlReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    bool controlReadOnly() const override { return m_readOnly; }

protected:
    void nextCheckState() override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    bool m_readOnly = false;
};

// Data-aware drop-down list: the field takes the chosen item's text.
class TDBComboBox : public QComboBox, public TDBControl {
    Q_OBJECT
public:
    explicit TDBComboBox(QWidget *parent = nullptr);
    Kind controlKind() const override { return Kind::ComboBox; }
    void setControlReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    bool controlReadOnly() const override { return m_readOnly; }
    void setItems(const QStringList &items);
    // Chooses an item as the user would (writes the field).
    void choose(const QString &text);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void refresh();
    bool m_readOnly = false;
};

// Data-aware date edit: empty for a null field, a calendar with a "今天" button, Ctrl+Delete clears.
class TDBDateEdit : public QDateEdit, public TDBControl {
    Q_OBJECT
public:
    explicit TDBDateEdit(QWidget *parent = nullptr);
    Kind controlKind() const override { return Kind::DateEdit; }
    void setControlReadOnly(bool readOnly) override { setReadOnly(readOnly); }
    bool controlReadOnly() const override { return isReadOnly(); }
    bool isNull() const { return date() == minimumDate(); }
    // Sets the date as the user would (writes the field); an invalid date clears it.
    void choose(const QDate &date);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    bool m_loading = false;
};

// Data-aware look-up combo: shows the list field of a list data set and writes its key field
// into the data field (say it shows warehouse names and writes WarehouseID).
class TDBLookupComboBox : public QComboBox, public TDBControl {
    Q_OBJECT
public:
    explicit TDBLookupComboBox(QWidget *parent = nullptr);
    Kind controlKind() const override { return Kind::LookupCombo; }
    void setControlReadOnly(bool readOnly) override { m_readOnly = readOnly; }
    bool controlReadOnly() const override { return m_readOnly; }
    void setListSource(TDataSet *list, const QString &keyField, const QString &listField);
    // Chooses the row with this key as the user would.
    void chooseKey(const QVariant &key);

    void showPopup() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void reloadItems();
    void refresh();
    QPointer<TDataSet> m_list;
    QString m_keyField;
    QString m_listField;
    bool m_readOnly = false;
    bool m_loading = false;
};

// Input methods: fields that take Chinese text get the operator's input method, the others none.
void SetOperatorInputMethod(QWidget *control);
void SetInputMethodOff(QWidget *control);
