#include "cli/CommandHistory.h"

#include "cli/Interrupt.h"
#include "cli/TableOutput.h"
#include "core/RunChanges.h"
#include "core/ServiceSources.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace veltrane {

namespace {

RunState StateOf(int status) {
    // Incomplete: the run went to its end; a data source failed for some rows.
    if (status == kExitDone || status == kExitIncomplete) return RunState::Complete;
    if (status == kExitInterrupted) return RunState::Interrupted;
    return RunState::Failed;
}

std::string DateOf(const RunRecord& run) {
    return run.started.substr(0, 10);
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "veltrane: %s\n", message.c_str());
}

// Writes the rows to path; false (with a message) when it cannot.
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

} // namespace

CommandHistory::CommandHistory(const CliOptions& options, const RunDescription& run) : options_(options), run_(run) {
    run_.project = options.project;
    if (options.noHistory) return;
    recorder_ = std::make_unique<RunRecorder>(HistoryLocation(options.db), run_, Warn);
}

CommandHistory::~CommandHistory() = default;

int CommandHistory::Finish(int status) {
    if (!recorder_) return status;
    recorder_->Finish(StateOf(status));
    if (!recorder_->Recording() || (!options_.compareLast && options_.changes.empty() && !options_.failOnLost))
        return status;
    try {
        // The recorder's connection closed with its writer thread; this thread reads on its own.
        HistoryStore store(recorder_->Location(), HistoryAccess::Read);
        return IsLinkRun(run_.kind) ? CompareLinks(store, status) : CompareKeywords(store, status);
    } catch (const HistoryError& e) {
        Warn(std::string(e.what()) + "; no comparison was made");
        return status == kExitDone ? kExitCannotRun : status;
    }
}

int CommandHistory::CompareLinks(HistoryStore& store, int status) {
    const std::optional<RunRecord> now = store.Run(recorder_->RunId());
    const std::optional<RunRecord> before = now ? store.PreviousLinkRun(*now) : std::nullopt;
    std::vector<LinkChange> changes;
    if (before) {
        const std::vector<CheckedLink> oldRows = store.LinkRows(before->id);
        const std::vector<CheckedLink> newRows = store.LinkRows(now->id);
        changes = LinkChanges({oldRows, before->details}, {newRows, now->details});
    }
    if (options_.compareLast) {
        if (before)
            std::fprintf(stderr, "since run %lld (%s): %s\n", before->id, DateOf(*before).c_str(),
                         LinkChangeSummary(changes).c_str());
        else
            std::fprintf(stderr, "veltrane: no earlier complete run of %s to compare with\n", run_.target.c_str());
    }
    if (!options_.changes.empty() &&
        !WriteChanges(options_, LinkChangeTitles(), changes, LinkChangeCells, LinkChangeJson))
        return status == kExitDone ? kExitCannotRun : status;
    const bool lost = std::any_of(changes.begin(), changes.end(),
                                  [](const LinkChange& change) { return change.kind == LinkChangeKind::Lost; });
    if (options_.failOnLost && lost && status == kExitDone) return kExitLinksLost;
    return status;
}

// Each phrase against the newest earlier complete run that holds it.
int CommandHistory::CompareKeywords(HistoryStore& store, int status) {
    const long long id = recorder_->RunId();
    std::vector<KeywordChange> changes;
    std::set<long long> compared;
    std::map<long long, std::vector<PhraseResults>> earlier;
    for (const PhraseResults& phrase : store.Phrases(id)) {
        const std::optional<RunRecord> before = store.PreviousRunWithPhrase(id, phrase.phrase);
        if (!before) continue;
        compared.insert(before->id);
        auto found = earlier.find(before->id);
        if (found == earlier.end()) found = earlier.emplace(before->id, store.Phrases(before->id)).first;
        const std::vector<KeywordChange> some = KeywordChanges(found->second, {phrase});
        changes.insert(changes.end(), some.begin(), some.end());
    }
    if (options_.compareLast) {
        if (compared.empty()) {
            std::fprintf(stderr, "veltrane: no earlier complete run holds these phrases\n");
        } else {
            std::string runs;
            for (long long run : compared) {
                if (!runs.empty()) runs += ", ";
                runs += std::to_string(run) + " (" + DateOf(*store.Run(run)) + ")";
            }
            std::fprintf(stderr, "since run%s %s: %s\n", compared.size() > 1 ? "s" : "", runs.c_str(),
                         KeywordChangeSummary(changes).c_str());
        }
    }
    if (!options_.changes.empty() &&
        !WriteChanges(options_, KeywordChangeTitles(), changes, KeywordChangeCells, KeywordChangeJson))
        return status == kExitDone ? kExitCannotRun : status;
    return status;
}

} // namespace veltrane
