#include "cli/CommandHistory.h"

#include "cli/Interrupt.h"
#include "cli/TableOutput.h"
#include "core/RunChanges.h"
#include "core/ServiceSources.h"
#include "net/RegistrableDomain.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace veltrane {

namespace {

RunState StateOf(int status) {
    if (status == kExitDone) return RunState::Complete;
    // The run went to its end, but a data source failed for some rows: no baseline.
    if (status == kExitIncomplete) return RunState::Incomplete;
    if (status == kExitInterrupted) return RunState::Interrupted;
    return RunState::Failed;
}

// The first ten characters of the start time; a shorter text comes back whole.
std::string DateOf(const RunRecord& run) {
    return run.started.substr(0, 10);
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "veltrane: %s\n", message.c_str());
}

// Writes the change rows to --changes' file; false (with a message) when it cannot.
template <typename Change, typename Cells, typename Json>
bool WriteChanges(const CliOptions& options, const std::vector<std::string>& titles,
                  const std::vector<Change>& changes, Cells cells, Json json) {
    try {
        TableOutput output(options.changes, options.format, titles, options.escapeFormulas);
        for (const Change& change : changes)
            output.WriteRow(cells(change), json(change));
        output.Finish();
        return true;
    } catch (const OutputError& e) {
        Warn(e.what());
        return false;
    }
}

// The changes table of a first run: its titles alone, so that last week's rows are not read again.
bool WriteNoChanges(const CliOptions& options, RunKind kind) {
    if (kind == RunKind::Keywords)
        return WriteChanges(options, KeywordChangeTitles(), std::vector<KeywordChange>{}, KeywordChangeCells,
                            KeywordChangeJson);
    return WriteChanges(options, LinkChangeTitles(), std::vector<LinkChange>{}, LinkChangeCells, LinkChangeJson);
}

// The newest keyword run before now that was asked any of its phrases, whatever became of it:
// a run whose search failed holds no phrase rows, so its target tells.
std::optional<RunRecord> EarlierKeywordRun(HistoryStore& store, const RunRecord& now) {
    const std::vector<std::string> phrases = TargetPhrases(now.target);
    const std::set<std::string> asked(phrases.begin(), phrases.end());
    for (const RunRecord& run : store.Runs({false, {}, {}})) {
        if (run.id >= now.id) continue;
        for (const std::string& phrase : TargetPhrases(run.target))
            if (asked.count(phrase)) return run;
    }
    return std::nullopt;
}

} // namespace

CommandHistory::CommandHistory(const CliOptions& options, const RunDescription& run) : options_(options), run_(run) {
    run_.project = options.project;
    if (options.noHistory) return;
    recorder_ = std::make_unique<RunRecorder>(HistoryLocation(options.db), run_, Warn);
}

CommandHistory::~CommandHistory() = default;

bool CommandHistory::Monitoring() const {
    return options_.compareLast || !options_.changes.empty() || options_.failOnLost;
}

int CommandHistory::NotCompared(int status, const std::string& why) const {
    Warn(why + "; no comparison was made");
    return status == kExitDone ? kExitCannotRun : status;
}

int CommandHistory::Finish(int status) {
    if (recorder_) recorder_->Finish(StateOf(status));
    // Only a run that went to its end compares: the rows a stopped run never reached would
    // read as gone. Its status already says it failed.
    if (!Monitoring() || (status != kExitDone && status != kExitIncomplete)) return status;
    // Whoever asks for a comparison is told when none can be made, never left with a 0.
    if (!recorder_) return NotCompared(status, "--no-history: this run is not in the history");
    if (!recorder_->Recording())
        return NotCompared(status, "the history " + recorder_->Location() + " could not record this run");
    try {
        // The recorder's connection closed with its writer thread; this thread reads on its own.
        HistoryStore store(recorder_->Location(), HistoryAccess::Read);
        const std::optional<RunRecord> now = store.Run(recorder_->RunId());
        if (!now) return NotCompared(status, "run " + std::to_string(recorder_->RunId()) + " is not in the history");
        return IsLinkRun(run_.kind) ? CompareLinks(store, *now, status) : CompareKeywords(store, *now, status);
    } catch (const HistoryError& e) {
        return NotCompared(status, e.what());
    }
}

// Without a complete run to compare with: a target seen for the first time is no failure (the
// next run has this one); earlier runs that all failed or were incomplete are.
int CommandHistory::NothingToCompare(int status, const std::optional<RunRecord>& earlier, const std::string& what) {
    if (earlier)
        return NotCompared(status, "no earlier complete run of " + what + " to compare with (run " +
                                       std::to_string(earlier->id) + " is " +
                                       std::string(RunStateName(earlier->state)) + ")");
    Warn("no earlier run of " + what + " to compare with: this is its first");
    if (!options_.changes.empty() && !WriteNoChanges(options_, run_.kind))
        return status == kExitDone ? kExitCannotRun : status;
    return status;
}

int CommandHistory::CompareLinks(HistoryStore& store, const RunRecord& now, int status) {
    const std::optional<RunRecord> before = store.PreviousLinkRun(now);
    if (!before) return NothingToCompare(status, store.PreviousLinkRun(now, true), now.target);
    const std::vector<CheckedLink> oldRows = store.LinkRows(before->id);
    const std::vector<CheckedLink> newRows = store.LinkRows(now.id);
    const std::vector<LinkChange> changes =
        LinkChanges({oldRows, before->details}, {newRows, now.details}, CachedReferringDomainOf());
    if (options_.compareLast)
        std::fprintf(stderr, "since run %lld (%s): %s\n", before->id, DateOf(*before).c_str(),
                     LinkChangeSummary(changes).c_str());
    if (!options_.changes.empty() &&
        !WriteChanges(options_, LinkChangeTitles(), changes, LinkChangeCells, LinkChangeJson))
        return status == kExitDone ? kExitCannotRun : status;
    const bool lost = std::any_of(changes.begin(), changes.end(),
                                  [](const LinkChange& change) { return change.kind == LinkChangeKind::Lost; });
    if (options_.failOnLost && lost && status == kExitDone) return kExitLinksLost;
    return status;
}

// Each phrase against the newest earlier complete run that holds it.
int CommandHistory::CompareKeywords(HistoryStore& store, const RunRecord& now, int status) {
    std::vector<KeywordChange> changes;
    std::set<long long> compared;
    std::map<long long, std::vector<PhraseResults>> earlier;
    for (const PhraseResults& phrase : store.Phrases(now.id)) {
        const std::optional<RunRecord> before = store.PreviousRunWithPhrase(now.id, phrase.phrase);
        if (!before) continue;
        compared.insert(before->id);
        auto found = earlier.find(before->id);
        if (found == earlier.end()) found = earlier.emplace(before->id, store.Phrases(before->id)).first;
        const std::vector<KeywordChange> some = KeywordChanges(found->second, {phrase});
        changes.insert(changes.end(), some.begin(), some.end());
    }
    if (compared.empty()) return NothingToCompare(status, EarlierKeywordRun(store, now), "these phrases");
    if (options_.compareLast) {
        std::string runs;
        for (long long run : compared) {
            if (!runs.empty()) runs += ", ";
            runs += std::to_string(run) + " (" + DateOf(*store.Run(run)) + ")";
        }
        std::fprintf(stderr, "since run%s %s: %s\n", compared.size() > 1 ? "s" : "", runs.c_str(),
                     KeywordChangeSummary(changes).c_str());
    }
    if (!options_.changes.empty() &&
        !WriteChanges(options_, KeywordChangeTitles(), changes, KeywordChangeCells, KeywordChangeJson))
        return status == kExitDone ? kExitCannotRun : status;
    return status;
}

} // namespace veltrane
