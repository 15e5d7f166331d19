/*
 * Shows the rows of a TDataSet as an editable table, with grouped two-line titles, an optional
 * totals footer and keyboard rules for adding rows and searching. TDBGrid builds a QTableView
 * (TGridView) and a table model (TDBGridModel) that reads cell values on demand through a
 * TDataSource. It also builds a header that draws group captions, a footer that caches per-column
 * texts, and a delegate that creates the cell editors. Data-source signals reset or patch the
 * model, while the data set's cursor and the view's current cell are kept in step both ways, with
 * m_syncing breaking the loop. Keys reach handleKey from the view and from open editors. Free
 * functions sort by a clicked title and export the visible columns as text.
 */
#include "untDBGrid.h"

#include "untDisplayFormat.h"
#include "untErrors.h"
#include "untExport.h"
#include "untMessages.h"
#include "untNumbers.h"
#include "untRecords.h"
#include "untSimpleBase.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// AutoInc counts as numeric here, so such cells and their editors are right-aligned like Integer
// and Float.
bool isNumeric(FieldType t) {
    return t == FieldType::Integer || t == FieldType::Float || t == FieldType::AutoInc;
}

// Cell editors: a line edit, or a drop-down list for columns with a pick list. Typing into a cell
// of a browsed row puts the row into edit state; Enter and Esc finish the cell and then reach the
// grid's own key rules.
class TGridDelegate : public QStyledItemDelegate {
public:
    // The grid is also the delegate's QObject parent, so the delegate is deleted with it.
    explicit TGridDelegate(TDBGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override {
        const TColumn &col = m_grid->column(index.column());
        TDataSet *ds = m_grid->dataSet();
        const int field = m_grid->model()->fieldOf(index.column());
        // The grid is held through a QPointer because the editor can outlive it. The editor's row
        // is captured now, so a later signal still edits that row even if the cursor has moved.
        // Editing starts only when the data source allows auto-edit.
        auto startEditing = [grid = QPointer<TDBGrid>(m_grid), row = index.row()] {
            if (!grid || !grid->dataSet())
                return;
            TDataSet *set = grid->dataSet();
            RunGuarded([&] {
                if (set->recNo() != row)
                    set->setRecNo(row);
                if (!set->editing() && grid->dataSource() && grid->dataSource()->autoEdit())
                    set->edit();
            });
        };
        // Columns with a pick list get a drop-down, and only a user choice (activated) puts the
        // row into edit state.
        if (!col.pickList.isEmpty()) {
            auto *combo = new QComboBox(parent);
            combo->addItems(col.pickList);
            QObject::connect(combo, &QComboBox::activated, combo, startEditing);
            return combo;
        }
        auto *edit = new QLineEdit(parent);
        edit->setFrame(false);
        // A positive field size caps typing, e.g. a size of 20 allows at most 20 characters. A
        // size of 0 leaves the editor unlimited.
        if (ds && field >= 0 && ds->fieldDef(field).size > 0)
            edit->setMaxLength(ds->fieldDef(field).size);
        edit->setAttribute(Qt::WA_InputMethodEnabled, col.inputMethod);
        if (ds && field >= 0 && isNumeric(ds->fieldDef(field).type))
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // textEdited fires only for user typing, not for setText, so filling the editor in
        // setEditorData never starts editing on its own.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, startEditing] {
            edit->setProperty("userEdited", true); // what was typed survives refreshes of the row
            startEditing();
        });
        return edit;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override {
        const QString text = index.data(Qt::EditRole).toString();
        // findText gives -1 for text not in the list, which leaves the drop-down with no current
        // item.
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(combo->findText(text));
        else if (auto *edit = qobject_cast<QLineEdit *>(editor);
                 edit && !edit->property("userEdited").toBool())
            edit->setText(text);
    }

    // The value is written only while the data set is in edit or insert state. So an editor that
    // was opened and closed untouched does not post its unchanged text back.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override {
        TDataSet *ds = m_grid->dataSet();
        if (!ds || !ds->editing())
            return; // nothing was typed
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
    }

    // Enter commits and closes the editor, while Esc only closes it. In both cases a copy of the
    // key is then passed to the grid, so the Enter hook, Insert and Down rules still apply while a
    // cell is open. Returning true keeps the base class from handling the key a second time.
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            auto *editor = qobject_cast<QWidget *>(object);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (editor && (enter || key->key() == Qt::Key_Escape)) {
                if (enter)
                    emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
                m_grid->handleKey(&copy);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    TDBGrid *m_grid;
};

} // namespace

// Quantity, Price and Money columns read their format from GSSSInfo() on each call, so a change
// there shows at the next repaint. Own falls through to the column's own format string.
QString TColumn::effectiveFormat() const {
    switch (formatSource) {
    case FormatSource::Quantity:
        return GSSSInfo().SLFormat;
    case FormatSource::Price:
        return GSSSInfo().DJFormat;
    case FormatSource::Money:
        return GSSSInfo().JEFormat;
    case FormatSource::Own:
        break;
    }
    return format;
}

// ---- Model --------------------------------------------------------------------------------------

TDBGridModel::TDBGridModel(TDBGrid *grid) : QAbstractTableModel(grid), m_grid(grid) {}

// The whole switch happens inside one model reset, so views never see rows of the old source
// counted against the new one. Connections to the previous source are dropped first, so it can no
// longer drive this model.
void TDBGridModel::setDataSource(TDataSource *source) {
    if (m_source == source)
        return;
    beginResetModel();
    for (const QMetaObject::Connection &c : m_links)
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        m_links << connect(source, &TDataSource::dataSetReplaced, this, [this] { bind(); });
        m_links << connect(source, &TDataSource::dataSetChanged, this, [this] { bind(); });
        // A row change repaints every column of that row. The footer is invalidated even for rows
        // outside the model, because its sums and counts may have changed.
        m_links << connect(source, &TDataSource::rowChanged, this, [this](int row) {
            if (row >= 0 && row < m_rows)
                emit dataChanged(index(row, 0), index(row, columnCount() - 1));
            m_grid->footer()->invalidate();
        });
        // The about-to and done signals must come in pairs. m_rows is refreshed between begin and
        // end so rowCount already matches when endInsertRows runs.
        m_links << connect(source, &TDataSource::rowAboutToBeInserted, this,
                           [this](int row) { beginInsertRows(QModelIndex(), row, row); });
        m_links << connect(source, &TDataSource::rowInserted, this, [this](int) {
            m_rows = dataSet() ? dataSet()->rowCount() : 0;
            endInsertRows();
            m_grid->footer()->invalidate();
        });
        m_links << connect(source, &TDataSource::rowAboutToBeRemoved, this,
                           [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
        m_links << connect(source, &TDataSource::rowRemoved, this, [this](int) {
            m_rows = dataSet() ? dataSet()->rowCount() : 0;
            endRemoveRows();
            m_grid->footer()->invalidate();
        });
        m_links << connect(source, &TDataSource::stateChanged, this, [this] {
            if (m_rows > 0)
                emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
            m_grid->footer()->invalidate();
        });
    }
    // An inactive data set shows as zero rows. Clearing m_fieldsFor makes the next fieldOf rebuild
    // its column-to-field map.
    m_rows = dataSet() && dataSet()->active() ? dataSet()->rowCount() : 0;
    m_fieldsFor = nullptr;
    endResetModel();
    m_grid->footer()->invalidate();
}

// Used when the data set is replaced or changed as a whole: a full reset that re-reads the row
// count.
void TDBGridModel::bind() {
    beginResetModel();
    TDataSet *ds = dataSet();
    m_rows = ds && ds->active() ? ds->rowCount() : 0;
    m_fieldsFor = nullptr;
    endResetModel();
    m_grid->footer()->invalidate();
}

// A column change alters columnCount and the field mapping, so views need a reset and the cached
// map is dropped.
void TDBGridModel::columnsChanged() {
    beginResetModel();
    m_fieldsFor = nullptr;
    endResetModel();
}

int TDBGridModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TDBGridModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_grid->columnCount();
}

// Gives the data set field shown in a view column, or -1 when there is no active data set, the
// column is out of range, or fieldIndex finds nothing. The cache is rebuilt whenever the data set
// pointer, the number of grid columns or the data set's field count differs from the last build.
int TDBGridModel::fieldOf(int column) const {
    TDataSet *ds = dataSet();
    if (!ds || !ds->active() || column < 0 || column >= m_grid->columnCount())
        return -1;
    // Field positions are looked up once per opening of the data set.
    if (m_fieldsFor != ds || m_fieldOfColumn.size() != m_grid->columnCount() ||
        m_fieldsGeneration != ds->fieldCount()) {
        m_fieldOfColumn.resize(m_grid->columnCount());
        for (int c = 0; c < m_grid->columnCount(); ++c)
            m_fieldOfColumn[c] = ds->fieldIndex(m_grid->column(c).fieldName);
        m_fieldsFor = ds;
        m_fieldsGeneration = ds->fieldCount();
    }
    return m_fieldOfColumn.at(column);
}

// Unmapped columns show empty text. Mapped ones format the raw row value with the column's
// effective format and its true/false texts.
QString TDBGridModel::displayText(int row, int column) const {
    const int field = fieldOf(column);
    if (field < 0)
        return {};
    const TColumn &col = m_grid->column(column);
    return displayformat::displayText(dataSet()->rowValue(row, field), col.effectiveFormat(), col.trueText,
                                      col.falseText);
}

// The stop field is looked up by name on each call. A row counts as stopped when that field's
// value converts to true.
bool TDBGridModel::isStopped(int row) const {
    if (m_grid->stopField().isEmpty())
        return false;
    const int field = dataSet()->fieldIndex(m_grid->stopField());
    return field >= 0 && dataSet()->rowValue(row, field).toBool();
}

QVariant TDBGridModel::data(const QModelIndex &index, int role) const {
    // Indexes past m_rows return nothing, which covers views asking about rows that are gone after
    // a reset or removal.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const int field = fieldOf(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::EditRole: {
        if (field < 0)
            return {};
        // The editor gets text from the shared date/time and decimal helpers rather than
        // QVariant's own conversion of DateTime and Double values.
        const QVariant v = dataSet()->rowValue(index.row(), field);
        if (v.typeId() == QMetaType::QDateTime)
            return displayformat::dateTimeText(v.toDateTime());
        if (v.typeId() == QMetaType::Double)
            return decimalText(v.toDouble());
        return v.toString();
    }
    case Qt::TextAlignmentRole: {
        // An explicit column alignment wins, with vertical centring added. Otherwise numbers go
        // right, booleans centre and everything else goes left.
        const TColumn &col = m_grid->column(index.column());
        if (col.alignment)
            return int(col.alignment | Qt::AlignVCenter);
        if (field >= 0 && isNumeric(dataSet()->fieldDef(field).type))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (field >= 0 && dataSet()->fieldDef(field).type == FieldType::Boolean)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole:
        if (isStopped(index.row()))
            return QColor(QRgb(OperatorInfo().StopColor));
        return {};
    default:
        return {};
    }
}

// Moves the cursor to the cell's row, enters edit state and stores the value. It returns true only
// when none of these throws, and false tells the view the value was not taken.
bool TDBGridModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    const int field = fieldOf(index.column());
    TDataSet *ds = dataSet();
    if (role != Qt::EditRole || field < 0 || !ds)
        return false;
    bool ok = false;
    try {
        if (ds->recNo() != index.row())
            ds->setRecNo(index.row());
        if (!ds->editing())
            ds->edit();
        ds->setValue(field, value);
        ok = true;
    } catch (const DataSetError &e) {
        InfoBox(e.message()); // a value the field cannot take: the cell keeps its old value
    } catch (const EAbort &) {
    } catch (const std::exception &e) {
        HandleUnhandledError(QString::fromUtf8(e.what()));
    }
    return ok;
}

// A cell is editable only when the grid is editable, the column maps to a field, and neither the
// column nor the field is read-only. Calculated and AutoInc fields also stay locked. TGridView
// uses this flag to choose between opening an editor and running the double-click hook.
Qt::ItemFlags TDBGridModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int field = fieldOf(index.column());
    if (m_grid->editable() && field >= 0 && !m_grid->column(index.column()).readOnly) {
        const FieldDef &d = dataSet()->fieldDef(field);
        if (!d.readOnly && d.kind != FieldKind::Calculated && d.type != FieldType::AutoInc)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole && section < m_grid->columnCount())
            return m_grid->column(section).title;
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    // Only the data set's current row gets an indicator, and every other row header shows empty
    // text.
    TDataSet *ds = dataSet();
    if (!ds || section != ds->recNo())
        return QString();
    // The row indicator: the current row, a new row, a row being edited.
    switch (ds->state()) {
    case DataSetState::Insert:
        return QStringLiteral("*");
    case DataSetState::Edit:
        return QStringLiteral("I");
    default:
        return QStringLiteral("▶");
    }
}

// ---- Header -------------------------------------------------------------------------------------

TGridHeader::TGridHeader(TDBGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {
    // Clickable sections make sectionClicked fire for title buttons. The sort arrow stays hidden
    // until setSortMarker shows it.
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setDefaultAlignment(Qt::AlignCenter);
}

// Any grouped column switches the whole header to two lines, which doubles its height in sizeHint.
bool TGridHeader::twoLines() const {
    for (int c = 0; c < m_grid->columnCount(); ++c)
        if (!m_grid->column(c).group.isEmpty())
            return true;
    return false;
}

QSize TGridHeader::sizeHint() const {
    QSize s = QHeaderView::sizeHint();
    if (twoLines())
        s.setHeight(s.height() * 2);
    return s;
}

// Ungrouped columns in a two-line header paint across the full height. A grouped column puts its
// own title in the bottom half; for an odd height such as 41, the top gets 20 pixels and the
// bottom 21.
void TGridHeader::paintSection(QPainter *painter, const QRect &rect, int logical) const {
    if (!twoLines() || logical >= m_grid->columnCount() || m_grid->column(logical).group.isEmpty()) {
        QHeaderView::paintSection(painter, rect, logical);
        return;
    }
    const QString group = m_grid->column(logical).group;
    const QRect top(rect.left(), rect.top(), rect.width(), rect.height() / 2);
    const QRect bottom(rect.left(), top.bottom() + 1, rect.width(), rect.height() - top.height());
    QHeaderView::paintSection(painter, bottom, logical);

    // The group title spans the neighbouring columns of the same group; each section paints its part.
    int first = visualIndex(logical);
    int last = first;
    // The search runs over visual positions, so moved sections group by where they appear on
    // screen. Columns are looked up through their logical index.
    while (first > 0 && m_grid->column(logicalIndex(first - 1)).group == group)
        --first;
    while (last + 1 < count() && m_grid->column(logicalIndex(last + 1)).group == group)
        ++last;
    const int left = sectionViewportPosition(logicalIndex(first));
    const int right = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    // Example: if visual columns 2 and 3 share a group, both compute the same rectangle spanning
    // them. Each is clipped to its own top half, so together they draw one caption centred over
    // the pair.
    opt.rect = QRect(left, top.top(), right - left, top.height());
    opt.text = group;
    opt.textAlignment = Qt::AlignCenter;
    opt.section = logical;
    // Group captions never carry a sort arrow.
    opt.sortIndicator = QStyleOptionHeader::None;
    painter->save();
    painter->setClipRect(top);
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
}

// ---- Footer -------------------------------------------------------------------------------------

TGridFooter::TGridFooter(TDBGrid *grid) : QWidget(grid), m_grid(grid) {
    setObjectName(QStringLiteral("footer"));
    setAutoFillBackground(true);
}

QSize TGridFooter::sizeHint() const {
    // One line of text plus 8 pixels of padding.
    return QSize(100, fontMetrics().height() + 8);
}

// Only marks the cached texts stale and schedules a repaint. cellText recomputes them lazily
// during the next paint.
void TGridFooter::invalidate() {
    m_dirty = true;
    update();
}

QString TGridFooter::cellText(int column) const {
    // A stale cache is rebuilt for every column at once, so one paint computes each sum only once.
    // Columns past the end give empty text through value().
    if (m_dirty) {
        m_texts.clear();
        TDataSet *ds = m_grid->dataSet();
        for (int c = 0; c < m_grid->columnCount(); ++c) {
            const TColumn &col = m_grid->column(c);
            QString text;
            switch (col.footer) {
            case FooterKind::Text:
                text = col.footerText;
                break;
            case FooterKind::Count:
                // Count shows recordCount, which need not equal the row count the model shows.
                text = QString::number(ds && ds->active() ? ds->recordCount() : 0);
                break;
            case FooterKind::Sum: {
                // fieldOf gives -1 unless the data set exists and is active, so sum is only called
                // on an open data set. Otherwise the total is 0.
                const int field = m_grid->model()->fieldOf(c);
                const double total = field >= 0 ? ds->sum(field) : 0.0;
                text = displayformat::displayText(total, col.effectiveFormat());
                break;
            }
            case FooterKind::None:
                break;
            }
            m_texts << text;
        }
        m_dirty = false;
    }
    return m_texts.value(column);
}

void TGridFooter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QHeaderView *header = m_grid->view()->horizontalHeader();
    // The view and footer share the zero-margin layout, so adding the viewport's x (the vertical
    // header width) and the header's scrolled section position lines each footer cell up with its
    // column.
    const int offset = m_grid->view()->viewport()->x();
    p.setPen(palette().mid().color());
    p.drawLine(rect().topLeft(), rect().topRight());
    p.setPen(palette().text().color());
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QRect cell(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
        // Cells scrolled fully out of sight are skipped.
        if (cell.right() < 0 || cell.left() > width())
            continue;
        p.setPen(palette().mid().color());
        p.drawLine(cell.topRight(), cell.bottomRight());
        p.setPen(palette().text().color());
        p.drawText(cell.adjusted(3, 0, -3, 0), int(m_grid->column(c).footerAlignment | Qt::AlignVCenter),
                   cellText(c));
    }
}

// ---- View ---------------------------------------------------------------------------------------

TGridView::TGridView(TDBGrid *grid) : QTableView(grid), m_grid(grid) {}

void TGridView::finishEditing(bool commit) {
    // Does nothing unless an editor is open and focus is inside the view.
    if (state() != QAbstractItemView::EditingState)
        return;
    QWidget *editor = QApplication::focusWidget();
    if (!editor || !isAncestorOf(editor))
        return;
    // Climbs from the focused widget to the viewport's direct child, which is the editor itself
    // even when focus sits in one of its inner widgets.
    while (editor->parentWidget() && editor->parentWidget() != viewport())
        editor = editor->parentWidget();
    if (commit)
        commitData(editor);
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void TGridView::keyPressEvent(QKeyEvent *event) {
    // The grid's key rules come first, and anything they leave goes to normal table navigation.
    if (m_grid->handleKey(event))
        return;
    QTableView::keyPressEvent(event);
}

void TGridView::mouseDoubleClickEvent(QMouseEvent *event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // Double-clicking a locked cell runs the grid's double-click hook. On an editable cell the
    // default is kept, so the DoubleClicked trigger can open an editor.
    if (index.isValid() && !(model()->flags(index) & Qt::ItemIsEditable)) {
        m_grid->handleDoubleClick();
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}

// ---- Grid ---------------------------------------------------------------------------------------

TDBGrid::TDBGrid(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("grdList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The footer is created before the model because model notifications invalidate it.
    m_footer = new TGridFooter(this);
    m_view = new TGridView(this);
    m_model = new TDBGridModel(this);
    m_header = new TGridHeader(this);
    m_view->setHorizontalHeader(m_header);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new TGridDelegate(this));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Cells stay read-only until setEditable(true) sets edit triggers.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setTabKeyNavigation(true);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(20);
    // The narrow vertical header holds only the one-character row indicator.
    m_view->verticalHeader()->setFixedWidth(16);
    m_view->verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_view->horizontalHeader()->setMinimumSectionSize(20);
    setFocusProxy(m_view);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_footer);
    m_footer->setVisible(false);

    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &TDBGrid::onCurrentChanged);
    connect(m_header, &QHeaderView::sectionClicked, this, &TDBGrid::onSectionClicked);
    connect(m_header, &QHeaderView::sectionResized, m_footer, [this] { m_footer->update(); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, m_footer,
            [this] { m_footer->update(); });
    connect(qApp, &QApplication::focusChanged, this, &TDBGrid::onFocusChanged);
    // After any model reset the current cell is put back on the data set's cursor row.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { onCursorMoved(dataSet() ? dataSet()->recNo() : -1); });
}

// The cursorMoved link moves from the old source to the new one. Passing nullptr as the slot
// removes every connection of that signal to the grid.
void TDBGrid::setDataSource(TDataSource *source) {
    TDataSource *old = m_model->dataSource();
    if (old)
        disconnect(old, &TDataSource::cursorMoved, this, nullptr);
    m_model->setDataSource(source);
    if (source)
        connect(source, &TDataSource::cursorMoved, this, &TDBGrid::onCursorMoved);
    applyColumnLayout();
}

// The model is reset before the layout is applied, so the header has a section for every column
// before hidden states and widths are set by index.
void TDBGrid::setColumns(const QList<TColumn> &columns) {
    m_columns = columns;
    m_model->columnsChanged();
    applyColumnLayout();
}

void TDBGrid::addColumn(const TColumn &column) {
    m_columns << column;
    m_model->columnsChanged();
    applyColumnLayout();
}

void TDBGrid::refreshColumns() {
    m_model->columnsChanged();
    applyColumnLayout();
}

// A width of 0 or less keeps the section's current size.
void TDBGrid::applyColumnLayout() {
    for (int c = 0; c < m_columns.size(); ++c) {
        m_view->setColumnHidden(c, !m_columns.at(c).visible);
        if (m_columns.at(c).width > 0)
            m_header->resizeSection(c, m_columns.at(c).width);
    }
    m_header->updateGeometry();
    m_footer->invalidate();
}

// Field names match case-insensitively, the first match wins, and -1 means no column.
int TDBGrid::columnIndex(const QString &fieldName) const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

// Changes only the flag read by onSectionClicked. Nothing is repainted.
void TDBGrid::setTitleButtons(bool on) {
    for (TColumn &c : m_columns)
        c.titleButton = on;
}

// index must be a valid column, because it is used without a range check.
void TDBGrid::setColumnVisible(int index, bool visible) {
    m_columns[index].visible = visible;
    m_view->setColumnHidden(index, !visible);
    m_footer->update();
}

// Turning editing off closes any open editor without saving its text. The reset refreshes the
// editable flags, and the cursor sync puts the current cell back.
void TDBGrid::setEditable(bool on) {
    m_editable = on;
    m_view->setEditTriggers(on ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                     QAbstractItemView::AnyKeyPressed
                               : QAbstractItemView::NoEditTriggers);
    if (!on)
        m_view->finishEditing(false);
    m_model->columnsChanged();
    onCursorMoved(dataSet() ? dataSet()->recNo() : -1);
}

void TDBGrid::setFooterVisible(bool on) {
    m_footer->setVisible(on);
}
// isHidden reflects the footer's own setting, so the answer holds even while the grid itself is
// not shown.
bool TDBGrid::footerVisible() const {
    return !m_footer->isHidden();
}
void TDBGrid::setRowIndicator(bool on) {
    m_view->verticalHeader()->setVisible(on);
}

void TDBGrid::setAlwaysShowVerticalScrollBar(bool on) {
    m_view->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

// Without a horizontal scroll bar the last section stretches to fill the width. With one, the bar
// appears only when needed.
void TDBGrid::setHorizontalScrollBarVisible(bool on) {
    m_view->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!on)
        m_header->setSectionResizeMode(QHeaderView::Interactive);
    m_header->setStretchLastSection(!on);
}

void TDBGrid::setRowHeight(int pixels) {
    m_view->verticalHeader()->setDefaultSectionSize(pixels);
}

// With no current cell this falls back to the first visible column, and gives -1 if no column is
// visible.
int TDBGrid::selectedColumn() const {
    const int c = m_view->currentIndex().column();
    return c >= 0 ? c : firstVisibleColumn();
}

void TDBGrid::setSelectedColumn(int column) {
    TDataSet *ds = dataSet();
    // Uses the cursor row, or row 0 when there is no cursor. m_syncing keeps onCurrentChanged from
    // moving the data set in response.
    const int row = ds && ds->recNo() >= 0 ? ds->recNo() : 0;
    if (column < 0 || column >= columnCount() || m_model->rowCount() == 0)
        return;
    m_syncing = true;
    m_view->setCurrentIndex(m_model->index(row, column));
    m_syncing = false;
    m_view->scrollTo(m_model->index(row, column));
}

void TDBGrid::selectFirstColumn() {
    setSelectedColumn(firstVisibleColumn());
}

// These helpers go by TColumn.visible, not by the header's hidden state, and return -1 when no
// column qualifies.
int TDBGrid::firstVisibleColumn() const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).visible)
            return c;
    return -1;
}

int TDBGrid::lastVisibleColumn() const {
    for (int c = int(m_columns.size()) - 1; c >= 0; --c)
        if (m_columns.at(c).visible)
            return c;
    return -1;
}

int TDBGrid::nextVisibleColumn(int column) const {
    for (int c = column + 1; c < m_columns.size(); ++c)
        if (m_columns.at(c).visible)
            return c;
    return -1;
}

// At most one column carries a marker. Down is shown as Qt's ascending arrow and Up as descending.
// column must be valid.
void TDBGrid::setSortMarker(int column, SortMarker marker) {
    for (int c = 0; c < m_columns.size(); ++c)
        if (c != column)
            m_columns[c].marker = SortMarker::None;
    m_columns[column].marker = marker;
    if (marker == SortMarker::None) {
        m_header->setSortIndicatorShown(false);
    } else {
        m_header->setSortIndicatorShown(true);
        m_header->setSortIndicator(column,
                                   marker == SortMarker::Down ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
}

void TDBGrid::clearSortMarkers() {
    for (TColumn &c : m_columns)
        c.marker = SortMarker::None;
    m_header->setSortIndicatorShown(false);
}

// A grouped title is prefixed with its group and a space, e.g. group "A" and title "B" give "A B".
// Titles and exportRows filter columns in the same order, so they line up.
QStringList TDBGrid::exportTitles() const {
    QStringList titles;
    for (const TColumn &c : m_columns)
        if (c.visible)
            titles << (c.group.isEmpty() ? c.title : c.group + QLatin1Char(' ') + c.title);
    return titles;
}

// Exports formatted display text, not raw values, and skips rows still pending insert.
QList<QStringList> TDBGrid::exportRows() const {
    QList<QStringList> rows;
    TDataSet *ds = dataSet();
    if (!ds || !ds->active())
        return rows;
    rows.reserve(ds->rowCount());
    for (int r = 0; r < ds->rowCount(); ++r) {
        if (ds->isRowPendingInsert(r))
            continue;
        QStringList cells;
        for (int c = 0; c < m_columns.size(); ++c)
            if (m_columns.at(c).visible)
                cells << m_model->displayText(r, c);
        rows << cells;
    }
    return rows;
}

// Calls may nest, and only the outermost pair switches updates. For example, begin, begin, end
// leaves painting off, and the second end turns it back on, repaints and refreshes the footer. An
// extra end at depth 0 is ignored.
void TDBGrid::beginUpdate() {
    if (m_updateDepth++ == 0)
        m_view->setUpdatesEnabled(false);
}

void TDBGrid::endUpdate() {
    if (m_updateDepth > 0 && --m_updateDepth == 0) {
        m_view->setUpdatesEnabled(true);
        m_view->viewport()->update();
        m_footer->invalidate();
    }
}

bool TDBGrid::hasFocusInside() const {
    const QWidget *f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f));
}

void TDBGrid::setFocusToGrid() {
    m_view->setFocus(Qt::OtherFocusReason);
}

void TDBGrid::onCurrentChanged(const QModelIndex &current, const QModelIndex &) {
    // Moves the grid makes itself, and moves within the same row, never touch the data set.
    if (m_syncing || !current.isValid())
        return;
    TDataSet *ds = dataSet();
    if (!ds || !ds->active() || current.row() == ds->recNo())
        return;
    RunGuarded([&] { ds->setRecNo(current.row()); });
    // A refused post keeps the data set on its row: the grid follows it back.
    if (ds->recNo() != current.row()) {
        // Queued so the re-sync runs after the view has finished the change in progress.
        QMetaObject::invokeMethod(
            this, [this] { onCursorMoved(dataSet() ? dataSet()->recNo() : -1); }, Qt::QueuedConnection);
    }
}

void TDBGrid::onCursorMoved(int row) {
    // Rows outside the model are ignored. The current column is kept, or the first visible one is
    // used when there is none.
    if (row < 0 || row >= m_model->rowCount())
        return;
    int column = m_view->currentIndex().column();
    if (column < 0)
        column = firstVisibleColumn();
    if (column < 0)
        return;
    const QModelIndex target = m_model->index(row, column);
    if (m_view->currentIndex() != target) {
        m_syncing = true;
        m_view->setCurrentIndex(target);
        m_syncing = false;
    }
    // Scrolling waits while a beginUpdate batch is open.
    if (m_updateDepth == 0)
        m_view->scrollTo(target);
    // The indicator follows recNo, so every row header is repainted to move it.
    if (m_model->rowCount() > 0)
        emit m_model->headerDataChanged(Qt::Vertical, 0, m_model->rowCount() - 1);
}

void TDBGrid::onSectionClicked(int logical) {
    if (logical < 0 || logical >= m_columns.size() || !m_columns.at(logical).titleButton)
        return;
    // The grid toggles the marker of the clicked title; the others lose theirs.
    const SortMarker now = m_columns.at(logical).marker;
    // Clicks cycle the marker None → Down → Up → Down; setSortMarker clears it from other titles.
    setSortMarker(logical, now == SortMarker::Down ? SortMarker::Up : SortMarker::Down);
    if (onTitleClick)
        RunGuarded([&] { onTitleClick(logical); });
}

void TDBGrid::onFocusChanged(QWidget *old, QWidget *now) {
    const bool inside = now && (now == this || isAncestorOf(now));
    const bool wasInside = old && (old == this || isAncestorOf(old));
    // m_hadFocus makes onEnter fire once on arrival, not on each move between the view and its
    // editors.
    if (inside && !m_hadFocus) {
        m_hadFocus = true;
        if (onEnter)
            RunGuarded(onEnter);
    } else if (!inside && wasInside && now) {
        m_hadFocus = false;
        TDataSet *ds = dataSet();
        if (m_cancelOnExit && ds && ds->state() == DataSetState::Insert && !ds->modified())
            RunGuarded([ds] { ds->cancel(); });
        if (onExit)
            RunGuarded(onExit);
    }
}

// Returns true when the key was used, so the view skips its own handling. The user hook comes
// first and can take any key. The Insert/Down rules ignore the keypad modifier but no other
// modifier.
bool TDBGrid::handleKey(QKeyEvent *event) {
    bool handled = false;
    if (onKeyDown)
        RunGuarded([&] { handled = onKeyDown(event); });
    if (handled)
        return true;
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && addsRowFor(event->key()))
        return true;
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ControlModifier) && onEnterKey) {
        handleEnterKey();
        return true;
    }
    if (event->key() == Qt::Key_F && event->modifiers() == Qt::ControlModifier) {
        showFindDialog();
        return true;
    }
    // F3 repeats only after a search has stored its text.
    if (event->key() == Qt::Key_F3 && !m_findText.isEmpty()) {
        findNext(m_findText);
        return true;
    }
    return false;
}

// Only for an editable grid with an open data set. An open editor is committed first, so its value
// reaches the current row before a new one is made.
bool TDBGrid::addsRowFor(int key) {
    TDataSet *ds = dataSet();
    if (!m_editable || !ds || !ds->active())
        return false;
    if (key == Qt::Key_Insert) {
        m_view->finishEditing(true);
        RunGuarded([ds] { ds->insert(); });
        return true;
    }
    // Example: with 5 rows and the cursor on row 4, Down appends a new row. On any other row it is
    // left to normal navigation.
    if (key != Qt::Key_Down || ds->recNo() != ds->rowCount() - 1)
        return false;
    m_view->finishEditing(true);
    // A new row nobody typed into is not followed by another.
    if (ds->state() != DataSetState::Insert || ds->modified())
        RunGuarded([ds] { ds->append(); });
    return true;
}

void TDBGrid::handleEnterKey() {
    if (onEnterKey)
        RunGuarded(onEnterKey);
}

void TDBGrid::handleDoubleClick() {
    if (onDblClick)
        RunGuarded(onDblClick);
}

// Searches forward from the row after the cursor in the selected column's display text,
// case-insensitively and without wrapping. It stops at the first match and returns true only if
// the cursor actually moved there. The text is kept for F3.
bool TDBGrid::findNext(const QString &text) {
    TDataSet *ds = dataSet();
    const int column = selectedColumn();
    if (!ds || !ds->active() || text.isEmpty() || column < 0)
        return false;
    m_findText = text;
    for (int r = ds->recNo() + 1; r < ds->rowCount(); ++r) {
        if (m_model->displayText(r, column).contains(text, Qt::CaseInsensitive)) {
            RunGuarded([&] { ds->setRecNo(r); });
            return ds->recNo() == r;
        }
    }
    return false;
}

void TDBGrid::showFindDialog() {
    bool ok = false;
    // The dialog opens with the last search text. Cancelling or leaving it empty does nothing.
    const QString text = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容:"),
                                               QLineEdit::Normal, m_findText, &ok);
    if (ok && !text.isEmpty() && !findNext(text))
        InfoBox(QStringLiteral("没有找到\"%1\"").arg(text));
}

// ---- Grid services ------------------------------------------------------------------------------

void GridTitleSort(TDBGrid *grid, int column) {
    // Only columns mapped to a field of an open data set can sort.
    TDataSet *ds = grid ? grid->dataSet() : nullptr;
    if (!ds || !ds->active() || column < 0 || column >= grid->columnCount())
        return;
    const TColumn &col = grid->column(column);
    if (col.fieldName.isEmpty())
        return;
    const int field = ds->fieldIndex(col.fieldName);
    if (field < 0)
        return;
    const FieldDef &def = ds->fieldDef(field);
    QString key;
    // Data fields sort by their own name, look-up fields by their key fields, and any other field
    // kind is ignored.
    if (def.kind == FieldKind::Data)
        key = def.name;
    else if (def.kind == FieldKind::Lookup)
        key = def.keyFields.join(QLatin1Char(','));
    else
        return;
    QString order;
    // An unmarked column becomes Down and sorts ascending. Run after onSectionClicked has toggled
    // the marker, a first click gives " ASC" and the next " DESC".
    switch (col.marker) {
    case SortMarker::None:
        grid->setSortMarker(column, SortMarker::Down);
        order = QStringLiteral(" ASC");
        break;
    case SortMarker::Down:
        order = QStringLiteral(" ASC");
        break;
    case SortMarker::Up:
        order = QStringLiteral(" DESC");
        break;
    }
    // Every key field of a look-up column sorts in the same direction.
    QStringList parts;
    for (const QString &k : key.split(QLatin1Char(',')))
        parts << k + order;
    // Example: look-up keys "A,B" with an Up marker give the sort "A DESC, B DESC".
    ds->setSort(parts.join(QStringLiteral(", ")));
}

bool GridExport(TDBGrid *grid, const QString &fileNameWithoutExtension, int kind) {
    // The wait cursor is restored on both paths, and any exception is rethrown after restoring it.
    // The result is ExportTable's own return value.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool written = false;
    try {
        written = ExportTable(fileNameWithoutExtension, kind, grid->exportTitles(), grid->exportRows());
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return written;
}
