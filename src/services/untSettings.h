#pragma once

#include "untRecords.h"

#include <QString>
#include <optional>

// The rule settings in the Sys table (shared by all workstations), their cache GSSSInfo() with the
// display formats, and the per-workstation values in config.ini.

// Sys keys.
namespace SysKey {
inline const char *const SLXSD = "SLXSD";   // quantity decimals
inline const char *const DJXSD = "DJXSD";   // price decimals
inline const char *const JEXSD = "JEXSD";   // money decimals
inline const char *const HKCCK = "HKCCK";   // negative stock allowed
inline const char *const KCZXKD = "KCZXKD"; // above the stock upper limit allowed
inline const char *const KCXXKD = "KCXXKD"; // below the stock lower limit allowed
inline const char *const SGXJKD = "SGXJKD"; // receipt price above the highest receipt price allowed
inline const char *const SDXJKD = "SDXJKD"; // issue price below the lowest issue price allowed
inline const char *const KDMLDJ = "KDMLDJ"; // default price of a new line: "0" last price, "1" item price
inline const char *const BackupDir = "BackupDir";
} // namespace SysKey

// Sys read: the stored value of the key; empty when there is none or the database fails.
QString SysRead(const QString &key);
// Sys write: updates the value of an existing key (its note stays), or inserts key, value and note.
// Returns false when the statement failed (the callers may ignore it: a failing write is silent).
bool SysWrite(const QString &key, const QString &value, const QString &note = QString());

// Settings reload: reads the nine rule keys into GSSSInfo() with their defaults and rebuilds the
// three display formats.
void ReloadSettings();
// The settings as stored, with the defaults applied (what ReloadSettings puts into the cache).
TGSSSInfo ReadSettings();

// Display format of n decimals: "0" for none, otherwise "0." and n zeros ("0.00").
QString DisplayFormat(int decimals);

// Yes/no values: stored as "-1" (yes) and "0" (no).
QString BoolToText(bool value);
// Any number reads as yes when it is not zero; "True"/"False" (any case) as yes/no; anything else
// does not convert.
std::optional<bool> TextToBool(const QString &text);
bool TextToBoolDef(const QString &text, bool defaultValue);
// A whole number, or the default when the text is not one.
int TextToIntDef(const QString &text, int defaultValue);

// The program directory (ends with '/').
QString ProgramDir();
// The backup directory of Sys BackupDir; when that is empty or no existing directory, the program
// directory + "Backup". Always ends with '/'.
QString BackupDirectory();

// The ini file: the given path, or program directory + "config.ini" when it is empty.
QString IniFilePath(const QString &file = QString());
// Ini read: the value of the key in the section (names without regard to case); empty when missing.
QString IniRead(const QString &section, const QString &key, const QString &file = QString());
// Ini write: sets the key in the section, creating the file, section or key as needed; the rest of
// the file is kept as it is. Returns false when the file cannot be written.
bool IniWrite(const QString &section, const QString &key, const QString &value,
              const QString &file = QString());

// The section of config.ini the program uses.
inline const char *const kRunParameterSection = "RunParameter";
