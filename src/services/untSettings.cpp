/*
 * Reads and writes two kinds of settings: rows of the Sys table looked up by name, and "key=value"
 * lines under bracketed sections of an ini file. Sys values are stored as text. ReadSettings turns
 * them into counts and yes/no flags through TextToIntDef and TextToBoolDef, falling back to a
 * default whenever the text does not convert, and ReloadSettings stores the result in GSSSInfo().
 * The ini helpers load the whole file as lines and match sections and keys by name without regard
 * to case. IniWrite changes or inserts one line, then writes every line back.
 */
#include "untSettings.h"

#include "untQuery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <cmath>

namespace {

// ---- config.ini ------------------------------------------------------------------------------

struct IniLines {
    // The file's lines without their line endings.
    QStringList lines;
    QString newline = QStringLiteral("\n"); // a file written with "\r\n" keeps them
};

IniLines readIni(const QString &path) {
    IniLines ini;
    QFile f(path);
    // A file that cannot be opened reads as no lines, so IniRead finds nothing and IniWrite builds
    // the file from scratch.
    if (!f.open(QIODevice::ReadOnly))
        return ini;
    QString text = QString::fromUtf8(f.readAll());
    // Drops a leading byte-order mark so that a first-line header still starts with '['.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // A single "\r\n" anywhere makes IniWrite write every line back with "\r\n".
    if (text.contains(QStringLiteral("\r\n")))
        ini.newline = QStringLiteral("\r\n");
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ini.lines = text.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and "": dropping the last empty element keeps IniWrite,
    // which ends every line with a newline, from adding a blank line on each write.
    if (!ini.lines.isEmpty() && ini.lines.last().isEmpty())
        ini.lines.removeLast();
    return ini;
}

bool isSectionLine(const QString &line) {
    const QString t = line.trimmed();
    // "[Name] ; note" also counts as a header; the name is what lies between '[' and the first
    // ']'.
    return t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char(']'));
}

QString sectionName(const QString &line) {
    const QString t = line.trimmed();
    // Example: "  [ RunParameter ]" gives "RunParameter".
    return t.mid(1, t.indexOf(QLatin1Char(']')) - 1).trimmed();
}

// The key of a "key=value" line, or empty for comments and other lines.
QString keyOf(const QString &line) {
    const QString t = line.trimmed();
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return {};
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // eq > 0 rules out lines that start with '=', which have no key.
    return eq > 0 ? t.left(eq).trimmed() : QString();
}

QString valueOf(const QString &line) {
    // Takes everything after the first '=': "path = 'a=b'" gives a=b.
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    // A value written in quotes is read without them.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) &&
        v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

bool sameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the section's header line, or -1.
qsizetype findSection(const QStringList &lines, const QString &section) {
    // The first matching header wins; a later section with the same name is neither read nor
    // written.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (isSectionLine(lines.at(i)) && sameName(sectionName(lines.at(i)), section))
            return i;
    return -1;
}

// One past the last line of the section that starts at `header`.
qsizetype sectionEnd(const QStringList &lines, qsizetype header) {
    // The section runs to the next header or the end of the file, so blank and comment lines
    // belong to the section above them.
    qsizetype end = header + 1;
    while (end < lines.size() && !isSectionLine(lines.at(end)))
        ++end;
    return end;
}

// ---- Sys ------------------------------------------------------------------------------------

int decimalsSetting(const char *key, int defaultValue) {
    // Example: "3" gives 3, while "", "2.5" or "-1" give the default.
    const int n = TextToIntDef(SysRead(QString::fromLatin1(key)), defaultValue);
    // A negative count of decimals has no meaning; the rule screen keeps the value within 0 to 4.
    return n < 0 ? defaultValue : n;
}

bool yesNoSetting(const char *key) {
    // A missing or unreadable flag counts as yes.
    return TextToBoolDef(SysRead(QString::fromLatin1(key)), true);
}

} // namespace

QString SysRead(const QString &key) {
    QSqlQuery q;
    if (!OpenSQL(q, QStringLiteral("select SysValue from Sys where SysName = ?"), {key}) || !q.next())
        return {};
    return q.value(0).toString();
}

bool SysWrite(const QString &key, const QString &value, const QString &note) {
    QSqlQuery q;
    // A failed lookup returns false before any write is attempted.
    if (!OpenSQL(q, QStringLiteral("select SysValue from Sys where SysName = ?"), {key}))
        return false;
    if (q.next())
        return ExecSQL(QStringLiteral("update Sys set SysValue = ? where SysName = ?"), {value, key});
    return ExecSQL(QStringLiteral("insert into Sys (SysName, SysValue, SysNote) values (?, ?, ?)"),
                   {key, value, note});
}

TGSSSInfo ReadSettings() {
    TGSSSInfo s;
    // Defaults: no quantity decimals, two for prices and two for money.
    s.SLXSD = decimalsSetting(SysKey::SLXSD, 0);
    s.DJXSD = decimalsSetting(SysKey::DJXSD, 2);
    s.JEXSD = decimalsSetting(SysKey::JEXSD, 2);
    s.SLFormat = DisplayFormat(s.SLXSD);
    s.DJFormat = DisplayFormat(s.DJXSD);
    s.JEFormat = DisplayFormat(s.JEXSD);
    s.HKCCK = yesNoSetting(SysKey::HKCCK);
    s.KCZXKD = yesNoSetting(SysKey::KCZXKD);
    s.KCXXKD = yesNoSetting(SysKey::KCXXKD);
    s.SGXJKD = yesNoSetting(SysKey::SGXJKD);
    s.SDXJKD = yesNoSetting(SysKey::SDXJKD);
    // Unlike the decimals, this value skips the negative check: any whole number passes, and
    // anything else gives 1.
    s.KDMLDJ = TextToIntDef(SysRead(QString::fromLatin1(SysKey::KDMLDJ)), 1);
    return s;
}

void ReloadSettings() {
    // Replaces the whole cached struct in a single assignment.
    GSSSInfo() = ReadSettings();
}

QString DisplayFormat(int decimals) {
    if (decimals <= 0)
        return QStringLiteral("0");
    // Example: 3 gives "0.000".
    return QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
}

QString BoolToText(bool value) {
    // TextToBool reads both values back, treating any nonzero number as yes.
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

std::optional<bool> TextToBool(const QString &text) {
    const QString t = text.trimmed();
    bool ok = false;
    const double number = t.toDouble(&ok);
    // Non-finite results such as "inf" are rejected here and fall through to the True/False match.
    if (ok && std::isfinite(number))
        return number != 0;
    if (sameName(t, QStringLiteral("True")))
        return true;
    if (sameName(t, QStringLiteral("False")))
        return false;
    return std::nullopt;
}

bool TextToBoolDef(const QString &text, bool defaultValue) {
    return TextToBool(text).value_or(defaultValue);
}

int TextToIntDef(const QString &text, int defaultValue) {
    bool ok = false;
    // toInt rejects "2.5" and out-of-range values, so these give the default.
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : defaultValue;
}

QString ProgramDir() {
    return RunInfo().ProgramDir;
}

QString BackupDirectory() {
    QString dir = SysRead(QString::fromLatin1(SysKey::BackupDir));
    // A stored path that no longer names an existing directory also falls back to the program
    // directory.
    if (dir.trimmed().isEmpty() || !QFileInfo(dir).isDir())
        dir = ProgramDir() + QStringLiteral("Backup");
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString IniFilePath(const QString &file) {
    return file.isEmpty() ? ProgramDir() + QStringLiteral("config.ini") : file;
}

QString IniRead(const QString &section, const QString &key, const QString &file) {
    const IniLines ini = readIni(IniFilePath(file));
    // A missing file or section gives -1 here, and therefore an empty value.
    const qsizetype header = findSection(ini.lines, section);
    if (header < 0)
        return {};
    const qsizetype end = sectionEnd(ini.lines, header);
    // Only the first line with a matching key in the section is read.
    for (qsizetype i = header + 1; i < end; ++i)
        if (sameName(keyOf(ini.lines.at(i)), key))
            return valueOf(ini.lines.at(i));
    return {};
}

bool IniWrite(const QString &section, const QString &key, const QString &value, const QString &file) {
    const QString path = IniFilePath(file);
    IniLines ini = readIni(path);
    const QString entry = key + QLatin1Char('=') + value;
    const qsizetype header = findSection(ini.lines, section);
    if (header < 0) {
        // Puts a blank line between the new section and the last content, unless the file is empty
        // or already ends with a blank line.
        if (!ini.lines.isEmpty() && !ini.lines.last().trimmed().isEmpty())
            ini.lines << QString();
        ini.lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
    } else {
        const qsizetype end = sectionEnd(ini.lines, header);
        qsizetype existing = -1;
        // Stops at the first match, the same line that IniRead reads.
        for (qsizetype i = header + 1; i < end && existing < 0; ++i)
            if (sameName(keyOf(ini.lines.at(i)), key))
                existing = i;
        if (existing >= 0) {
            // The whole line is replaced with the caller's spelling of the key and the value as
            // given, without quotes.
            ini.lines[existing] = entry;
        } else {
            // After the section's last entry, before the blank lines that separate it from the next.
            qsizetype at = end;
            // Example: lines "[S]", "a=1", "", "[T]" give end 3; the blank line moves at to 2, so
            // the entry goes directly after a=1.
            while (at > header + 1 && ini.lines.at(at - 1).trimmed().isEmpty())
                --at;
            ini.lines.insert(at, entry);
        }
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Every line, including the last, ends with the file's own newline.
    out.write((ini.lines.join(ini.newline) + ini.newline).toUtf8());
    return out.commit();
}
