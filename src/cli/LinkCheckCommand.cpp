/*
 * Checks a list of pages for links and writes each row as it is checked, keeping only a count per
 * link text for itself. RunLinkCheckCommand opens the output and the history, then hands
 * LinkCheckEngine a sink for the rows and a report callback for the progress. When the engine
 * returns, the counts become the occurrence table, if one was asked for. An interrupt keeps what
 * was written and changes the exit status.
 */
#include "cli/LinkCheckCommand.h"

#include "cli/CommandHistory.h"
#include "cli/Progress.h"
#include "cli/TableOutput.h"
#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "core/Text.h"
#include "core/UrlHelpers.h"
#include "deeplink/LinkTextTable.h"

#include <cstdio>
#include <map>
#include <optional>
#include <utility>

namespace veltrane {

namespace {

// How often each link text occurs, kept as counts rather than rows. The order is the one
// BuildLinkTextTable sorts the texts into, so the table it gives is the window's.
struct FoldedLess {
    // The second comparison keeps texts that differ only in case apart: "Home" and "home" sort
    // next to each other as two keys. With the folded comparison alone the map would take them for
    // one key and add up their counts.
    bool operator()(const std::string& a, const std::string& b) const {
        const std::string fa = LowerAscii(a);
        const std::string fb = LowerAscii(b);
        return fa != fb ? fa < fb : a < b;
    }
};

void WriteOccurrences(const std::map<std::string, int, FoldedLess>& counts, const std::string& path,
                      bool escapeFormulas) {
    // Each text as often as it occurred: the shared builder then orders and counts exactly
    // as the window does.
    std::vector<std::string> texts;
    // Counts of 1 for "blog" and 2 for "Home" give blog, Home, Home. The sink only ever
    // increments, so no count is below 1 and the cast is sound.
    for (const auto& [text, count] : counts)
        texts.insert(texts.end(), static_cast<std::size_t>(count), text);
    // Cells are addressed column first, so both titles go into row 0.
    StringTable occurrences(2, 2);
    occurrences.SetCell(0, 0, "Link Text");
    occurrences.SetCell(1, 0, "Occurances");
    BuildLinkTextTable(std::move(texts), occurrences);
    CsvWriteOptions csv(CsvMarkup::Remove);
    csv.escapeFormulas = escapeFormulas;
    WriteCsvFile(occurrences, path, csv);
}

} // namespace

int RunLinkCheckCommand(const CliOptions& options, const LinkCheckCommandInput& input, InterruptFlags& interrupt) {
    std::optional<TableOutput> output;
    try {
        output.emplace(options.output, options.format, LinkCheckTitles(options.details), options.escapeFormulas);
    } catch (const OutputError& e) {
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return kExitCannotRun;
    }

    // A kind other than DeepLink is recorded as Backlinks. The last argument is the same value as
    // settings.sameDomainRule below; the two must change together, or the history would describe
    // another run.
    CommandHistory history(options, LinkRunDescription(options.kind == CliCommandKind::DeepLink ? RunKind::DeepLink
                                                                                                : RunKind::Backlinks,
                                                       input.site, input.sources, options.details, !options.eachPage));
    RunRecorder* recorder = history.Recorder();

    LinkCheckSettings settings;
    settings.workers = options.workers;
    settings.perHost = options.perHost;
    settings.sameDomainRule = !options.eachPage;
    settings.checkLimit = input.checkLimit;
    settings.siteRoot = SiteRootOf(input.site);
    settings.details = options.details;
    LinkCheckEngine engine(settings, input.fetch, input.pageRank);

    std::map<std::string, int, FoldedLess> linkTexts;
    Progress progress("checking", Progress::StyleFor(options.quiet));
    std::size_t rows = 0;
    std::size_t total = input.knownTotal;
    bool totalKnown = input.knownTotal > 0; // else once the source has given its last page
    // A row with a blank link text is written and recorded but not counted. The text is counted
    // untrimmed, and recorder may be null.
    const auto sink = [&](CheckedLink&& row) {
        if (!Trim(row.linkText).empty()) ++linkTexts[row.linkText];
        output->WriteRow(LinkCheckCells(row, options.details), LinkCheckJson(row, options.details));
        if (recorder) recorder->Add(row);
        ++rows;
    };
    // With knownTotal 0, 25 pages done are reported as 25 of 0, meaning unknown, until the source
    // ends; if it gave 60 pages, they become 25 of 60. A total known up front is not replaced.
    const auto report = [&](std::size_t read, std::size_t done, bool sourceDone) {
        if (!input.knownTotal && sourceDone) {
            total = read;
            totalKnown = true;
        }
        progress.Update(done, totalKnown ? total : 0);
    };

    try {
        engine.Run(input.pages, sink, interrupt.stop, interrupt.cancel, report);
        output->Finish();
        if (!interrupt.stop.load()) progress.Complete();
        progress.Finish();
        // Written after an interrupt too, from the rows checked so far. If this throws, the
        // handler calls progress.Finish a second time.
        if (!options.occurrences.empty()) WriteOccurrences(linkTexts, options.occurrences, options.escapeFormulas);
    } catch (const std::exception& e) {
        progress.Finish();
        std::fprintf(stderr, "veltrane: %s\n", e.what());
        return history.Finish(kExitCannotRun);
    }
    if (interrupt.stop.load()) {
        // The second test keeps the unsigned subtraction from wrapping: 45 rows of 120 leave 75
        // unchecked.
        if (totalKnown && total >= rows)
            std::fprintf(stderr, "veltrane: interrupted: %zu of %zu pages checked, %zu left unchecked\n", rows, total,
                         total - rows);
        else
            std::fprintf(stderr, "veltrane: interrupted: %zu pages checked, the rest left unchecked\n", rows);
        return history.Finish(kExitInterrupted);
    }
    return history.Finish(input.withSourceFailures ? input.withSourceFailures(kExitDone) : kExitDone);
}

} // namespace veltrane
