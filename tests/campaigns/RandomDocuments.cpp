/*
 * Drives the application's document lists, editors and opening stock dialog with random input to
 * create, change and delete stock documents. Every choice is drawn from one mt19937 seeded at
 * construction, so a seed and the same options reproduce the same sequence of draws. step picks an
 * operation and routes it to newDocument, changeDocument or openingStock. Each of these ends in
 * finish, which classifies the outcome from the messages the screens showed and from the log lines
 * written since the step began. Every screen is closed after each step and in the destructor, so
 * each operation starts from no open screen.
 */
#include "RandomDocuments.h"

#include "ScriptedMessages.h"
#include "untCkList.h"
#include "untCkthList.h"
#include "untDates.h"
#include "untDb.h"
#include "untDocEdit.h"
#include "untKccsh.h"
#include "untLog.h"
#include "untRecords.h"
#include "untRkList.h"
#include "untRktcList.h"
#include "untZzcxList.h"
#include "unttpList.h"

#include <QAction>
#include <QApplication>
#include <QFile>

#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString kID = QStringLiteral("ID");
const QString kStuffID = QStringLiteral("StuffID");
const QString kAmount = QStringLiteral("Amount");

// The number is zero-padded to two digits, so code("I", 3) gives "I03"; rightJustified does not
// truncate, so 123 gives "I123".
QString code(const char *prefix, int n) {
    return QString::fromLatin1(prefix) + QString::number(n).rightJustified(2, QLatin1Char('0'));
}

// After the deletes, deferred deletions are flushed and events processed, so no screen or pending
// deletion carries over into the next step.
void closeEveryScreen() {
    for (TfrmBase *screen : TfrmBase::openScreens())
        delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

void SeedRandomMasterData(Database &db, int warehouses, int items) {
    // All master rows go in one transaction, committed only after the last insert.
    Transaction tx(db);
    for (int w = 1; w <= warehouses; ++w)
        db.exec(QStringLiteral("insert into Ck (ID, [Name]) values (?, ?)"),
                {QStringLiteral("W%1").arg(w), QStringLiteral("仓库%1").arg(w)});
    for (int i = 1; i <= items; ++i)
        db.exec(
            QStringLiteral("insert into Stuff (ID, [Name], Unit, LbID, PYJM, WBJM, [Stop]) "
                           "values (?, ?, '个', ?, ?, ?, 0)"),
            {code("I", i), QStringLiteral("物品%1").arg(i), code("L", i % 3), code("WP", i), code("WB", i)});
    db.exec(QStringLiteral("insert into [Client] (ID, [Type], [Name], Linkman) values "
                           "('S01', '供应商', '甲供应', '王经理'), ('C01', '客户', '乙客户', '李经理')"));
    tx.commit();
}

// One document kind as its list offers it.
struct RandomDocumentOperations::Kind {
    const char *title;
    // Each call creates a new list screen on the heap. Nothing here deletes it directly;
    // closeEveryScreen deletes whatever TfrmBase::openScreens lists.
    std::function<TfrmDocList *()> list;
    int assembly;        // 0: none, 1: assembly, 2: disassembly (opened through the assembly list)
    bool transfer;       // a second warehouse
    bool takesStock;     // every line takes stock out of the header's warehouse (tested when forbidden)
    const char *header;  // header table
    // Inserted verbatim into the where clause of randomStored's queries.
    const char *stored;  // condition that selects its stored documents
    const char *partner; // typed into the partner box; nullptr: no partner
};

RandomDocumentOperations::RandomDocumentOperations(Database &db, ScriptedMessages &messages, quint32 seed,
                                                   RandomOperationsOptions options)
    : m_db(db), m_messages(messages), m_options(options), m_random(seed) {}

RandomDocumentOperations::~RandomDocumentOperations() {
    closeEveryScreen();
}

namespace {

template <class List> std::function<TfrmDocList *()> make() {
    return [] {
        return new List;
    };
}

const std::vector<RandomDocumentOperations::Kind> &kinds() {
    // Built once on first use. Assembly and disassembly share the assembly list and are told apart
    // by `assembly` and by their `stored` condition.
    static const std::vector<RandomDocumentOperations::Kind> all = {
        {"入库单", make<TfrmRkList>(), 0, false, false, "WlrkMaster", "[Code] = '*001'", "S01"},
        {"入库退货单", make<TfrmRktcList>(), 0, false, true, "WlrkMaster", "[Code] = '*002'", "S01"},
        {"出库单", make<TfrmCkList>(), 0, false, true, "WlckMaster", "[Code] = '*003'", "C01"},
        {"出库退货单", make<TfrmCkthList>(), 0, false, false, "WlckMaster", "[Code] = '*004'", "C01"},
        {"调拨单", make<TfrmTpList>(), 0, true, false, "WltpMaster", "1 = 1", nullptr},
        {"组装单", make<TfrmZzcxList>(), 1, false, false, "ZzcxMaster", "Kind = '组装单'", nullptr},
        {"拆卸单", make<TfrmZzcxList>(), 2, false, false, "ZzcxMaster", "Kind = '拆卸单'", nullptr},
    };
    return all;
}

} // namespace

QString RandomDocumentOperations::item() {
    // Drawn from 1 to m_options.items, so the default eight items give I01 to I08.
    return code("I", uniform(1, m_options.items));
}

QString RandomDocumentOperations::warehouse() {
    return QStringLiteral("W%1").arg(uniform(1, m_options.warehouses));
}

RandomDocumentOperations::Result RandomDocumentOperations::step() {
    m_messages.clear();
    // Records the log's current size so that logTail later returns only what this step wrote.
    m_logSize = QFileInfo(LogFilePath()).size();
    // Negative stock is allowed only when the option is on and a coin flip succeeds; otherwise
    // HKCCK is false, i.e. forbidden.
    GSSSInfo().HKCCK = m_options.switchNegativeStock && chance(0.5);
    Result result;
    // Roll 0–3 opens stock (unless stockSafe), 0–54 adds, 55–84 changes and 85–99 deletes. A roll
    // of 90 on an issue kind therefore deletes one. With stockSafe, kinds that do not take stock
    // are only ever added.
    const int roll = uniform(0, 99);
    if (!m_options.stockSafe && roll < 4) {
        result = openingStock();
    } else {
        // The kind is drawn only when no opening stock is done, so this draw and the roll fix the
        // order of random numbers a seed replays.
        const Kind &kind = kinds()[size_t(uniform(0, int(kinds().size()) - 1))];
        const bool changeable = !m_options.stockSafe || kind.takesStock;
        if (roll < 55 || !changeable)
            result = newDocument(kind);
        else
            result = changeDocument(kind, roll >= 85);
    }
    closeEveryScreen();
    static const char *outcomes[] = {"saved", "refused", "failed"};
    // The tally key is the operation plus its outcome word, e.g. "修改 调拨单 refused"; the array
    // follows the order of Outcome.
    ++m_tally[result.operation + QLatin1Char(' ') + QLatin1String(outcomes[int(result.outcome)])];
    return result;
}

void RandomDocumentOperations::typeLine(TDataSet *lines, bool fresh) {
    // A fresh line reuses the current row only when that row is being edited and still has no
    // item; otherwise a row is appended. A non-fresh line edits the current row.
    if (fresh && (lines->isEmpty() || !lines->editing() || !lines->value(kStuffID).isNull()))
        lines->append();
    else if (!lines->editing())
        lines->edit();
    lines->setValue(kStuffID, item()); // typed item code: the editor looks the item up
    lines->setValue(kAmount, uniform(1, 20));
    // Unit prices are multiples of 0.25 from 0.25 to 10.
    lines->setValue(QStringLiteral("UnitPrice"), uniform(1, 40) * 0.25);
    lines->post();
}

void RandomDocumentOperations::fillLines(TfrmDocEdit *doc, bool lower, int count) {
    // `lower` selects the second line grid, AQryRight; it is made current before any line is typed
    // into it.
    TDataSet *lines = lower ? doc->AQryRight : doc->AQryList;
    doc->SetCurrentLines(lines);
    for (int i = 0; i < count; ++i)
        typeLine(lines, true);
}

RandomDocumentOperations::Result RandomDocumentOperations::newDocument(const Kind &kind) {
    Result result;
    result.operation = QStringLiteral("新增 ") + QString::fromUtf8(kind.title);
    TfrmDocList *list = kind.list();
    list->showScreen();
    // Assembly kinds open through the assembly list's AppendDocument, with true for disassembly;
    // the others open an editor in new mode.
    TfrmDocEdit *doc = kind.assembly ? static_cast<TfrmZzcxList *>(list)->AppendDocument(kind.assembly == 2)
                                     : list->OpenEditor(TfrmEditorBase::omNew);
    const QString out = warehouse();
    doc->edtWarehouse->chooseKey(out);
    if (kind.transfer) {
        QString in = warehouse();
        // Redraws until the receiving warehouse differs from the issuing one; with a single
        // warehouse the same one is kept.
        while (m_options.warehouses > 1 && in == out)
            in = warehouse();
        doc->edtInWarehouse->chooseKey(in);
    }
    if (kind.partner && doc->edtSupplier) {
        doc->edtSupplier->setText(QString::fromLatin1(kind.partner));
        // Calls the exit handler after typing, as leaving the partner box would.
        doc->edtSupplierExit();
    }
    // Three in ten new documents are dated 1 to backdateDays days back, at midnight.
    if (chance(0.3))
        doc->AQryMaster->setValue(
            QStringLiteral("Date"),
            QDateTime(Today().addDays(-uniform(1, m_options.backdateDays)), QTime(0, 0)));
    fillLines(doc, false, uniform(1, 4));
    if (doc->AQryRight)
        fillLines(doc, true, uniform(1, 3));
    // finish turns SaveDocument's result into the step's outcome.
    return finish(result, doc->SaveDocument());
}

QString RandomDocumentOperations::randomStored(const Kind &kind) {
    const QString table = QString::fromLatin1(kind.header), where = QString::fromUtf8(kind.stored);
    const int count =
        m_db.scalar(QStringLiteral("select count(*) from %1 where %2").arg(table, where)).toInt();
    // An empty number makes changeDocument add a new document instead.
    if (count == 0)
        return {};
    // With recentDocuments 5 and 12 stored, the offset is 0–4 over IDs in descending order, so one
    // of the five highest numbers is chosen.
    const int among = m_options.recentDocuments > 0 ? std::min(count, m_options.recentDocuments) : count;
    return m_db
        .scalar(QStringLiteral("select ID from %1 where %2 order by ID desc limit 1 offset %3")
                    .arg(table, where)
                    .arg(uniform(0, among - 1)))
        .toString();
}

RandomDocumentOperations::Result RandomDocumentOperations::changeDocument(const Kind &kind, bool remove) {
    const QString number = randomStored(kind);
    if (number.isEmpty())
        return newDocument(kind);
    Result result;
    result.operation =
        (remove ? QStringLiteral("删除 ") : QStringLiteral("修改 ")) + QString::fromUtf8(kind.title);
    TfrmDocList *list = kind.list();
    list->showScreen();
    // The list's date range runs from 2000 to a year ahead, so back-dated documents still show up
    // for locate.
    list->dtp1->setDate(QDate(2000, 1, 1));
    list->dtp2->setDate(Today().addYears(1));
    list->RefreshData();
    if (!list->AQryMaster->locate(kID, number)) {
        // Deleted by another workstation since it was chosen.
        result.outcome = Outcome::Refused;
        result.message = QStringLiteral("单据已不存在");
        return result;
    }
    TfrmDocEdit *doc = list->OpenEditor(TfrmEditorBase::omEdit);
    if (!doc) { // deleted elsewhere after the list was read
        result.outcome = Outcome::Refused;
        result.message = m_messages.lastText();
        return result;
    }
    if (remove) {
        // The scripted yes answers the delete confirmation. Success is judged only by whether the
        // delete-failure message was among those shown.
        m_messages.script({mbYes});
        doc->findChild<QAction *>(QStringLiteral("btnDel"))->trigger();
        const bool failed =
            std::any_of(m_messages.shown().begin(), m_messages.shown().end(),
                        [](const MessageRequest &m) { return m.text == QStringLiteral("删除数据失败"); });
        return finish(result, !failed);
    }
    // Each line is kept, changed, given another item or removed; then lines are added.
    for (TDataSet *lines : {doc->AQryList, doc->AQryRight}) {
        if (!lines)
            continue;
        doc->SetCurrentLines(lines);
        lines->first();
        // Per line: 15% deleted (without next), 30% new amount, 10% retyped with another item, 45%
        // kept.
        while (!lines->eof()) {
            const int what = uniform(0, 99);
            if (what < 15) {
                lines->deleteRecord();
                continue;
            }
            if (what < 45) {
                lines->edit();
                lines->setValue(kAmount, uniform(1, 20));
                lines->post();
            } else if (what < 55) {
                typeLine(lines, false);
            }
            lines->next();
        }
        // Zero to two new lines per grid.
        for (int added = uniform(0, 2); added > 0; --added)
            typeLine(lines, true);
    }
    if (chance(0.2))
        doc->AQryMaster->setValue(
            QStringLiteral("Date"),
            QDateTime(Today().addDays(-uniform(0, m_options.backdateDays)), QTime(0, 0)));
    if (!kind.transfer && chance(0.1))
        doc->edtWarehouse->chooseKey(warehouse());
    return finish(result, doc->SaveDocument());
}

RandomDocumentOperations::Result RandomDocumentOperations::openingStock() {
    Result result;
    result.operation = QStringLiteral("库存初始化");
    TfrmKccsh dialog;
    dialog.show();
    for (int changes = uniform(1, 4); changes > 0; --changes) {
        // Picks one to four random warehouse and item rows; a pair the dialog cannot locate is
        // skipped without replacement.
        if (!dialog.AQryMaster->locate(QStringLiteral("WarehouseID;StuffID"), {warehouse(), item()}))
            continue;
        dialog.AQryMaster->edit();
        // One in five amounts is set to null; the others run from 0 to 30, with money in steps of
        // 0.5 up to 50.
        dialog.AQryMaster->setValue(kAmount, chance(0.2) ? QVariant() : QVariant(uniform(0, 30)));
        dialog.AQryMaster->setValue(QStringLiteral("Money"), uniform(0, 100) * 0.5);
        dialog.AQryMaster->post();
    }
    return finish(result, dialog.Save());
}

RandomDocumentOperations::Result RandomDocumentOperations::finish(Result result, bool saved) {
    // A successful save returns with an empty message.
    if (saved) {
        result.outcome = Outcome::Saved;
        return result;
    }
    QStringList told;
    for (const MessageRequest &m : m_messages.shown())
        told << m.text;
    // Every message shown during the step is joined with " / ". The shortage text makes it
    // Refused; anything else is Failed, with this step's log lines appended in brackets.
    result.message = told.join(QStringLiteral(" / "));
    const bool shortage = result.message.contains(QStringLiteral("库存不足"));
    result.outcome = shortage ? Outcome::Refused : Outcome::Failed;
    if (!shortage)
        result.message += QStringLiteral(" [") + logTail() + QLatin1Char(']');
    return result;
}

// Reads the log from the offset recorded at the step's start and moves the offset to the end, so
// consecutive calls never repeat text; an unreadable log gives an empty string.
QString RandomDocumentOperations::logTail() {
    QFile log(LogFilePath());
    if (!log.open(QIODevice::ReadOnly))
        return {};
    log.seek(m_logSize);
    const QString tail = QString::fromUtf8(log.readAll()).trimmed();
    m_logSize = log.size();
    return tail;
}
