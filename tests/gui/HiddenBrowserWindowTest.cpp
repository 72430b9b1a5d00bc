#include "gui/HiddenBrowserWindow.h"

#include "StandinProcess.h"
#include "TestHttpServer.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QUrl>
#include <QWebEngineView>

#include <chrono>
#include <string>

namespace veltrane {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, cut off and not rounded: 1499.9 ms gives 1499, so a check for at least 1500
// needs the full time to have passed.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A body-only document as a data: address, so that Navigate and wait loads it like any page.
std::string DataUrl(const std::string& body) {
    // The empty head is written out so that the expected text can begin with exactly
    // <HEAD></HEAD>.
    const QByteArray html = QByteArray("<!doctype html><html><head></head><body>") + body.c_str() + "</body></html>";
    // Without the encoding a # in a body would start a fragment and cut the document short, and a
    // % would be read as an escape. <p> travels as %3Cp%3E, and non-ASCII characters go byte by
    // byte as UTF-8, which the charset tells the browser.
    return "data:text/html;charset=utf-8," + html.toPercentEncoding().toStdString();
}

class WebFormTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new TestHttpServer();
        form = new HiddenBrowserWindow();
    }
    static void TearDownTestSuite() {
        // The window goes before the server, so no page is still loading from a server that has
        // been deleted.
        delete form;
        form = nullptr;
        delete server;
        server = nullptr;
    }
    // Static because the suite's set-up is static; it also lets the polling lambdas below use the
    // window without a capture.
    static TestHttpServer* server;
    static HiddenBrowserWindow* form;
};
TestHttpServer* WebFormTest::server = nullptr;
HiddenBrowserWindow* WebFormTest::form = nullptr;

TEST_F(WebFormTest, WindowAndBrowserHaveTheirNamesAndPlaces) {
    EXPECT_EQ(form->objectName(), "frmWEB");
    EXPECT_EQ(form->windowTitle(), "frmWEB");
    EXPECT_EQ(form->size(), QSize(506, 416));
    auto* wb = form->findChild<QWebEngineView*>("wb");
    ASSERT_NE(wb, nullptr);
    EXPECT_EQ(wb, form->Browser());
    // The place is relative to the window: the view ends at x 487 and y 380, inside the 506 by 416
    // checked above.
    EXPECT_EQ(wb->geometry(), QRect(10, 10, 477, 370));
    form->ShowOffscreen();
    EXPECT_TRUE(form->isVisible());
    // Far above the desktop, yet Qt still counts the window as visible, as a shown window is
    // wherever it stands.
    EXPECT_EQ(form->y(), -1000);
}

TEST_F(WebFormTest, SerialisesTheDocumentTheWayTheScrapersExpect) {
    struct Case {
        const char* body;
        // What must stand between the BODY tags, character for character. In these cases a value
        // of letters, digits, hyphens, dots and underscores stays bare; an empty one, or one with
        // a space, comma, slash or non-ASCII letter, is quoted.
        const char* serialised;
    } cases[] = {
        // Upper-case names; attributes in order, names as the DOM has them; bare simple values.
        {R"(<div id=resultStats class="a b" DATA-Tag=x-1_2.3 title='say "hi" & go' data-empty="">x</div>)",
         R"(<DIV id=resultStats class="a b" data-tag=x-1_2.3 title="say &quot;hi&quot; &amp; go" data-empty="">x</DIV>)"},
        {R"(<a href="http://x.localhost:8180/" class=l target=_blank rel="1,2">T</a>)",
         R"(<A href="http://x.localhost:8180/" class=l target=_blank rel="1,2">T</A>)"},
        // Void elements have no end tag.
        {R"(a<br>b<img src=a.png alt=""><input type=text value=q><hr><wbr><span></span>)",
         R"(a<BR>b<IMG src=a.png alt=""><INPUT type=text value=q><HR><WBR><SPAN></SPAN>)"},
        // Text escaping, no-break space included; other entities become their characters.
        {"<p>a &amp; b &lt; c &gt; d&nbsp;e &quot;q&quot; &copy;</p>",
         "<P>a &amp; b &lt; c &gt; d&nbsp;e \"q\" \xC2\xA9</P>"},
        // Comments are kept; script and style text stand as they are.
        {"<!-- results end --><script>var a = 1, b = 2; if (a < b && b > a) a = '&amp;';</script><style>p > a { "
         "}</style>",
         "<!-- results end --><SCRIPT>var a = 1, b = 2; if (a < b && b > a) a = '&amp;';</SCRIPT><STYLE>p > a { "
         "}</STYLE>"},
        // Non-ASCII text comes back as UTF-8.
        {"<p title=\"Grüße\">東京 – Grüße</p>", "<P title=\"Grüße\">東京 – Grüße</P>"},
        // The parser's own repairs (implied end tags) show, as in any serialisation of the DOM.
        {"<ol><li class=g><h3 class=r><a href=\"/x\" class=l>Title <em>x</em></a></h3><li class=g>2</ol>",
         "<OL><LI class=g><H3 class=r><A href=\"/x\" class=l>Title <EM>x</EM></A></H3></LI><LI class=g>2</LI></OL>"},
        {"<table><tr><td>1</td></tr></table>", "<TABLE><TBODY><TR><TD>1</TD></TR></TBODY></TABLE>"},
        {"<template><b>t</b></template>", "<TEMPLATE><B>t</B></TEMPLATE>"},
    };
    for (const auto& c : cases) {
        form->NavigateAndWait(DataUrl(c.body), 15000);
        // A page that didn't load ends the whole table, while a wrong text below fails only its
        // own case and lets the rest run.
        ASSERT_TRUE(form->HasHtmlDocument()) << c.body;
        EXPECT_EQ(form->PageText(), std::string("<HEAD></HEAD><BODY>") + c.serialised + "</BODY>\r\n");
    }
}

TEST_F(WebFormTest, SearchLikePageCarriesTheScrapersMarkers) {
    // A window of its own, because the shared one may already have loaded a page and couldn't show
    // the state before the first navigation.
    HiddenBrowserWindow fresh;
    EXPECT_FALSE(fresh.HasHtmlDocument());
    EXPECT_EQ(fresh.PageText(), "");

    fresh.ShowOffscreen();
    const auto start = Clock::now();
    fresh.NavigateAndWait(server->Url("/pages/search-like.html"), 20000);
    // Less than the time-out means that the finished load ended the wait.
    EXPECT_LT(MsSince(start), 20000);
    ASSERT_TRUE(fresh.HasHtmlDocument());
    const std::string text = fresh.PageText();
    for (const char* marker :
         {"id=resultStats>About 1,230 results<NOBR> (0.21 seconds)&nbsp;</NOBR></DIV>", "<DIV id=ires><OL>",
          "<LI class=g>", R"(<A href="http://x.localhost:8180/" class=l>)", "Title <EM>x</EM></A></H3>", "</OL></DIV>",
          "<DIV id=foot>", R"(<SPAN class="csb ch">)", "&amp;b=2\" class=l>Rank checker \xE2\x80\x94 <EM>seo</EM>",
          "Secure &lt;page&gt;", "<!-- results end -->", "if (total > 3 && total < 10)", "<META charset=utf-8>"}) {
        EXPECT_NE(text.find(marker), std::string::npos) << marker;
    }
    EXPECT_EQ(text.substr(0, 6), "<HEAD>");
    // Nine characters: seven of </BODY> and the closing CR and LF.
    EXPECT_EQ(text.substr(text.size() - 9), "</BODY>\r\n");
}

TEST_F(WebFormTest, TheStandInSearchPageReadsWithTheScrapersMarkersInOrder) {
    StandinProcess standin;
    form->NavigateAndWait(standin.url("/search?hl=en&source=hp&q=%22veltrane seo%22"), 20000);
    ASSERT_TRUE(form->HasHtmlDocument());
    const std::string text = form->PageText();
    std::size_t at = 0;
    for (const char* marker :
         {"id=resultStats>", "<DIV id=ires><OL>", "<LI class=g>", " href=\"http", "</A></H3>", "</OL></DIV>", "foot"}) {
        // Each search starts where the last marker was found, so the markers must follow one
        // another: </A></H3> counts only after a link that itself comes after a result's <LI
        // class=g>.
        at = text.find(marker, at);
        ASSERT_NE(at, std::string::npos) << marker;
    }
}

TEST_F(WebFormTest, NavigateAndWaitGivesUpAfterTheTimeOutOnASilentServer) {
    // A loaded page comes first, so that the missing document further down shows the old page was
    // dropped, and not that none was ever there.
    form->NavigateAndWait(DataUrl("<p>before</p>"), 15000);
    ASSERT_TRUE(form->HasHtmlDocument());

    const auto start = Clock::now();
    form->NavigateAndWait(server->Url("/stall?ms=6000"), 1500);
    const long long took = MsSince(start);
    EXPECT_GE(took, 1500);
    // The server stalls for 6000 ms, so a return before 5000 can only come from the time-out and
    // not from an answer.
    EXPECT_LT(took, 5000);
    // The old page is not handed out as the new one.
    EXPECT_FALSE(form->HasHtmlDocument());
    EXPECT_EQ(form->PageText(), "");

    // Navigate returns at once; the page comes later, read by polling as the timers do.
    const auto navigated = Clock::now();
    form->Navigate(DataUrl("<p id=next>next</p>"));
    EXPECT_LT(MsSince(navigated), 500);
    EXPECT_FALSE(form->HasHtmlDocument());
    // qWaitFor runs the event loop between its polls, which the load needs to get on.
    ASSERT_TRUE(QTest::qWaitFor([] { return form->HasHtmlDocument(); }, 15000));
    EXPECT_NE(form->PageText().find("<P id=next>next</P>"), std::string::npos);

    // Time-out 0: Navigate only.
    const auto zero = Clock::now();
    form->NavigateAndWait(server->Url("/stall?ms=3000"), 0);
    EXPECT_LT(MsSince(zero), 500);
    EXPECT_FALSE(form->HasHtmlDocument());
}

TEST_F(WebFormTest, AnUnreachableAddressLoadsTheBrowsersErrorPage) {
    form->NavigateAndWait("http://127.0.0.1:1/", 15000);
    // The browser's own error page counts as a document, so HasHtmlDocument alone doesn't tell
    // that the site answered.
    ASSERT_TRUE(form->HasHtmlDocument());
    EXPECT_NE(form->PageText().find("<BODY"), std::string::npos);
}

TEST_F(WebFormTest, PageTextFollowsChangesTheDocumentMakesAfterLoading) {
    form->NavigateAndWait(DataUrl("<p id=t>first</p><script>setTimeout(function () {"
                                  "document.getElementById('t').textContent = 'second'; }, 300);</script>"),
                          15000);
    ASSERT_TRUE(form->HasHtmlDocument());
    // The whole element is looked for, because the script's text is part of the page text too and
    // holds the word second from the start.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return form->PageText().find("<P id=t>second</P>") != std::string::npos; }, 10000));
}

} // namespace

} // namespace veltrane
