#pragma once

// The link-text occurrence table: how often each link text of the results occurs,
// highest count first.

#include <string>

namespace veltrane {

class StringTable;

struct LinkTextCount {
    std::string text;
    int count = 0;
};

// count(b) - count(a): negative when a belongs before b.
int CompareByCount(const LinkTextCount& a, const LinkTextCount& b);

// Counts column 2 ("Link Text") of rows 1.. of links into occurrences ("Link Text",
// "Occurances"), leaving out texts that are empty after trimming.
void BuildLinkTextTable(const StringTable& links, StringTable& occurrences);

} // namespace veltrane
