/*
 * Converts colour texts from the operator's settings to 0xRRGGBB values and back. A text is
 * matched against the named-colour table, then the system colours taken from the application
 * palette, then read as a number stored in blue-green-red byte order. Writing goes the other way:
 * a table name when one matches, otherwise the swapped number in "$" hexadecimal.
 */
#include "untColors.h"

#include <QGuiApplication>
#include <QPalette>

#include <utility>

namespace {

// The stop colour used when the stored text is no colour.
constexpr unsigned kRed = 0xFF0000;

// The standard colour identifiers with their colours (as RGB).
const std::pair<const char *, unsigned> kNamedColors[] = {
    {"clBlack", 0x000000},      {"clMaroon", 0x800000},  {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},       {"clPurple", 0x800080},  {"clTeal", 0x008080},  {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0},     {"clRed", 0xFF0000},     {"clLime", 0x00FF00},  {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},       {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
    {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clCream", 0xFFFBF0}, {"clMedGray", 0xA0A0A4},
    {"clLtGray", 0xC0C0C0},     {"clDkGray", 0x808080},
};

// System colours follow the desktop's palette, as they followed the desktop's scheme before.
const std::pair<const char *, QPalette::ColorRole> kSystemColors[] = {
    {"clScrollBar", QPalette::Button},
    {"clBackground", QPalette::Dark},
    {"clActiveCaption", QPalette::Highlight},
    {"clInactiveCaption", QPalette::Mid},
    {"clMenu", QPalette::Window},
    {"clWindow", QPalette::Base},
    {"clWindowFrame", QPalette::Shadow},
    {"clMenuText", QPalette::WindowText},
    {"clWindowText", QPalette::Text},
    {"clCaptionText", QPalette::HighlightedText},
    {"clActiveBorder", QPalette::Button},
    {"clInactiveBorder", QPalette::Button},
    {"clAppWorkSpace", QPalette::Dark},
    {"clHighlight", QPalette::Highlight},
    {"clHighlightText", QPalette::HighlightedText},
    {"clBtnFace", QPalette::Button},
    {"clBtnShadow", QPalette::Mid},
    {"clGrayText", QPalette::PlaceholderText},
    {"clBtnText", QPalette::ButtonText},
    {"clInactiveCaptionText", QPalette::Text},
    {"clBtnHighlight", QPalette::Light},
    {"cl3DDkShadow", QPalette::Shadow},
    {"cl3DLight", QPalette::Midlight},
    {"clInfoText", QPalette::ToolTipText},
    {"clInfoBk", QPalette::ToolTipBase},
    {"clHotLight", QPalette::Link},
    {"clGradientActiveCaption", QPalette::Highlight},
    {"clGradientInactiveCaption", QPalette::Mid},
    {"clMenuHighlight", QPalette::Highlight},
    {"clMenuBar", QPalette::Window},
};

// The first 20 named colours are the standard and extended ones; the rest are aliases.
constexpr int kOfferedNamedColors = 20;

unsigned fromStoredOrder(unsigned bgr) {
    // Swaps the lowest and highest bytes, so 0x0000FF becomes 0xFF0000; applying it twice gives
    // back the input.
    return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// "$" or "0x" prefixes read hexadecimal, anything else decimal. Example: "$000000FF" reads 255,
// which passes the range check and becomes 0xFF0000, red.
std::optional<unsigned> numericColor(QString text) {
    bool ok = false;
    qlonglong value = 0;
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toLongLong(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&ok, 16);
    else
        value = text.toLongLong(&ok, 10);
    // Malformed text, negatives and values above 0xFFFFFF are refused, so a number with a set top
    // byte is no colour.
    if (!ok || value < 0 || value > 0xFFFFFF)
        return std::nullopt;
    return fromStoredOrder(static_cast<unsigned>(value));
}

} // namespace

std::optional<unsigned> ColorFromText(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Named colours are matched before system colours, ignoring case; the first match wins.
    for (const auto &[name, rgb] : kNamedColors)
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return rgb;
    for (const auto &[name, role] : kSystemColors)
        if (t.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return QGuiApplication::palette().color(role).rgb() & 0xFFFFFF;
    return numericColor(t);
}

unsigned StopColorFromText(const QString &text) {
    return ColorFromText(text).value_or(kRed);
}

QString ColorToText(unsigned rgb) {
    rgb &= 0xFFFFFF;
    // The first table entry with this value wins, so 0xC0C0C0 gives "clSilver" rather than
    // "clLtGray", and 0x808080 gives "clGray".
    for (const auto &[name, value] : kNamedColors)
        if (value == rgb)
            return QString::fromLatin1(name);
    const unsigned bgr = fromStoredOrder(rgb); // the swap is its own inverse
    // Example: 0x123456 swaps to 0x563412 and is written "$00563412", padded to eight digits.
    return QStringLiteral("$%1").arg(bgr, 8, 16, QLatin1Char('0')).toUpper();
}

QStringList ColorIdentifiers() {
    QStringList names;
    // Only the first 20 named entries are offered; the aliases after them are left out.
    for (int i = 0; i < kOfferedNamedColors; ++i)
        names << QString::fromLatin1(kNamedColors[i].first);
    for (const auto &entry : kSystemColors)
        names << QString::fromLatin1(entry.first);
    return names;
}
