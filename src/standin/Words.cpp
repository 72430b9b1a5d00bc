/*
 * Makes host labels, path slugs, titles and sentences by drawing entries from fixed word lists and
 * joining them. The functions keep no state between calls: the caller's Rng is the only source of
 * variation, so the draws and the list contents together decide the text. Names and slugs are put
 * together as lists of parts, joined with hyphens and cut to a valid label at the end. WordsOf
 * goes the other way and splits text or a label back into words.
 */
#include "standin/Words.h"

#include <algorithm>
#include <array>

namespace veltrane::standin {

namespace {

// TopicWords looks for distinct entries here, so a duplicate adds nothing to the number of words
// it can deliver.
constexpr std::string_view kTopics[] = {
    "garden",  "tools",    "flights", "travel", "hotel",    "recipes",  "kitchen", "fitness",  "yoga",    "coffee",
    "wine",    "photo",    "camera",  "bike",   "fishing",  "golf",     "pets",    "dog",      "cat",     "health",
    "diet",    "money",    "loans",   "auto",   "cars",     "parts",    "music",   "guitar",   "piano",   "books",
    "kids",    "toys",     "baby",    "home",   "decor",    "shoes",    "fashion", "jewelry",  "watches", "phone",
    "laptop",  "software", "web",     "design", "seo",      "news",     "sports",  "soccer",   "tennis",  "ski",
    "beach",   "island",   "weather", "crafts", "knitting", "quilts",   "wood",    "plumbing", "roofing", "solar",
    "energy",  "organic",  "vegan",   "bakery", "pizza",    "tea",      "chess",   "poker",    "hiking",  "camping",
    "running", "boats",    "sailing", "horses", "birds",    "aquarium", "flowers", "roses",    "lawn",    "patio",
    "grill",   "bbq",      "cheese",  "bread",  "movies",   "games",    "comics",  "art",      "paint",   "wedding",
};

constexpr std::string_view kPrefixes[] = {"best", "cheap", "top",  "my",   "the",   "free",   "easy", "smart", "daily",
                                          "pro",  "all",   "just", "real", "super", "simply", "only", "go",    "big"};

constexpr std::string_view kSuffixes[] = {"guide",  "hub",   "world", "zone",    "online",  "central", "direct",
                                          "depot",  "shop",  "store", "blog",    "reviews", "tips",    "corner",
                                          "land",   "net",   "pages", "place",   "spot",    "source",  "today",
                                          "planet", "mania", "life",  "insider", "experts", "forum",   "club"};

constexpr std::string_view kSections[] = {"blog",      "articles", "resources", "links",    "reviews", "news",
                                          "directory", "guides",   "forum",     "partners", "friends", "archive"};

constexpr std::string_view kSlugWords[] = {"best",  "guide",  "review", "tips", "how-to", "top-10",   "list",
                                           "links", "useful", "new",    "2008", "2009",   "favorite", "ideas"};

// Each opening is a fragment without a final blank or full stop, because Sentence adds the blank,
// the topic and ". " after it. The closings are whole sentences with their own full stop.
constexpr std::string_view kOpenings[] = {
    "Here you will find everything about", "We have collected the best resources on",
    "Our readers keep asking about",       "This page lists useful links for",
    "Looking for good advice on",          "A short guide to",
    "Updated weekly: news and reviews on", "Everything a beginner needs to know about",
};

constexpr std::string_view kClosings[] = {
    "Please let us know if a link is broken.",
    "Thanks for visiting and come back soon.",
    "Prices and offers may change without notice.",
    "Bookmark this page and tell your friends.",
    "Comments are welcome below.",
    "All links were checked last month.",
};

std::string_view PickFrom(Rng& rng, std::span<const std::string_view> list) {
    return rng.Pick(list);
}

// 63 characters is the DNS limit for one host label. The cut comes before the hyphens are
// stripped, since it can itself leave a hyphen at the end, and a label that ends up empty becomes
// "site". Leading hyphens are left alone.
std::string LimitLabel(std::string label) {
    if (label.size() > 63) label.resize(63);
    while (!label.empty() && label.back() == '-')
        label.pop_back();
    if (label.empty()) label = "site";
    return label;
}

} // namespace

std::vector<std::string> WordsOf(std::string_view text, std::size_t max) {
    std::vector<std::string> words;
    std::string current;
    auto flush = [&] {
        // A run longer than 20 characters loses its tail; the rest does not start another word.
        // Once max words are stored, later runs are scanned but dropped.
        if (!current.empty() && words.size() < max) words.push_back(current.substr(0, 20));
        current.clear();
    };
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            current.push_back(c);
        } else if (c >= 'A' && c <= 'Z') {
            current.push_back(static_cast<char>(c - 'A' + 'a'));
        } else {
            // Every byte other than an ASCII letter or digit ends a word, so "Garden-Tools 2009!"
            // gives {"garden", "tools", "2009"}.
            flush();
        }
    }
    // Stores a word that reaches the end of the text, where no separator follows to flush it.
    flush();
    return words;
}

std::string Capitalised(std::string_view word) {
    std::string out(word);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

std::string TitleCase(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out.push_back(' ');
        out += Capitalised(w);
    }
    return out;
}

std::string Joined(const std::vector<std::string>& words, std::string_view separator) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += separator;
        out += w;
    }
    return out;
}

std::vector<std::string> TopicWords(Rng& rng, std::size_t count) {
    std::vector<std::string> words;
    // Repeated draws are thrown away until count different words are found, so count must not
    // exceed the number of distinct topics or the loop cannot end.
    while (words.size() < count) {
        std::string w(PickFrom(rng, kTopics));
        if (std::find(words.begin(), words.end(), w) == words.end()) words.push_back(w);
    }
    return words;
}

std::string SiteName(Rng& rng) {
    return SiteNameAbout(rng, TopicWords(rng, rng.Chance(70) ? 1 : 2));
}

std::string SiteNameAbout(Rng& rng, const std::vector<std::string>& words) {
    // With no words given, two topics are drawn before the shape of the name is chosen. At most
    // three words are kept.
    std::vector<std::string> core = words.empty() ? TopicWords(rng, 2) : words;
    if (core.size() > 3) core.resize(3);
    std::vector<std::string> parts;
    switch (rng.Below(6)) {
    case 0:
        parts = core;
        break;
    case 1:
        parts.emplace_back(PickFrom(rng, kPrefixes));
        parts.insert(parts.end(), core.begin(), core.end());
        break;
    case 2:
    case 3:
        parts = core;
        parts.emplace_back(PickFrom(rng, kSuffixes));
        break;
    case 4:
        parts.emplace_back(PickFrom(rng, kPrefixes));
        parts.insert(parts.end(), core.begin(), core.end());
        parts.emplace_back(PickFrom(rng, kSuffixes));
        break;
    default: {
        // Short names run together, as many small sites did.
        std::string joined = Joined(core, "") + std::string(PickFrom(rng, kSuffixes));
        // {"garden", "tools"} with "depot" gives "gardentoolsdepot", 16 characters, and is used.
        // {"knitting", "aquarium", "plumbing"} with "hub" has 27, so the name becomes the
        // hyphenated words without the suffix.
        if (joined.size() <= 24) return LimitLabel(joined);
        parts = core;
        break;
    }
    }
    // Three words of 20 characters and their hyphens already take 62, so a prefix or suffix can
    // push the name past the limit.
    return LimitLabel(Joined(parts, "-"));
}

std::vector<std::string> NameWords(std::string_view label) {
    // Only separators split a label: a name that was run together, such as "mygardenblog", comes
    // back as one word.
    return WordsOf(label, 8);
}

std::string Slug(Rng& rng, const std::vector<std::string>& words) {
    std::vector<std::string> parts;
    if (rng.Chance(50)) parts.emplace_back(PickFrom(rng, kSlugWords));
    // A leading slug word uses one of the four places, so only three of the given words fit after
    // it.
    for (const auto& w : words)
        if (parts.size() < 4) parts.push_back(w);
    // A slug without parts gets a topic with no Chance draw, because the test stops at the first
    // condition. Otherwise the topic may come as a fifth part.
    if (parts.empty() || rng.Chance(30)) parts.emplace_back(PickFrom(rng, kTopics));
    return LimitLabel(Joined(parts, "-"));
}

std::string_view Section(Rng& rng) {
    return PickFrom(rng, kSections);
}

std::string Sentence(Rng& rng, const std::vector<std::string>& words) {
    const std::string topic = words.empty() ? std::string(PickFrom(rng, kTopics)) : Joined(words, " ");
    return std::string(PickFrom(rng, kOpenings)) + " " + topic + ". " + std::string(PickFrom(rng, kClosings));
}

} // namespace veltrane::standin
