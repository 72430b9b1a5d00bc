/*
 * Gets a list of linking pages and has each page checked for its links. DeepLinkCommand asks the
 * link index for the list, through a service or through the browser and a downloaded export, while
 * BacklinksCommand reads it from a file. Both then fill a LinkCheckCommandInput and leave the
 * checks, the table and the history to RunLinkCheckCommand, which pulls the addresses one by one
 * through input.pages. These callbacks refer to locals of Run, so they are good only until it
 * returns.
 */
#include "cli/AnalysisCommands.h"

#include "cli/CommandServices.h"
#include "cli/Commands.h"
#include "cli/LinkCheckCommand.h"
#include "cli/TableOutput.h"
#include "core/StringTable.h"
#include "core/Text.h"
#include "deeplink/BacklinkExport.h"
#include "deeplink/InlinkList.h"
#include "deeplink/Scheduler.h"
#include "net/Download.h"

#include <algorithm>
#include <cstdio>

namespace veltrane {

namespace {

// The inlink list of a deep link run from the link-index service: false, with the reason on
// standard error, when the service failed; an empty list is said and leaves an empty table.
bool ListInlinksFromService(const CliOptions& options, LinkSource source, CommandServices& run,
                            InterruptFlags& interrupt, StringTable& inlinks) {
    // quiet silences this notice only; the messages below are printed regardless.
    if (!options.quiet)
        std::fprintf(stderr, "veltrane: asking the link index for the pages linking to %s\n", options.input.c_str());
    const InlinkAnswer answer = run.run.links->Inlinks(options.input);
    // Tested before the failure, so that a request cut short by Ctrl-C is reported as an interrupt
    // and not as a failed service.
    if (interrupt.stop.load()) {
        std::fprintf(stderr, "veltrane: interrupted before the inlink list came\n");
        return false;
    }
    if (!answer.failure.empty()) {
        std::fprintf(stderr, "veltrane: %s\n", answer.failure.c_str());
        return false;
    }
    if (answer.pages.empty())
        std::fprintf(stderr, "veltrane: %s: the link index lists no linking pages for %s\n",
                     std::string(LinkSourceTitle(source)).c_str(), options.input.c_str());
    FillInlinkRows(inlinks, answer.pages);
    return true;
}

} // namespace

// Goes from the cheap checks to the costly ones: the address, the dry run, the output, then the
// inlink list and last the page checks. A step that fails ends the run with its own status before
// the next one starts.
int DeepLinkCommand::Run(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const {
    const ServiceHosts& hosts = context.hosts;
    const ServiceSources& sources = context.sources;
    if (Trim(options.input).empty()) {
        std::fprintf(stderr, "veltrane: deeplink needs a site address\n");
        return kExitUsage;
    }
    if (options.dryRun) {
        std::fputs(PaidRequestsText(false, 0, sources).c_str(), stdout);
        return kExitDone;
    }
    // Checked before the first phase, so a bad place to write costs no work.
    try {
        // The probe is gone at the end of this block. RunLinkCheckCommand opens the output again,
        // with the titles that options.details calls for.
        TableOutput probe(options.output, options.format, LinkCheckTitles(false));
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }

    // Declared outside the branches because both fill it and the callbacks further down use it.
    std::optional<CommandServices> run;
    // Column 0 holds the addresses. The loops below start at row 1, as row 0 is not a page.
    StringTable inlinks(4, 2);
    if (sources.links != LinkSource::Page) {
        run = PrepareServices(sources, hosts, {false, true}, context.program, interrupt);
        if (!run) return kExitCannotRun;
        // The helper returns false for an interrupt as well as for a failure, so the stop flag
        // decides the status.
        if (!ListInlinksFromService(options, sources.links, *run, interrupt, inlinks))
            return interrupt.stop.load() ? kExitInterrupted : kExitCannotRun;
    } else {
        if (!context.browser) {
            std::fprintf(stderr, "veltrane: the inlink search page needs the browser, which this program lacks\n");
            return kExitCannotRun;
        }
        // Made before PrepareServices, as in the keyword run, so the browser's application already
        // exists when the services are set up. It belongs to this branch and is closed before the
        // page checks begin.
        const std::unique_ptr<BrowserPages> browser = context.browser(context.program, options.quiet);
        run = PrepareServices(sources, hosts, {}, context.program, interrupt);
        if (!run) return kExitCannotRun;
        if (!options.quiet)
            std::fprintf(stderr, "veltrane: asking the link index for the pages linking to %s\n",
                         options.input.c_str());
        const std::string page = browser->LoadInlinkSearchPage(InlinkSearchRequest(hosts.linkIndex, options.input),
                                                               ReadyMarker(hosts.linkIndex), interrupt.stop);
        // From here an empty string marks the step that failed: page, then address, then
        // exportText. The message below names the first empty one, so a page without an address
        // gives "no export link on its search page".
        const std::string address = ExportAddressOf(page);
        std::string exportText;
        if (!address.empty() && !interrupt.stop.load())
            exportText = DownloadPageWithTimeout(address, kExportDownloadTimeoutMs);
        // Must come before the test for an empty export: a stop skips the download, which would
        // otherwise be reported as failed.
        if (interrupt.stop.load()) {
            std::fprintf(stderr, "veltrane: interrupted before the inlink list came\n");
            return kExitInterrupted;
        }
        if (exportText.empty()) {
            std::fprintf(stderr, "veltrane: the link index gave no inlink list for %s (%s)\n", options.input.c_str(),
                         page.empty()      ? "its search page did not come"
                         : address.empty() ? "no export link on its search page"
                                           : "the export could not be downloaded");
            return kExitCannotRun;
        }
        FillInlinkList(inlinks, exportText);
    }

    LinkCheckCommandInput input;
    int next = 1;
    // Hands out rows until the table ends. The limit is not applied here; the engine gets it as
    // checkLimit.
    input.pages = [&](std::string& url) {
        if (next >= inlinks.RowCount()) return false;
        url = inlinks.Cell(0, next++);
        return true;
    };
    // One row is taken off for the titles: a RowCount of 51 gives 50 pages, or kInlinkCheckLimit
    // if that is lower. The progress total thus matches what may be checked.
    input.knownTotal = static_cast<std::size_t>(std::min(inlinks.RowCount() - 1, kInlinkCheckLimit));
    input.checkLimit = static_cast<std::size_t>(kInlinkCheckLimit);
    input.site = options.input;
    input.sources = sources;
    const auto app = EnsureCoreApplication(context.program, options.noHistory);
    // Every page that may be checked is announced up front, as the window does, so the
    // first figures go out in batches.
    std::vector<std::string> announced;
    // Bounded by the same limit as checkLimit, so no figure is announced for a page beyond it.
    // Starting at row 1, the inclusive bound gives exactly kInlinkCheckLimit rows at most.
    for (int row = 1; row < inlinks.RowCount() && row <= kInlinkCheckLimit; ++row)
        announced.push_back(inlinks.Cell(0, row));
    run->Authority().Expect(announced);
    input.pageRank = run->PageRank();
    input.fetch = PageFetcherForChecks();
    // Called by RunLinkCheckCommand after an uninterrupted run, while run and interrupt are still
    // alive.
    input.withSourceFailures = [&](int status) { return run->ReportFailures(status, interrupt); };
    return RunLinkCheckCommand(options, input, interrupt);
}

// Unlike the deep link run, this one has no probe of the output: RunLinkCheckCommand opens it once
// the file has been read and the services are ready.
int BacklinksCommand::Run(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const {
    const ServiceSources& sources = context.sources;
    BacklinkExport list = ReadBacklinkExportFile(options.input);
    if (!list.error.empty()) {
        std::fprintf(stderr, "veltrane: %s\n", list.error.c_str());
        return kExitCannotRun;
    }
    // An address given with --site wins, and the targets in the file are then not consulted. If
    // neither gives a site, there is nothing to look for on the pages, which counts as a usage
    // error.
    const std::string site = options.site.empty() ? SiteOfTargets(list.pages) : options.site;
    if (site.empty()) {
        std::fprintf(stderr, "veltrane: %s names no target pages; say which site the links point to with --site\n",
                     options.input.c_str());
        return kExitUsage;
    }
    if (list.pages.empty()) {
        std::fprintf(stderr, "veltrane: no linking pages in %s\n", options.input.c_str());
        return kExitCannotRun;
    }
    std::optional<CommandServices> run = PrepareServices(sources, context.hosts, {}, context.program, interrupt);
    if (!run) return kExitCannotRun;
    if (!options.quiet)
        std::fprintf(stderr, "veltrane: %zu linking page%s read from %s, %zu line%s skipped; checking links to %s\n",
                     list.pages.size(), list.pages.size() == 1 ? "" : "s", options.input.c_str(),
                     list.skipped.size(), list.skipped.size() == 1 ? "" : "s", site.c_str());

    LinkCheckCommandInput input;
    std::size_t next = 0;
    input.pages = [&](std::string& url) {
        // Moving an address out empties that row but leaves the length of list.pages as it was, so
        // this test and knownTotal hold throughout. The list can be walked only once.
        if (next >= list.pages.size()) return false;
        // Each row is handed over once; what the engine holds is all that stays.
        url = std::move(list.pages[next++].linkingPage);
        // Announced as it is read (ahead of its check), so the figures go out in batches.
        run->Authority().Expect({url});
        return true;
    };
    // checkLimit keeps its default, the largest size_t, so the whole list is checked however long
    // it is.
    input.knownTotal = list.pages.size();
    input.site = site;
    input.sources = sources;
    const auto app = EnsureCoreApplication(context.program, options.noHistory);
    input.pageRank = run->PageRank();
    input.fetch = PageFetcherForChecks();
    input.withSourceFailures = [&](int status) { return run->ReportFailures(status, interrupt); };
    return RunLinkCheckCommand(options, input, interrupt);
}

} // namespace veltrane
