/*
 * Feeds backlink exports to the reader as byte strings built in memory, and as files where
 * opening, size or a stored sample matters, then checks the rows, skipped lines, error and
 * encoding that come back. Two tables drive most of it: one of exports that must be read, one of
 * broken input that must give an exact message and no rows. The rest covers memory use, the size
 * limit, files without a byte-order mark and the choice of the site that the targets are on.
 */
#include "deeplink/BacklinkExport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace veltrane {

namespace {

// ASCII text as UTF-16 with a byte-order mark.
std::string Utf16(std::string_view ascii, bool bigEndian) {
    // Each character becomes two bytes, the zero first in big-endian order and last in
    // little-endian: "U" is 00 55 or 55 00. This holds for ASCII only, so tests that need other
    // characters append their bytes by hand.
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

// Both lists are in file order, since they are compared with the result index by index. Lines
// count from 1 and include the header.
struct Expected {
    std::vector<BacklinkRow> pages;
    std::vector<std::pair<std::size_t, std::string_view>> skipped; // line, reason
};

// The bytes are a std::string because some cases hold zero bytes, at which a plain C string would
// end.
struct ExportCase {
    const char* name;
    std::string bytes;
    Expected expected;
};

// Tab-separated with every field quoted and CRLF line ends. A doubled quote inside a field stands
// for one, so the first anchor reads: Site, "the" tool.
const std::string kAhrefs =
    "\"Referring page title\"\t\"Referring page URL\"\t\"DR\"\t\"Anchor\"\t\"Target URL\"\r\n"
    "\"Best tools\"\t\"https://blog.example/tools\"\t\"54\"\t\"Site, \"\"the\"\" tool\"\t\"https://www.site.test/\"\r\n"
    "\"Other\"\t\"http://news.example/a?b=1\"\t\"12\"\t\"\"\t\"https://site.test/page\"\r\n";

// The cases vary the separator (comma, semicolon or tab), the order and case of the titles, and
// whether there is a header at all. Expected rows are written as linking page, target page,
// anchor, whatever the column order in the file; a column the export lacks leaves its field empty.
std::vector<ExportCase> Cases() {
    const BacklinkRow blog{"https://blog.example/tools", "https://www.site.test/", "Site, \"the\" tool"};
    const BacklinkRow news{"http://news.example/a?b=1", "https://site.test/page", ""};
    return {
        {"AhrefsUtf16LE", Utf16(kAhrefs, false), {{blog, news}, {}}},
        {"AhrefsUtf16BE", Utf16(kAhrefs, true), {{blog, news}, {}}},
        {"SearchConsoleUtf8Bom",
         "\xEF\xBB\xBFLinking page,Last crawled\r\nhttps://a.example/,2024-01-02\r\nhttps://b.example/x,2024-01-03\r\n",
         {{{"https://a.example/", "", ""}, {"https://b.example/x", "", ""}}, {}}},
        {"MajesticSpacedNames",
         "Source URL,Target URL,Anchor Text,Flag\nhttp://m.example/1,http://site.test/,Home,\n",
         {{{"http://m.example/1", "http://site.test/", "Home"}}, {}}},
        {"MajesticJoinedNames",
         "TargetURL,SourceURL,AnchorText\nhttp://site.test/,http://m.example/2,Start\n",
         {{{"http://m.example/2", "http://site.test/", "Start"}}, {}}},
        {"MozPreambleLines",
         "Links to: site.test\nExported 2024-05-01\n\nURL,Title,Anchor Text,Target URL\n"
         "https://moz.example/p,Title,Click,https://site.test/a\n",
         {{{"https://moz.example/p", "https://site.test/a", "Click"}}, {}}},
        {"SemrushSemicolonsAnyCaseAndBlanks",
         "Page ascore; SOURCE URL ;Target url;Anchor\n7;https://s.example/;https://site.test/;go\n",
         {{{"https://s.example/", "https://site.test/", "go"}}, {}}},
        {"LocalizedHeader",
         "Página de enlace,Último rastreo\nhttps://es.example/,2024-01-01\nhttps://es2.example/,2024-01-01\n",
         {{{"https://es.example/", "", ""}, {"https://es2.example/", "", ""}}, {}}},
        {"PlainList", "https://one.example/\nhttps://two.example/\n",
         {{{"https://one.example/", "", ""}, {"https://two.example/", "", ""}}, {}}},
        {"QuotedLineBreaksKeepLineNumbers",
         "Source url,Anchor,Target url\n\"https://q.example/\",\"two\nlines\",https://site.test/\n"
         "ftp://files.example/,x,https://site.test/\n",
         {{{"https://q.example/", "https://site.test/", "two\nlines"}}, {{4, kSkipNotWebAddress}}}},
        {"SkipsAddressesHoldingControlBytes",
         std::string("Linking page\nhttps://a.example/\n\"https://b.ex") + std::string(1, '\0') +
             "ample/\"\n\"https://c.example/\tx\"\nhttps://d.exa\x7Fmple/\nhttps://e.example/\n",
         {{{"https://a.example/", "", ""}, {"https://e.example/", "", ""}},
          {{3, kSkipControlByte}, {4, kSkipControlByte}, {5, kSkipControlByte}}}},
        {"SkipsNonWebAndRepeatedAddresses",
         "Linking page\nhttps://a.example/\nmailto:me@a.example\n\nhttps://a.example/\nHTTPS://A.example/\n",
         {{{"https://a.example/", "", ""}, {"HTTPS://A.example/", "", ""}},
          {{3, kSkipNotWebAddress}, {5, kSkipRepeated}}}},
    };
}

// The error is checked first, so that a failed read shows its message before the row counts
// disagree.
TEST(ReadBacklinkExport, ReadsEachToolsExport) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        const BacklinkExport got = ReadBacklinkExport(c.bytes);
        EXPECT_EQ(got.error, "");
        // The loop indexes the expected rows by the number read, so a differing count has to end
        // the test before it.
        ASSERT_EQ(got.pages.size(), c.expected.pages.size());
        for (std::size_t i = 0; i < got.pages.size(); ++i) {
            EXPECT_EQ(got.pages[i].linkingPage, c.expected.pages[i].linkingPage) << i;
            EXPECT_EQ(got.pages[i].targetPage, c.expected.pages[i].targetPage) << i;
            EXPECT_EQ(got.pages[i].anchor, c.expected.pages[i].anchor) << i;
        }
        ASSERT_EQ(got.skipped.size(), c.expected.skipped.size());
        for (std::size_t i = 0; i < got.skipped.size(); ++i) {
            EXPECT_EQ(got.skipped[i].line, c.expected.skipped[i].first) << i;
            EXPECT_EQ(got.skipped[i].reason, c.expected.skipped[i].second) << i;
        }
    }
}

// The line named is where the trouble starts: an unclosed quote is reported where it opens, not at
// the end of the file.
TEST(ReadBacklinkExport, BadInputGivesAClearErrorNamingTheLine) {
    const struct {
        const char* name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"Empty", "", "The file is empty."},
        {"OnlyBom", "\xFF\xFE", "The file is empty."},
        // A file marked as UTF-8 is held to it.
        {"BrokenUtf8", "\xEF\xBB\xBFLinking page\nhttps://a.example/\nhttps://b\xC3(.example/\n",
         "Line 3: invalid UTF-8 (byte 42)"},
        {"Utf8Overlong", "\xEF\xBB\xBFhttps://a.example/\xC0\xAF\n", "Line 1: invalid UTF-8 (byte 19)"},
        {"LoneSurrogate", Utf16("URL\nhttp://a.example/\n", false) + std::string("\x00\xD8", 2),
         "Line 3: invalid UTF-16 (a high surrogate without its pair)"},
        {"HalfCharacter", Utf16("URL\n", true) + std::string(1, '\0'), "Line 2: invalid UTF-16 (the file ends in half a character)"},
        {"UnclosedQuote", "Linking page,Anchor\nhttps://a.example/,x\n\"https://b.example/,y\nhttps://c.example/,z\n",
         "Line 3: a quoted field opens there and no quote closes it."},
        {"UnclosedQuoteWithoutHeader", "https://a.example/\nhttps://b.example/\n\"https://c.example/\n",
         "Line 3: a quoted field opens there and no quote closes it."},
        {"NoAddresses", "Name,Count\nfoo,1\nbar,2\n",
         "No column of linking pages found: no known column title, and no column of mostly http or https addresses."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BacklinkExport got = ReadBacklinkExport(c.bytes);
        EXPECT_EQ(got.error, c.error);
        // Rows read before the bad place are not handed over either: a file is imported whole or
        // not at all.
        EXPECT_TRUE(got.pages.empty());
    }
}

// 25 million empty fields on one line: read in memory near the file's size, not a string per field.
TEST(ReadBacklinkExport, ALineOfMillionsOfFieldsCostsItsBytes) {
    std::string bytes = "https://a.example/";
    // Room is reserved up front because growing the string would hold two buffers at once. That
    // would raise the process's peak before the first measurement and could hide what the reader
    // uses.
    bytes.reserve(bytes.size() + 2 * 25'000'000 + 64);
    for (int i = 0; i < 25'000'000; ++i)
        bytes += ",x";
    bytes += "\nhttps://b.example/\n";
    // On Linux ru_maxrss is the highest resident size so far, in KiB, and never falls. It is taken
    // once the input exists, so the input itself is not counted as growth.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    const BacklinkExport got = ReadBacklinkExport(bytes);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_EQ(got.error, "");
    // The short second line must still come out as a row after the huge first one.
    ASSERT_EQ(got.pages.size(), 2u);
    EXPECT_EQ(got.pages[1].linkingPage, "https://b.example/");
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The peak of the whole process can only have grown by what the reader held at once.
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    // The input is about 50 million bytes, so the limit is about 200 million. A std::string of 32
    // bytes for each of the 25 million fields would take 800 million. Sanitizer builds leave this
    // out, as their own bookkeeping adds to the peak.
    EXPECT_LE(grownKiB * 1024, static_cast<long>(4 * bytes.size())) << grownKiB << " KiB";
#endif
}

TEST(ReadBacklinkExportFile, RefusesAFileOverOneGiBUnread) {
    const std::string path = ::testing::TempDir() + "huge-backlinks.csv";
    {
        // The unnamed stream closes at the end of the statement, so the header is on disk before
        // the file is stretched.
        std::ofstream(path, std::ios::binary) << "Linking page\n";
    }
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kLargestExportBytes) + 1), 0); // sparse: no disk used
    const BacklinkExport got = ReadBacklinkExportFile(path);
    std::remove(path.c_str());
    EXPECT_NE(got.error.find("larger than 1 GiB"), std::string::npos) << got.error;
    EXPECT_TRUE(got.pages.empty());
}

// Files without a mark: what is not UTF-8 is Windows-1252, and UTF-16 shows by its zero
// bytes; the import message names the encoding it read.
TEST(ReadBacklinkExport, UnmarkedEncodingsAreRecognised) {
    std::ifstream in(VELTRANE_TEST_DATA "/backlinks/windows-1252.csv", std::ios::binary);
    const std::string windows1252{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing sample file would read as an empty string; this stops the test before that is
    // taken for a reader failure.
    ASSERT_FALSE(windows1252.empty());
    const std::string ascii = "Source URL,Target URL\nhttp://a.example/,http://site.test/\n";
    // Cutting the first two bytes from the UTF-16 texts removes their mark. The reader leaves the
    // encoding empty for plain UTF-8, so an empty name is expected there.
    const struct {
        const char* name;
        std::string bytes;
        const char* encoding;
        const char* firstPage;
        const char* firstAnchor;
    } cases[] = {
        {"Windows1252", windows1252, "Windows-1252", "http://caf\xC3\xA9.example/menu",
         "Caf\xC3\xA9 \xE2\x82\xAC 5"},
        {"Utf16LeWithoutMark", Utf16(ascii, false).substr(2), "UTF-16 LE", "http://a.example/", ""},
        {"Utf16BeWithoutMark", Utf16(ascii, true).substr(2), "UTF-16 BE", "http://a.example/", ""},
        {"Utf8", ascii, "", "http://a.example/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BacklinkExport got = ReadBacklinkExport(c.bytes);
        ASSERT_EQ(got.error, "");
        ASSERT_FALSE(got.pages.empty());
        EXPECT_EQ(got.encoding, c.encoding);
        EXPECT_EQ(got.pages[0].linkingPage, c.firstPage);
        EXPECT_EQ(got.pages[0].anchor, c.firstAnchor);
        EXPECT_EQ(got.pages[0].targetPage, "http://site.test/");
        const std::string said = DescribeImport(got);
        // The message must hold "read as" and the name exactly when an encoding was reported. For
        // plain UTF-8 the text searched for is just "read as ", which must be absent.
        EXPECT_EQ(said.find(std::string("read as ") + c.encoding) != std::string::npos, *c.encoding != '\0') << said;
    }
    const BacklinkExport quoted = ReadBacklinkExport(windows1252);
    ASSERT_EQ(quoted.pages.size(), 2u);
    // Windows-1252 has curly quotes at 0x93 and 0x94, where Latin-1 has control codes, so this
    // tells the two apart. They are part of the text and do not quote the field.
    EXPECT_EQ(quoted.pages[1].anchor, "\xE2\x80\x9Cquoted\xE2\x80\x9D");
}

TEST(ReadBacklinkExport, NonAsciiSurvivesUtf16) {
    // "Référence" and a character outside the basic plane, in UTF-16 LE.
    std::string bytes = Utf16("URL,Anchor Text\nhttp://a.example/,R", false);
    // Lengths are given because the pieces hold zero bytes. E9 00 is U+00E9. 3D D8 00 DE is the
    // surrogate pair D83D DE00, which joins to U+1F600 and must come out as one four-byte UTF-8
    // character, not as two halves.
    bytes += std::string("\xE9\x00", 2) + std::string("\x3D\xD8\x00\xDE", 4) + std::string("\n\x00", 2);
    const BacklinkExport got = ReadBacklinkExport(bytes);
    ASSERT_EQ(got.pages.size(), 1u) << got.error;
    EXPECT_EQ(got.pages[0].anchor, "R\xC3\xA9\xF0\x9F\x98\x80");
}

// The same path is read before and after its removal, so the missing file is the only difference.
// On Linux a directory can be opened for reading and fails only when read, so that failure has to
// be reported as well.
TEST(ReadBacklinkExportFile, ReadsAFileAndNamesOneItCannotOpen) {
    const std::string path = ::testing::TempDir() + "backlinks.csv";
    std::ofstream(path, std::ios::binary) << "Linking page\nhttps://a.example/\n";
    EXPECT_EQ(ReadBacklinkExportFile(path).pages.size(), 1u);
    std::remove(path.c_str());
    EXPECT_EQ(ReadBacklinkExportFile(path).error, "cannot read " + path + ": No such file or directory");
    const std::string folder = ::testing::TempDir();
    EXPECT_EQ(ReadBacklinkExportFile(folder).error, "cannot read " + folder + ": Is a directory");
}

TEST(SiteOfTargets, TakesTheSiteMostTargetsAreOnWithAndWithoutWww) {
    const std::vector<BacklinkRow> rows = {
        {"http://1/", "https://other.test/x", ""},      {"http://2/", "https://WWW.Site.test:8180/a", ""},
        {"http://3/", "http://site.test:8180/b?c", ""}, {"http://4/", "https://other.test/y", ""},
        {"http://5/", "http://user@site.test:8180", ""},
    };
    EXPECT_EQ(SiteOfTargets(rows), "site.test:8180");
    // A tie goes to the site met first; no targets, no site.
    EXPECT_EQ(SiteOfTargets({{"h", "http://b.test/", ""}, {"h", "http://a.test/", ""}}), "b.test");
    // An empty target, as left by an export without a target column, is not counted as a site.
    EXPECT_EQ(SiteOfTargets({{"http://1/", "", ""}}), "");
}

} // namespace

} // namespace veltrane
