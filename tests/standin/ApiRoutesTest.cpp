// The stand-in's data-service routes: the demo key, 401, 429 on a burst, malformed answers
// under /flaky/, and the same results as its search page.

#include "standin/ApiRoutes.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace veltrane::standin {

namespace {

// A GET without a body whose header lookup finds nothing, so the key can come only from the
// address. The target is a view, and its text must outlive the request.
ApiRequest SerpApi(std::string_view target) {
    return {"GET", target, "", [](std::string_view) { return std::string(); }, "127.0.0.1:8180"};
}

// The seed picks the content. The budget of requests belongs to the ApiRoutes object, so the order
// of calls on one object matters.
TEST(StandinApis, KeysBurstsAndFlakyAnswers) {
    ApiRoutes routes(1);
    EXPECT_EQ(routes.Route(SerpApi("/search.json?q=x&api_key=wrong"))->status, 401);
    EXPECT_FALSE(routes.Route(SerpApi("/search?hl=en&q=x")).has_value()) << "the search page is not an API";

    int limited = 0;
    // Sends three requests more than one second allows, and relies on the loop taking less than
    // that second. Exactly three are refused, so the request with the wrong key above did not use
    // up any of the budget.
    for (int i = 0; i < kApiRequestsPerSecond + 3; ++i) {
        const Reply reply = *routes.Route(SerpApi("/search.json?q=x&api_key=veltrane-demo-key"));
        if (reply.status == 429) {
            ++limited;
            EXPECT_EQ(reply.retryAfterSeconds, 1);
        }
    }
    EXPECT_EQ(limited, 3);

    // A new object, since the first one has just spent its budget and would answer 429.
    ApiRoutes flaky(1);
    int malformed = 0;
    for (int i = 0; i < 6; ++i) {
        const Reply reply = *flaky.Route(SerpApi("/flaky/search.json?q=x&api_key=veltrane-demo-key"));
        // With exceptions switched off, broken JSON gives a discarded value instead of a throw,
        // and each one adds 1. Two of six answers are broken.
        malformed += nlohmann::json::parse(reply.body, nullptr, false).is_discarded();
    }
    EXPECT_EQ(malformed, 2);
}

TEST(StandinApis, AnswersCarryTheSearchPagesResultsAndTheDomainFigures) {
    ApiRoutes routes(3);
    // Same seed, phrase and host as the requests below, so the page serves as the expected result.
    const auto page = SearchPage(3, "garden tools", "127.0.0.1:8180");
    const Reply serpApi = *routes.Route(SerpApi("/search.json?q=garden%20tools&api_key=veltrane-demo-key"));
    const auto json = nlohmann::json::parse(serpApi.body);
    // An assertion that stops the test, because the loop uses the page's indexes on the JSON list.
    ASSERT_EQ(json["organic_results"].size(), page.items.size());
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        EXPECT_EQ(json["organic_results"][i]["link"], page.items[i].href);
        EXPECT_EQ(json["organic_results"][i]["position"], i + 1);
    }
    EXPECT_EQ(json["search_information"]["total_results"], StatedTotal(page.statsText).value());

    // Here the key comes in a header and the phrase in the JSON body.
    const Reply serper = *routes.Route({"POST", "/search", R"({"q":"garden tools","num":10})",
                                        [](std::string_view name) {
                                            return std::string(name == "X-API-KEY" ? "veltrane-demo-key" : "");
                                        },
                                        "127.0.0.1:8180"});
    EXPECT_EQ(nlohmann::json::parse(serper.body)["organic"].size(), page.items.size());

    // The brackets of the parameter names come once percent-encoded and once raw, and both must be
    // understood.
    const Reply opr = *routes.Route({"GET", "/api/v1.0/getPageRank?domains%5B0%5D=a.localhost&domains[1]=localhost", "",
                                     [](std::string_view name) {
                                         return std::string(name == "API-OPR" ? "veltrane-demo-key" : "");
                                     },
                                     "127.0.0.1:8180"});
    const auto figures = nlohmann::json::parse(opr.body)["response"];
    ASSERT_EQ(figures.size(), 2u);
    EXPECT_EQ(figures[0]["page_rank_integer"], DomainFigure(3, "a.localhost"));
    EXPECT_EQ(figures[1]["status_code"], 404);
    EXPECT_EQ(StatedTotal("About 1,230,000 results"), 1230000u);
}

} // namespace

} // namespace veltrane::standin
