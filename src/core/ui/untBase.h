#pragma once

#include "untSimpleBase.h"

#include <QPointer>
#include <QSqlRecord>
#include <QVariant>
#include <QVector>
#include <QWidget>

class Database;
class QMdiArea;
class QMdiSubWindow;

// A small read query on a connection (the shared one unless told otherwise): the statement runs,
// its rows are read at once, and a cursor walks them. For the look-ups of the screens (largest code,
// existence checks); grids and editors use the data set of the screen framework instead.
class TQuery : public QObject {
    Q_OBJECT
public:
    explicit TQuery(QObject *parent = nullptr);

    void setDatabase(Database *db) { m_db = db; }
    Database &database() const;

    void setSql(const QString &sql, const QVariantList &values = {});
    const QString &sql() const { return m_sql; }

    // Runs the statement and reads its rows. Throws DbError; the query then stays closed.
    void open();
    // Runs a statement that returns no rows. Throws DbError.
    void execSql();
    // The query-open routine: close, set the text, open; false (and closed) on any error.
    bool openSql(const QString &sql, const QVariantList &values = {});
    // The statement-run routine: close, set the text, execute; false on any error.
    bool execStatement(const QString &sql, const QVariantList &values = {});
    // The error of the last failed openSql()/execStatement().
    const QString &lastError() const { return m_lastError; }

    void close();
    bool active() const { return m_active; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int recordCount() const { return int(m_rows.size()); }

    void first() { m_pos = 0; }
    void next() { ++m_pos; }
    bool eof() const { return m_pos >= m_rows.size(); }

    int fieldCount() const { return m_record.count(); }
    QString fieldName(int index) const { return m_record.fieldName(index); }
    // Values of the current row; null when the query is closed or past its last row.
    QVariant value(int column) const;
    QVariant value(const QString &fieldName) const;

private:
    Database *m_db = nullptr;
    QString m_sql;
    QVariantList m_values;
    QSqlRecord m_record;
    QVector<QVector<QVariant>> m_rows;
    qsizetype m_pos = 0;
    bool m_active = false;
    QString m_lastError;
};

// Base of the child screens of the main window: an MDI child (when the main window has given its
// work area, else a top-level window), centred, key preview on, a status bar StatusBar1, the query
// AQryGlobal and a private query for the life of the screen. Enter moves to the next control.
//
// A screen may be owned by another (a list owns the editors it opens): closing the owner closes
// what it owns first, and the owner stays open when one of them refuses to close.
class QMdiArea;
class QMdiSubWindow;

// Gives a child window of the main window the size its screen asked for (within the room the main
// window has): the first one centred, each further one offset from the last one placed (cascade),
// always inside the area.
void PlaceSubWindow(QMdiSubWindow *window, QMdiArea *area);

class TfrmBase : public QWidget, public KeyPreviewTarget {
    Q_OBJECT
public:
    explicit TfrmBase(QWidget *parent = nullptr);
    ~TfrmBase() override;

    TStatusBar *StatusBar1 = nullptr;
    TQuery *AQryGlobal = nullptr;
    TQuery *privateQuery() const { return m_privateQuery; }

    QString caption() const { return windowTitle(); }
    void setCaption(const QString &caption) { setWindowTitle(caption); }

    // The layout above the status bar; subclasses put their tool bars and panels here.
    QVBoxLayout *contentLayout() const { return m_content; }

    // Ownership between screens.
    void setOwnerScreen(TfrmBase *owner);
    TfrmBase *ownerScreen() const { return m_owner; }
    QList<TfrmBase *> ownedScreens() const;

    // Shows the screen in the main window's work area (or on its own) and brings it to the front.
    void showScreen();
    void bringToFront();
    // Closes the screen as its close button would; false when it stays open.
    bool closeScreen();
    // Asks what this screen owns and then the screen itself whether they may close, without closing
    // (the main window asks every screen before it offers the exit).
    Q_INVOKABLE bool CloseQuery();
    bool isClosing() const { return m_closed; }

    // The work area of the main window; screens shown afterwards become its children.
    static void setMdiArea(QMdiArea *area);
    static QMdiArea *mdiArea();
    // The screens open now, oldest first.
    static QList<TfrmBase *> openScreens();
    // The open screen with exactly this caption, or nullptr.
    static TfrmBase *findScreen(const QString &caption);

    bool previewKeyPress(QKeyEvent *event) override;

protected:
    // Runs once, when the screen is first shown.
    virtual void FormShow() {}
    // Asked before the screen closes; false keeps it open.
    virtual bool FormCloseQuery() { return true; }
    // Runs when the screen closes: the base closes its queries.
    virtual void FormClose();
    // Key preview: the base moves the focus on Enter. Return true when the key was handled.
    virtual bool FormKeyDown(QKeyEvent *event);

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QMdiSubWindow *subWindow() const;

    QVBoxLayout *m_content = nullptr;
    TQuery *m_privateQuery = nullptr;
    QPointer<TfrmBase> m_owner;
    QList<QPointer<TfrmBase>> m_owned;
    bool m_shown = false;
    bool m_closed = false;
};
