// Build-time generator of the pinyin-initial / Wubi-first-key table compiled into warv_services.
//
//   warv_hanzi_table_gen <Unihan_Readings.txt> <PropList.txt> <wubi table .db> <output .cpp>
//
// Pinyin: kMandarin (its first value, the one preferred in mainland usage); characters without it fall
// back to kXHC1983, then kHanyuPinyin, then kHanyuPinlu. Wubi 86: the character's full code from the
// table's goucima (constructing code) list; where that is missing or is only a symbol placeholder
// ("z..."), the longest single-character code of the phrase list, the most frequent among equals.
// Only ideographs (PropList "Ideographic") are kept, so the symbols and private-use characters the
// input method also types get no code. A compatibility ideograph without data of its own takes the
// data of the unified ideograph it decomposes to.
//
// Output: blocks of consecutive code points, each with an offset into two parallel strings holding one
// upper-case letter per code point ('-' where there is no data).

#include <sqlite3.h>

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kNoData = '-';
// Gaps shorter than this between covered code points are filled with kNoData instead of starting a new
// block: a block costs as much as a handful of filler bytes.
constexpr char32_t kMaxFilledGap = 16;
// Sanity floor: far fewer entries means an input was truncated or of an unexpected layout.
constexpr std::size_t kMinimumEntries = 20000;

struct Codes {
    char pinyin = 0;
    char wubi = 0;
};

using CodeMap = std::map<char32_t, Codes>;
using Ranges = std::vector<std::pair<char32_t, char32_t>>;

[[noreturn]] void fail(const QString &message) {
    throw std::runtime_error(message.toStdString());
}

QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

bool parseCodePoint(const QString &text, char32_t *codePoint) {
    QString hex = text.trimmed();
    if (hex.startsWith(QLatin1String("U+")))
        hex = hex.mid(2);
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (ok)
        *codePoint = value;
    return ok && value <= 0x10FFFF;
}

// Upper-case first letter of a pinyin syllable with tone marks ("zhòng" -> 'Z', "ḿ" -> 'M').
char initialOfSyllable(const QString &syllable) {
    const QString bare = syllable.normalized(QString::NormalizationForm_D);
    if (bare.isEmpty())
        return 0;
    const char letter = bare.at(0).toUpper().toLatin1();
    return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

// The first reading of a Unihan pinyin field, stripped of its dictionary locations and frequency.
QString firstReading(const QString &field, const QString &value) {
    QString reading = value.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (field == QLatin1String("kXHC1983") || field == QLatin1String("kHanyuPinyin"))
        reading = reading.section(QLatin1Char(':'), 1).section(QLatin1Char(','), 0, 0);
    else if (field == QLatin1String("kHanyuPinlu"))
        reading = reading.section(QLatin1Char('('), 0, 0);
    return reading;
}

// Lower rank wins; fields not listed are not pinyin.
int pinyinFieldRank(const QString &field) {
    static const char *const order[] = {"kMandarin", "kXHC1983", "kHanyuPinyin", "kHanyuPinlu"};
    for (int i = 0; i < 4; ++i)
        if (field == QLatin1String(order[i]))
            return i;
    return -1;
}

void readPinyin(const QString &path, CodeMap &codes) {
    std::map<char32_t, int> bestRank;
    QTextStream in(readWholeFile(path));
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList parts = line.split(QLatin1Char('\t'));
        char32_t cp = 0;
        if (parts.size() < 3 || !parseCodePoint(parts[0], &cp))
            continue;
        const int rank = pinyinFieldRank(parts[1]);
        if (rank < 0)
            continue;
        const auto known = bestRank.find(cp);
        if (known != bestRank.end() && known->second <= rank)
            continue;
        if (const char initial = initialOfSyllable(firstReading(parts[1], parts[2]))) {
            codes[cp].pinyin = initial;
            bestRank[cp] = rank;
        }
    }
}

Ranges readIdeographic(const QString &path) {
    Ranges ranges;
    QTextStream in(readWholeFile(path));
    while (!in.atEnd()) {
        const QString line = in.readLine().section(QLatin1Char('#'), 0, 0);
        if (line.section(QLatin1Char(';'), 1).trimmed() != QLatin1String("Ideographic"))
            continue;
        const QString span = line.section(QLatin1Char(';'), 0, 0).trimmed();
        char32_t first = 0;
        char32_t last = 0;
        if (!parseCodePoint(span.section(QLatin1String(".."), 0, 0), &first))
            continue;
        if (!span.contains(QLatin1String("..")) ||
            !parseCodePoint(span.section(QLatin1String(".."), 1), &last))
            last = first;
        ranges.emplace_back(first, last);
    }
    if (ranges.empty())
        fail(QStringLiteral("no Ideographic ranges in %1").arg(path));
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

bool isIdeographic(const Ranges &ranges, char32_t cp) {
    auto after = std::upper_bound(ranges.begin(), ranges.end(), cp,
                                  [](char32_t value, const auto &range) { return value < range.first; });
    return after != ranges.begin() && cp <= std::prev(after)->second;
}

// The single code point of a text, or 0 when it holds more or less than one.
char32_t singleCodePoint(const char *utf8) {
    const QVector<uint> ucs4 = QString::fromUtf8(utf8).toUcs4();
    return ucs4.size() == 1 ? ucs4.front() : 0;
}

bool isWubiKey(char key) {
    return key >= 'a' && key <= 'y';
}

struct CloseDb {
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt *statement) const { sqlite3_finalize(statement); }
};
using DbHandle = std::unique_ptr<sqlite3, CloseDb>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Runs the query and calls row(code point, code, frequency) for each single-character row.
template <typename RowHandler> void forEachCharacterCode(sqlite3 *db, const char *sql, RowHandler row) {
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        fail(QStringLiteral("Wubi table query failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    StatementHandle statement(raw);
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 0));
        const auto *code = reinterpret_cast<const char *>(sqlite3_column_text(statement.get(), 1));
        if (!text || !code || !isWubiKey(code[0]))
            continue;
        if (const char32_t cp = singleCodePoint(text))
            row(cp, std::string(code), sqlite3_column_int64(statement.get(), 2));
    }
    if (status != SQLITE_DONE)
        fail(QStringLiteral("reading the Wubi table failed: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
}

bool hasTable(sqlite3 *db, const char *name) {
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1, &raw,
                           nullptr) != SQLITE_OK)
        fail(QStringLiteral("cannot read the Wubi table: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
    StatementHandle statement(raw);
    sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_STATIC);
    return sqlite3_step(statement.get()) == SQLITE_ROW;
}

void readWubi(const QString &path, CodeMap &codes) {
    sqlite3 *raw = nullptr;
    const int opened = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    DbHandle db(raw);
    if (opened != SQLITE_OK)
        fail(QStringLiteral("cannot open the Wubi table %1").arg(path));

    // Not every ibus table carries the goucima list.
    std::map<char32_t, std::string> fullCode;
    if (hasTable(db.get(), "goucima"))
        forEachCharacterCode(
            db.get(), "SELECT zi, goucima, 0 FROM goucima",
            [&](char32_t cp, const std::string &code, sqlite3_int64) { fullCode[cp] = code; });

    // Characters without a constructing code: the phrase list also holds the one- to three-key short
    // codes, whose keys can differ from the full code (以 is "c" but "nywy"), so take the longest.
    std::map<char32_t, std::pair<std::string, sqlite3_int64>> longest;
    forEachCharacterCode(db.get(), "SELECT phrase, tabkeys, freq FROM phrases",
                         [&](char32_t cp, const std::string &code, sqlite3_int64 freq) {
                             if (fullCode.count(cp))
                                 return;
                             auto &best = longest[cp];
                             if (code.size() > best.first.size() ||
                                 (code.size() == best.first.size() && freq > best.second))
                                 best = {code, freq};
                         });
    for (const auto &[cp, best] : longest)
        fullCode[cp] = best.first;

    for (const auto &[cp, code] : fullCode)
        codes[cp].wubi = static_cast<char>(code[0] - 'a' + 'A');
}

// Keeps ideographs only and lets compatibility ideographs borrow from their unified counterparts.
CodeMap selectIdeographs(const CodeMap &all, const Ranges &ideographic) {
    CodeMap kept;
    for (const auto &[cp, codes] : all)
        if (isIdeographic(ideographic, cp))
            kept[cp] = codes;
    for (const auto &[first, last] : ideographic) {
        for (char32_t cp = first; cp <= last; ++cp) {
            if (QChar::decompositionTag(cp) != QChar::Canonical)
                continue;
            const QVector<uint> target = QChar::decomposition(cp).toUcs4();
            const auto source = all.find(target.size() == 1 ? target.front() : 0);
            if (source == all.end())
                continue;
            Codes &codes = kept[cp];
            codes.pinyin = codes.pinyin ? codes.pinyin : source->second.pinyin;
            codes.wubi = codes.wubi ? codes.wubi : source->second.wubi;
        }
    }
    return kept;
}

struct Block {
    char32_t first;
    char32_t last;
};

std::vector<Block> groupIntoBlocks(const CodeMap &codes) {
    std::vector<Block> blocks;
    for (const auto &entry : codes) {
        const char32_t cp = entry.first;
        if (!blocks.empty() && cp - blocks.back().last <= kMaxFilledGap)
            blocks.back().last = cp;
        else
            blocks.push_back({cp, cp});
    }
    return blocks;
}

QString hex(char32_t value) {
    return QLatin1String("0x") + QString::number(value, 16).toUpper();
}

void writeLetters(QTextStream &out, const char *name, const CodeMap &codes, const std::vector<Block> &blocks,
                  char Codes::*letter) {
    constexpr int kPerLine = 96;
    out << "const char " << name << "[] =\n";
    QByteArray line;
    auto flush = [&] {
        out << "    \"" << line << "\"\n";
        line.clear();
    };
    for (const Block &block : blocks) {
        for (char32_t cp = block.first; cp <= block.last; ++cp) {
            const auto found = codes.find(cp);
            const char value = found == codes.end() ? 0 : found->second.*letter;
            line.append(value ? value : kNoData);
            if (line.size() == kPerLine)
                flush();
        }
    }
    if (!line.isEmpty())
        flush();
    out << "    ;\n\n";
}

void writeTable(const QString &path, const CodeMap &codes) {
    const std::vector<Block> blocks = groupIntoBlocks(codes);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    QTextStream out(&file);
    out << "// Generated at build time by warv_hanzi_table_gen from the Unihan readings and the Wubi 86\n"
           "// input method table. Do not edit.\n\n"
           "#include \"untHanzi.h\"\n\n"
           "namespace hanzi::detail {\n\n"
           "const CodeBlock kCodeBlocks[] = {\n";
    std::size_t offset = 0;
    for (const Block &block : blocks) {
        out << "    {" << hex(block.first) << ", " << hex(block.last) << ", " << offset << "},\n";
        offset += block.last - block.first + 1;
    }
    out << "};\n"
           "const std::size_t kCodeBlockCount = sizeof(kCodeBlocks) / sizeof(kCodeBlocks[0]);\n\n";
    writeLetters(out, "kPinyinInitials", codes, blocks, &Codes::pinyin);
    writeLetters(out, "kWubiKeys", codes, blocks, &Codes::wubi);
    out << "} // namespace hanzi::detail\n";
    out.flush();
    if (!file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
}

void checkCoverage(const CodeMap &codes) {
    const auto pinyin =
        std::count_if(codes.begin(), codes.end(), [](const auto &e) { return e.second.pinyin; });
    const auto wubi = std::count_if(codes.begin(), codes.end(), [](const auto &e) { return e.second.wubi; });
    std::printf("hanzi table: %zu characters, %ld with pinyin, %ld with Wubi\n", codes.size(), long(pinyin),
                long(wubi));
    if (std::size_t(pinyin) < kMinimumEntries || std::size_t(wubi) < kMinimumEntries)
        fail(QStringLiteral("too few entries: check the Unihan and Wubi inputs"));
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "usage: %s <Unihan_Readings.txt> <PropList.txt> <wubi table .db> <output .cpp>\n",
                     argv[0]);
        return 2;
    }
    try {
        CodeMap all;
        readPinyin(QString::fromLocal8Bit(argv[1]), all);
        readWubi(QString::fromLocal8Bit(argv[3]), all);
        const CodeMap codes = selectIdeographs(all, readIdeographic(QString::fromLocal8Bit(argv[2])));
        checkCoverage(codes);
        writeTable(QString::fromLocal8Bit(argv[4]), codes);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "warv_hanzi_table_gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
