#pragma once

// How the keyword table reads its count and PageRank cells: the averages, the typed outputs
// and the history take a cell as a number by the same rules, made once here into a CountCell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

// "1,234" gives 1234; -1 for anything that is not a count of at most 2147483647.
long long ParseCount(std::string_view text);

// A cell read as a signed 32-bit integer (leading blanks and a sign allowed), or nothing.
// The one integer rule of the PageRank figures and the positions.
std::optional<std::int32_t> CellToInt(std::string_view text);

// "#,###": digits grouped by three with ","; 0 gives the empty text (the averages' format).
std::string FormatGrouped(std::int64_t value);

// Digits grouped by three with ",", 0 as "0" (how a count page shows a count).
std::string GroupedDigits(std::uint64_t value);

// What a cell shows and what it counts. The table shows `shown` as it came (an odd count
// text such as "32,81k" stays shown); `value` is the number the averages, the typed outputs
// and the history take, none where the text does not read as one.
struct CountCell {
    std::string shown;
    std::optional<std::uint64_t> value;
    bool operator==(const CountCell&) const = default;
};

// What an authority answered for a page: the text as it came (the keyword table shows it)
// and the figure it reads as by CellToInt, none where it does not ("", "ab", "4a").
struct AuthorityFigure {
    std::string shown;
    std::optional<std::int32_t> value;
    bool operator==(const AuthorityFigure&) const = default;
};

AuthorityFigure AuthorityFigureOf(std::string shown);

// A link count as the count page or a service gave it: counted by ParseCount.
CountCell CountCellOf(std::string shown);
// A service's count, shown grouped ("0" for none); the empty cell without a count.
CountCell CountCellOfCount(std::optional<std::uint64_t> count);
// A PageRank figure as the keyword table keeps it: shown as it came, counted when at least 0.
CountCell RankCellOf(AuthorityFigure figure);
// A PageRank cell of an imported table or a stored run, read as the authority's answer is.
CountCell RankCellOf(std::string shown);
// The results statistics ("1,230 results"): counted by the total they start with.
CountCell StatisticsCellOf(std::string shown);

// The statistics' total ("1,230 results" gives 1230); nothing when the text does not start
// with a count.
std::optional<unsigned long long> ResultsTotal(std::string_view statistics);

} // namespace veltrane
