#pragma once

// The link-text occurrence table: how often each link text of the results occurs,
// highest count first.

#include <string>
#include <vector>

namespace veltrane {

class LinkRunTable;
class StringTable;

struct LinkTextCount {
    std::string text;
    int count = 0;
};

// count(b) - count(a): negative when a belongs before b.
int CompareByCount(const LinkTextCount& a, const LinkTextCount& b);

// Counts the link texts of the rows of links into occurrences ("Link Text", "Occurances"),
// leaving out texts that are empty after trimming.
void BuildLinkTextTable(const LinkRunTable& links, StringTable& occurrences);
// The same for link texts as a list, one per row.
void BuildLinkTextTable(std::vector<std::string> texts, StringTable& occurrences);

} // namespace veltrane
