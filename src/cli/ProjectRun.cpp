/*
 * Carries out one run of a project from its checks to the exit status. RunProject plans which of
 * the link, phrase and rank runs apply, and RunEach makes them one after another, each recording
 * itself in the history. The history is then opened to compare the new runs with earlier ones,
 * keep the alerts in the outbox, send what waits there and mail a report that is due. Keeping
 * comes before sending, so an alert that cannot be delivered is still stored for the next run.
 * SendTestAlert uses the same channels but leaves the history alone.
 */
#include "cli/ProjectRun.h"

#include "cli/AnalysisCommands.h"
#include "cli/CommandServices.h"
#include "cli/MonitorPass.h"
#include "cli/MonitorReport.h"
#include "cli/ProgramOptions.h"
#include "cli/ProjectCommand.h"
#include "cli/ProjectOptions.h"
#include "cli/ProjectRankRun.h"
#include "core/AlertRules.h"
#include "core/RunChanges.h"
#include "store/ProjectClaims.h"
#include "store/ProjectStore.h"

#include <QTemporaryDir>

#include <cstdio>
#include <fstream>

namespace veltrane {

namespace {

// Goes to stderr, so standard output carries none of these messages.
void Say(const std::string& line) {
    std::fprintf(stderr, "veltrane: %s\n", line.c_str());
}

// The project's sources, with this line's source options over them.
ServiceSources SourcesFor(const Project& project, const CommandContext& context) {
    // The project's three choices replace those in the context, including any this line made, so
    // the line's options are replayed on top. With serpapi stored and "--search page" on the line,
    // the run uses page.
    ServiceSources sources = context.sources;
    sources.authority = project.authority;
    sources.search = project.search;
    sources.links = project.links;
    const OptionParser parser(SourceOptions(sources));
    std::string error;
    for (std::size_t i = 0; i < context.sourceArgs.size(); ++i)
        parser.Take(context.sourceArgs, i, error);
    return sources;
}

// Fills in what the link and keyword runs have in common. input is left for the caller, as it
// means something different for each kind.
CliOptions RunOptionsFor(const Project& project, const ProjectRunOptions& options, CliCommandKind kind,
                         const std::string& output) {
    CliOptions o;
    o.kind = kind;
    o.output = output;
    o.db = options.db;
    o.quiet = options.quiet;
    o.project = project.name;
    o.workers = project.workers;
    o.perHost = project.perHost;
    // The project stores the opposite sense: its same-domain rule on means that eachPage is off.
    o.eachPage = !project.sameDomainRule;
    o.details = project.details;
    return o;
}

// What one kind's run gave.
struct KindResult {
    int status = kExitDone;
    std::string summary;
};

// The link list's run: the export file as a backlinks run, or the link index's list of the
// site as a deep link run.
int RunLinks(const Project& project, const ProjectRunOptions& options, CommandContext& context,
             InterruptFlags& interrupt, const QTemporaryDir& folder) {
    // The CSV lives in the temporary folder and goes with it; later steps read the run from the
    // history, through db and project.
    const std::string output = folder.filePath(QStringLiteral("links.csv")).toStdString();
    if (project.linksFromIndex) {
        CliOptions o = RunOptionsFor(project, options, CliCommandKind::DeepLink, output);
        // A deep link run takes the site itself as its input, whereas the backlinks run below
        // takes the file as input and the site apart.
        o.input = project.site;
        return DeepLinkCommand().RunWith(o, context, interrupt);
    }
    CliOptions o = RunOptionsFor(project, options, CliCommandKind::Backlinks, output);
    o.input = project.linkList;
    o.site = project.site;
    return BacklinksCommand().RunWith(o, context, interrupt);
}

// Hands the stored phrases to the keyword run as a file, since its input is a file name.
int RunPhrases(const Project& project, const ProjectRunOptions& options, CommandContext& context,
               InterruptFlags& interrupt, const QTemporaryDir& folder) {
    const std::string phrases = folder.filePath(QStringLiteral("phrases.txt")).toStdString();
    {
        // The inner block closes the file, and so writes it out, before the keyword run reads it.
        std::ofstream out(phrases, std::ios::binary);
        for (const std::string& phrase : project.phrases)
            out << phrase << "\n";
    }
    CliOptions o = RunOptionsFor(project, options, CliCommandKind::Keywords,
                                 folder.filePath(QStringLiteral("keywords.csv")).toStdString());
    o.input = phrases;
    return KeywordsCommand().RunWith(o, context, interrupt);
}

std::string RunName(const RunRecord& run) {
    return std::string(RunKindName(run.kind)) + " run " + std::to_string(run.id);
}

// The link run's alerts against the project's previous complete link run of its kind.
AlertBatch LinkRunAlerts(const Project& project, HistoryStore& history, ProjectStore& projects,
                         const RunRecord& run, std::string& summary) {
    AlertBatch batch{project.name, project.site, run.id, 0, {}};
    // Asks for the same kind, so a project that switches from an export file to the link index
    // starts afresh: its first deep link run is not compared with the older backlinks runs.
    const std::optional<RunRecord> before = projects.PreviousCompleteRun(project.name, run.kind, run.id);
    if (!before) {
        summary = RunName(run) + ": the project's first, nothing to compare";
        return batch;
    }
    batch.previousRun = before->id;
    const std::vector<CheckedLink> oldRows = history.LinkRows(before->id);
    const std::vector<CheckedLink> newRows = history.LinkRows(run.id);
    // Each side goes in with its own details setting, as the two runs may have been made with
    // different ones.
    const std::vector<LinkChange> changes = LinkChanges({oldRows, before->details}, {newRows, run.details});
    batch.alerts = LinkAlerts(changes, project.rules);
    summary = RunName(run) + " against run " + std::to_string(before->id) + ": " + LinkChangeSummary(changes);
    return batch;
}

// The keyword run's changes, for the summary: its phrases' ranks are the rank run's to tell.
std::string KeywordRunSummary(const Project& project, HistoryStore& history, ProjectStore& projects,
                              const RunRecord& run) {
    const std::optional<RunRecord> before = projects.PreviousCompleteRun(project.name, run.kind, run.id);
    if (!before) return RunName(run) + ": the project's first, nothing to compare";
    // The changes only go into a line of text; this path makes no alert batch.
    const std::vector<KeywordChange> changes = KeywordChanges(history.Phrases(before->id), history.Phrases(run.id));
    return RunName(run) + " against run " + std::to_string(before->id) + ": " + KeywordChangeSummary(changes);
}

// What went out on each channel, in the project's channel order: one alert sent on two
// channels is two deliveries, so the counts are told per channel.
struct ChannelCount {
    AlertChannelKind channel = AlertChannelKind::Mail;
    std::size_t sent = 0;
    std::size_t failed = 0;
};
// Keeps a count for each channel kind, and beside them the total of failures that decides the exit
// status.
struct Sending {
    std::vector<ChannelCount> channels;
    std::size_t failed = 0;
    ChannelCount& Of(AlertChannelKind kind) {
        for (ChannelCount& count : channels)
            if (count.channel == kind) return count;
        // Adding a count can move the others in memory, so a reference from an earlier call must
        // not be kept across one that adds.
        return channels.emplace_back(ChannelCount{kind, 0, 0});
    }
};

// "; mail: 2 delivered; webhook: 1 delivered, 1 waiting in the outbox", or "" when nothing went.
std::string SendingText(const Sending& sending) {
    std::string text;
    for (const ChannelCount& count : sending.channels) {
        // A channel with nothing waiting is left out. The "; " in front of the others joins them
        // to the "alerts raised" text in RunProject.
        if (count.sent == 0 && count.failed == 0) continue;
        text += "; " + std::string(AlertChannelName(count.channel)) + ": ";
        if (count.sent) text += std::to_string(count.sent) + " delivered";
        if (count.sent && count.failed) text += ", ";
        if (count.failed) text += std::to_string(count.failed) + " waiting in the outbox";
    }
    return text;
}

// Every batch that waits for one of the project's channels, oldest first.
Sending SendUnsent(const Project& project, ProjectStore& projects, const DeliverAlerts& deliver) {
    Sending sending;
    const std::vector<AlertChannel> channels = ChannelsOf(project);
    // Made up front so that the summary follows the project's channel order and not the order in
    // which batches come out.
    for (const AlertChannel& channel : channels)
        sending.Of(channel.kind);
    // This covers batches left over from earlier runs as well as the ones just kept. They are
    // claimed under this program's ClaimerName with a lease of kOutboxLeaseSeconds, and each one
    // tried is then marked sent or failed.
    for (const UnsentBatch& unsent : projects.ClaimUnsent(project.name, ClaimerName(), kOutboxLeaseSeconds)) {
        const AlertChannel* channel = nullptr;
        for (const AlertChannel& candidate : channels)
            if (candidate.kind == unsent.channel) channel = &candidate;
        // A batch for a channel the project does not have now is passed over, neither sent nor
        // marked.
        if (!channel) continue;
        const Delivery delivery = deliver(*channel, unsent.batch);
        const std::string what = std::to_string(unsent.batch.alerts.size()) + " alert" +
                                 (unsent.batch.alerts.size() == 1 ? "" : "s") + " of run " +
                                 std::to_string(unsent.batch.run);
        ChannelCount& count = sending.Of(unsent.channel);
        if (delivery.delivered) {
            projects.MarkSent(unsent);
            // Counts alerts and not batches: a delivered batch of three adds 3.
            count.sent += unsent.batch.alerts.size();
        } else {
            // Keeps the error with the batch and goes on, so one failing channel does not hold up
            // the rest.
            projects.MarkFailed(unsent, delivery.error);
            count.failed += unsent.batch.alerts.size();
            sending.failed += unsent.batch.alerts.size();
            Say(std::string(AlertChannelName(unsent.channel)) + ": " + what + " not delivered (" + delivery.error +
                "); they wait in the outbox for the next run");
        }
    }
    return sending;
}

// The outbox is told only the kinds; the addresses are taken from the project again when a batch
// goes out.
std::vector<AlertChannelKind> KindsOf(const std::vector<AlertChannel>& channels) {
    std::vector<AlertChannelKind> kinds;
    for (const AlertChannel& channel : channels)
        kinds.push_back(channel.kind);
    return kinds;
}

// A run's status among the project's: interrupted first, then a failed source.
int Worse(int status, int run) {
    // Once interrupted, the status stays so. Any other result but kExitDone becomes
    // kExitIncomplete: done, then cannot run, then done gives incomplete.
    if (status == kExitInterrupted || run == kExitInterrupted) return kExitInterrupted;
    return run == kExitDone ? status : kExitIncomplete;
}

// The runs a project makes, and the id of its newest rank run before this one's (0: none), so
// that a rank run that could not be recorded is not taken for the older one.
struct RunPlan {
    bool links = false;
    bool phrases = false;
    bool ranks = false;
    long long rankBefore = 0;
};

// Opens the history for reading only and closes it again before the runs start. 0 stands for no
// earlier rank run and also for a history that could not be read.
long long NewestRankRunId(const Project& project, const std::string& db, const std::string& program) {
    const auto app = EnsureCoreApplication(program);
    try {
        HistoryStore history(HistoryLocation(db), HistoryAccess::Read);
        if (const std::optional<RunRecord> run = NewestRankRun(history, project.name)) return run->id;
    } catch (const HistoryError&) {
        // The rank run's own recording says what is wrong with the history.
    }
    return 0;
}

// A failed run does not stop the ones after it, but an interruption does.
int RunEach(const Project& project, const ProjectRunOptions& options, CommandContext& runContext,
            InterruptFlags& interrupt, const QTemporaryDir& folder, const RunPlan& plan) {
    int status = kExitDone;
    if (plan.links) status = Worse(status, RunLinks(project, options, runContext, interrupt, folder));
    if (plan.phrases && status != kExitInterrupted)
        status = Worse(status, RunPhrases(project, options, runContext, interrupt, folder));
    if (plan.ranks && status != kExitInterrupted)
        status = Worse(status, RunProjectRanks(project, options.db, options.quiet, runContext, interrupt, folder));
    return status;
}

// The project's run of one group just made: the link check, the keyword run or the rank run.
std::optional<RunRecord> RunJustMade(const Project& project, HistoryStore& history, ProjectStore& projects,
                                     int group, const RunPlan& plan) {
    if (group == 2) {
        std::optional<RunRecord> run = NewestRankRun(history, project.name);
        // Ids grow, so with rankBefore 7 a newest run of 7 means nothing was recorded this time,
        // while 9 is the run just made.
        if (run && run->id <= plan.rankBefore) return std::nullopt;
        return run;
    }
    // The flag asks for the newest link run (group 0) or the newest keyword run (group 1).
    return projects.NewestRun(project.name, group == 0);
}

// Each run's changes turned into alerts and kept for the project's channels; lines: what the
// summary says of each. Returns how many were raised.
std::size_t KeepAlerts(const Project& project, HistoryStore& history, ProjectStore& projects, const RunPlan& plan,
                       std::vector<std::string>& lines) {
    const std::vector<AlertChannel> channels = ChannelsOf(project);
    std::size_t raised = 0;
    // Groups are 0 links, 1 phrases, 2 ranks, the order RunEach made them in.
    for (int group = 0; group < 3; ++group) {
        if (!(group == 0 ? plan.links : group == 1 ? plan.phrases : plan.ranks)) continue;
        const std::optional<RunRecord> run = RunJustMade(project, history, projects, group, plan);
        // Only a complete run is compared. An interrupted or unfinished one gives neither a
        // summary line nor alerts.
        if (!run || run->state != RunState::Complete) continue;
        if (group == 1) {
            lines.push_back(KeywordRunSummary(project, history, projects, *run));
            continue;
        }
        std::string summary;
        const AlertBatch batch = group == 0 ? LinkRunAlerts(project, history, projects, *run, summary)
                                            : RankRunAlerts(project, history, *run, summary);
        lines.push_back(summary);
        // Stored before anything is sent; SendUnsent later reads the batches back from the outbox.
        projects.AddAlerts(batch, KindsOf(channels));
        // Each alert counts once, however many channels it goes to: two alerts on mail and webhook
        // are 2 raised but 4 deliveries.
        raised += batch.alerts.size();
        if (!batch.alerts.empty())
            lines.push_back(AlertCounts(batch.alerts) + (channels.empty() ? " (the project has no channel)" : ""));
    }
    return raised;
}

} // namespace

int RunProject(const Project& project, const ProjectRunOptions& options, CommandContext& context,
               const DeliverAlerts& deliver, InterruptFlags& interrupt) {
    // Lives until the function returns, because the runs read their input from it and write their
    // output there; it is removed at the end.
    const QTemporaryDir folder;
    if (!folder.isValid()) {
        Say("cannot make a temporary folder for the project's run");
        return kExitCannotRun;
    }
    // A copy, so the sources chosen for this project do not reach the caller's context.
    CommandContext runContext = context;
    runContext.sources = SourcesFor(project, context);
    RunPlan plan;
    plan.links = !project.linkList.empty() || project.linksFromIndex;
    plan.phrases = !project.phrases.empty();
    plan.ranks = TracksRanks(project);
    // Ranks need no check of their own, as TracksRanks already requires phrases.
    if (!plan.links && !plan.phrases) {
        Say("project " + project.name + " has neither a link list nor phrases: nothing to run");
        return kExitCannotRun;
    }
    if (plan.ranks) {
        // Its search may come from this line (--search page) over the project's.
        if (const std::string error = RankTrackingError(project, runContext.sources.search); !error.empty())
            return PrintUsageError("project " + project.name + ": " + error, "project");
        // Has to be read before RunEach, or the new rank run would itself be taken for the older
        // one.
        plan.rankBefore = NewestRankRunId(project, options.db, context.program);
    }
    const int status = RunEach(project, options, runContext, interrupt, folder, plan);

    // Declared outside the try block, so it outlives the history opened inside.
    const auto app = EnsureCoreApplication(context.program);
    std::size_t raised = 0;
    Sending sending;
    int reportStatus = kExitDone;
    try {
        HistoryStore history(HistoryLocation(options.db));
        ProjectStore projects(history);
        std::vector<std::string> lines;
        raised = KeepAlerts(project, history, projects, plan, lines);
        for (const std::string& line : lines)
            Say("project " + project.name + ": " + line);
        // Sending goes ahead after an interruption too; only the report mail is held back.
        sending = SendUnsent(project, projects, deliver);
        if (status != kExitInterrupted)
            reportStatus =
                MailDueReport(project, history, projects,
                              {HistoryLocation(options.db), ThisProgramPath(context.program), QDate::currentDate()});
    } catch (const HistoryError& e) {
        Say(std::string(e.what()) + "; no alerts were made or sent");
        return kExitCannotRun;
    }
    Say("project " + project.name + ": " + std::to_string(raised) + " alert" + (raised == 1 ? "" : "s") + " raised" +
        SendingText(sending));
    // The first match wins: interrupted, then undelivered, then alert fired, then the runs' own
    // status. An incomplete run that raised two alerts exits with 4 under failOnAlert.
    // sending.failed includes alerts of earlier runs, so a run that raised none can still exit
    // with 6.
    if (status == kExitInterrupted) return status;
    if (sending.failed > 0 || reportStatus == kExitUndelivered) return kExitUndelivered;
    if (options.failOnAlert && raised > 0) return kExitAlertFired;
    return status;
}

// Bypasses the outbox: nothing is stored, so a failed test is not tried again by a later run.
int SendTestAlert(const Project& project, const DeliverAlerts& deliver) {
    const std::vector<AlertChannel> channels = ChannelsOf(project);
    if (channels.empty()) {
        Say("project " + project.name + " has no channel (--mail-to, --webhook)");
        return kExitCannotRun;
    }
    AlertBatch batch{project.name, project.site, 0, 0, {}};
    // A made-up Lost alert on the project's own site, sent whether or not that rule is on.
    batch.alerts.push_back({AlertRule::Lost, project.site, "OK", "Link Not Found (a test alert from Veltrane)"});
    int status = kExitDone;
    for (const AlertChannel& channel : channels) {
        const Delivery delivery = deliver(channel, batch);
        Say(std::string(AlertChannelName(channel.kind)) + ": " +
            (delivery.delivered ? std::string("the test alert was delivered") : "not delivered: " + delivery.error));
        // A failure is remembered while the remaining channels are still tried, so each one gets
        // its own line.
        if (!delivery.delivered) status = kExitUndelivered;
    }
    return status;
}

} // namespace veltrane
