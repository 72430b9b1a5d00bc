/*
 * Asks a paid link index for the inlink counts of pages or for the pages that link to a site, and
 * brings two services' answers into one shape. A client builds a JSON body, sends it through the
 * shared Post and hands the answer to a parser, which fills a result or sets a failure. Failures
 * travel as text beside the data: an empty reason means success, and the next step runs only then.
 * Before a reason leaves the client, the service's title is put in front and the credentials are
 * masked. Counts are all or nothing, while a list read page by page keeps its earlier rows.
 */
#include "net/LinkIndex.h"

#include "core/JsonText.h"
#include "core/SourceCatalogue.h"
#include "core/Text.h"
#include "core/Url.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>

namespace veltrane {

namespace {

using Json = nlohmann::json;

constexpr long long kDataForSeoOk = 20000;

std::string Dump(const Json& json) {
    // Invalid UTF-8 in an address is replaced rather than refused.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The nesting is measured on the raw text before the parser builds anything from it, so an answer
// that is too deep never becomes a tree.
std::optional<Json> ParseObject(const std::string& body, std::string& failure) {
    if (!JsonNestingWithin(body)) {
        failure = "a malformed answer (nested deeper than " + std::to_string(kMostJsonNesting) + " levels)";
        return std::nullopt;
    }
    // The false turns exceptions off: text that does not parse comes back as a discarded value,
    // refused here together with valid JSON of another kind, such as a bare list. An empty body
    // takes the same path and only gets its own wording.
    Json json = Json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        failure = body.empty() ? "an empty answer" : "a malformed answer (not JSON)";
        return std::nullopt;
    }
    return json;
}

std::optional<std::uint64_t> ReadCount(const Json& object, const char* field) {
    const auto value = object.find(field);
    if (value == object.end()) return std::nullopt;
    if (value->is_number_unsigned()) return value->get<std::uint64_t>();
    if (value->is_number_integer() && value->get<long long>() >= 0)
        return static_cast<std::uint64_t>(value->get<long long>());
    return std::nullopt;
}

// A missing field, a null and a value of another type all read as empty text, so callers have a
// single case to test.
std::string ReadText(const Json& object, const char* field) {
    const auto value = object.find(field);
    return value != object.end() && value->is_string() ? value->get<std::string>() : std::string();
}

// A status_code other than 20000 at this level, as a reason; empty when it is 20000.
std::string DataForSeoStatusFailure(const Json& object, std::string_view where) {
    const auto code = object.find("status_code");
    // A level without a whole-number status_code counts as a failure, so an answer in an
    // unexpected shape is not mistaken for one that found nothing.
    if (code == object.end() || !code->is_number_integer())
        return "a malformed answer (no status_code " + std::string(where) + ")";
    if (code->get<long long>() == kDataForSeoOk) return {};
    std::string reason = "status " + std::to_string(code->get<long long>()) + " " + std::string(where);
    if (const std::string message = ReadText(object, "status_message"); !message.empty())
        reason += ": " + ServiceText(message);
    return reason;
}

// tasks[0].result[0].items, checking both status codes on the way; nullptr with the failure
// set, or an empty list when the task found nothing.
const Json* DataForSeoItems(const Json& json, std::string& failure) {
    // Callers get a pointer, so the empty list has to outlive the call; a local one would leave
    // them with a dangling address.
    static const Json kNone = Json::array();
    if (failure = DataForSeoStatusFailure(json, "at the top"); !failure.empty()) return nullptr;
    const auto tasks = json.find("tasks");
    if (tasks == json.end() || !tasks->is_array() || tasks->empty() || !(*tasks)[0].is_object()) {
        failure = "a malformed answer (no task)";
        return nullptr;
    }
    const Json& task = (*tasks)[0];
    if (failure = DataForSeoStatusFailure(task, "in the task"); !failure.empty()) return nullptr;
    const auto result = task.find("result");
    // A null or absent result under a good status means that nothing was found. It is an empty
    // list and no failure; only a value of the wrong type is malformed.
    if (result == task.end() || result->is_null()) return &kNone;
    if (!result->is_array()) {
        failure = "a malformed answer (result is no list)";
        return nullptr;
    }
    if (result->empty() || (*result)[0].is_null()) return &kNone;
    // On a value that is no object, find gives end(), so looking before the is_object test does
    // not throw.
    const auto items = (*result)[0].find("items");
    if (!(*result)[0].is_object() || items == (*result)[0].end() || items->is_null()) return &kNone;
    if (!items->is_array()) {
        failure = "a malformed answer (items is no list)";
        return nullptr;
    }
    // Points into the caller's json, which must stay alive and unchanged while the list is read.
    return &*items;
}

std::string WithoutWww(std::string host) {
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

// Masks every credential in a message, the encoded pair too.
std::string MaskCredentials(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets)
        text = MaskKey(text, secret);
    return text;
}

// Gives the reason for the first credential that is absent, or empty text when all are present.
// The client stores it and can therefore be built without credentials: the reason comes up at the
// first Post.
std::string NoCredentials(const std::vector<SourceKey>& needed, const KeyProvider& keys) {
    for (const SourceKey& key : needed)
        if (keys.Key(key.service).empty())
            return "no " + std::string(key.name) + " (set it in Settings... or " + std::string(key.variable) + ")";
    return {};
}

// A 401 or 403 refuses what was sent as credentials; 402 means the account has no credit.
std::string CallFailure(const ServiceReply& reply) {
    if (reply.status == 401 || reply.status == 403)
        return "the credentials were refused (HTTP " + std::to_string(reply.status) + ")";
    if (reply.status == 402) return "payment required (HTTP 402)";
    return reply.failure;
}

// What both link indexes share: JSON posted to the base address with the service's own
// headers, through the shared service call, each request counted.
class JsonPostClient : public LinkIndexClient {
public:
    std::size_t RequestsSent() const override { return sent_; }

protected:
    // The two JSON headers are appended to the service's own authorisation header once, here, so
    // each request only copies the finished list.
    JsonPostClient(std::string baseUrl, ServiceTransport transport, std::string missing, HeaderList headers)
        : baseUrl_(std::move(baseUrl)), transport_(std::move(transport)), missing_(std::move(missing)),
          headers_(std::move(headers)) {
        headers_.push_back({"Content-Type", "application/json"});
        headers_.push_back({"Accept", "application/json"});
    }

    // Sets failure only when something went wrong and never clears it, so callers pass in an empty
    // string and test it before they parse the returned body.
    std::string Post(const std::string& path, std::string body, std::string& failure) {
        // Absent credentials end the call before the counter goes up, so a request that was not
        // sent is not counted.
        if (!missing_.empty()) {
            failure = missing_;
            return {};
        }
        FetchRequest request;
        request.url = baseUrl_ + path;
        request.method = "POST";
        request.headers = headers_;
        request.body = std::move(body);
        // Counted before the call, so a request that fails counts as well.
        ++sent_;
        ServiceReply reply = CallService(request, transport_);
        if (!reply.failure.empty()) failure = CallFailure(reply);
        return std::move(reply.body);
    }

private:
    const std::string baseUrl_;
    const ServiceTransport transport_;
    const std::string missing_;
    HeaderList headers_;
    std::atomic<std::size_t> sent_{0}; // the keyword command asks for several phrases at once
};

class DataForSeoClient final : public JsonPostClient {
public:
    // The base class is built before login_ and password_, so its arguments read the keys from the
    // provider; using the members there would read strings that do not exist yet.
    DataForSeoClient(std::string baseUrl, const KeyProvider& keys, ServiceTransport transport)
        : JsonPostClient(std::move(baseUrl), std::move(transport),
                         NoCredentials(SourceOf(LinkSource::DataForSeo).keys, keys),
                         {{"Authorization", BasicAuthorization(keys.Key(KeyedService::DataForSeoLogin),
                                                               keys.Key(KeyedService::DataForSeoPassword))}}),
          login_(keys.Key(KeyedService::DataForSeoLogin)), password_(keys.Key(KeyedService::DataForSeoPassword)) {}

    // One kind of query serves both figures: each page address and its site go out as separate
    // targets, and the answers are joined again by target text. Sites repeat often, so duplicates
    // are dropped first: 600 different pages of one site make 601 targets and fit in one request.
    LinkCountsAnswer Counts(const std::vector<std::string>& pageUrls) override {
        LinkCountsAnswer answer;
        answer.counts.resize(pageUrls.size());
        std::vector<std::string> targets;
        std::set<std::string> asked;
        for (const std::string& url : pageUrls)
            for (std::string target : {url, LinkIndexSiteOf(url)})
                if (!target.empty() && asked.insert(target).second) targets.push_back(std::move(target));
        std::map<std::string, std::uint64_t> found;
        for (std::size_t first = 0; first < targets.size(); first += kDataForSeoTargetsPerRequest) {
            // The end is capped at the list's size, so the last batch may be short: 2500 targets
            // go out as 1000, 1000 and 500.
            const std::vector<std::string> part(
                targets.begin() + static_cast<long>(first),
                targets.begin() + static_cast<long>(std::min(targets.size(), first + kDataForSeoTargetsPerRequest)));
            std::string failure;
            const std::string body = Post("/v3/backlinks/bulk_backlinks/live", DataForSeoCountsBody(part), failure);
            DataForSeoResult result;
            if (failure.empty()) result = ParseDataForSeoCounts(body);
            if (failure.empty()) failure = result.failure;
            if (!failure.empty()) {
                answer.failure = Named(failure);
                // Earlier batches are thrown away too. The caller gets one empty entry per page,
                // so the figures of a failed run cannot pass for a complete answer.
                answer.counts.assign(pageUrls.size(), {});
                return answer;
            }
            found.merge(result.backlinks);
        }
        // Goes back over the pages as asked, not over the targets, which restores the caller's
        // order and gives repeated pages the same figures. A target the service did not return
        // under the exact text sent leaves its figure empty.
        for (std::size_t i = 0; i < pageUrls.size(); ++i) {
            if (const auto it = found.find(pageUrls[i]); it != found.end()) answer.counts[i].backlinks = it->second;
            if (const auto it = found.find(LinkIndexSiteOf(pageUrls[i])); it != found.end())
                answer.counts[i].siteLinks = it->second;
        }
        return answer;
    }

    // A single request is enough, because its limit is already the whole list's limit,
    // kInlinkRowLimit.
    InlinkAnswer Inlinks(const std::string& site) override {
        InlinkAnswer answer;
        std::string failure;
        const std::string body =
            Post("/v3/backlinks/backlinks/live", DataForSeoInlinksBody(LinkIndexSiteOf(site)), failure);
        DataForSeoResult result;
        if (failure.empty()) result = ParseDataForSeoInlinks(body);
        if (failure.empty()) failure = result.failure;
        if (!failure.empty()) {
            answer.failure = Named(failure);
            return answer;
        }
        std::set<std::string> seen;
        // The rows pass through the filter that Moz rows take too, so the list may end up shorter
        // than the answer. A false return means the list is full, and the rest is left.
        for (std::string& url : result.urlFrom)
            if (!AddInlinkRow(answer.pages, seen, std::move(url))) break;
        return answer;
    }

private:
    // The mask covers the finished message, so a credential that the service repeats in its own
    // error text is caught as well.
    std::string Named(const std::string& failure) const {
        return MaskCredentials(std::string(LinkSourceTitle(LinkSource::DataForSeo)) + ": " + failure,
                               {login_, password_, BasicAuthorization(login_, password_)});
    }

    const std::string login_;
    const std::string password_;
};

class MozClient final : public JsonPostClient {
public:
    MozClient(std::string baseUrl, const KeyProvider& keys, ServiceTransport transport)
        : JsonPostClient(std::move(baseUrl), std::move(transport), NoCredentials(SourceOf(LinkSource::Moz).keys, keys),
                         {{"x-moz-token", keys.Key(KeyedService::MozToken)}}),
          token_(keys.Key(KeyedService::MozToken)) {}

    // No targets are merged here: one entry of the answer carries both figures, and entries match
    // pages by position. 120 pages go out as 50, 50 and 20.
    LinkCountsAnswer Counts(const std::vector<std::string>& pageUrls) override {
        LinkCountsAnswer answer;
        for (std::size_t first = 0; first < pageUrls.size(); first += kMozTargetsPerRequest) {
            const std::vector<std::string> part(
                pageUrls.begin() + static_cast<long>(first),
                pageUrls.begin() + static_cast<long>(std::min(pageUrls.size(), first + kMozTargetsPerRequest)));
            std::string failure;
            const std::string body = Post("/v2/url_metrics", MozCountsBody(part), failure);
            MozCountsResult result;
            if (failure.empty()) result = ParseMozCounts(body, part.size());
            if (failure.empty()) failure = result.failure;
            if (!failure.empty()) {
                answer.failure = Named(failure);
                answer.counts.assign(pageUrls.size(), {});
                return answer;
            }
            // Appending keeps page and figure aligned only because ParseMozCounts returns exactly
            // part.size() entries on success, even when the service sent fewer.
            answer.counts.insert(answer.counts.end(), result.counts.begin(), result.counts.end());
        }
        return answer;
    }

    // Follows the next_token of each answer until the list is full, no token comes back or the
    // request limit is reached. Skipped rows are not made up for by extra requests, so a site with
    // many repeats can end below kInlinkRowLimit.
    InlinkAnswer Inlinks(const std::string& site) override {
        InlinkAnswer answer;
        std::set<std::string> seen;
        const std::string target = LinkIndexSiteOf(site);
        std::string nextToken;
        // Each page holds at most kMozLinksPerPage rows: enough pages for a full list, no more.
        for (std::size_t page = 0; page < MostInlinkRequestsFor(LinkSource::Moz); ++page) {
            std::string failure;
            const std::string body = Post("/v2/links", MozLinksBody(target, nextToken), failure);
            MozLinksResult result;
            if (failure.empty()) result = ParseMozLinks(body);
            if (failure.empty()) failure = result.failure;
            if (!failure.empty()) {
                // Returns the rows of the earlier pages together with the reason, so a non-empty
                // failure does not mean that pages is empty.
                answer.failure = Named(failure);
                return answer;
            }
            bool full = false;
            for (std::string& row : result.pages)
                if (!AddInlinkRow(answer.pages, seen, std::move(row))) {
                    full = true;
                    break;
                }
            // A token equal to the one just sent would fetch the same page again, so it ends the
            // loop like a missing one.
            if (full || result.nextToken.empty() || result.nextToken == nextToken) break;
            nextToken = std::move(result.nextToken);
        }
        return answer;
    }

private:
    std::string Named(const std::string& failure) const {
        return MaskCredentials(std::string(LinkSourceTitle(LinkSource::Moz)) + ": " + failure, {token_});
    }

    const std::string token_;
};

} // namespace

// The caller must allow for nullptr, which stands for LinkSource::Page. The clients copy the
// credentials while they are built, so a key changed later needs a new client.
std::unique_ptr<LinkIndexClient> MakeLinkIndexClient(const ServiceSources& sources, const KeyProvider& keys,
                                                     ServiceTransport transport) {
    switch (sources.links) {
    case LinkSource::DataForSeo:
        return std::make_unique<DataForSeoClient>(sources.dataForSeoUrl, keys, std::move(transport));
    case LinkSource::Moz: return std::make_unique<MozClient>(sources.mozUrl, keys, std::move(transport));
    case LinkSource::Page: break;
    }
    return nullptr;
}

std::string_view LinkSourceTitle(LinkSource source) {
    return source == LinkSource::Page ? std::string_view() : SourceOf(source).title;
}

// For DataForSEO this is an upper bound, as Counts drops repeated targets: 600 pages give (1200 +
// 999) / 1000 = 2, though on one shared site a single request does. For Moz it is exact: 51 pages
// give (51 + 49) / 50 = 2.
std::size_t CountRequestsFor(LinkSource source, std::size_t pages) {
    if (pages == 0) return 0;
    switch (source) {
    case LinkSource::DataForSeo:
        // Each page is asked for itself and for its site.
        return (2 * pages + kDataForSeoTargetsPerRequest - 1) / kDataForSeoTargetsPerRequest;
    case LinkSource::Moz: return (pages + kMozTargetsPerRequest - 1) / kMozTargetsPerRequest;
    case LinkSource::Page: break;
    }
    return 0;
}

std::size_t MostInlinkRequestsFor(LinkSource source) {
    switch (source) {
    case LinkSource::DataForSeo: return 1;
    // Rounded up: (1000 + 49) / 50 = 20 requests. The Moz Inlinks loop uses this figure as its
    // bound, so the forecast and the real limit cannot drift apart.
    case LinkSource::Moz: return (kInlinkRowLimit + kMozLinksPerPage - 1) / kMozLinksPerPage;
    case LinkSource::Page: break;
    }
    return 0;
}

// Counts calls this once to build a target and again to look the answer up, so it must give the
// same text for the same address each time.
std::string LinkIndexSiteOf(std::string_view url) {
    const std::string text = Trim(url);
    return WithoutWww(LowerAscii(ReadAuthority(text, {SchemeRule::Anywhere}).hostPort));
}

// Encodes login:password as base64, three bytes to four characters: "a:b" becomes "YTpi". A last
// group with fewer bytes is filled up with '=', so "a:" becomes "YTo=".
std::string BasicAuthorization(std::string_view login, std::string_view password) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string pair = std::string(login) + ":" + std::string(password);
    std::string out = "Basic ";
    for (std::size_t i = 0; i < pair.size(); i += 3) {
        const std::size_t left = pair.size() - i;
        // The cast to unsigned char matters: a byte above 127 in a signed char would be
        // sign-extended and overwrite the higher bits.
        std::uint32_t bits = static_cast<unsigned char>(pair[i]) << 16;
        if (left > 1) bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(pair[i + 1])) << 8;
        if (left > 2) bits |= static_cast<unsigned char>(pair[i + 2]);
        out.push_back(kDigits[(bits >> 18) & 63]);
        out.push_back(kDigits[(bits >> 12) & 63]);
        out.push_back(left > 1 ? kDigits[(bits >> 6) & 63] : '=');
        out.push_back(left > 2 ? kDigits[bits & 63] : '=');
    }
    return out;
}

// The outer array holds exactly one task, as in [{"targets": ["a.com"]}], which is why
// DataForSeoItems reads only tasks[0].
std::string DataForSeoCountsBody(const std::vector<std::string>& targets) {
    return Dump(Json::array({{{"targets", targets}}}));
}

std::string DataForSeoInlinksBody(const std::string& site) {
    return Dump(Json::array({{{"target", site}, {"mode", "as_is"}, {"limit", kInlinkRowLimit}}}));
}

DataForSeoResult ParseDataForSeoCounts(const std::string& body) {
    DataForSeoResult result;
    const auto json = ParseObject(body, result.failure);
    if (!json) return result;
    const Json* items = DataForSeoItems(*json, result.failure);
    if (!items) return result;
    for (const Json& item : *items) {
        if (!item.is_object()) continue;
        const std::string target = ReadText(item, "target");
        const auto count = ReadCount(item, "backlinks");
        // An item without a usable count is left out of the map, so its page shows no figure
        // instead of 0. If a target comes twice, emplace keeps the first count.
        if (!target.empty() && count) result.backlinks.emplace(target, *count);
    }
    return result;
}

DataForSeoResult ParseDataForSeoInlinks(const std::string& body) {
    DataForSeoResult result;
    const auto json = ParseObject(body, result.failure);
    if (!json) return result;
    const Json* items = DataForSeoItems(*json, result.failure);
    if (!items) return result;
    for (const Json& item : *items)
        if (item.is_object())
            if (std::string url = ReadText(item, "url_from"); !url.empty()) result.urlFrom.push_back(std::move(url));
    return result;
}

// Moz takes a plain object where DataForSEO wants an array of tasks. The order of targets matters,
// since the answer is matched to them by position.
std::string MozCountsBody(const std::vector<std::string>& targets) {
    return Dump({{"targets", targets}});
}

std::string MozLinksBody(const std::string& site, const std::string& nextToken) {
    Json body = {{"target", site},
                 {"target_scope", "root_domain"},
                 {"filter", "external"},
                 {"limit", kMozLinksPerPage}};
    // The first page is asked for without the field; an empty token is not sent.
    if (!nextToken.empty()) body["next_token"] = nextToken;
    return Dump(body);
}

// Moz refuses with {"name": ..., "message": ...} (and an HTTP error status).
std::string MozMessage(const Json& json) {
    // The first field with text wins, from the most telling to the least.
    for (const char* field : {"message", "name", "error"})
        if (std::string text = ReadText(json, field); !text.empty()) return "the service said: " + ServiceText(text);
    return {};
}

// The answer's results list; nothing, with the reason, when it has none.
const Json* MozResults(const Json& json, std::string& failure) {
    const auto list = json.find("results");
    if (list != json.end() && list->is_array()) return &*list;
    // Reached when the call itself succeeded but brought no list, so the service's own words are
    // preferred to the general reason.
    failure = MozMessage(json);
    if (failure.empty()) failure = "a malformed answer (no results list)";
    return nullptr;
}

MozCountsResult ParseMozCounts(const std::string& body, std::size_t asked) {
    MozCountsResult result;
    const auto json = ParseObject(body, result.failure);
    if (!json) return result;
    const Json* list = MozResults(*json, result.failure);
    if (!list) return result;
    // Sized only once the list is known to exist, so a failed parse leaves counts empty and a good
    // one has exactly the asked number of entries.
    result.counts.resize(asked);
    // Stops at the shorter of the two: surplus results are ignored, and pages without a result
    // keep empty figures. An entry that is no object is skipped but still uses up its position, so
    // later ones stay aligned.
    for (std::size_t i = 0; i < asked && i < list->size(); ++i) {
        const Json& item = (*list)[i];
        if (!item.is_object()) continue;
        result.counts[i].backlinks = ReadCount(item, "external_pages_to_page");
        result.counts[i].siteLinks = ReadCount(item, "external_pages_to_root_domain");
    }
    return result;
}

MozLinksResult ParseMozLinks(const std::string& body) {
    MozLinksResult result;
    const auto json = ParseObject(body, result.failure);
    if (!json) return result;
    const Json* list = MozResults(*json, result.failure);
    if (!list) return result;
    for (const Json& item : *list) {
        if (!item.is_object()) continue;
        const auto source = item.find("source");
        if (source == item.end() || !source->is_object()) continue;
        if (std::string page = ReadText(*source, "page"); !page.empty()) result.pages.push_back(std::move(page));
    }
    // Read even when no row was usable, so a page of skipped rows does not end the list early.
    result.nextToken = ReadText(*json, "next_token");
    return result;
}

// False speaks about the list, not about this row: the row that brings the list to its limit is
// added and still returns false, while a skipped row returns true as long as there is room.
bool AddInlinkRow(std::vector<std::string>& rows, std::set<std::string>& seen, std::string page) {
    if (rows.size() >= kInlinkRowLimit) return false;
    // A scheme is letters before the first ':'; "host.name:8080/..." has none.
    const std::size_t colon = page.find(':');
    bool schemed = colon != std::string::npos && colon > 0;
    for (std::size_t i = 0; schemed && i < colon; ++i)
        schemed = std::isalpha(static_cast<unsigned char>(page[i])) != 0;
    if (!schemed) page.insert(0, "http://");
    const bool web = StartsWithNoCase(page, "http://") || StartsWithNoCase(page, "https://");
    bool plain = web;
    // Spaces and control characters rule a row out, while bytes above 127 pass, so addresses with
    // raw UTF-8 are kept.
    for (unsigned char c : page)
        plain = plain && c > 32 && c != 127;
    // "http://" alone, "http:///path" or "http://:80/" name no page to check.
    const bool hosted = plain && !ReadAuthority(page).host.empty();
    if (hosted && seen.insert(page).second) rows.push_back(std::move(page));
    return rows.size() < kInlinkRowLimit;
}

} // namespace veltrane
