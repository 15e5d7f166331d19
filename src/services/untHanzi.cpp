/*
 * Turns text into one ASCII key per character. Latin letters, full-width forms and digits are
 * folded to upper-case ASCII. Other code points are looked up in the generated block table, in
 * either the pinyin or the Wubi letter string. letterAt binary-searches the sorted blocks, and
 * initials walks the UTF-16 text, joining surrogate pairs before each lookup.
 */
#include "untHanzi.h"

#include <algorithm>

namespace hanzi {

namespace {

// Marks a code point inside a block for which the letter string holds no data.
constexpr char kNoData = '-';

char letterAt(const char *letters, char32_t codePoint) {
    const detail::CodeBlock *begin = detail::kCodeBlocks;
    const detail::CodeBlock *end = begin + detail::kCodeBlockCount;
    // upper_bound finds the first block starting after the code point, so the block before it is
    // the only candidate. With blocks [0x4E00–0x4E10, offset 0] and [0x4E20–0x4E30, offset 17],
    // 0x4E15 falls past the first block's end and gives 0, while 0x4E22 reads letters[17 + 2].
    const detail::CodeBlock *after =
        std::upper_bound(begin, end, codePoint,
                         [](char32_t value, const detail::CodeBlock &block) { return value < block.first; });
    if (after == begin)
        return 0;
    const detail::CodeBlock &block = *(after - 1);
    if (codePoint > block.last)
        return 0;
    const char letter = letters[block.offset + (codePoint - block.first)];
    return letter == kNoData ? 0 : letter;
}

bool isAccentedLatin(char32_t codePoint) {
    return (codePoint >= 0x00C0 && codePoint <= 0x024F) || (codePoint >= 0x1E00 && codePoint <= 0x1EFF);
}

// What a user types for the character on an ASCII keyboard: full-width letters and digits fold to
// ASCII, accented Latin letters to their base letter.
char32_t foldToAscii(char32_t codePoint) {
    // Full-width "!" to "~" sit 0xFEE0 above their ASCII forms: U+FF21 "Ａ" becomes 0x41 "A".
    if (codePoint >= 0xFF01 && codePoint <= 0xFF5E)
        return codePoint - 0xFEE0;
    if (isAccentedLatin(codePoint)) {
        // Canonical decomposition puts the base letter first, followed by combining marks: U+00E9
        // "é" gives "e". A letter without a decomposition stays as it is.
        const QString base = QString::fromUcs4(&codePoint, 1).normalized(QString::NormalizationForm_D);
        return base.at(0).unicode();
    }
    return codePoint;
}

char asciiLetterOrDigit(char32_t codePoint) {
    // Lower-case ASCII is returned in upper case; any other character gives 0.
    if (codePoint >= 'a' && codePoint <= 'z')
        return static_cast<char>(codePoint - 'a' + 'A');
    if ((codePoint >= 'A' && codePoint <= 'Z') || (codePoint >= '0' && codePoint <= '9'))
        return static_cast<char>(codePoint);
    return 0;
}

template <typename CharacterKey> QString initials(const QString &text, CharacterKey keyOf) {
    QString result;
    result.reserve(text.size());
    const QChar *it = text.constData();
    const QChar *const end = it + text.size();
    while (it != end) {
        char32_t codePoint = it->unicode();
        // An unpaired surrogate is not joined and is looked up as itself.
        if (it->isHighSurrogate() && it + 1 != end && (it + 1)->isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        ++it;
        // ASCII is tried before the table, so letters and digits never reach the table lookup.
        char key = asciiLetterOrDigit(foldToAscii(codePoint));
        if (!key)
            key = keyOf(codePoint);
        if (key)
            result.append(QLatin1Char(key));
    }
    return result;
}

} // namespace

char pinyinInitial(char32_t codePoint) {
    return letterAt(detail::kPinyinInitials, codePoint);
}

char wubiKey(char32_t codePoint) {
    return letterAt(detail::kWubiKeys, codePoint);
}

QString pinyinInitials(const QString &text) {
    return initials(text, pinyinInitial);
}

QString wubiInitials(const QString &text) {
    return initials(text, wubiKey);
}

} // namespace hanzi
