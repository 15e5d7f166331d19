#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

namespace hanzi {

// Upper-case pinyin initial of every Chinese character of the text (the most common reading of a
// polyphonic character); Latin letters are kept in upper case and digits as they are; characters
// without data, blanks and punctuation are left out.
QString pinyinInitials(const QString &text);

// Upper-case first key of the Wubi 86 code of every Chinese character of the text; Latin letters,
// digits and characters without data are handled as for pinyinInitials.
QString wubiInitials(const QString &text);

// One character's letter: 'A'..'Z', or 0 when the table has nothing for the code point.
char pinyinInitial(char32_t codePoint);
char wubiKey(char32_t codePoint);

namespace detail {

// The table generated at build time (tools/hanzi_table_gen.cpp): runs of consecutive code points,
// sorted, each owning last - first + 1 letters from `offset` on in both strings ('-': no data).
struct CodeBlock {
    char32_t first;
    char32_t last;
    std::uint32_t offset;
};
extern const CodeBlock kCodeBlocks[];
extern const std::size_t kCodeBlockCount;
extern const char kPinyinInitials[];
extern const char kWubiKeys[];

} // namespace detail

} // namespace hanzi
