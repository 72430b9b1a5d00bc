#include "cli/Commands.h"

#include "core/SourceCatalogue.h"
#include "net/LinkIndex.h"
#include "net/OpenPageRank.h"

namespace veltrane {

bool CommandNeedsBrowser(const std::string& command, const std::vector<std::string>& args,
                         const ServiceSources& sources) {
    const CommandRegistry commands = MakeHeadlessCommands();
    const Command* found = commands.Find(command);
    return found && found->NeedsBrowser(args, sources);
}

std::string PaidRequestsText(bool keywords, std::size_t phrases, const ServiceSources& sources) {
    std::string text;
    const auto line = [&text](std::string_view service, std::size_t requests, bool atMost) {
        text += std::string(service) + ": " + (atMost ? "at most " : "") + std::to_string(requests) +
                (requests == 1 ? " request\n" : " requests\n");
    };
    const SourceEntry& authority = ChosenSource(sources, SourceKind::Authority);
    const SourceEntry& search = ChosenSource(sources, SourceKind::Search);
    const SourceEntry& links = ChosenSource(sources, SourceKind::Links);
    if (keywords) {
        if (search.Paid()) line(search.title, phrases, false);
        // One batch per phrase, and one count request per phrase: a phrase has one page of
        // results, well inside every batch limit.
        if (authority.Paid()) line(authority.title, phrases, true);
        if (links.Paid()) line(links.title, phrases * CountRequestsFor(sources.links, 1), false);
    } else {
        // A list asked in one request is exact; a paged one may end sooner.
        const std::size_t listRequests = MostInlinkRequestsFor(sources.links);
        if (links.Paid()) line(links.title, listRequests, listRequests > 1);
        if (authority.Paid())
            line(authority.title, (kInlinkRowLimit + kOpenPageRankBatch - 1) / kOpenPageRankBatch, true);
    }
    return text.empty() ? "No paid service: the run sends no paid requests.\n" : text;
}

} // namespace veltrane
