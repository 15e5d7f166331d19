/*
 * Holds the query helper and the base class of child screens. TQuery runs a statement through a
 * Database, reads every row at once and converts each value through the connection's dialect, so
 * later reads only walk a cursor over memory. TfrmBase keeps a registry of every constructed
 * screen, an owner/owned link between screens, and a shared MDI area into which showScreen()
 * places new screens through PlaceSubWindow(). Closing runs in a fixed order: owned screens first,
 * then FormCloseQuery(), then m_closed is set and FormClose() releases the queries; CloseQuery()
 * asks the same questions without closing anything.
 */
#include "untBase.h"

#include "untDb.h"
#include "untSchema.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSqlQuery>

// ---- TQuery -----------------------------------------------------------------------------------

TQuery::TQuery(QObject *parent) : QObject(parent) {}

Database &TQuery::database() const {
    // Uses the connection set with setDatabase(), otherwise the shared one; throws DbError when
    // neither exists.
    Database *db = m_db ? m_db : Database::shared();
    if (!db)
        throw DbError(QStringLiteral("数据库未连接"));
    return *db;
}

void TQuery::setSql(const QString &sql, const QVariantList &values) {
    // Closing first discards the rows and cursor of the previous statement, so they never stand
    // beside the new text.
    close();
    m_sql = sql;
    m_values = values;
}

void TQuery::open() {
    close();
    Database &db = database();
    QSqlQuery q = db.exec(m_sql, m_values);
    m_record = q.record();
    // The date-time flag of each column is worked out once from its field name; the row loop then
    // only indexes it when passing each cell to the dialect's fromDb().
    QVector<bool> dateTime(m_record.count());
    for (int i = 0; i < m_record.count(); ++i)
        dateTime[i] = schema::isDateTimeColumn(m_record.fieldName(i));
    while (q.next()) {
        QVector<QVariant> row(m_record.count());
        for (int i = 0; i < row.size(); ++i)
            row[i] = db.dialect().fromDb(q.value(i), dateTime.at(i));
        m_rows.push_back(std::move(row));
    }
    // With zero rows eof() is already true here, so value() returns null until another open.
    m_pos = 0;
    m_active = true;
}

void TQuery::execSql() {
    close();
    database().exec(m_sql, m_values);
}

bool TQuery::openSql(const QString &sql, const QVariantList &values) {
    setSql(sql, values);
    try {
        open();
        m_lastError.clear();
        return true;
    } catch (const std::exception &e) {
        // close() drops any rows read before the failure, so a failed openSql() leaves active()
        // false and isEmpty() true.
        close();
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
}

bool TQuery::execStatement(const QString &sql, const QVariantList &values) {
    setSql(sql, values);
    try {
        execSql();
        m_lastError.clear();
        return true;
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
        return false;
    }
}

void TQuery::close() {
    m_rows.clear();
    m_record = QSqlRecord();
    m_pos = 0;
    m_active = false;
}

QVariant TQuery::value(int column) const {
    // The guard covers a closed query, a cursor past the last row, and the -1 that indexOf() gives
    // for an unknown field name.
    if (!m_active || eof() || column < 0 || column >= m_record.count())
        return {};
    return m_rows.at(m_pos).at(column);
}

QVariant TQuery::value(const QString &fieldName) const {
    return value(m_record.indexOf(fieldName));
}

// ---- TfrmBase ---------------------------------------------------------------------------------

namespace {
// A QPointer reads as null once the area is destroyed, and showScreen() then shows screens as
// top-level windows.
QPointer<QMdiArea> g_mdiArea;

QList<TfrmBase *> &registry() {
    // Function-local static, built on first use. It holds every constructed screen, including
    // closed ones not yet deleted; openScreens() filters those out by m_closed.
    static QList<TfrmBase *> screens;
    return screens;
}
} // namespace

TfrmBase::TfrmBase(QWidget *parent) : QWidget(parent) {
    installKeyPreviewFilter();
    // Closing destroys the screen, and the destructor then removes it from the registry.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    outer->addLayout(m_content, 1);
    StatusBar1 = new TStatusBar(this);
    outer->addWidget(StatusBar1);

    AQryGlobal = new TQuery(this);
    AQryGlobal->setObjectName(QStringLiteral("AQryGlobal"));
    m_privateQuery = new TQuery(this);
    // Appended in construction order, which gives openScreens() its oldest-first order.
    registry().append(this);
}

TfrmBase::~TfrmBase() {
    registry().removeAll(this);
}

void TfrmBase::setOwnerScreen(TfrmBase *owner) {
    // Leaves the previous owner's list first so a screen sits in at most one list; passing nullptr
    // only detaches it.
    if (m_owner)
        m_owner->m_owned.removeAll(this);
    m_owner = owner;
    if (owner)
        owner->m_owned.append(this);
}

QList<TfrmBase *> TfrmBase::ownedScreens() const {
    QList<TfrmBase *> result;
    // Entries turn null when the owned screen is destroyed; those and screens already closing are
    // skipped.
    for (const QPointer<TfrmBase> &p : m_owned)
        if (p && !p->m_closed)
            result << p.data();
    return result;
}

namespace {
// Property set on each placed sub-window holding its rising placement number, read by
// lastPlaced().
constexpr char kPlacedOrder[] = "warvPlacedOrder";
constexpr int kCascadeStep = 28; // about one title bar

// The open sub-window of the area that was placed last, other than `except`.
QMdiSubWindow *lastPlaced(QMdiArea *area, const QMdiSubWindow *except) {
    QMdiSubWindow *last = nullptr;
    for (QMdiSubWindow *w : area->subWindowList()) {
        // Hidden, minimized and maximized windows do not set the cascade position.
        if (w == except || !w->isVisible() || w->isMinimized() || w->isMaximized())
            continue;
        if (!last || w->property(kPlacedOrder).toInt() > last->property(kPlacedOrder).toInt())
            last = w;
    }
    return last;
}
} // namespace

void PlaceSubWindow(QMdiSubWindow *window, QMdiArea *area) {
    QSize wanted = window->sizeHint();
    const QWidget *content = window->widget();
    if (content && content->testAttribute(Qt::WA_Resized)) {
        // The frame around the screen, added to the size the screen set for itself. A screen that
        // set none has only the default size of a new widget, far larger than a small form.
        const QSize frame = window->sizeHint() - content->sizeHint();
        wanted = wanted.expandedTo(content->size() + frame);
    }
    const QSize room = area->viewport()->size();
    // Bounded to the viewport so the window is never larger than the room. Example: room 800x600
    // and window 300x200 give a centred start of (250, 200).
    window->resize(wanted.boundedTo(room));
    // The first window is centred; each further one opens a step below and to the right of the last
    // one placed, so that none hides another, starting again at the top left when it would not fit.
    QPoint at((room.width() - window->width()) / 2, (room.height() - window->height()) / 2);
    if (const QMdiSubWindow *last = lastPlaced(area, window)) {
        // Example: the last window at (520, 420) gives (548, 448); 548 + 300 exceeds 800, so the
        // window goes to (0, 0).
        at = last->pos() + QPoint(kCascadeStep, kCascadeStep);
        if (at.x() + window->width() > room.width() || at.y() + window->height() > room.height())
            at = QPoint(0, 0);
    }
    // Clamped at zero for a window that stayed larger than the room, for instance because of its
    // minimum size.
    window->move(std::max(0, at.x()), std::max(0, at.y()));
    // One counter shared by all areas, raised before each store, so later placements always carry
    // a higher number.
    static int placed = 0;
    window->setProperty(kPlacedOrder, ++placed);
}

QMdiSubWindow *TfrmBase::subWindow() const {
    return qobject_cast<QMdiSubWindow *>(parentWidget());
}

void TfrmBase::showScreen() {
    // Only a screen with no parent yet goes into the area. Without an area, a parentless screen is
    // centred on the primary screen when it is not yet visible.
    if (g_mdiArea && !subWindow() && !parentWidget()) {
        QMdiSubWindow *sub = g_mdiArea->addSubWindow(this);
        PlaceSubWindow(sub, g_mdiArea);
        sub->show();
    } else if (!subWindow() && !isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    }
    bringToFront();
}

void TfrmBase::bringToFront() {
    if (QMdiSubWindow *sub = subWindow()) {
        // A minimized sub-window is restored before it is shown and activated.
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        if (g_mdiArea)
            g_mdiArea->setActiveSubWindow(sub);
        sub->raise();
    } else {
        show();
        raise();
        activateWindow();
    }
}

bool TfrmBase::closeScreen() {
    // A screen already closing counts as closed.
    if (m_closed)
        return true;
    // The sub-window is closed rather than the screen alone, so the frame goes too; the close
    // still reaches this screen's closeEvent(), which may refuse.
    if (QMdiSubWindow *sub = subWindow())
        return sub->close();
    return close();
}

bool TfrmBase::CloseQuery() {
    if (m_closed)
        return true;
    // Owned screens are asked first, each in turn asking its own; the first refusal ends the
    // question and nothing has been closed.
    for (TfrmBase *owned : ownedScreens())
        if (!owned->CloseQuery())
            return false;
    bool mayClose = false;
    // mayClose starts false, so the screen counts as closable only when FormCloseQuery() returned
    // true.
    RunGuarded([&] { mayClose = FormCloseQuery(); });
    return mayClose;
}

void TfrmBase::setMdiArea(QMdiArea *area) {
    g_mdiArea = area;
}
QMdiArea *TfrmBase::mdiArea() {
    return g_mdiArea;
}

QList<TfrmBase *> TfrmBase::openScreens() {
    QList<TfrmBase *> result;
    for (TfrmBase *s : registry())
        if (!s->m_closed)
            result << s;
    return result;
}

TfrmBase *TfrmBase::findScreen(const QString &caption) {
    for (TfrmBase *s : openScreens())
        if (s->caption() == caption)
            return s;
    return nullptr;
}

bool TfrmBase::previewKeyPress(QKeyEvent *event) {
    // Key preview goes through the virtual FormKeyDown(), so subclasses can take keys before the
    // Enter handling of the base.
    return FormKeyDown(event);
}

bool TfrmBase::FormKeyDown(QKeyEvent *event) {
    return formfocus::enterKey(this, event);
}

void TfrmBase::FormClose() {
    AQryGlobal->close();
    // After this privateQuery() returns nullptr; the null check keeps a second FormClose() from
    // deleting twice.
    if (m_privateQuery) {
        m_privateQuery->close();
        delete m_privateQuery;
        m_privateQuery = nullptr;
    }
}

void TfrmBase::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Spontaneous show events, such as a restore by the window system, are skipped; m_shown makes
    // FormShow() run once.
    if (m_shown || event->spontaneous())
        return;
    m_shown = true;
    RunGuarded([this] { FormShow(); });
    // Focus is set after FormShow(), which may fill or enable the controls first.
    if (QWidget *first = formfocus::firstDataBoundEdit(this))
        first->setFocus(Qt::OtherFocusReason);
}

void TfrmBase::closeEvent(QCloseEvent *event) {
    // A repeated close after the screen has closed is accepted at once, without asking again.
    if (m_closed) {
        event->accept();
        return;
    }
    // What this screen owns closes first; an owned editor that keeps unsaved input keeps us open.
    for (TfrmBase *owned : ownedScreens()) {
        if (!owned->closeScreen()) {
            event->ignore();
            return;
        }
    }
    bool mayClose = false;
    RunGuarded([&] { mayClose = FormCloseQuery(); });
    if (!mayClose) {
        event->ignore();
        return;
    }
    // Set before FormClose() so that isClosing(), openScreens() and later close calls already
    // treat the screen as closed.
    m_closed = true;
    RunGuarded([this] { FormClose(); });
    event->accept();
}
