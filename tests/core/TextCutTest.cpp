/*
 * Pins the text cutting helpers and the shared string rules. TakeBlock and TakeBetween eat a
 * buffer from the front: they drop the text before a start marker, hand out a piece and leave the
 * rest for the next call. TakeBlock keeps both markers in the piece, TakeBetween neither. Their
 * result tells whether the start was found, not whether an end followed.
 */
#include "core/Text.h"
#include "core/TextCut.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

struct CutCase {
    const char* name;
    std::string buffer;
    std::string start, end, alt;
    bool flag;
    std::string piece;
    std::string rest;
};

class TakeBlockCases : public testing::TestWithParam<CutCase> {};

TEST_P(TakeBlockCases, CutsAndLeavesTheRest) {
    const auto& c = GetParam();
    // The old text in block shows up in the comparison if a call returns without overwriting it.
    std::string buffer = c.buffer, block = "stale";
    EXPECT_EQ(TakeBlock(buffer, block, c.start, c.end, c.alt), c.flag);
    EXPECT_EQ(block, c.piece);
    EXPECT_EQ(buffer, c.rest);
}

// The search for the end begins at the start marker itself, so "a<b>c" with the end ">" gives
// "<b>". The alternative marker opens a block only if the start marker follows it. Case folding
// stops at ASCII: \xC9 is passed over and the cut begins at \xE9.
INSTANTIATE_TEST_SUITE_P(
    Text, TakeBlockCases,
    testing::Values(
        CutCase{"markers_kept_rest_after_end", "xx<div id=a>hi</div>tail", "<div id=a>", "</div>", "", true,
                "<div id=a>hi</div>", "tail"},
        CutCase{"case_insensitive_both_ways", "..<DIV ID=A>x</DIV>!", "<div id=a>", "</div>", "", true,
                "<DIV ID=A>x</DIV>", "!"},
        CutCase{"end_missing_block_empty_buffer_at_start", "ab<x>cd", "<x>", "</y>", "", true, "", "<x>cd"},
        CutCase{"start_missing_empties_all", "abc", "<q>", "c", "", false, "", ""},
        CutCase{"alt_alone_does_not_open", "..<alt>..end", "<start>", "end", "<alt>", false, "", ""},
        CutCase{"earlier_alt_opens", "<alt>1<start>2end3", "<start>", "end", "<alt>", true, "<alt>1<start>2end", "3"},
        CutCase{"end_found_inside_start_marker", "a<b>c", "<b>", ">", "", true, "<b>", "c"},
        CutCase{"empty_start_never_matches", "abc", "", "c", "", false, "", ""},
        CutCase{"accented_capitals_not_folded", "\xC9t\xE9", "\xE9", "t", "", true, "", "\xE9"}),
    [](const auto& info) { return std::string(info.param.name); });

class TakeBetweenCases : public testing::TestWithParam<CutCase> {};

TEST_P(TakeBetweenCases, CutsAndLeavesTheRest) {
    const auto& c = GetParam();
    std::string buffer = c.buffer, piece = "stale";
    EXPECT_EQ(TakeBetween(buffer, piece, c.start, c.end), c.flag);
    EXPECT_EQ(piece, c.piece);
    EXPECT_EQ(buffer, c.rest);
}

// The rest begins with the end marker. If the end is missing, the start marker is gone from the
// rest, unlike with TakeBlock: "x[abc" leaves "abc".
INSTANTIATE_TEST_SUITE_P(
    Text, TakeBetweenCases,
    testing::Values(CutCase{"between_rest_begins_with_end", "a href=\"http://x/\">T", " href=\"", "\"", "", true,
                            "http://x/", "\">T"},
                    CutCase{"adjacent_markers", "[]z", "[", "]", "", true, "", "]z"},
                    CutCase{"end_missing", "x[abc", "[", "]", "", true, "", "abc"},
                    CutCase{"start_missing", "abc", "[", "]", "", false, "", ""},
                    CutCase{"case_folded_markers", "Inlinks (1,234)", "INLINKS (", ")", "", true, "1,234", ")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextCut, TakeBlockWithoutEndRepeatsTheSameStart) {
    std::string buffer = "pre<s>no end", block;
    EXPECT_TRUE(TakeBlock(buffer, block, "<s>", "</s>"));
    EXPECT_EQ(buffer, "<s>no end");
    // Without an end the buffer no longer shrinks, so a caller that loops on the result alone
    // would not stop; the empty block is the sign to leave.
    EXPECT_TRUE(TakeBlock(buffer, block, "<s>", "</s>"));
    EXPECT_TRUE(block.empty());
    EXPECT_EQ(buffer, "<s>no end");
}

TEST(TextCut, TakeBetweenSucceedsAgainAfterMissingEnd) {
    std::string buffer = "<a>one<a>two</a>", piece;
    EXPECT_TRUE(TakeBetween(buffer, piece, "<a>", "</b>"));
    EXPECT_TRUE(piece.empty());
    // The first call left "one<a>two</a>", so this one opens at the second "<a>".
    EXPECT_TRUE(TakeBetween(buffer, piece, "<a>", "</a>"));
    EXPECT_EQ(piece, "two");
}

TEST(TextCut, FindFrom) {
    // Positions count from 1, 0 means not found, and a start of 0 acts as 1. In "<LI a<LI b" a
    // search from 2 passes the first match and gives 6. Case matters, and an empty needle is not
    // found.
    struct {
        const char* needle;
        const char* text;
        long long start;
        std::size_t expected;
    } cases[] = {
        {"<LI ", "<LI a<LI b", 1, 1}, {"<LI ", "<LI a<LI b", 2, 6}, {"<LI ", "<LI a<LI b", 7, 0},
        {"<li ", "<LI a", 1, 0},      {"", "abc", 1, 0},              {"c", "abc", 3, 3},
        {"bc", "abc", 3, 0},          {"a", "abc", 0, 1},             {"a", "", 1, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FindFrom(c.needle, c.text, c.start), c.expected) << c.needle << " in " << c.text;
}

TEST(Text, SharedRules) {
    EXPECT_EQ(Trim(std::string("\x01\t a b \r\n\x20", 9)), "a b");
    // The explicit length keeps the zero bytes in the string; Trim strips them as it does blanks.
    EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
    EXPECT_EQ(LowerAscii("AbZ\xC9"), "abz\xC9");
    // Copy counts from 1. A start of 0 is raised to 1 without shortening the count, and a count
    // that runs past the end is cut.
    EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
    EXPECT_EQ(Copy("abcdef", 5, 10), "ef");
    EXPECT_EQ(Copy("abcdef", 7, 1), "");
    EXPECT_EQ(Copy("abcdef", 2, -1), "");
    EXPECT_EQ(ReplaceAllNoCase("a_KEYWORDS_b_keywords_", "_keywords_", "%22x%22"), "a%22x%22b%22x%22");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
}

} // namespace

} // namespace veltrane
