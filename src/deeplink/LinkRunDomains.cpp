/*
 * Groups the pages of the link table by referring domain and turns chosen domains into disavow
 * text. LinkRunDomains collects the rows and leaves the counting to ReferringDomains; its result
 * can fill the domain table, and FilterLinksOfDomain finds one domain's pages again. For a
 * disavow, PickDisavowDomains sorts out what may be added, DisavowQuestion words the prompt from
 * that, and DisavowFileText returns the new text without writing it anywhere.
 */
#include "deeplink/LinkRunDomains.h"

#include "core/Disavow.h"
#include "core/RunChanges.h"
#include "core/StringTable.h"
#include "deeplink/LinkRunTable.h"
#include "net/DisavowDomains.h"

#include <algorithm>
#include <set>

namespace veltrane {

std::vector<ReferringDomain> LinkRunDomains(const LinkRunTable& results, const DomainOf& domainOf) {
    std::vector<CheckedLink> links;
    links.reserve(static_cast<std::size_t>(results.RowCount()));
    for (int row = 1; row <= results.RowCount(); ++row)
        if (results.Row(row).HasUrl()) links.push_back(results.Row(row).link);
    return ReferringDomains(links, results.HasColumn(LinkRunTable::Detail::Rel), domainOf);
}

void FillDomainTable(const std::vector<ReferringDomain>& domains, StringTable& domainTable) {
    RepaintGuard guard(domainTable);
    domainTable.Reset();
    const std::vector<std::string> titles = ReferringDomainTitles();
    if (domainTable.ColCount() < static_cast<int>(titles.size()))
        domainTable.SetColCount(static_cast<int>(titles.size()));
    for (std::size_t col = 0; col < titles.size(); ++col)
        domainTable.SetCell(static_cast<int>(col), 0, titles[col]);
    // The title row takes a row as well: 3 domains need 4 rows, and the domain at index k goes to
    // row k + 1.
    if (!domains.empty()) domainTable.SetRowCount(static_cast<int>(domains.size()) + 1);
    for (std::size_t k = 0; k < domains.size(); ++k) {
        const std::vector<std::string> cells = ReferringDomainCells(domains[k]);
        for (std::size_t col = 0; col < cells.size(); ++col)
            domainTable.SetCell(static_cast<int>(col), static_cast<int>(k) + 1, cells[col]);
    }
}

// domainOf should be the one LinkRunDomains was given, or the pages found here may not agree with
// the count shown for the domain.
void FilterLinksOfDomain(const LinkRunTable& results, const std::string& domain, const DomainOf& domainOf,
                         StringTable& filtered) {
    RepaintGuard guard(filtered);
    filtered.Reset();
    // Without this, an empty domain would pick up every page for which domainOf gives an empty
    // string.
    if (domain.empty()) return;
    for (int row = 1; row <= results.RowCount(); ++row) {
        if (!results.Row(row).HasUrl() || domainOf(results.Row(row).link.url) != domain) continue;
        std::vector<std::string> cells = results.Cells(row);
        cells.resize(std::max(cells.size(), kLinkCheckTitles.size()));
        filtered.AddResultRow({cells[0], cells[2], cells[3]});
    }
}

std::string DomainFilterHeading(const std::string& domain) {
    return "Filtered Links From Referring Domain \"" + domain + "\"";
}

DisavowPick PickDisavowDomains(const std::vector<std::string>& domains, const std::string& site) {
    // The sets give the sorted order and drop repeats: b.com, a.com, b.com comes out as a.com,
    // b.com.
    std::set<std::string> chosen;
    std::set<std::string> refused;
    for (const std::string& domain : domains) {
        if (const std::string reason = DisavowRefusal(domain, site); !reason.empty())
            refused.insert("cannot disavow " + reason);
        else
            chosen.insert(domain);
    }
    return {{chosen.begin(), chosen.end()}, {refused.begin(), refused.end()}};
}

std::string DisavowQuestion(const DisavowPick& pick, const std::string& path) {
    // One domain gives "Add 1 domain to", while none or several give "domains".
    std::string text = "Add " + std::to_string(pick.domains.size()) +
                       (pick.domains.size() == 1 ? " domain" : " domains") + " to the disavow file " + path +
                       "? Nothing in the file is removed.\n";
    for (const std::string& domain : pick.domains)
        text += "\ndomain:" + domain;
    if (!pick.refusals.empty()) text += "\n\nLeft out:";
    for (const std::string& refusal : pick.refusals)
        text += "\n" + refusal;
    return text;
}

std::string DisavowFileText(const std::optional<std::string>& existing, const std::vector<std::string>& domains,
                            const std::string& site, const std::string& today) {
    const std::string target = SiteTarget(site);
    const DisavowEntries entries{domains, {}};
    // An existing file that is empty still has a value here, so it is merged into; only nullopt
    // starts a new file.
    if (existing)
        return MergeDisavow(*existing, "Added " + today + " by veltrane for " + target + " from the deep link window",
                            entries);
    return DisavowText({"Disavow file for " + target, "Written " + today + " by veltrane from the deep link window"},
                       entries);
}

} // namespace veltrane
