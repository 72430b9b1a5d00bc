#pragma once

// Which data services the analyses use, and where they are. The page services (search page,
// toolbar PageRank) are the defaults; keys are not held here (see the key store), so this may
// be logged and saved.

#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

enum class AuthoritySource { Toolbar, OpenPageRank, CommonCrawl };
enum class SearchSource { Page, SerpApi, Serper };
enum class LinkSource { Page, DataForSeo, Moz };

struct ServiceSources final {
    AuthoritySource authority = AuthoritySource::Toolbar;
    SearchSource search = SearchSource::Page;
    std::string openPageRankUrl = "https://openpagerank.com";
    std::string serpApiUrl = "https://serpapi.com";
    std::string serperUrl = "https://google.serper.dev";
    LinkSource links = LinkSource::Page;
    std::string dataForSeoUrl = "https://api.dataforseo.com";
    std::string mozUrl = "https://lsapi.seomoz.com";
    // The web graph's files, and the list of its releases (graphinfo.json).
    std::string commonCrawlUrl = "https://data.commoncrawl.org";
    std::string commonCrawlIndexUrl = "https://index.commoncrawl.org";
};

// The option and settings word of each source ("toolbar", "openpagerank", "commoncrawl";
// "page", "serpapi", "serper"; "page", "dataforseo", "moz"), and back: nothing for any other
// word.
std::string_view SourceName(AuthoritySource source);
std::string_view SourceName(SearchSource source);
std::string_view SourceName(LinkSource source);
std::optional<LinkSource> LinkSourceNamed(std::string_view name);
std::optional<AuthoritySource> AuthoritySourceNamed(std::string_view name);
std::optional<SearchSource> SearchSourceNamed(std::string_view name);

// True for an http or https address with a host and no blank, control character, query
// or fragment; a trailing "/" is dropped from baseUrl.
bool NormaliseBaseUrl(std::string& baseUrl);

// The lines of the usage texts that describe the source options and where keys come from.
std::string SourceOptionsUsage();

} // namespace veltrane
