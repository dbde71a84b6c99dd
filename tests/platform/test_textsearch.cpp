// Finding a text in code page bytes: the fold table of the code page, byte for byte and
// case-blind matches, and a text held in two runs, against a plain search of every place.
#include "platform/pm_text.h"
#include "platform/textsearch.h"
#include "tests/common/pmtest.h"

#include <QString>

#include <random>
#include <string>
#include <vector>

namespace {

using pmi::TextMatcher;

// Every place, one after the other: what the matcher must agree with.
size_t PlainFind(const std::string& hay, const std::string& needle, bool caseSensitive) {
    const auto& fold = pmi::CaseFold();
    auto same = [&](char a, char b) {
        return caseSensitive
                   ? a == b
                   : fold[static_cast<unsigned char>(a)] == fold[static_cast<unsigned char>(b)];
    };
    if (needle.empty()) return TextMatcher::npos;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        size_t j = 0;
        while (j < needle.size() && same(hay[i + j], needle[j]))
            ++j;
        if (j == needle.size()) return i;
    }
    return TextMatcher::npos;
}

TEST(TextSearchTest, CodePageFoldsLettersOfBothCases) {
    const auto& fold = pmi::CaseFold();
    struct Pair {
        unsigned char upper, lower;
    } pairs[] = {{'A', 'a'},
                 {'Z', 'z'},
                 {0x90, 0x82} /* E acute */,
                 {0x8E, 0x84} /* A umlaut */,
                 {0x9A, 0x81} /* U umlaut */,
                 {0xA5, 0xA4} /* N tilde */,
                 {0xE4, 0xE5} /* sigma */};
    for (const Pair& p : pairs) {
        EXPECT_EQ(fold[p.upper], p.lower) << int(p.upper);
        EXPECT_EQ(fold[p.lower], p.lower) << int(p.lower);
    }
    // Digits, signs and control bytes; sharp s (0xE1) and Gamma (0xE2, no gamma in 437).
    for (int same : {0x30, 0x20, 0x0A, 0x09, 0xE1, 0xE2})
        EXPECT_EQ(fold[same], same) << same;
    // Another code page folds its own letters: O slash in 850 (0x9D) is 0x9B in lower case.
    PmSetCodePage(850);
    EXPECT_EQ(pmi::CaseFold()[0x9D], 0x9B);
    PmSetCodePage(437);
    EXPECT_EQ(pmi::CaseFold()[0x9D], 0x9D) << "the yen sign in 437";
}

TEST(TextSearchTest, FirstMatchWithAndWithoutCase) {
    struct Case {
        std::string hay, needle;
        bool caseSensitive;
        size_t expected;
    } cases[] = {
        {"Alpha, beta, alpha", "alpha", false, 0},
        {"Alpha, beta, alpha", "alpha", true, 13},
        {"Alpha, beta, alpha", "ALPHA", true, TextMatcher::npos},
        {"caf\x90 et caf\x82", "caf\x82", false, 0}, // e acute finds E acute
        {"caf\x90 et caf\x82", "caf\x82", true, 8},
        {"caf\x90", "cafe", false, TextMatcher::npos}, // an accent is no case
        {"line one\nline two", "e\nl", false, 7},
        {"12:30 and 12:45", "12:4", false, 10}, // no letters: byte for byte
        {"abc", "", false, TextMatcher::npos},  // an empty text finds nothing
        {"abc", "abcd", false, TextMatcher::npos},
        {std::string(100, 'x') + "Needle", "nEEDLE", false, 100}, // past the first blocks
    };
    for (const Case& c : cases) {
        const TextMatcher m(c.needle.data(), c.needle.size(), c.caseSensitive);
        EXPECT_EQ(m.Find(c.hay.data(), c.hay.size()), c.expected)
            << '"' << c.needle << "\" in \"" << c.hay << '"';
    }
}

// Random texts over a few letters in both cases, cut in two at every place: the matcher
// agrees with the plain search, across the cut too.
TEST(TextSearchTest, AgreesWithAPlainSearchAlsoAcrossTwoRuns) {
    std::mt19937 rng(14);
    const std::string letters = "aAb\x82\x90x";
    auto randomText = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += letters[rng() % letters.size()];
        return s;
    };
    int found = 0;
    for (int round = 0; round < 400; ++round) {
        const std::string hay = randomText(rng() % 150);
        const std::string needle = randomText(1 + rng() % 4);
        for (bool caseSensitive : {false, true}) {
            const size_t expected = PlainFind(hay, needle, caseSensitive);
            const TextMatcher m(needle.data(), needle.size(), caseSensitive);
            ASSERT_EQ(m.Find(hay.data(), hay.size()), expected)
                << "\"" << needle << "\" in \"" << hay << "\" case " << caseSensitive;
            for (size_t cut = 0; cut <= hay.size(); ++cut)
                ASSERT_EQ(m.Find(hay.data(), cut, hay.data() + cut, hay.size() - cut), expected)
                    << "\"" << needle << "\" in \"" << hay << "\" cut at " << cut;
            found += expected != TextMatcher::npos;
        }
    }
    EXPECT_GT(found, 200) << "the texts should find something often";
}

// ---- UTF-8 ------------------------------------------------------------------------------------

struct Utf8Page {
    Utf8Page() { PmSetCodePage(1208); }
    ~Utf8Page() { PmSetCodePage(437); }
};

TEST(TextSearchTest, Utf8FindsLettersOfBothCasesCharacterByCharacter) {
    Utf8Page utf8;
    const size_t npos = TextMatcher::npos;
    struct Case {
        std::string hay, needle;
        bool caseSensitive;
        size_t expected;
    } cases[] = {
        // Greek capitals by small letters, final sigma as sigma; Cyrillic; accented Latin.
        {"1. \xCE\x9A\xCE\x95\xCE\xA6\xCE\x91\xCE\x9B\xCE\x91\xCE\x99\xCE\x91",
         "\xCE\xBA\xCE\xB5\xCF\x86\xCE\xB1\xCE\xBB\xCE\xB1\xCE\xB9\xCE\xB1", false, 3},
        {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82", false, 0}, // "ΟΣ" by "ος"
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA",
         false, 0},
        {"Caf\xC3\x89 caf\xC3\xA9", "CAF\xC3\x89", false, 0},
        {"Caf\xC3\x89 caf\xC3\xA9", "caf\xC3\xA9", true, 6},
        {"cafe caf\xC3\xA9", "caf\xC3\x89", false, 5}, // an accent is no case
        {"\xC3\x89", "\xC3\xA9", true, npos},
        {"\xF0\x9F\x8C\xB9 rose", "ROSE", false, 5},
        {"x \xF0\x90\x90\x80", "\xF0\x90\x90\xA8", false, 2}, // Deseret, four bytes both
        {"5 \xE2\x82\xAC", "\xE2\x82\xAC", false, 2},         // no case: byte for byte
        {"ok \xFF\xFE", "\xFF", false, 3},                    // not UTF-8: byte for byte
    };
    for (const Case& c : cases) {
        const TextMatcher m(c.needle.data(), c.needle.size(), c.caseSensitive);
        EXPECT_EQ(m.Find(c.hay.data(), c.hay.size()), c.expected)
            << '"' << c.needle << "\" in \"" << c.hay << '"';
    }
    // The program's finder is the same matcher.
    const std::string word = "\xCE\xB5\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC";
    const std::string text = "\xCE\x95\xCE\x9B\xCE\x9B\xCE\x97\xCE\x9D\xCE\x99\xCE\x9A\xCE\x86!";
    EXPECT_EQ(PmTextFinder(word.data(), word.size(), false).Find(text.data(), text.size()), 0u);
    EXPECT_EQ(PmTextFinder(word.data(), word.size(), true).Find(text.data(), text.size()),
              PmTextFinder::npos);
}

// Every place a character starts, folding each character: what the UTF-8 matcher must agree
// with, over random texts of letters in both cases (of two, three and four bytes).
size_t PlainFoldedFind(const std::string& hay, const std::string& needle) {
    const QString n = QString::fromStdString(needle).toCaseFolded();
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
        if ((static_cast<unsigned char>(hay[i]) & 0xC0) == 0x80) continue;
        const std::string part = hay.substr(i, needle.size());
        if (PmFindInvalidUtf8(part.data(), part.size()) != std::string::npos) continue;
        if (QString::fromStdString(part).toCaseFolded() == n) return i;
    }
    return TextMatcher::npos;
}

TEST(TextSearchTest, Utf8AgreesWithFoldingEveryPlaceAlsoAcrossTwoRuns) {
    Utf8Page utf8;
    std::mt19937 rng(1208);
    const std::vector<std::string> letters = {"a",
                                              "A",
                                              "\xC3\xA9",
                                              "\xC3\x89",
                                              "\xCE\xB1",
                                              "\xCE\x91",
                                              "\xD0\xB6",
                                              "\xD0\x96",
                                              "\xE1\xB8\x81",
                                              "\xE1\xB8\x80",
                                              "\xF0\x90\x90\x80",
                                              "\xF0\x90\x90\xA8",
                                              " "};
    auto randomText = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += letters[rng() % letters.size()];
        return s;
    };
    int found = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string hay = randomText(rng() % 60);
        const std::string needle = randomText(1 + rng() % 3);
        const size_t expected = PlainFoldedFind(hay, needle);
        const TextMatcher m(needle.data(), needle.size(), false);
        ASSERT_EQ(m.Find(hay.data(), hay.size()), expected) << needle << " in " << hay;
        for (size_t cut = 0; cut <= hay.size(); ++cut)
            ASSERT_EQ(m.Find(hay.data(), cut, hay.data() + cut, hay.size() - cut), expected)
                << needle << " in " << hay << " cut at " << cut;
        found += expected != TextMatcher::npos;
    }
    EXPECT_GT(found, 60) << "the texts should find something often";
}

} // namespace
