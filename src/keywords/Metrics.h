#pragma once

// Second phase of a keyword analysis: link-index count pages, the counts read from them
// and the per-phrase averages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

enum class CountKind { Backlinks, SiteLinks };

// http://HOST/search?p=<url-encoded result URL>&bwm=i&bwmo=&bwmf=u (Backlinks) or ...&bwmf=s.
std::string LinkIndexUrl(std::string_view host, CountKind kind, std::string_view resultUrl);

// The text inside "Inlinks (" ... ")" of the page's tab list; empty when it is missing.
std::string InlinkCountText(std::string page);

// "1,234" gives 1234; -1 for anything that is not a count of at most 2147483647.
long long ParseCount(std::string_view text);

// A cell read as a signed 32-bit integer (leading blanks and a sign allowed), or nothing.
std::optional<std::int32_t> CellToInt(std::string_view text);

// To the nearest integer, an exact half to the even neighbour (900.5 -> 900, 3.5 -> 4).
std::int64_t RoundHalfEven(double value);

// "#,###": digits grouped by three with ","; 0 gives the empty text.
std::string FormatGrouped(std::int64_t value);

// The running sums of one phrase. The sums are 64-bit: ten counts near the 32-bit limit
// must still average correctly.
class PhraseAverages final {
public:
    void AddBacklinks(long long count) { backlinks_.Add(count); }
    void AddSiteLinks(long long count) { siteLinks_.Add(count); }
    void AddPageRank(long long rank) { pageRank_.Add(rank); }

    // The bold cell text of each average, or nothing where no row contributed. Each call
    // empties its accumulator, ready for the next phrase.
    std::optional<std::string> TakeBacklinksCell() { return TakeGrouped(backlinks_); }
    std::optional<std::string> TakeSiteLinksCell() { return TakeGrouped(siteLinks_); }
    std::optional<std::string> TakePageRankCell();

private:
    struct Accumulator {
        std::int64_t sum = 0;
        std::int64_t count = 0;
        void Add(long long value) {
            sum += value;
            ++count;
        }
    };
    static std::optional<std::string> TakeGrouped(Accumulator& acc);
    static std::optional<std::int64_t> TakeAverage(Accumulator& acc);

    Accumulator backlinks_;
    Accumulator siteLinks_;
    Accumulator pageRank_;
};

} // namespace veltrane
