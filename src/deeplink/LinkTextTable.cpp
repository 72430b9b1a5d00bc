/*
 * Counts how often each link text occurs and lists the texts by falling count. Sorting first
 * brings equal texts together, so one pass over the runs does the counting. Texts that differ only
 * in case stay apart.
 */
#include "deeplink/LinkTextTable.h"

#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/LinkRunTable.h"

#include <algorithm>
#include <vector>

namespace veltrane {

// Negative puts a first: counts 12 and 3 give -9, so the larger count leads.
int CompareByCount(const LinkTextCount& a, const LinkTextCount& b) {
    return b.count - a.count;
}

void BuildLinkTextTable(const LinkRunTable& links, StringTable& occurrences) {
    BuildLinkTextTable(links.LinkTexts(), occurrences);
}

void BuildLinkTextTable(std::vector<std::string> texts, StringTable& occurrences) {
    // Case-insensitive order; the byte order among texts that fold alike keeps exactly
    // equal texts next to each other, so each is counted as one group.
    std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        const std::string fa = LowerAscii(a);
        const std::string fb = LowerAscii(b);
        return fa != fb ? fa < fb : a < b;
    });

    std::vector<LinkTextCount> entries;
    for (std::size_t i = 0; i < texts.size();) {
        std::size_t j = i + 1;
        while (j < texts.size() && texts[j] == texts[i])
            ++j;
        // A run from i = 2 to j = 5 counts 3; texts that are blank once trimmed get no row.
        if (!Trim(texts[i]).empty()) entries.push_back({texts[i], static_cast<int>(j - i)});
        i = j;
    }
    // The sort is stable, so texts with the same count stay in the case-insensitive order from
    // above.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LinkTextCount& a, const LinkTextCount& b) { return CompareByCount(a, b) < 0; });

    occurrences.SuspendRepaint();
    occurrences.Reset();
    for (const auto& entry : entries)
        occurrences.AddResultRow({entry.text, std::to_string(entry.count)});
    occurrences.ResumeRepaint();
}

} // namespace veltrane
