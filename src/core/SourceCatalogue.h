#pragma once

// Every data source in one table: its name on the command line and in the settings, the
// option and settings key of its base addresses, the keys it takes with their
// environment variables and keyring names, and the fields Settings shows for it. The
// options, the usage texts, the saved settings, the key store and the Settings dialog
// read it, so a new source is one entry here.

#include "core/ServiceKeys.h"
#include "core/ServiceSources.h"

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

enum class SourceKind { Authority, Search, Links };

// A base address of a source, held in a field of ServiceSources (whose initial value is
// the default).
struct SourceAddress final {
    std::string ServiceSources::*field;
    std::string_view option;      // "--moz-url"
    std::string_view settingsKey; // "sources/mozUrl"
    std::string_view usage;       // "Moz Links API base address", in the option's usage line
    std::string_view editName;    // Settings' field ("edMozUrl"); empty: not shown there
};

// A key (or a login, a password, a token) a source sends.
struct SourceKey final {
    KeyedService service;
    std::string_view name;        // "Moz token": the name messages use
    std::string_view variable;    // "VELTRANE_MOZ_TOKEN"
    std::string_view keyringName; // "moz-token"
    std::string_view editName;    // Settings' field ("edMozToken")
    std::string_view label;       // its label there ("Token:")
};

struct SourceEntry final {
    SourceKind kind;
    int value;              // the source's value in its kind's enum
    std::string_view name;  // "moz": the option's and the settings' word
    std::string_view title; // "Moz": messages, and the source's item and box in Settings
    std::vector<SourceAddress> addresses;
    std::vector<SourceKey> keys; // none: a free source

    bool Paid() const { return !keys.empty(); }
};

// A kind's choice: --authority, --search, --links.
struct SourceKindEntry final {
    SourceKind kind;
    std::string_view option;        // "--links"
    std::string_view settingsKey;   // "sources/links"
    std::string_view usage;         // the option's description, lines split by '\n'
    std::string_view settingsLabel; // "Link counts from:"
    std::string_view choiceName;    // Settings' choice ("cbLinks")
};

// In the order the usage lists them; within a kind, in the order of its enum.
const std::vector<SourceEntry>& SourceCatalogue();
const std::vector<SourceKindEntry>& SourceKinds();
// Every key, in the order of KeyedService.
const SourceKey& KeyEntry(KeyedService service);

const SourceKindEntry& KindEntry(SourceKind kind);
const SourceEntry& SourceOf(AuthoritySource source);
const SourceEntry& SourceOf(SearchSource source);
const SourceEntry& SourceOf(LinkSource source);
// The sources of a kind, in the order of its enum.
std::vector<const SourceEntry*> SourcesOf(SourceKind kind);

// The chosen source of a kind, as its catalogue value, and setting it.
int ChosenValue(const ServiceSources& sources, SourceKind kind);
void Choose(ServiceSources& sources, SourceKind kind, int value);
const SourceEntry& ChosenSource(const ServiceSources& sources, SourceKind kind);

// Which kinds a run asks: every run its authority; the keyword runs a search source; the
// keyword and deep link runs a link index.
struct SourceUse final {
    bool search = false;
    bool links = false;
};

// The keys the chosen sources of a run take, authority first, then search, then links.
std::vector<KeyedService> KeysNeeded(const ServiceSources& sources, SourceUse use);

// The variable that stands for a host or address option, under the option and over the saved
// setting: --search-host is VELTRANE_SEARCH_HOST, --serpapi-url VELTRANE_SERPAPI_URL.
std::string OptionVariable(std::string_view option);

// "a, b or c" of the kind's source names, as its option's error says them.
std::string SourceNamesText(SourceKind kind);

} // namespace veltrane
