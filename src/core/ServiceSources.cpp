#include "core/ServiceSources.h"

#include "core/Url.h"

#include <cctype>
#include <utility>

namespace veltrane {

namespace {

constexpr std::pair<AuthoritySource, std::string_view> kAuthorityNames[] = {
    {AuthoritySource::Toolbar, "toolbar"},
    {AuthoritySource::OpenPageRank, "openpagerank"},
    {AuthoritySource::CommonCrawl, "commoncrawl"},
};
constexpr std::pair<SearchSource, std::string_view> kSearchNames[] = {
    {SearchSource::Page, "page"},
    {SearchSource::SerpApi, "serpapi"},
    {SearchSource::Serper, "serper"},
};
constexpr std::pair<LinkSource, std::string_view> kLinkNames[] = {
    {LinkSource::Page, "page"},
    {LinkSource::DataForSeo, "dataforseo"},
    {LinkSource::Moz, "moz"},
};

template <typename Enum, std::size_t N>
std::string_view NameIn(const std::pair<Enum, std::string_view> (&table)[N], Enum value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> ValueIn(const std::pair<Enum, std::string_view> (&table)[N], std::string_view name) {
    for (const auto& [v, n] : table)
        if (n == name) return v;
    return std::nullopt;
}

} // namespace

std::string_view SourceName(AuthoritySource source) {
    return NameIn(kAuthorityNames, source);
}

std::string_view SourceName(SearchSource source) {
    return NameIn(kSearchNames, source);
}

std::string_view SourceName(LinkSource source) {
    return NameIn(kLinkNames, source);
}

std::optional<LinkSource> LinkSourceNamed(std::string_view name) {
    return ValueIn(kLinkNames, name);
}

std::optional<AuthoritySource> AuthoritySourceNamed(std::string_view name) {
    return ValueIn(kAuthorityNames, name);
}

std::optional<SearchSource> SearchSourceNamed(std::string_view name) {
    return ValueIn(kSearchNames, name);
}

bool NormaliseBaseUrl(std::string& baseUrl) {
    std::string lower;
    for (unsigned char c : baseUrl) {
        if (c <= 32 || c == 127) return false;
        lower.push_back(static_cast<char>(std::tolower(c)));
    }
    const UrlAuthority a = ReadAuthority(lower);
    if (!a.hasScheme || (a.scheme != "http" && a.scheme != "https")) return false;
    const std::size_t hostStart = a.authorityAt;
    const std::string_view host = a.authority;
    if (host.empty() || host.front() == ':' || host.find('@') != std::string::npos) return false;
    if (lower.find_first_of("?#") != std::string::npos) return false; // a base has no query or fragment
    while (baseUrl.size() > hostStart + host.size() && baseUrl.back() == '/')
        baseUrl.pop_back();
    return true;
}

std::string SourceOptionsUsage() {
    return "  --authority toolbar|openpagerank|commoncrawl\n"
           "                                     where PageRank figures come from (default toolbar);\n"
           "                                     commoncrawl: the domain ranks imported by veltrane ranks\n"
           "  --search page|serpapi|serper       where keyword search results come from (default page)\n"
           "  --openpagerank-url URL             Open PageRank base address (https://openpagerank.com)\n"
           "  --serpapi-url URL                  SerpApi base address (https://serpapi.com)\n"
           "  --serper-url URL                   Serper base address (https://google.serper.dev)\n"
           "  --links page|dataforseo|moz        where backlink counts and inlink lists come from\n"
           "                                     (default page: the link-index pages)\n"
           "  --dataforseo-url URL               DataForSEO base address (https://api.dataforseo.com)\n"
           "  --moz-url URL                      Moz Links API base address (https://lsapi.seomoz.com)\n"
           "  --commoncrawl-url URL              Common Crawl data address (https://data.commoncrawl.org)\n"
           "  --commoncrawl-index-url URL        Common Crawl index address (https://index.commoncrawl.org)\n"
           "Keys come from VELTRANE_OPENPAGERANK_KEY, VELTRANE_SERPAPI_KEY, VELTRANE_SERPER_KEY,\n"
           "VELTRANE_DATAFORSEO_LOGIN, VELTRANE_DATAFORSEO_PASSWORD and VELTRANE_MOZ_TOKEN, or from\n"
           "the system keyring (Settings... in the main window); never from the command line.\n";
}

} // namespace veltrane
