#pragma once

// How much of a page the HTML parser may read. Parsing costs grow with the square of some
// shapes of markup (elements nested thousands deep, a tag with thousands of attributes)
// for which the parser has no limits of its own. A quick linear scan estimates the
// parser's work tag by tag, and the page is read up to the first tag that would take it
// past the budget.

#include <cstddef>
#include <string_view>

namespace veltrane {

// Roughly a second of parsing on a slow machine, and far above what real pages need
// (a 4 MiB page of ordinary markup costs a few million).
inline constexpr std::size_t kMarkupWorkBudget = 60'000'000;

// The length of the page's leading part that fits the budget: page.size() when the whole
// page does, else the offset of the "<" of the first tag that does not.
std::size_t AffordableMarkupLength(std::string_view page, std::size_t budget = kMarkupWorkBudget);

// The estimated work of the whole page, in the budget's units.
std::size_t MarkupWork(std::string_view page);

} // namespace veltrane
