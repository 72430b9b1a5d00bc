// The source catalogue: every source of every kind has one entry, every key one owner, and
// what the options, the settings and the key store read from it cannot collide.

#include "core/SourceCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace veltrane {

namespace {

// A kind's sources are its enum's values from 0 up, without a gap, each with a name of
// its own; a new source needs no change here.
TEST(SourceCatalogue, EveryKindListsItsEnumInOrderWithNamesThatReadBack) {
    // Each kind is walked through its own list, so adding a source to the catalogue brings it
    // under these checks by itself.
    for (const SourceKindEntry& kind : SourceKinds()) {
        const std::vector<const SourceEntry*> sources = SourcesOf(kind.kind);
        // An empty list would let the inner loop pass without checking anything, so it stops the
        // test here.
        ASSERT_FALSE(sources.empty()) << kind.option;
        std::set<std::string_view> names;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const int value = static_cast<int>(i);
            // The position in the list is the expected number. Entries for 0 and 2 with no 1 would
            // fail at index 1, where 2 is found.
            EXPECT_EQ(sources[i]->value, value) << kind.option;
            EXPECT_TRUE(names.insert(sources[i]->name).second) << sources[i]->name;
            // A fresh choice for each value, so that a Choose that did nothing cannot pass on what
            // the round before had set.
            ServiceSources chosen;
            Choose(chosen, kind.kind, value);
            EXPECT_EQ(ChosenValue(chosen, kind.kind), value);
            // Addresses are compared, not contents: the lookup must hand back the catalogue's own
            // entry, not a copy of it.
            EXPECT_EQ(&ChosenSource(chosen, kind.kind), sources[i]);
        }
    }
    // The defaults are the free page sources.
    for (const SourceKindEntry& kind : SourceKinds())
        EXPECT_FALSE(ChosenSource(ServiceSources{}, kind.kind).Paid()) << kind.option;
    // Names are read back for the values 0 to 2 of each kind, from value to name and from the name
    // to the same value.
    for (const int v : {0, 1, 2}) {
        EXPECT_EQ(AuthoritySourceNamed(SourceName(static_cast<AuthoritySource>(v))), static_cast<AuthoritySource>(v));
        EXPECT_EQ(SearchSourceNamed(SourceName(static_cast<SearchSource>(v))), static_cast<SearchSource>(v));
        EXPECT_EQ(LinkSourceNamed(SourceName(static_cast<LinkSource>(v))), static_cast<LinkSource>(v));
    }
    // A name the kind does not have, or an empty one, gives no value and does not fall back to the
    // default source.
    EXPECT_EQ(LinkSourceNamed("ahrefs"), std::nullopt);
    EXPECT_EQ(AuthoritySourceNamed(""), std::nullopt);
}

// Inserting into a set reports whether the value was new, so a second owner fails at once. Kinds
// and addresses share the sets of options and settings keys, and kinds, addresses and keys share
// the set of edit names, so a clash between two sorts of owner is found too.
TEST(SourceCatalogue, OptionsSettingsKeysAndFieldsAreEachOwnedOnce) {
    std::set<std::string_view> options;
    std::set<std::string_view> settingsKeys;
    std::set<std::string_view> editNames;
    for (const SourceKindEntry& kind : SourceKinds()) {
        EXPECT_TRUE(options.insert(kind.option).second) << kind.option;
        EXPECT_TRUE(settingsKeys.insert(kind.settingsKey).second) << kind.settingsKey;
        EXPECT_TRUE(editNames.insert(kind.choiceName).second) << kind.choiceName;
    }
    // Pointers to members can be compared for equality but have no order, so they are kept in a
    // vector and counted instead of in a set.
    std::vector<std::string ServiceSources::*> fields;
    std::set<KeyedService> keys;
    std::set<std::string_view> variables;
    for (const SourceEntry& source : SourceCatalogue()) {
        for (const SourceAddress& address : source.addresses) {
            EXPECT_TRUE(options.insert(address.option).second) << address.option;
            EXPECT_TRUE(settingsKeys.insert(address.settingsKey).second) << address.settingsKey;
            EXPECT_EQ(std::count(fields.begin(), fields.end(), address.field), 0) << address.option;
            fields.push_back(address.field);
            // An address may have no edit name. Empty ones stay out of the set, where a second
            // would look like a duplicate.
            if (!address.editName.empty()) {
                EXPECT_TRUE(editNames.insert(address.editName).second) << address.editName;
            }
            // The field pointer, applied to a default ServiceSources, reads the address used when
            // nothing is set, which must itself be a valid base address.
            std::string defaultUrl = ServiceSources{}.*address.field;
            EXPECT_TRUE(NormaliseBaseUrl(defaultUrl)) << address.option;
        }
        for (const SourceKey& key : source.keys) {
            EXPECT_TRUE(keys.insert(key.service).second) << key.name;
            EXPECT_TRUE(variables.insert(key.variable).second) << key.variable;
            EXPECT_TRUE(editNames.insert(key.editName).second) << key.editName;
            EXPECT_EQ(&KeyEntry(key.service), &key);
        }
        // A paid source is reached at an address of its own.
        if (source.Paid()) {
            EXPECT_FALSE(source.addresses.empty()) << source.name;
        }
    }
    // Repeated services were ruled out above, so equal counts show that no keyed service is left
    // without a source.
    EXPECT_EQ(keys.size(), kKeyedServices.size());
    EXPECT_EQ(ServiceName(KeyedService::MozToken), "Moz token");
    EXPECT_EQ(KeyVariable(KeyedService::DataForSeoPassword), "VELTRANE_DATAFORSEO_PASSWORD");
}

// The keys a run needs come from the sources it asks, authority first.
TEST(SourceCatalogue, KeysNeededFollowTheChosenSourcesAndTheUse) {
    // The first flag of the use brings in the search source's keys and the second the link
    // source's; the authority source's are needed with both off. With all three set below, {false,
    // true} gives one authority key and two link keys, and {true, true} puts the search key
    // between them.
    ServiceSources sources;
    EXPECT_TRUE(KeysNeeded(sources, {true, true}).empty());
    sources.authority = AuthoritySource::OpenPageRank;
    sources.search = SearchSource::Serper;
    sources.links = LinkSource::DataForSeo;
    EXPECT_EQ(KeysNeeded(sources, {}), std::vector<KeyedService>{KeyedService::OpenPageRank});
    EXPECT_EQ(KeysNeeded(sources, {false, true}),
              (std::vector<KeyedService>{KeyedService::OpenPageRank, KeyedService::DataForSeoLogin,
                                         KeyedService::DataForSeoPassword}));
    EXPECT_EQ(KeysNeeded(sources, {true, true}),
              (std::vector<KeyedService>{KeyedService::OpenPageRank, KeyedService::Serper,
                                         KeyedService::DataForSeoLogin, KeyedService::DataForSeoPassword}));
    // Serper is still the chosen search source here, but the search flag is off, so its key is not
    // asked for.
    sources.authority = AuthoritySource::CommonCrawl;
    sources.links = LinkSource::Moz;
    EXPECT_EQ(KeysNeeded(sources, {false, true}), std::vector<KeyedService>{KeyedService::MozToken});
}

// The usage names every option, every source and every key variable of the catalogue.
TEST(SourceCatalogue, UsageListsEveryOptionSourceAndVariable) {
    const std::string usage = SourceOptionsUsage();
    for (const SourceKindEntry& kind : SourceKinds()) {
        // Builds the option followed by its source names with a bar between them and none after
        // the last. The entries are compared by address, which works across two calls because both
        // lists point into the one catalogue.
        std::string choice = std::string(kind.option) + " ";
        for (const SourceEntry* source : SourcesOf(kind.kind))
            choice += std::string(source->name) + (source == SourcesOf(kind.kind).back() ? "" : "|");
        EXPECT_NE(usage.find("  " + choice), std::string::npos) << choice;
    }
    for (const SourceEntry& source : SourceCatalogue()) {
        for (const SourceAddress& address : source.addresses)
            EXPECT_NE(usage.find(std::string(address.option) + " URL"), std::string::npos) << address.option;
        for (const SourceKey& key : source.keys)
            EXPECT_NE(usage.find(key.variable), std::string::npos) << key.variable;
    }
    EXPECT_EQ(SourceNamesText(SourceKind::Links), "page, dataforseo or moz");
}

} // namespace

} // namespace veltrane
