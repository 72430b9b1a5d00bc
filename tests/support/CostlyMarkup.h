#pragma once

// Pages whose markup costs an HTML parser far more than their size: each is one shape
// repeated to the size asked for, with a link to the site before or after the costly part.

#include <cstddef>
#include <string>
#include <vector>

namespace veltrane {

struct CostlyPage {
    std::string name;
    std::string body;
};

enum class LinkPlace { Before, After };

// The costly shapes: nested <div>s, one tag with many attributes, a link text of repeated
// "&#", misnested formatting, content foster-parented out of tables, formatting reopened in
// every paragraph, and (for comparison) ordinary markup of the same size. The link is
// <a href="SITE/">site</a>.
std::vector<CostlyPage> CostlyPages(const std::string& site, std::size_t bytes, LinkPlace place);

// About `bytes` of "<p>", n bold elements that differ by their id, "</p>", then n
// paragraphs "<p>x</p>": the parser reopens all n elements in every paragraph, n * n in all.
std::string ReopenedFormatting(std::size_t bytes);

} // namespace veltrane
