/*
 * Runs the "report" command-line mode. It recognises the mode in argv, parses a report name and
 * its options into a ReportCommand, opens the configured database and computes a stock or movement
 * report. The result is written as CSV, JSON or PDF, either to stdout or to a file.
 * RunReportCommand drives the order: parse, open, set the shared connection, reload settings,
 * compute, format, clear the shared connection, write. Usage errors and unknown IDs exit with
 * status 2, while I/O, template and database errors exit with 1. Report kinds come from a fixed
 * table of four stock reports plus one entry per movement report.
 */
#include "untReportCommand.h"

#include "untApplication.h"
#include "untConfiguredDatabase.h"
#include "untDM.h"
#include "untDates.h"
#include "untDb.h"
#include "untDisplayFormat.h"
#include "untMovementReportBase.h"
#include "untMovementReports.h"
#include "untPrint.h"
#include "untRecords.h"
#include "untReportPreview.h"
#include "untReportRender.h"
#include "untSchema.h"
#include "untSettings.h"
#include "untStartup.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>

namespace {

// The fixed kinds carry a name and a template; movement entries leave both null, because their
// name and template come from the MovementReport itself.
struct ReportKind {
    const char *name;
    const char *templateName;
    QStringList options; // options besides --format and --out
};

// The fixed table is searched first, then the movement reports by name, whose entries sit at the
// same index as in MovementReports(); an unknown name gives nullptr.
const ReportKind *reportKind(const QString &name) {
    static const ReportKind kinds[] = {
        {"stock", "kcb", {QStringLiteral("warehouse"), QStringLiteral("category"), QStringLiteral("find")}},
        {"shortage", "kcdqb", {QStringLiteral("warehouse")}},
        {"balance-detail",
         "crc",
         {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("warehouse"),
          QStringLiteral("category")}},
        {"balance-summary",
         "crc2",
         {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("warehouse"),
          QStringLiteral("category")}},
    };
    for (const ReportKind &k : kinds)
        if (name == QLatin1String(k.name))
            return &k;
    // The movement reports: the period, their filters and, for a summary, the grouping.
    static const std::vector<ReportKind> movements = [] {
        // Built once, on the first lookup that passes the fixed table; each entry accepts the
        // period, one option per filter key and, for grouped reports, "group".
        std::vector<ReportKind> out;
        for (const MovementReport &r : MovementReports()) {
            QStringList options{QStringLiteral("from"), QStringLiteral("to")};
            for (const MovementFilter &f : r.filters)
                options << f.key;
            if (r.grouped)
                options << QStringLiteral("group");
            out.push_back({nullptr, nullptr, options});
        }
        return out;
    }();
    for (int i = 0; i < MovementReports().size(); ++i)
        if (name == MovementReports().at(i).name)
            return &movements[size_t(i)];
    return nullptr;
}

QString reportNames() {
    QStringList names{QStringLiteral("stock"), QStringLiteral("shortage"), QStringLiteral("balance-detail"),
                      QStringLiteral("balance-summary")};
    for (const MovementReport &r : MovementReports())
        names << r.name;
    return names.join(QStringLiteral(", "));
}

// Only the exact yyyy-MM-dd form parses; any other text gives an invalid QDate, which the caller
// rejects.
QDate parseDate(const QString &text) {
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

// The shown text of a value, as the grid formats it with the rule settings.
QString displayed(const ReportField &field, const QVariant &value) {
    // A missing or null value becomes an empty cell.
    if (!value.isValid() || value.isNull())
        return {};
    // The number patterns are read from the rule settings on each call, so they reflect
    // ReloadSettings in RunReportCommand.
    switch (field.kind) {
    case ReportValueKind::Quantity:
        return displayformat::formatNumber(value.toDouble(), GSSSInfo().SLFormat);
    case ReportValueKind::Price:
        return displayformat::formatNumber(value.toDouble(), GSSSInfo().DJFormat);
    case ReportValueKind::Money:
        return displayformat::formatNumber(value.toDouble(), GSSSInfo().JEFormat);
    case ReportValueKind::Date:
        // Dates drop their time part.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    case ReportValueKind::Text:
        break;
    }
    return value.toString();
}

// A cell is quoted only when it holds a comma, quote, CR or LF, and inner quotes are doubled:
// a"b,c becomes "a""b,c".
QString csvCell(const QString &text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

class CommandFailure : public std::runtime_error {
public:
    // The message is kept as a QString for stderr, next to the process exit status it maps to.
    CommandFailure(const QString &message, int status)
        : std::runtime_error(message.toStdString()), text(message), exitStatus(status) {}
    QString text;
    int exitStatus;
};

void requireExists(Database &db, const char *sql, const QString &id, const QString &what) {
    // An empty ID means the option was not given and skips the check; a count of zero fails with
    // status 2, for example "仓库 99 不存在".
    if (!id.isEmpty() && db.scalar(QString::fromLatin1(sql), {id}).toInt() == 0)
        throw CommandFailure(QStringLiteral("%1 %2 不存在").arg(what, id), 2);
}

std::unique_ptr<Database> openDatabase() {
    QString error;
    std::unique_ptr<Database> db = OpenConfiguredDatabase(QStringLiteral("ReportCommand"), &error);
    if (!db)
        throw CommandFailure(error, 1);
    return db;
}

// The movement report's query; a filter value must be one of its box's items.
MovementQuery movementQuery(Database &db, const MovementReport &r, const ReportCommand &c) {
    // Grouping starts at the default for grouped reports (0 otherwise), and --group replaces it;
    // ParseReportCommand has already accepted the key.
    MovementQuery q{c.from, c.to, c.filters, r.grouped ? r.defaultGrouping : 0};
    if (!c.group.isEmpty())
        q.grouping = r.groupingIndex(c.group);
    for (auto it = c.filters.begin(); it != c.filters.end(); ++it) {
        // Relies on ParseReportCommand having stored only keys that are this report's filters.
        const MovementFilter *f = r.filter(it.key());
        // A value is known when it is one of the fixed items or matches the first column of
        // listSql, ignoring case; the scan stops at the first match.
        bool known = f->fixed.contains(it.value());
        if (!f->listSql.isEmpty()) {
            QSqlQuery items = db.exec(f->listSql);
            while (!known && items.next())
                known = items.value(0).toString().compare(it.value(), Qt::CaseInsensitive) == 0;
        }
        if (!known)
            throw CommandFailure(QStringLiteral("%1 %2 不存在").arg(f->label, it.value()), 2);
    }
    return q;
}

// The box texts of the printout's filter line: the chosen item's name, or the "all" item.
QMap<QString, QString> movementFilterTexts(Database &db, const MovementReport &r, const ReportCommand &c) {
    // Each filter starts at its "all" text. A given value is shown as is when the filter has no
    // list, or else as the second column of a list row whose first column matches, ignoring case.
    // With no matching row the "all" text stays; when several rows match, the last one wins.
    QMap<QString, QString> texts;
    for (const MovementFilter &f : r.filters) {
        const QString value = c.filters.value(f.key);
        texts.insert(f.key, f.allText);
        if (value.isEmpty())
            continue;
        if (f.listSql.isEmpty()) {
            texts.insert(f.key, value);
            continue;
        }
        QSqlQuery items = db.exec(f.listSql);
        while (items.next())
            if (items.value(0).toString().compare(value, Qt::CaseInsensitive) == 0)
                texts.insert(f.key, items.value(1).toString());
    }
    return texts;
}

StockReportResult compute(Database &db, const ReportCommand &c) {
    if (const MovementReport *movement = FindMovementReport(c.name)) {
        const MovementQuery q = movementQuery(db, *movement, c);
        return RunStockReport(db, MovementReportSql(*movement, q, db.dialect()),
                              MovementReportFields(*movement, q.grouping));
    }
    // These checks apply to every non-movement kind and run before dispatch; an option that was
    // not given leaves its ID empty and skips its check.
    requireExists(db, "select count(*) from Ck where ID = ?", c.warehouseId, QStringLiteral("仓库"));
    requireExists(db, "select count(*) from CodeTree where [Code] = 'Wllb' and ID = ?", c.categoryId,
                  QStringLiteral("物品类别"));
    if (c.name == QLatin1String("stock")) {
        // --find searches all warehouses; parsing forbids combining it with --warehouse or
        // --category.
        if (c.findGiven)
            return RunStockReport(db, StockFindSql(c.find), StockOnHandFields());
        // A category also takes in its descendant categories.
        const QStringList categories =
            c.categoryId.isEmpty() ? QStringList() : CategoryWithDescendants(db, c.categoryId);
        return RunStockReport(db, StockOnHandSql(c.warehouseId, categories), StockOnHandFields());
    }
    if (c.name == QLatin1String("shortage"))
        return RunStockReport(db, ShortageSql(c.warehouseId), ShortageFields());
    // Only the two balance kinds reach this point, so anything other than balance-detail is the
    // summary.
    const InOutPeriod period{c.from, c.to, c.warehouseId, c.categoryId};
    if (c.name == QLatin1String("balance-detail"))
        return RunStockReport(db, PrepareInOutDetail(db, period), InOutDetailFields());
    return RunStockReport(db, PrepareInOutSummary(db, period), InOutSummaryFields());
}

QByteArray renderPdf(Database &db, const ReportCommand &c, const StockReportResult &result) {
    // Column names follow the field order, so each row's values line up with them by index.
    auto table = std::make_shared<ReportTable>([&] {
        QStringList names;
        for (const ReportField &f : result.fields)
            names << f.name;
        return names;
    }());
    for (const QVector<QVariant> &row : result.rows)
        table->appendRow(row);
    Report report;
    const MovementReport *movement = FindMovementReport(c.name);
    // For a non-movement kind, reportKind is non-null because parsing accepted the name.
    const QString templateName =
        movement ? movement->templateName : QString::fromLatin1(reportKind(c.name)->templateName);
    // A missing template fails here with status 1, whereas the interactive preview stays empty
    // instead.
    if (!report.loadFromFile(ReportTemplatePath(templateName)))
        throw CommandFailure(QStringLiteral("无法读取报表模板 %1").arg(ReportTemplatePath(templateName)), 1);
    report.setDataSet(QString::fromLatin1(kMasterDataSet), std::shared_ptr<const ReportDataSource>(table));
    // The company name is read directly from the Corp table.
    report.setMemoText(QStringLiteral("mmoCorpName"),
                       db.scalar(QStringLiteral("select CorpName from Corp")).toString());
    ReportFormats formats;
    if (movement) {
        // In a grouped report the first field is the grouping column, so its caption titles that
        // column.
        if (movement->grouped)
            report.setMemoText(QStringLiteral("mmoFieldCaption"), result.fields.first().caption);
        report.setMemoText(QStringLiteral("mmoInfo"),
                           MovementInfoText(*movement, c.from, c.to, movementFilterTexts(db, *movement, c)));
        formats = MovementReportNumberFormats(*movement);
    } else if (c.name == QLatin1String("stock")) {
        formats = DocumentNumberFormats();
    } else if (c.name == QLatin1String("shortage")) {
        formats = ShortageNumberFormats();
    } else {
        // The info line reads "日期:" followed by the two short dates joined by "/", then " 类别:" and
        // the category name or "<--全部类别-->"; the dates use the default locale set in
        // RunReportCommand.
        const QString category =
            c.categoryId.isEmpty()
                ? QStringLiteral("<--全部类别-->")
                : db.scalar(QStringLiteral("select Name from CodeTree where [Code] = 'Wllb' and ID = ?"),
                            {c.categoryId})
                      .toString();
        const QLocale locale;
        report.setMemoText(QStringLiteral("mmoInfo"),
                           QStringLiteral("日期:") + locale.toString(c.from, QLocale::ShortFormat) +
                               QLatin1Char('/') + locale.toString(c.to, QLocale::ShortFormat) +
                               QStringLiteral(" 类别:") + category);
        formats = c.name == QLatin1String("balance-detail") ? InOutDetailNumberFormats()
                                                            : InOutSummaryNumberFormats();
    }
    for (const ReportMemoFormat &f : formats)
        report.setNumberFormat(f.memo, f.kind);
    const PreparedReport pages = report.prepare();
    QString error;
    // The PDF is exported to "<out>.part", read back into memory and removed in both success and
    // failure, so writeOutput creates the final file; parsing guarantees that --out is set for
    // pdf.
    const QString path = c.out + QStringLiteral(".part");
    if (!exportReportToPdf(pages, path, templateName, &error)) {
        QFile::remove(path);
        throw CommandFailure(QStringLiteral("无法写入PDF: %1").arg(error), 1);
    }
    QFile file(path);
    // The open result is not checked; should it fail, readAll yields no bytes.
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    QFile::remove(path);
    return bytes;
}

void writeOutput(const ReportCommand &c, const QByteArray &bytes) {
    // Without --out the bytes go to stdout unchanged and are flushed at once.
    if (c.out.isEmpty()) {
        fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        fflush(stdout);
        return;
    }
    // QSaveFile replaces the target only on commit, so an existing file is left as it was when
    // writing fails.
    QSaveFile file(c.out);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CommandFailure(QStringLiteral("无法写入文件: %1").arg(c.out), 1);
}

} // namespace

// --home options are skipped (both "--home dir" and "--home=dir"), and the first other argument
// decides. For example, "--home d report stock" gives true, while "stock report" gives false.
bool IsReportCommand(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--home") {
            ++i;
            continue;
        }
        if (arg.startsWith("--home="))
            continue;
        return arg == "report";
    }
    return false;
}

// Dates default to the first of the current month through today. Options take the form --k=v or
// --k v. --format and --out are accepted for every kind, and other options are checked against the
// kind's list. A repeated option overwrites the earlier one.
bool ParseReportCommand(const QStringList &args, const QDate &today, ReportCommand *c, QString *error) {
    const auto fail = [error](const QString &message) {
        *error = message;
        return false;
    };
    if (args.isEmpty())
        return fail(QStringLiteral("缺少报表名称 (%1)").arg(reportNames()));
    c->name = args.first();
    const ReportKind *kind = reportKind(c->name);
    if (!kind)
        return fail(QStringLiteral("未知的报表: %1 (可用: %2)").arg(c->name, reportNames()));
    c->from = QDate(today.year(), today.month(), 1);
    c->to = today;
    for (int i = 1; i < args.size(); ++i) {
        QString option = args.at(i);
        QString value;
        if (!option.startsWith(QLatin1String("--")))
            return fail(QStringLiteral("多余的参数: %1").arg(option));
        option = option.mid(2);
        const int eq = option.indexOf(QLatin1Char('='));
        if (eq >= 0) {
            value = option.mid(eq + 1);
            option = option.left(eq);
        } else if (i + 1 < args.size()) {
            value = args.at(++i);
        } else {
            return fail(QStringLiteral("选项 --%1 缺少值").arg(option));
        }
        // These two options are handled before the kind check, so every report accepts them.
        if (option == QLatin1String("format")) {
            if (value != QLatin1String("csv") && value != QLatin1String("json") &&
                value != QLatin1String("pdf"))
                return fail(QStringLiteral("未知的格式: %1 (可用: csv, json, pdf)").arg(value));
            c->format = value;
        } else if (option == QLatin1String("out")) {
            if (value.isEmpty())
                return fail(QStringLiteral("--out 需要文件名"));
            c->out = value;
        } else if (!kind->options.contains(option)) {
            return fail(QStringLiteral("报表 %1 不接受选项 --%2").arg(c->name, option));
        } else if (option == QLatin1String("from") || option == QLatin1String("to")) {
            const QDate date = parseDate(value);
            if (!date.isValid())
                return fail(QStringLiteral("无效的日期: %1 (格式 yyyy-mm-dd)").arg(value));
            (option == QLatin1String("from") ? c->from : c->to) = date;
        } else if (const MovementReport *movement = FindMovementReport(c->name)) {
            if (option == QLatin1String("group")) {
                if (movement->groupingIndex(value) < 0) {
                    QStringList keys;
                    for (const MovementGrouping &g : movement->groupings)
                        keys << g.key;
                    return fail(QStringLiteral("未知的汇总方式: %1 (可用: %2)")
                                    .arg(value, keys.join(QStringLiteral(", "))));
                }
                c->group = value;
            } else {
                c->filters.insert(option, value);
            }
        } else if (option == QLatin1String("warehouse")) {
            c->warehouseId = value;
        } else if (option == QLatin1String("category")) {
            c->categoryId = value;
        } else {
            c->find = value;
            c->findGiven = true;
        }
    }
    // Checked after all options, so --to may come before --from.
    if (c->from > c->to)
        return fail(QStringLiteral("开始日期晚于结束日期"));
    if (c->findGiven && (!c->warehouseId.isEmpty() || !c->categoryId.isEmpty()))
        return fail(
            QStringLiteral("--find 按物品编码或名称查找所有仓库, 不能与 --warehouse 或 --category 同用"));
    // PDF goes through a file, so it cannot stream to stdout.
    if (c->format == QLatin1String("pdf") && c->out.isEmpty())
        return fail(QStringLiteral("pdf 格式需要 --out 文件"));
    return true;
}

// The header lists shown fields only, with a group caption written as "group|caption". Values are
// formatted as on the grid, each line ends in CRLF (including the last) and the text is UTF-8.
QByteArray FormatReportCsv(const StockReportResult &result) {
    QStringList lines;
    QStringList titles;
    for (const ReportField &f : result.fields)
        if (f.shown())
            titles << csvCell(f.group.isEmpty() ? f.caption : f.group + QLatin1Char('|') + f.caption);
    lines << titles.join(QLatin1Char(','));
    for (int r = 0; r < result.rows.size(); ++r) {
        QStringList cells;
        for (int i = 0; i < result.fields.size(); ++i)
            if (result.fields.at(i).shown())
                cells << csvCell(displayed(result.fields.at(i), result.rows.at(r).at(i)));
        lines << cells.join(QLatin1Char(','));
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// The output is an array of objects keyed by field name, holding shown fields only. Numbers are
// raw doubles rather than formatted text, a date at midnight is written date-only, other dates are
// written in ISO date-time form, and missing values become null.
QByteArray FormatReportJson(const StockReportResult &result) {
    QJsonArray rows;
    for (const QVector<QVariant> &row : result.rows) {
        QJsonObject o;
        for (int i = 0; i < result.fields.size(); ++i) {
            const ReportField &f = result.fields.at(i);
            if (!f.shown())
                continue;
            const QVariant &v = row.at(i);
            if (!v.isValid() || v.isNull())
                o.insert(f.name, QJsonValue::Null);
            else if (f.kind == ReportValueKind::Text)
                o.insert(f.name, v.toString());
            else if (f.kind == ReportValueKind::Date)
                o.insert(f.name, v.toDateTime().time() == QTime(0, 0)
                                     ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"))
                                     : v.toDateTime().toString(Qt::ISODate));
            else
                o.insert(f.name, v.toDouble());
        }
        rows.append(o);
    }
    return QJsonDocument(rows).toJson(QJsonDocument::Indented);
}

int RunReportCommand(int argc, char **argv) {
    // Nothing is shown: PDF pages are painted off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("warv"));
    // Dates in printouts read as on the screens.
    QLocale::setDefault(ProgramLocale());
    QTextStream err(stderr);
    // WARV_HOME is the default, and any --home argument overrides it, the last one winning.
    QString home = qEnvironmentVariable("WARV_HOME");
    QStringList rest;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--home") && i + 1 < args.size())
            home = args.at(++i);
        else if (args.at(i).startsWith(QLatin1String("--home=")))
            home = args.at(i).mid(7);
        else
            rest << args.at(i);
    }
    // IsReportCommand selected this path only when the first argument other than --home is
    // "report", so that argument heads the list.
    rest.removeFirst(); // "report"
    SetProgramDir(home.isEmpty() ? QCoreApplication::applicationDirPath() : home);

    ReportCommand command;
    QString error;
    try {
        if (!ParseReportCommand(rest, QDate::currentDate(), &command, &error))
            throw CommandFailure(error, 2);
        std::unique_ptr<Database> db = openDatabase();
        // The shared connection is cleared on every exit path below, before db is destroyed at the
        // end of the try block.
        Database::setShared(db.get());
        ReloadSettings();
        const StockReportResult result = compute(*db, command);
        const QByteArray bytes = command.format == QLatin1String("json")  ? FormatReportJson(result)
                                 : command.format == QLatin1String("pdf") ? renderPdf(*db, command, result)
                                                                          : FormatReportCsv(result);
        // Cleared before writing; the database stays open until the function returns.
        Database::setShared(nullptr);
        writeOutput(command, bytes);
        return 0;
    } catch (const CommandFailure &e) {
        Database::setShared(nullptr);
        err << e.text << Qt::endl;
        return e.exitStatus;
    } catch (const StockReportError &e) {
        Database::setShared(nullptr);
        err << e.message() << Qt::endl;
        return 1;
    } catch (const DbError &e) {
        Database::setShared(nullptr);
        err << QStringLiteral("数据库错误: ") << e.message() << Qt::endl;
        return 1;
    }
}
