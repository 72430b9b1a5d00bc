/*
 * Checks the small text rules for messages and grid cells: when a message gets a closing full
 * stop, what a cell's text counts as, and how it is turned into display markup. Each test runs a
 * list of inputs with their expected results and names the input that fails. The three questions
 * about a cell are put to the same text because one answer does not settle the others: an FTP
 * address looks like a link yet is not openable.
 */
#include "core/FullStopRule.h"
#include "core/GridCellRules.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

// The rule compares the last character's code with that of ".", 0x2E, and knows nothing of
// grammar. "?" is 0x3F and so gets a stop after it, while ")" at 0x29 and "-" at 0x2D do not. An
// empty message stays empty.
TEST(FullStopRule, AddsAStopOnlyAfterCharactersAboveTheStop) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Cannot Create file /tmp/out.csv", "Cannot Create file /tmp/out.csv."}, // letter
        {"Error 42", "Error 42."},                                               // digit
        {"Disk full.", "Disk full."},                                            // already a stop
        {"Access denied (read-only)", "Access denied (read-only)"},              // ")"
        {"Cannot open file \"a b.csv\"", "Cannot open file \"a b.csv\""},        // double quote
        {"Bad name 'x'", "Bad name 'x'"},                                        // single quote
        {"Wait, what?", "Wait, what?."},                                         // "?" is above "."
        {"Trailing blank ", "Trailing blank "},                                  // blank is below "."
        {"Path /tmp/", "Path /tmp/."},                                           // "/" is above "."
        {"a-", "a-"},                                                            // "-" is below "."
        {"Datei Größe", "Datei Größe."},                                         // multi-byte UTF-8 last char
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
}

// A tag needs a "<" with no blank after it and a ">" further on. A text with tags is no link, even
// with an address inside. Otherwise "://" anywhere makes a link, as does a leading lower-case
// "mailto:". Opening is stricter about the scheme, taking http, https and mailto here, but ignores
// case.
TEST(GridCellRules, TagsLinksAndOpenableAddresses) {
    struct Case {
        const char* text;
        bool tags;
        bool link;
        bool openable;
    } cases[] = {
        {"<b>Averages:</b>", true, false, false},
        {"<b>http://x.localhost/</b>", true, false, false}, // markup wins over the address
        {"http://x.localhost:8180/", false, true, true},
        {"HTTPS://Secure.localhost/", false, true, true},
        {"mailto:someone@example.com", false, true, true},
        {"ftp://files.localhost/", false, true, false}, // looks like a link, is not opened
        {"see http://x.localhost/ there", false, true, false},
        {"javascript://alert(1)", false, true, false},
        {"file:///etc/passwd", false, true, false},
        {"a<b", false, false, false},       // no closing ">"
        {"1 < 2 > 0", false, false, false}, // "<" before a blank opens no tag
        {"x<i>y</i>z", true, false, false},
        {"<!-- c -->", true, false, false},
        {"a < b <br> c", true, false, false},   // a later "<" can open a tag
        {"Mailto:someone", false, false, true}, // the cell rule is case-sensitive
        {"http:/x", false, false, false},
        {"", false, false, false},
        {"12,345", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HoldsTags(c.text), c.tags) << c.text;
        EXPECT_EQ(IsLinkCell(c.text), c.link) << c.text;
        EXPECT_EQ(IsOpenableAddress(c.text), c.openable) << c.text;
    }
}

// Bold and line break tags survive and come out in one plain lower-case form, so "<BR/>" becomes
// "<br>". An attribute is enough to disqualify a tag: "<b style=x>" is escaped like any foreign
// one. Ampersands are escaped even in text that already holds entities, so "&amp;" becomes
// "&amp;amp;" and shows on screen as it was stored.
TEST(GridCellRules, MarkupKeepsOnlyTheProgramsOwnMarks) {
    struct Case {
        const char* text;
        const char* markup;
    };
    const Case cases[] = {
        {"<b>646</b>", "<b>646</b>"},
        {"<B>Averages:</B>", "<b>Averages:</b>"},
        {"line<br>next<BR/>last<br />end", "line<br>next<br>last<br>end"},
        {"<img src=/dev/zero>", "&lt;img src=/dev/zero&gt;"},
        {"<a href=\"x\">t</a><h1>big</h1>", "&lt;a href=\"x\"&gt;t&lt;/a&gt;&lt;h1&gt;big&lt;/h1&gt;"},
        {"<bold>x</bo>", "&lt;bold&gt;x&lt;/bo&gt;"},
        {"<b style=x>", "&lt;b style=x&gt;"},
        {"Tom &amp; Jerry &lt;3", "Tom &amp;amp; Jerry &amp;lt;3"},
        {"<b><img src=x></b>", "<b>&lt;img src=x&gt;</b>"},
        {"a < b", "a &lt; b"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GridMarkup(c.text), c.markup) << c.text;
}

} // namespace

} // namespace veltrane
