/*
 * Builds the address that asks for the ranks of several domains at once and reads the JSON that
 * comes back; neither function sends anything. A fault in the answer as a whole returns at once
 * with a failure and no figures. A fault in one item is remembered while the reading goes on, and
 * the asked domains then decide whether it counts, so usable figures can stand beside a failure.
 */
#include "net/OpenPageRank.h"

#include "core/JsonText.h"
#include "core/Text.h"
#include "core/UrlHelpers.h"
#include "net/ServiceCall.h"

#include <nlohmann/json.hpp>

namespace veltrane {

std::string OpenPageRankRequestUrl(const std::string& baseUrl, const std::vector<std::string>& domains) {
    std::string url = baseUrl + "/api/v1.0/getPageRank?";
    for (std::size_t i = 0; i < domains.size(); ++i) {
        if (i) url += '&';
        url += "domains[" + std::to_string(i) + "]=" + UrlEncode(domains[i]);
    }
    return url;
}

OpenPageRankBatch ParseOpenPageRankAnswer(const std::string& body, const std::vector<std::string>& asked) {
    OpenPageRankBatch batch;
    if (!JsonNestingWithin(body)) {
        batch.failure = "a malformed answer (nested deeper than " + std::to_string(kMostJsonNesting) + " levels)";
        return batch;
    }
    // With exceptions off, broken text yields a discarded value, which the next test turns into a
    // failure.
    const auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        batch.failure = body.empty() ? "an empty answer" : "a malformed answer (not JSON)";
        return batch;
    }
    const auto status = json.find("status_code");
    if (status != json.end() && status->is_number_integer() && status->get<long long>() != 200) {
        batch.failure = "the service answered status " + std::to_string(status->get<long long>());
        return batch;
    }
    const auto response = json.find("response");
    if (response == json.end() || !response->is_array()) {
        batch.failure = "a malformed answer (no response list)";
        return batch;
    }
    std::string itemFailure;
    for (const auto& item : *response) {
        if (!item.is_object()) continue;
        const auto domain = item.find("domain");
        if (domain == item.end() || !domain->is_string()) continue;
        const std::string name = LowerAscii(domain->get<std::string>());
        const auto itemStatus = item.find("status_code");
        // An item without an integer status counts as 200, so its figure alone decides.
        const long long code =
            itemStatus != item.end() && itemStatus->is_number_integer() ? itemStatus->get<long long>() : 200;
        if (code == 404) {
            batch.figures[name] = "0"; // unknown to the service: 0, as the toolbar answers for a page it does not know
            continue;
        }
        const auto figure = item.find("page_rank_integer");
        // The figure has to be a JSON integer from 0 to 10: 4 gives "4", while 11, -1, 4.0 and "4"
        // are unusable.
        if (code != 200 || figure == item.end() || !figure->is_number_integer() || figure->get<long long>() < 0 ||
            figure->get<long long>() > 10) {
            if (itemFailure.empty()) itemFailure = "no usable figure for " + ServiceText(name);
            continue;
        }
        batch.figures[name] = std::to_string(figure->get<long long>());
    }
    // Looked up as passed, while the keys of figures are lower case, so the domains must come in
    // lower case. Asked for a.com and b.com and given a.com alone, the failure is "no figure for
    // b.com".
    for (const std::string& domain : asked) {
        if (batch.figures.count(domain)) continue;
        batch.failure = itemFailure.empty() ? "no figure for " + domain : itemFailure;
        break;
    }
    return batch;
}

} // namespace veltrane
