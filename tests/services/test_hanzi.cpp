#include "untHanzi.h"

#include <gtest/gtest.h>

namespace {

struct InitialsCase {
    const char *text;
    const char *pinyin;
    const char *wubi;
};

const InitialsCase kInitialsCases[] = {
    // Names as users type them.
    {"仓库", "CK", "WY"},
    {"北京", "BJ", "UY"},
    {"张三", "ZS", "XD"},
    {"王五", "WW", "GG"},
    {"公司", "GS", "WN"},
    {"电脑", "DN", "JE"},
    {"螺丝", "LS", "JX"},
    {"钢材", "GC", "QS"},
    {"供应商", "GYS", "WYU"},
    // Polyphonic characters take their most common reading.
    {"行", "X", "T"},
    {"重庆", "ZQ", "TY"},
    // The first key of the full Wubi code, not of a short code typed on another key (有 is "e", 以 "c").
    {"有限", "YX", "DB"},
    {"以", "Y", "N"},
    // Latin letters upper-cased, digits kept, blanks and punctuation left out.
    {"A4纸 (白色)", "A4ZBS", "A4XRQ"},
    {"m8螺栓-304", "M8LS304", "M8JS304"},
    {"ａｂｃ１２３", "ABC123", "ABC123"},
    {"Ｍ８螺栓", "M8LS", "M8JS"},
    {"Müller", "MULLER", "MULLER"},
    {"", "", ""},
    {" \t，。、！（）　", "", ""},
    // Characters without data vanish without disturbing their neighbours.
    {"\U000200CD", "", ""},
    {"仓😀库", "CK", "WY"},
    // A rare character with no kMandarin reading gets the dictionary reading (chú).
    {"\U000228F5", "C", "N"},
};

TEST(HanziInitials, CodesNamesByCharacter) {
    for (const InitialsCase &c : kInitialsCases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hanzi::pinyinInitials(text), QString::fromLatin1(c.pinyin));
        EXPECT_EQ(hanzi::wubiInitials(text), QString::fromLatin1(c.wubi));
    }
}

TEST(HanziInitials, CompatibilityIdeographCodedLikeItsUnifiedForm) {
    const QString compatibility = QString(QChar(0xF91D)); // 欄 (compatibility)
    const QString unified = QString(QChar(0x6B04));       // 欄
    EXPECT_EQ(hanzi::pinyinInitials(compatibility), QStringLiteral("L"));
    EXPECT_EQ(hanzi::pinyinInitials(compatibility), hanzi::pinyinInitials(unified));
    EXPECT_EQ(hanzi::wubiInitials(compatibility), hanzi::wubiInitials(unified));
}

TEST(HanziInitials, BrokenSurrogatesAreSkipped) {
    QString text = QStringLiteral("仓");
    text.append(QChar(0xD840)); // high surrogate with no low one after it
    text.append(QStringLiteral("库"));
    text.append(QChar(0xDC00)); // stray low surrogate at the end
    EXPECT_EQ(hanzi::pinyinInitials(text), QStringLiteral("CK"));
    EXPECT_EQ(hanzi::wubiInitials(text), QStringLiteral("WY"));
}

TEST(HanziTable, CodePointsOutsideTheTableHaveNoLetter) {
    for (const char32_t codePoint : {char32_t(0), char32_t('A'), char32_t(0x33FF), char32_t(0x1F600),
                                     char32_t(0x10FFFF), char32_t(0xFFFFFFFF)}) {
        SCOPED_TRACE(codePoint);
        EXPECT_EQ(hanzi::pinyinInitial(codePoint), 0);
        EXPECT_EQ(hanzi::wubiKey(codePoint), 0);
    }
}

// Over the common ideographs: every one has a Wubi key, and every letter is one that can start a
// Wubi 86 code (A..Y) or a Mandarin syllable (no I, U or V).
TEST(HanziTable, CommonIdeographsHavePlausibleLetters) {
    for (char32_t codePoint = 0x4E00; codePoint <= 0x9FA5; ++codePoint) {
        const char wubi = hanzi::wubiKey(codePoint);
        ASSERT_TRUE(wubi >= 'A' && wubi <= 'Y') << std::hex << codePoint;
        const char pinyin = hanzi::pinyinInitial(codePoint);
        if (pinyin != 0) {
            ASSERT_TRUE(pinyin >= 'A' && pinyin <= 'Z' && pinyin != 'I' && pinyin != 'U' && pinyin != 'V')
                << std::hex << codePoint;
        }
    }
}

} // namespace
