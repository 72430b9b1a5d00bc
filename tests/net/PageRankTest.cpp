#include "net/PageRank.h"

#include "standin/Content.h"

#include "StandinProcess.h"

#include <gtest/gtest.h>

namespace veltrane {

namespace {

// The lookup end to end: the request carries the checksum the service accepts, and the
// answer is reduced to the figure.
TEST(GetPageRank, AsksTheServiceAndReducesItsAnswer) {
    StandinProcess standin(7);
    const std::string host = standin.hostPort();
    for (const char* url : {"http://www.example.com/", "http://garden-tools.localhost:8180/rakes/",
                            "https://news.example.org/a%20b", "http://x.example/%C3%A9t%C3%A9",
                            "http://x.example/%2541", "http://shop.localhost/item?id=3&ref=7"}) {
        EXPECT_EQ(GetPageRank(host, url).shown, std::to_string(standin::PageRankFigure(7, url))) << url;
    }
}

TEST(GetPageRank, FailuresGiveZero) {
    StandinProcess standin;
    // Nothing listens there.
    EXPECT_EQ(GetPageRank("127.0.0.1:1", "http://www.example.com/").shown, "0");
    // An answer that is not a figure (the fault route answers every path with its status page).
    EXPECT_EQ(GetPageRank(standin.hostPort() + "/fault/status?code=200&body=Rank_1:1:123&x=", "http://www.example.com/")
                  .shown,
              "0");
}

// The reason comes with every answer that is not the service's own; an empty answer is the
// service saying it does not know the page.
TEST(AskPageRank, SaysWhyTheServiceGaveNoAnswer) {
    StandinProcess standin(7);
    const std::string fault = standin.hostPort() + "/fault/status?code=";
    const struct {
        std::string host;
        std::string figure;
        std::string failure;
    } cases[] = {
        {standin.hostPort(), std::to_string(standin::PageRankFigure(7, "http://www.example.com/")), ""},
        {fault + "200&body=&x=", "0", ""},
        {"127.0.0.1:1", "0", "no connection or a broken answer"},
        {fault + "503&body=Rank_1:1:4&x=", "4", "HTTP status 503"},
        {fault + "200&body=%3Chtml%3Esorry%3C/html%3E&x=", "0", "an answer that is not a PageRank line"},
    };
    for (const auto& c : cases) {
        const PageRankReply reply = AskPageRank(c.host, "http://www.example.com/");
        EXPECT_EQ(reply.figure.shown, c.figure) << c.host;
        EXPECT_EQ(reply.failure, c.failure) << c.host;
    }
}

} // namespace

} // namespace veltrane
