/*
 * Keeps a cursor over m_view, a list of slot numbers into m_rows, and moves the data set between
 * browse, edit and insert states. Cursor moves, append and insert first call checkBrowseMode,
 * which posts a modified buffer or cancels an unmodified one, so a pending edit never survives a
 * scroll. Edits go into m_buffer; post writes it through writeRecordNow unless updates are cached,
 * then packs it back into the row's slot. A new row gets a slot at the end of m_rows and appears
 * in the view at once, marked by m_pendingInsertSlot until it is posted or dropped. Events fire in
 * before/after pairs around each change, and view changes are announced in about-to/done pairs.
 */
#include "untDataSet.h"
#include "untDataSetInternal.h"

#include "untSimpleBase.h"

#include <algorithm>

// The cursor and the states browse, edit and insert with their events.

using namespace datasetinternal;

// ---- Cursor -------------------------------------------------------------------------------------

int TDataSet::recordCount() const {
    // A row being inserted sits in the view but is not counted until posted: with 5 rows in view
    // and one pending insert this gives 4.
    return int(m_view.size()) - (m_pendingInsertSlot >= 0 ? 1 : 0);
}

// Maps the cursor's view position to its slot in m_rows; -1 when there is no current row, as when
// an empty view leaves m_cur at -1.
int TDataSet::currentSlot() const {
    return m_cur >= 0 && m_cur < int(m_view.size()) ? m_view[size_t(m_cur)] : -1;
}

void TDataSet::first() {
    requireActive();
    checkBrowseMode();
    fire(beforeScroll);
    // On an empty view the cursor is -1 and bof and eof are both true.
    m_cur = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyCursor();
    fire(afterScroll);
}

void TDataSet::last() {
    requireActive();
    checkBrowseMode();
    fire(beforeScroll);
    // On an empty view this also yields -1, and only then is bof set.
    m_cur = int(m_view.size()) - 1;
    m_eof = true;
    m_bof = m_view.empty();
    notifyCursor();
    fire(afterScroll);
}

void TDataSet::next() {
    moveBy(1);
}
void TDataSet::prior() {
    moveBy(-1);
}

void TDataSet::moveBy(int distance) {
    requireActive();
    checkBrowseMode();
    // With no rows nothing scrolls and no scroll events fire; both ends are flagged.
    if (m_view.empty()) {
        m_bof = m_eof = true;
        return;
    }
    if (distance == 0)
        return;
    fire(beforeScroll);
    // With 3 rows and the cursor on 2, next gives target 3, which is clamped to 2 with eof set;
    // afterScroll still fires, but notifyCursor is skipped because the row did not change.
    int target = m_cur + distance;
    m_bof = m_eof = false;
    if (target >= int(m_view.size())) {
        target = int(m_view.size()) - 1;
        m_eof = true;
    }
    if (target < 0) {
        target = 0;
        m_bof = true;
    }
    const bool moved = target != m_cur;
    m_cur = target;
    if (moved)
        notifyCursor();
    fire(afterScroll);
}

void TDataSet::setRecNo(int row) {
    requireActive();
    if (m_notifying)
        return; // a grid reacting to a row being added or removed
    if (row < 0 || row >= rowCount() || row == m_cur)
        return;
    // The target is remembered as a slot, not a position.
    const int targetSlot = m_view[size_t(row)];
    checkBrowseMode(); // may drop a new row and shift the positions
    // Looking the slot up again gives its position after any shift; if the target was the dropped
    // new row itself, it is gone and the cursor does not move.
    const auto it = std::find(m_view.begin(), m_view.end(), targetSlot);
    if (it == m_view.end())
        return;
    scrollTo(int(it - m_view.begin()));
}

void TDataSet::scrollTo(int row) {
    // Both end flags are cleared without checking whether the row is the first or last; the shown
    // callers pass positions found in the view.
    if (row == m_cur)
        return;
    fire(beforeScroll);
    m_cur = row;
    m_bof = m_eof = false;
    notifyCursor();
    fire(afterScroll);
}

TDataSet::Bookmark TDataSet::bookmark() const {
    // A bookmark is the current slot number rather than a view position, so gotoBookmark finds the
    // row again by searching the view; it is -1 when there is no current row.
    return currentSlot();
}

bool TDataSet::gotoBookmark(Bookmark bm) {
    requireActive();
    // The first check keeps an unknown bookmark from posting or cancelling the current edit; the
    // second is needed because cancelling an insert can remove the bookmarked row.
    const auto it = std::find(m_view.begin(), m_view.end(), bm);
    if (it == m_view.end())
        return false;
    checkBrowseMode();
    const auto again = std::find(m_view.begin(), m_view.end(), bm);
    if (again == m_view.end())
        return false;
    scrollTo(int(again - m_view.begin()));
    return true;
}

// ---- Editing ------------------------------------------------------------------------------------

void TDataSet::requireActive() const {
    if (!active())
        throw DataSetError(QStringLiteral("数据集没有打开"));
}

void TDataSet::requireEditing() const {
    if (!editing())
        throw DataSetError(QStringLiteral("数据集不在编辑或插入状态"));
}

void TDataSet::setState(DataSetState state) {
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged();
}

void TDataSet::fire(const TNotifyEvent &event) {
    if (event)
        event(*this);
}

TNotifyEvent::Id TNotifyEvent::connect(Handler handler) {
    // Ids only increase, so a later connect does not hand out the id of a disconnected handler.
    const Id id = m_nextId++;
    m_added.emplace_back(id, std::move(handler));
    return id;
}

void TNotifyEvent::disconnect(Id id) {
    m_added.erase(
        std::remove_if(m_added.begin(), m_added.end(), [id](const auto &h) { return h.first == id; }),
        m_added.end());
}

void TNotifyEvent::operator()(TDataSet &ds) const {
    // Handlers may connect, disconnect or replace handlers while they run: call copies.
    const auto added = m_added;
    const Handler own = m_own;
    // Connected handlers run first, in connect order, then the owner's own handler.
    for (const auto &h : added)
        h.second(ds);
    if (own)
        own(ds);
}

void TEventLinks::connect(TDataSet *ds, TNotifyEvent TDataSet::*event, TNotifyEvent::Handler handler) {
    // The data set, the member event and the id are kept so disconnectAll can remove exactly these
    // handlers.
    m_links.push_back({ds, event, (ds->*event).connect(std::move(handler))});
}

void TEventLinks::disconnectAll() {
    // Links whose data set pointer is null are skipped; the list is cleared either way.
    for (const Link &link : m_links)
        if (link.ds)
            ((*link.ds).*link.event).disconnect(link.id);
    m_links.clear();
}

void TDataSet::checkBrowseMode() {
    if (!editing())
        return;
    // An edit with changes is posted, which may throw. An edit without changes is cancelled, so a
    // new row nobody typed into disappears.
    if (m_modified)
        post();
    else
        cancel();
}

void TDataSet::append() {
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    fire(beforeScroll);
    // An appended row goes at the end of the view, while insert places it before the current row,
    // or at 0 when there is no cursor.
    startInsert(int(m_view.size()));
}

void TDataSet::insert() {
    requireActive();
    checkBrowseMode();
    fire(beforeInsert);
    fire(beforeScroll);
    startInsert(m_cur < 0 ? 0 : m_cur);
}

void TDataSet::startInsert(int viewPos) {
    // The new slot is the next index of m_rows; m_status and m_gone grow alongside it so all three
    // stay indexed by slot.
    const int slot = int(m_rows.size());
    m_buffer = QVector<QVariant>(m_dataFieldCount);
    // A blank packed row holds the place at once, so currentSlot and views see a real slot while
    // the row is being inserted.
    m_rows.push_back(m_arena->pack(m_buffer));
    m_status.push_back(UpdateStatus::Unmodified);
    m_gone.push_back(false);
    notifyAboutToInsert(viewPos);
    m_view.insert(m_view.begin() + viewPos, slot);
    m_cur = viewPos;
    m_pendingInsertSlot = slot;
    m_assigned.assign(size_t(m_dataFieldCount), false);
    m_modified = false;
    m_bof = m_eof = false;
    notifyInserted(viewPos);
    setState(DataSetState::Insert);
    notifyCursor();
    {
        // The handlers run with m_defaultsPhase set. m_modified is reset after them, so a row
        // holding only their defaults counts as unchanged and checkBrowseMode cancels it rather
        // than posting it.
        FlagGuard defaults(m_defaultsPhase, true);
        fire(onNewRecord);
        fire(afterInsert);
    }
    m_modified = false;
    fire(afterScroll);
}

void TDataSet::edit() {
    requireActive();
    if (editing())
        return;
    // Editing an empty data set starts an append instead.
    if (m_view.empty()) {
        append();
        return;
    }
    fire(beforeEdit);
    // The buffer starts as a decoded copy of the row; the row's packed bytes stay untouched until
    // post.
    m_buffer = decodeSlot(currentSlot());
    m_assigned.assign(size_t(m_dataFieldCount), false);
    m_modified = false;
    setState(DataSetState::Edit);
    {
        FlagGuard defaults(m_defaultsPhase, true);
        fire(afterEdit);
    }
    m_modified = false;
}

void TDataSet::checkRequired() const {
    for (int i = 0; i < m_dataFieldCount; ++i) {
        const FieldDef &d = m_fields[size_t(i)];
        if (!d.required)
            continue;
        const QVariant &v = m_buffer.at(i);
        // A value counts as missing when it is null, invalid, or a string of only whitespace; "  "
        // fails a required field.
        const bool missing = v.isNull() || !v.isValid() ||
                             (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty());
        if (missing)
            throw DataSetError(QStringLiteral("字段 '%1' 必须有值").arg(d.name));
    }
}

void TDataSet::writeRecordNow() {
    const int slot = currentSlot();
    if (m_state == DataSetState::Insert) {
        // In insert mode the write may return a counter value, which is copied into the buffer so
        // the packed row carries it.
        const QVariant counter = writeInsert(m_buffer, m_assigned);
        if (counter.isValid() && m_counterField >= 0)
            m_buffer[m_counterField] = counter;
    } else {
        // The row's packed bytes still hold the values from before the edit, so the update
        // compares them with the buffer.
        writeUpdate(decodeSlot(slot), m_buffer);
    }
}

void TDataSet::post() {
    requireActive();
    if (!editing())
        return;
    fire(beforePost);
    // The loop repeats until the check and write succeed or the handler gives up. Retry runs them
    // again, Abort turns the error into EAbort, and anything else rethrows the original. An EAbort
    // from inside passes straight through without asking onPostError.
    for (;;) {
        try {
            checkRequired();
            if (!m_cachedUpdates)
                writeRecordNow();
            break;
        } catch (const EAbort &) {
            throw;
        } catch (const std::exception &e) {
            DataAction action = DataAction::Fail;
            if (onPostError) {
                // The handler is copied first so it can reassign onPostError while it runs.
                const PostErrorHandler handler = onPostError;
                action = handler(*this, e);
            }
            if (action == DataAction::Retry)
                continue;
            if (action == DataAction::Abort)
                throw EAbort();
            throw;
        }
    }
    // This is reached only after a successful check, and a write when updates are not cached; with
    // cached updates the row is only marked.
    const int slot = currentSlot();
    const uint8_t *packed = m_arena->pack(m_buffer);
    if (m_state == DataSetState::Insert) {
        if (m_cachedUpdates) {
            m_status[size_t(slot)] = UpdateStatus::Inserted;
            m_inserts[slot] = PendingInsert{m_assigned};
        }
        m_pendingInsertSlot = -1;
    } else if (m_cachedUpdates) {
        UpdateStatus &status = m_status[size_t(slot)];
        // The bytes from before the first change are kept once in m_stored; later edits of the
        // same row keep that original, so applyUpdates compares against what the database holds.
        if (status == UpdateStatus::Unmodified) {
            m_stored[slot] = m_rows[size_t(slot)];
            status = UpdateStatus::Modified;
        } else if (status == UpdateStatus::Inserted) {
            // A cached insert that is edited again stays an insert; its assigned flags are merged
            // so every field set in any edit gets written.
            std::vector<bool> &assigned = m_inserts[slot].assigned;
            for (size_t i = 0; i < assigned.size() && i < m_assigned.size(); ++i)
                assigned[i] = assigned[i] || m_assigned[i];
        }
    }
    m_rows[size_t(slot)] = packed;
    m_buffer.clear();
    m_modified = false;
    setState(DataSetState::Browse);
    notifyRow(m_cur);
    fire(afterPost);
}

void TDataSet::dropPendingInsertRow() {
    const int pos = m_cur;
    // The slot stays in m_rows and is only marked gone, so the slot numbers of other rows never
    // shift.
    m_gone[size_t(m_pendingInsertSlot)] = true;
    notifyAboutToRemove(pos);
    m_view.erase(m_view.begin() + pos);
    m_pendingInsertSlot = -1;
    // The cursor keeps its position or falls back to the last row; dropping the only row leaves
    // -1.
    m_cur = std::min(pos, int(m_view.size()) - 1);
    m_bof = m_cur <= 0;
    m_eof = m_view.empty();
    notifyRemoved(pos);
    notifyCursor();
}

void TDataSet::cancel() {
    if (!editing())
        return;
    fire(beforeCancel);
    // The state has to be read before the row is dropped and the state reset.
    const bool droppedNew = m_state == DataSetState::Insert;
    m_buffer.clear();
    m_modified = false;
    if (droppedNew)
        dropPendingInsertRow();
    setState(DataSetState::Browse);
    if (!droppedNew)
        notifyRow(m_cur);
    fire(afterCancel);
    // afterScroll fires only when a row remains to land on.
    if (droppedNew && !m_view.empty())
        fire(afterScroll);
}

void TDataSet::deleteRecord() {
    requireActive();
    // Deleting a row that is being inserted only cancels it.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (m_view.empty())
        throw DataSetError(QStringLiteral("不能在空数据集中删除记录"));
    const int slot = currentSlot();
    fire(beforeDelete);
    fire(beforeScroll);
    // Without cached updates the database delete runs before any local change, so a failed delete
    // leaves the row and state as they were.
    if (!m_cachedUpdates)
        writeDelete(decodeSlot(slot));
    const bool wasEditing = editing();
    m_buffer.clear();
    m_modified = false;
    if (m_cachedUpdates) {
        UpdateStatus &status = m_status[size_t(slot)];
        // A cached insert that is deleted was never written, so it is dropped outright instead of
        // becoming a Deleted entry.
        if (status == UpdateStatus::Inserted) {
            m_gone[size_t(slot)] = true;
            m_inserts.erase(slot);
            status = UpdateStatus::Unmodified;
        } else {
            // The original bytes are saved only if no earlier edit already saved them.
            if (status == UpdateStatus::Unmodified)
                m_stored[slot] = m_rows[size_t(slot)];
            status = UpdateStatus::Deleted;
        }
    } else {
        m_gone[size_t(slot)] = true;
    }
    const int pos = m_cur;
    notifyAboutToRemove(pos);
    m_view.erase(m_view.begin() + pos);
    m_cur = std::min(pos, int(m_view.size()) - 1);
    m_bof = m_cur <= 0;
    // eof is also set when the deleted row was the last one: with 3 rows and the cursor on 2, pos
    // 2 is past the new size of 2.
    m_eof = m_view.empty() || pos >= int(m_view.size());
    notifyRemoved(pos);
    // An edit on the deleted row ends without post or cancel events.
    if (wasEditing)
        setState(DataSetState::Browse);
    notifyCursor();
    fire(afterDelete);
    fire(afterScroll);
}
