/*
 * Invents a page of web search results for a phrase and renders it as HTML. SearchPage draws its
 * choices from one generator seeded with the seed and the phrase, so the same pair gives the same
 * results again. RenderSearchPage draws nothing and only lays out the content it is given. Since
 * the draws share one stream, adding, removing or moving one changes what the later ones yield,
 * and with it the pages for existing seeds.
 */
#include "standin/Content.h"

#include "core/UrlHelpers.h"
#include "standin/Hashing.h"
#include "standin/Query.h"
#include "standin/Words.h"

#include <algorithm>
#include <numeric>

namespace veltrane::standin {

namespace {

// The kind settles the form of an item's link; Images also gets a title of its own.
enum class ItemKind { Http, Https, Images, Redirect };

// Only text between tags survives: "<em>Garden</em> | Shop" becomes "Garden | Shop". A '>' outside
// a tag is kept, an unclosed '<' drops the rest, and entities are not decoded.
std::string RemoveTags(std::string_view html) {
    std::string out;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>' && inTag)
            inTag = false;
        else if (!inTag)
            out.push_back(c);
    }
    return out;
}

std::string StatsText(Rng& rng) {
    if (rng.Chance(85)) {
        // Large counts were rounded and prefixed with "About ".
        std::uint64_t value = rng.Between(100, 999);
        // Adds one to five zeros to the leading digits: 123 with e = 3 becomes 123000. The result
        // stays below 100 million, well within 64 bits.
        for (auto e = rng.Between(1, 5); e > 0; --e)
            value *= 10;
        return "About " + Grouped(value) + " results";
    }
    return Grouped(rng.Between(12, 990)) + " results";
}

std::string ResultPath(Rng& rng, const std::vector<std::string>& words) {
    switch (rng.Below(4)) {
    case 0:
        return "/";
    case 1:
        return "/" + Slug(rng, words) + "/";
    // Draws 2 and 3 both end here, so the section form has two of the four outcomes.
    default:
        return "/" + std::string(Section(rng)) + "/" + Slug(rng, words) + ".html";
    }
}

// Some titles wrap the phrase in <em> and others leave it plain, so a reader of the page meets
// both forms. The last outcome is the brand alone, a title that does not mention the phrase at
// all.
std::string ResultTitle(Rng& rng, const std::string& phrase, const std::string& brand) {
    const std::string em = "<em>" + phrase + "</em>";
    switch (rng.Below(11)) {
    case 0:
        return phrase + " - " + brand;
    case 1:
        return em + " | " + brand;
    case 2:
        return "Buy " + em + " Online at " + brand;
    case 3:
        return brand + ": " + phrase + " Tips and Reviews";
    case 4:
        return "The Complete Guide to " + em;
    case 5:
        return phrase + " for Beginners - " + brand;
    case 6:
        return "Cheap " + phrase + " - Compare Prices at " + brand;
    case 7:
        return brand + " - Home of " + em;
    case 8:
        return "Top 10 " + em + " of 2009";
    case 9:
        return phrase + " Forum - " + brand;
    default:
        return brand;
    }
}

// display is the address without its scheme, shown in the cite element the way result pages print
// it.
std::string Snippet(Rng& rng, const std::vector<std::string>& words, std::string_view display) {
    const std::string bold = "<b>" + Joined(words, " ") + "</b>";
    static constexpr std::string_view kLeads[] = {
        "Find the best",
        "Compare prices on",
        "Read honest reviews of",
        "Free shipping on all",
        "Expert advice and tips about",
        "Huge selection of",
        "Everything you need to know about",
    };
    static constexpr std::string_view kTails[] = {
        "Order today and save up to 40%.",
        "Updated daily by our editors.",
        "Join thousands of happy customers.",
        "Photos, prices and ratings.",
        "Since 1998.",
        "No registration needed.",
    };
    return std::string(rng.Pick(kLeads)) + " " + bold + ". " + std::string(rng.Pick(kTails)) + " <b>...</b><br><cite>" +
           std::string(display) + "</cite>";
}

} // namespace

// Strips one pair of quotes, and only after decoding, because they may arrive as %22:
// %22garden%20tools%22 yields garden tools. A query without q gives an empty phrase.
std::string PhraseOfSearchQuery(std::string_view query) {
    const auto value = RawTail(query, "q");
    std::string phrase = DecodeQueryValue(value.value_or(std::string_view()));
    // The length test keeps a lone quote from counting as both the opening and the closing one.
    if (phrase.size() >= 2 && phrase.front() == '"' && phrase.back() == '"')
        phrase = phrase.substr(1, phrase.size() - 2);
    return phrase;
}

// hostPort is left out of the hash, so asking through another host or port changes the addresses
// but not the choice of names, paths and titles.
SearchPageContent SearchPage(Seed seed, std::string_view phrase, std::string_view hostPort) {
    Rng rng(HashParts(seed, {"search", phrase}));
    std::vector<std::string> words = WordsOf(phrase, 3);
    // A phrase that yields no words still gets a full page. Its topic words come from the same
    // generator, so they too repeat for the same seed and phrase.
    if (words.empty()) words = TopicWords(rng, 2);
    const std::string titlePhrase = TitleCase(words);
    const std::string port = PortSuffixOf(hostPort);
    const std::string domain = HostNameOf(hostPort) == kOddCountsDomain ? "." + std::string(kOddCountsDomain)
                                                                         : std::string(".localhost");

    SearchPageContent page;
    page.statsText = StatsText(rng);
    page.seconds = "0." + std::to_string(rng.Between(10, 45));

    // Ten to twelve results.
    const std::size_t count = 10 + rng.Below(3);
    std::vector<ItemKind> kinds(count, ItemKind::Http);
    // An image block near the top, now and then a tracked /url?q= link, a few https sites.
    if (rng.Chance(40)) kinds[rng.Below(4)] = ItemKind::Images;
    // Slots 0 to 3 are left to the image block, so the two never overwrite each other. With count
    // 12, Below(8) picks one of slots 4 to 11.
    if (rng.Chance(30)) kinds[4 + rng.Below(count - 4)] = ItemKind::Redirect;
    for (auto n = rng.Below(3); n > 0; --n) {
        auto& k = kinds[rng.Below(count)];
        // A draw that hits a slot already taken is dropped, not repeated, so a page may hold fewer
        // https sites than n asked for.
        if (k == ItemKind::Http) k = ItemKind::Https;
    }

    for (ItemKind kind : kinds) {
        SearchItem item;
        // Name, www and path are drawn for each kind, even Images, whose link uses none of them:
        // its snippet still shows host and path.
        const std::string name = SiteNameAbout(rng, words);
        const std::string brand = TitleCase(NameWords(name));
        const bool www = rng.Chance(25);
        const std::string host = (www ? "www." : "") + name + domain + port;
        const std::string path = ResultPath(rng, words);
        switch (kind) {
        case ItemKind::Http:
            item.href = "http://" + host + path;
            break;
        case ItemKind::Https:
            item.href = "https://" + host + path;
            break;
        case ItemKind::Images:
            item.href = "/images?q=" + Joined(words, "+") + "&hl=en&source=hp";
            break;
        case ItemKind::Redirect:
            // The real address sits inside q and ends at &sa=U, so a reader has to unwrap it to
            // find the site.
            item.href = "/url?q=http://" + host + path + "&sa=U";
            break;
        }
        if (kind == ItemKind::Images)
            item.rawTitleHtml = "Images for <em>" + Joined(words, " ") + "</em>";
        else
            item.rawTitleHtml = ResultTitle(rng, titlePhrase, brand);
        item.titleText = RemoveTags(item.rawTitleHtml);
        item.snippetHtml = Snippet(rng, words, host + path);
        page.items.push_back(std::move(item));
    }
    return page;
}

// The href is plain text and is escaped here, turning & into &amp;. Titles and snippets are
// already markup and go in unchanged; escaping them would show their tags as text.
std::string RenderSearchPage(const SearchPageContent& page, std::string_view phrase) {
    // The quotes are added before escaping because the text also fills the value attribute of the
    // form. Submitting that form sends the phrase quoted, and PhraseOfSearchQuery takes the quotes
    // off again.
    const std::string quoted = EscapeHtml("\"" + std::string(phrase) + "\"");
    std::string html = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n"
                       "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\">\n";
    html += "<title>" + quoted + " - Search</title>\n";
    html += "<style>body{font-family:arial,sans-serif;margin:8px}.g{margin:1em 0}h3.r{font-size:medium;margin:0}"
            "cite{color:#0E774A;font-style:normal}#foot{text-align:center}</style>\n</head><body>\n";
    html += "<div id=gbar><b>Web</b> <a href=\"/images?hl=en\">Images</a> <a href=\"/news?hl=en\">News</a></div>\n";
    html += "<form name=f action=\"/search\"><input type=hidden name=hl value=en>";
    html += "<input name=q size=41 maxlength=2048 value=\"" + quoted + "\"> <input type=submit value=Search></form>\n";
    // The scrapers cut the statistics up to the next "<" and the results block up to "</ol></div>".
    html += "<div id=ssb><div id=resultStats>" + page.statsText + "<nobr> (" + page.seconds +
            " seconds)</nobr></div></div>\n";
    html += "<div id=res><div id=ires><ol>";
    for (const auto& item : page.items) {
        html += "<li class=g><h3 class=r><a href=\"" + EscapeHtml(item.href) + "\" class=l>" + item.rawTitleHtml +
                "</a></h3><div class=s>" + item.snippetHtml + "</div></li>\n";
    }
    html += "</ol></div></div>\n"
            "<div id=foot><span>Result pages:</span> <b>1</b> <a href=\"/search?start=10\">2</a> "
            "<a href=\"/search?start=20\">3</a> <a href=\"/search?start=10\">Next</a></div>\n"
            "</body></html>\n";
    return html;
}

} // namespace veltrane::standin
