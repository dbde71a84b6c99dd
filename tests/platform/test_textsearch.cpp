// Finding a text in code page bytes: the fold table of the code page, byte for byte and
// case-blind matches, and a text held in two runs, against a plain search of every place.
#include "platform/textsearch.h"
#include "tests/common/pmtest.h"

#include <random>
#include <string>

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

} // namespace
