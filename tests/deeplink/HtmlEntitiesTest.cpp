/*
 * Runs DecodeHtmlEntities over a table of input and output pairs, each as a test of its own. The
 * pairs pin down a single pass in which named and numeric forms both need their semicolon and
 * unknown names are copied. Numbers that are zero, negative, surrogates or above 0x10FFFF vanish
 * from the text.
 */
#include "deeplink/HtmlEntities.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane {

namespace {

struct EntityCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    std::string in;
    std::string out;
};

void PrintTo(const EntityCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeHtmlEntitiesTest : public testing::TestWithParam<EntityCase> {};

TEST_P(DecodeHtmlEntitiesTest, Decodes) {
    const auto& c = GetParam();
    const std::string decoded = DecodeHtmlEntities(c.in);
    EXPECT_EQ(decoded, c.out);
    // Checked for every case: decoding never makes the text longer.
    EXPECT_LE(decoded.size(), c.in.size());
}

// Several inputs sit on a limit. For example, 4294967361 is 2^32 + 65, so a 32-bit number that
// wrapped would give "A" where nothing is expected. "&#67abc;" reads 67, stops at the "a" and
// still consumes everything up to the semicolon, giving "C".
INSTANTIATE_TEST_SUITE_P(
    Forms, DecodeHtmlEntitiesTest,
    testing::Values(EntityCase{"PlainText", "cheap flights", "cheap flights"},
                    EntityCase{"FiveNamed", "&amp;&lt;&gt;&nbsp;&quot;", "&<> \""},
                    EntityCase{"NamedNeedTheirSemicolon", "a &amp b &lt", "a &amp b &lt"},
                    EntityCase{"UpperCaseNamesAreCopied", "&AMP; &Lt;", "&AMP; &Lt;"},
                    EntityCase{"UnknownNamesAreCopied", "&copy; &hellip; &apos;", "&copy; &hellip; &apos;"},
                    EntityCase{"AmpersandAtTheEnd", "Tom &", "Tom &"},
                    EntityCase{"NumericWithoutSemicolon", "x &#65 y", "x &#65 y"},
                    EntityCase{"Decimal", "&#65;&#97;", "Aa"},
                    EntityCase{"RightSingleQuote", "it&#8217;s", "it\xE2\x80\x99s"},
                    EntityCase{"TwoByteAndFourByte", "&#233;&#128512;", "\xC3\xA9\xF0\x9F\x98\x80"},
                    EntityCase{"HexPrefixes", "&#$41;&#x42;&#X43;&#0x44;&#0X45;&#x2019;", "ABCDE\xE2\x80\x99"},
                    EntityCase{"HexDigitsInBothCases", "&#xe9;&#xE9;", "\xC3\xA9\xC3\xA9"},
                    EntityCase{"LeadingBlanksAndPlus", "&# 65;&#+66;", "AB"},
                    EntityCase{"ReadingStopsAtTheFirstMisfit", "&#67abc;&#x44g;", "CD"},
                    EntityCase{"NothingReadIsCodePointZero", "a&#;b&#abc;c&#x;d", "abcd"},
                    EntityCase{"CodePointZero", "a&#0;b", "ab"}, EntityCase{"Negative", "a&#-65;b", "ab"},
                    EntityCase{"Surrogates", "a&#55296;&#xDFFF;b", "ab"},
                    EntityCase{"AboveUnicode", "a&#x110000;&#1114112;b", "ab"},
                    EntityCase{"LargestCodePoint", "&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
                    EntityCase{"HugeNumbersDoNotWrap", "a&#4294967361;&#99999999999999999999999;b", "ab"},
                    EntityCase{"NumericReachesToTheNextSemicolon", "&#65 and more; rest", "A rest"},
                    EntityCase{"DecodedTextIsNotExaminedAgain", "&amp;lt; &amp;#65;", "&lt; &#65;"},
                    EntityCase{"BareHash", "&#", "&#"}),
    [](const testing::TestParamInfo<EntityCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace veltrane
