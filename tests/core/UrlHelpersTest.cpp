/*
 * Pins three URL helpers by input and output: cutting a URL to its site root, decoding percent
 * escapes and encoding text.
 */
#include "core/UrlHelpers.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

TEST(UrlHelpers, SiteRootOf) {
    struct {
        const char* url;
        const char* root;
    } cases[] = {
        {"  \thttp://www.Example.com/path/x?y \r\n", "http://www.Example.com"},
        {"HTTPS://WWW.Example.COM/a", "https://www.Example.COM"},
        {"Example.com", "Example.com"},
        {"example.com:8080?q#f", "example.com:8080?q#f"},
        {"/relative/path", ""},
        {"http://www.", "http://www."},
        {"www.host/x", "www.host"},
        {"https://http://x/", "https://http://x"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SiteRootOf(c.url), c.root) << c.url;
}

TEST(UrlHelpers, PercentDecode) {
    // Codes 20 to 7D are decoded, so %7E and %0A stay. The results fit replacing the codes in
    // rising order: %2541 becomes %41 and then "A", while %2520 stops at %20, whose turn is past.
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"%41%4a%4A", "AJJ"}, {"%7E%7d%7D", "%7E}}"}, {"%2541", "A"},   {"%2520", "%20"},
        {"%0A%C3%", "%0A%C3%"}, {"a%20b", "a b"},   {"%%41", "%A"},    {"", ""},
        {"%zz", "%zz"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentDecode(c.in), c.out) << c.in;
}

TEST(UrlHelpers, UrlEncode) {
    EXPECT_EQ(UrlEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(UrlEncode("a b/:\xE9"), "a%20b%2F%3A%E9");
    EXPECT_EQ(UrlEncode(std::string("\0", 1)), "%00");
    EXPECT_EQ(UrlEncode(""), "");
}

TEST(UrlHelpers, EncodeThenDecodeRoundTripsPrintableText) {
    std::string all;
    // 125 is 7D, the last code that is decoded. The percent sign is left out because its escape
    // can join with the digits after it.
    for (int c = 32; c <= 125; ++c)
        if (c != '%') all.push_back(static_cast<char>(c));
    EXPECT_EQ(PercentDecode(UrlEncode(all)), all);
    // An escape in the source comes back decoded.
    EXPECT_EQ(PercentDecode(UrlEncode("%41")), "A");
}

} // namespace

} // namespace veltrane
