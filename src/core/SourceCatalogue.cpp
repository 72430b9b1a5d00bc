/*
 * Holds the one table of data sources and answers lookups in it. An entry ties a kind and an enum
 * value to the source's words, its address fields in ServiceSources and its keys. Both tables are
 * built on first use and handed out as const, so references and pointers into them stay valid
 * while the program runs. ChosenValue and Choose translate between the separate enum fields of
 * ServiceSources and the plain ints of the table. A failed lookup throws logic_error, because it
 * means that enum and table disagree.
 */
#include "core/SourceCatalogue.h"

#include <cctype>
#include <stdexcept>

namespace veltrane {

namespace {

using S = ServiceSources;
constexpr SourceKind kAuthority = SourceKind::Authority;
constexpr SourceKind kSearch = SourceKind::Search;
constexpr SourceKind kLinks = SourceKind::Links;

// The three source enums share one int field in the table, so a value means something only
// together with its kind: 0 is the toolbar, the search page or the link-index pages.
template <typename Enum>
constexpr int V(Enum value) {
    return static_cast<int>(value);
}

// The order is the usage's: a kind's choice line comes before its first source (so the
// page sources lead), each source's address lines after it.
std::vector<SourceEntry> MakeCatalogue() {
    // Addresses are given as pointers to members, so one entry serves any ServiceSources object:
    // the usage text reads the defaults through them. Entries need not follow the enums' order, as
    // lookups compare values and not positions. DataForSEO has two keys, and KeysNeeded returns
    // them in the order written here, login first.
    return {
        {kAuthority, V(AuthoritySource::Toolbar), "toolbar", "Toolbar PageRank", {}, {}},
        {kSearch, V(SearchSource::Page), "page", "Search page", {}, {}},
        {kAuthority,
         V(AuthoritySource::OpenPageRank),
         "openpagerank",
         "Open PageRank",
         {{&S::openPageRankUrl, "--openpagerank-url", "sources/openPageRankUrl", "Open PageRank base address",
           "edOpenPageRankUrl"}},
         {{KeyedService::OpenPageRank, "Open PageRank", "VELTRANE_OPENPAGERANK_KEY", "openpagerank-key",
           "edOpenPageRankKey", "Key:"}}},
        {kSearch,
         V(SearchSource::SerpApi),
         "serpapi",
         "SerpApi",
         {{&S::serpApiUrl, "--serpapi-url", "sources/serpApiUrl", "SerpApi base address", "edSerpApiUrl"}},
         {{KeyedService::SerpApi, "SerpApi", "VELTRANE_SERPAPI_KEY", "serpapi-key", "edSerpApiKey", "Key:"}}},
        {kSearch,
         V(SearchSource::Serper),
         "serper",
         "Serper",
         {{&S::serperUrl, "--serper-url", "sources/serperUrl", "Serper base address", "edSerperUrl"}},
         {{KeyedService::Serper, "Serper", "VELTRANE_SERPER_KEY", "serper-key", "edSerperKey", "Key:"}}},
        {kLinks, V(LinkSource::Page), "page", "Link-index pages", {}, {}},
        {kLinks,
         V(LinkSource::DataForSeo),
         "dataforseo",
         "DataForSEO",
         {{&S::dataForSeoUrl, "--dataforseo-url", "sources/dataForSeoUrl", "DataForSEO base address",
           "edDataForSeoUrl"}},
         {{KeyedService::DataForSeoLogin, "DataForSEO login", "VELTRANE_DATAFORSEO_LOGIN", "dataforseo-login",
           "edDataForSeoLogin", "Login:"},
          {KeyedService::DataForSeoPassword, "DataForSEO password", "VELTRANE_DATAFORSEO_PASSWORD",
           "dataforseo-password", "edDataForSeoPassword", "Password:"}}},
        {kLinks,
         V(LinkSource::Moz),
         "moz",
         "Moz",
         {{&S::mozUrl, "--moz-url", "sources/mozUrl", "Moz Links API base address", "edMozUrl"}},
         {{KeyedService::MozToken, "Moz token", "VELTRANE_MOZ_TOKEN", "moz-token", "edMozToken", "Token:"}}},
        {kAuthority,
         V(AuthoritySource::CommonCrawl),
         "commoncrawl",
         "Common Crawl",
         {{&S::commonCrawlUrl, "--commoncrawl-url", "sources/commonCrawlUrl", "Common Crawl data address",
           "edCommonCrawlUrl"},
          {&S::commonCrawlIndexUrl, "--commoncrawl-index-url", "sources/commonCrawlIndexUrl",
           "Common Crawl index address", "edCommonCrawlIndexUrl"}},
         {}},
    };
}

const SourceEntry& Find(SourceKind kind, int value) {
    for (const SourceEntry& entry : SourceCatalogue())
        if (entry.kind == kind && entry.value == value) return entry;
    throw std::logic_error("a source missing from the catalogue");
}

} // namespace

const std::vector<SourceEntry>& SourceCatalogue() {
    // A local static is built once, on the first call, even when several threads arrive together.
    // It must not be changed afterwards, because SourcesOf, Find and KeyEntry hand out the
    // addresses of its elements.
    static const std::vector<SourceEntry> catalogue = MakeCatalogue();
    return catalogue;
}

const std::vector<SourceKindEntry>& SourceKinds() {
    // The line breaks inside the usage texts are deliberate: UsageItem indents what follows each
    // to the description column.
    static const std::vector<SourceKindEntry> kinds = {
        {kAuthority, "--authority", "sources/authority",
         "where PageRank figures come from (default toolbar);\n"
         "commoncrawl: the domain ranks imported by veltrane ranks",
         "PageRank from:", "cbAuthority"},
        {kSearch, "--search", "sources/search", "where keyword search results come from (default page)",
         "Search results from:", "cbSearch"},
        {kLinks, "--links", "sources/links",
         "where backlink counts and inlink lists come from\n"
         "(default page: the link-index pages)",
         "Link counts from:", "cbLinks"},
    };
    return kinds;
}

// Searches the keys of every source, as one source may have several. ServiceName and KeyVariable
// both rest on this, so a new KeyedService needs its key in the table before either can be called
// for it.
const SourceKey& KeyEntry(KeyedService service) {
    for (const SourceEntry& entry : SourceCatalogue())
        for (const SourceKey& key : entry.keys)
            if (key.service == service) return key;
    throw std::logic_error("a key missing from the catalogue");
}

const SourceKindEntry& KindEntry(SourceKind kind) {
    for (const SourceKindEntry& entry : SourceKinds())
        if (entry.kind == kind) return entry;
    throw std::logic_error("a source kind missing from the catalogue");
}

// The argument's type settles the kind, so these three overloads cannot mix up equal values of
// different enums.
const SourceEntry& SourceOf(AuthoritySource source) {
    return Find(kAuthority, V(source));
}

const SourceEntry& SourceOf(SearchSource source) {
    return Find(kSearch, V(source));
}

const SourceEntry& SourceOf(LinkSource source) {
    return Find(kLinks, V(source));
}

// Keeps the catalogue's order, which is therefore the order of the names in the usage line and in
// SourceNamesText. The pointers lead into the catalogue itself and are not to be deleted.
std::vector<const SourceEntry*> SourcesOf(SourceKind kind) {
    std::vector<const SourceEntry*> sources;
    for (const SourceEntry& entry : SourceCatalogue())
        if (entry.kind == kind) sources.push_back(&entry);
    return sources;
}

int ChosenValue(const ServiceSources& sources, SourceKind kind) {
    switch (kind) {
    case SourceKind::Authority: return V(sources.authority);
    case SourceKind::Search: return V(sources.search);
    case SourceKind::Links: return V(sources.links);
    }
    // Reached only for a kind that none of the cases names.
    return 0;
}

// The value is cast unchecked, so it must come from an entry of the same kind: for Search, 2
// selects Serper. With a value not in the table, ChosenSource would throw later.
void Choose(ServiceSources& sources, SourceKind kind, int value) {
    switch (kind) {
    case SourceKind::Authority: sources.authority = static_cast<AuthoritySource>(value); break;
    case SourceKind::Search: sources.search = static_cast<SearchSource>(value); break;
    case SourceKind::Links: sources.links = static_cast<LinkSource>(value); break;
    }
}

const SourceEntry& ChosenSource(const ServiceSources& sources, SourceKind kind) {
    return Find(kind, ChosenValue(sources, kind));
}

// Authority figures count as used in every analysis, the other two kinds only when use says so.
// With the default sources the list is empty, since none of them has a key; Open PageRank with
// DataForSEO links gives three: the Open PageRank key, the login and the password.
std::vector<KeyedService> KeysNeeded(const ServiceSources& sources, SourceUse use) {
    std::vector<KeyedService> needed;
    const auto add = [&](SourceKind kind) {
        for (const SourceKey& key : ChosenSource(sources, kind).keys)
            needed.push_back(key.service);
    };
    add(kAuthority);
    if (use.search) add(kSearch);
    if (use.links) add(kLinks);
    return needed;
}

std::string SourceNamesText(SourceKind kind) {
    const std::vector<const SourceEntry*> sources = SourcesOf(kind);
    std::string text;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Only the last name is joined with "or": "toolbar, openpagerank or commoncrawl".
        if (i > 0) text += i + 1 == sources.size() ? " or " : ", ";
        text += sources[i]->name;
    }
    return text;
}

// Derives the environment variable's name from an option: "--moz-url" becomes "VELTRANE_MOZ_URL".
// Only the leading dashes are dropped; those inside turn into underscores.
std::string OptionVariable(std::string_view option) {
    if (option.starts_with("--")) option.remove_prefix(2);
    std::string name = "VELTRANE_";
    for (char c : option)
        name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

} // namespace veltrane
