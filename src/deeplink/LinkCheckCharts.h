#pragma once

// The charts of a deep link run, worked out from its tables: the share of each link text,
// the pages per status and, when the table carries link details, how the links found are
// marked and whether their pages may be indexed.

#include "core/ChartModel.h"
#include "core/ReferringDomains.h"

#include <optional>
#include <vector>

namespace veltrane {

class LinkRunTable;
class StringTable;

inline constexpr int kLinkTextSlices = 10;
inline constexpr const char* kOtherLinkTexts = "other";
inline constexpr const char* kNotCheckedYet = "not checked yet";
inline constexpr int kTopReferringDomains = 15;

// The ten most frequent texts of an occurrence table ("Link Text", "Occurances") as slices
// of a donut, and one slice "other" for the rest when there are more. A text that is empty
// after trimming, or whose count is not a positive number, is no slice and counts towards
// no share. Equal counts keep the table's order (the occurrence table lists them in
// case-insensitive text order), which also decides who is tenth when counts tie there.
Chart LinkTextChart(const StringTable& occurrences);

// Pages of the results table per status: OK, Duplicate, Link Not Found, Download Error and
// not checked yet (a URL and no status). Rows without a URL and statuses typed in by hand
// that are none of these are not counted.
Chart StatusChart(const LinkRunTable& results);

// From the table's link-detail columns: follow, nofollow, ugc and sponsored
// among the links found ("Rel"; a link marked "nofollow ugc" counts under both, follow is
// a link with none of the three), and indexable against noindex among the pages that
// answered ("Robots"). Nothing when the table has neither column.
std::optional<Chart> LinkDetailsChart(const LinkRunTable& results);

// The fifteen referring domains with the most OK rows, most first (domains sorted so, as
// ReferringDomains gives them), as horizontal bars; a domain without an OK row is left out.
Chart ReferringDomainChart(const std::vector<ReferringDomain>& domains);

// Every chart of the typed rows: the link texts counted as the occurrence table counts them
// (so a hand edit of a link text shows at once, during a run as after it), the statuses, the
// link details when the table has their columns, and the top referring domains.
std::vector<Chart> DeepLinkCharts(const LinkRunTable& results, const std::vector<ReferringDomain>& domains);

} // namespace veltrane
