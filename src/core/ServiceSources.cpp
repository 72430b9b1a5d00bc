/*
 * Translates sources to and from their option words, checks base addresses, and writes the usage
 * text for the source options. Words, options and key variables are read from the source
 * catalogue, so an entry added there shows up here too. SourceOptionsUsage walks the catalogue,
 * lays out each option with UsageItem and ends with a wrapped sentence on the keys.
 */
#include "core/ServiceSources.h"

#include "core/SourceCatalogue.h"
#include "core/Url.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace veltrane {

namespace {

// Enum must be the type belonging to kind, since the entry holds a bare int. The kind is also
// needed to tell names apart: "page" is both a search and a link source.
template <typename Enum>
std::optional<Enum> Named(SourceKind kind, std::string_view name) {
    for (const SourceEntry* entry : SourcesOf(kind))
        if (entry->name == name) return static_cast<Enum>(entry->value);
    return std::nullopt;
}

} // namespace

std::string_view SourceName(AuthoritySource source) {
    return SourceOf(source).name;
}

std::string_view SourceName(SearchSource source) {
    return SourceOf(source).name;
}

std::string_view SourceName(LinkSource source) {
    return SourceOf(source).name;
}

std::optional<LinkSource> LinkSourceNamed(std::string_view name) {
    return Named<LinkSource>(SourceKind::Links, name);
}

std::optional<AuthoritySource> AuthoritySourceNamed(std::string_view name) {
    return Named<AuthoritySource>(SourceKind::Authority, name);
}

std::optional<SearchSource> SearchSourceNamed(std::string_view name) {
    return Named<SearchSource>(SourceKind::Search, name);
}

// The checks run on a lower-case copy of the same length, so its offsets also fit baseUrl, which
// keeps its own case and is changed only on success.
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
    // Refuses a port without a host, and a user name or password before the host.
    if (host.empty() || host.front() == ':' || host.find('@') != std::string::npos) return false;
    if (lower.find_first_of("?#") != std::string::npos) return false; // a base has no query or fragment
    while (baseUrl.size() > hostStart + host.size() && baseUrl.back() == '/')
        baseUrl.pop_back();
    return true;
}

namespace {

constexpr std::size_t kUsageColumn = 37;
constexpr std::size_t kUsageWidth = 90;

// "  SYNOPSIS" and the description's lines from kUsageColumn on; the first beside the
// synopsis when it fits.
std::string UsageItem(const std::string& synopsis, std::string_view description) {
    std::string text = "  " + synopsis;
    // At least two blanks must separate the columns: a text of 35 characters, indent included,
    // stays on the line, one of 36 pushes its description to the next.
    if (text.size() + 2 > kUsageColumn) text += "\n" + std::string(kUsageColumn, ' ');
    else text.append(kUsageColumn - text.size(), ' ');
    for (const char c : description) {
        text += c;
        if (c == '\n') text.append(kUsageColumn, ' ');
    }
    return text + "\n";
}

// The words as lines of at most kUsageWidth columns.
std::string Wrapped(const std::vector<std::string>& words) {
    std::string text;
    std::size_t line = 0;
    for (const std::string& word : words) {
        // The blank before the word counts towards the width. A word longer than the width is kept
        // whole on a line of its own.
        if (line > 0 && line + 1 + word.size() > kUsageWidth) {
            text += '\n';
            line = 0;
        } else if (line > 0) {
            text += ' ';
            ++line;
        }
        text += word;
        line += word.size();
    }
    return text + "\n";
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        // Without a further blank, end is the text's size, so the last word is taken and at then
        // passes the end, which stops the loop.
        const std::size_t end = std::min(text.find(' ', at), text.size());
        words.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

} // namespace

std::string SourceOptionsUsage() {
    const ServiceSources defaults;
    std::string text;
    std::vector<SourceKind> listed;
    std::vector<std::string_view> variables;
    for (const SourceEntry& source : SourceCatalogue()) {
        // The first source of a kind brings the choice line with all names of that kind, such as
        // "--authority toolbar|openpagerank|commoncrawl"; listed keeps it from being repeated.
        if (std::find(listed.begin(), listed.end(), source.kind) == listed.end()) {
            listed.push_back(source.kind);
            std::string names;
            for (const SourceEntry* each : SourcesOf(source.kind))
                names += (names.empty() ? "" : "|") + std::string(each->name);
            const SourceKindEntry& kind = KindEntry(source.kind);
            text += UsageItem(std::string(kind.option) + " " + names, kind.usage);
        }
        for (const SourceAddress& address : source.addresses)
            text += UsageItem(std::string(address.option) + " URL",
                              std::string(address.usage) + " (" + defaults.*address.field + ")");
        for (const SourceKey& key : source.keys)
            variables.push_back(key.variable);
    }
    std::vector<std::string> words = {"Keys", "come", "from"};
    // All but the last two variables get a comma, and "and" goes before the last: "A, B and C,".
    // More than four words means at least two variables, so a single one gets no "and".
    for (std::size_t i = 0; i < variables.size(); ++i)
        words.push_back(std::string(variables[i]) + (i + 2 < variables.size() ? "," : ""));
    if (words.size() > 4) words.insert(words.end() - 1, "and");
    words.back() += ",";
    for (const std::string& word :
         Words("or from the system keyring (Settings... in the main window); never from the command line."))
        words.push_back(word);
    return text + Wrapped(words);
}

} // namespace veltrane
