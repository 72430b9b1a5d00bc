/*
 * Carries out the project subcommands on the projects kept in a history store. Execute picks the
 * path: add and edit go to AddOrEdit, list goes to List, and the rest go to OnProject, which loads
 * the project and lets go of the store before it shows, tests or runs it. Arguments are checked
 * before the store is opened, and edit checks them once more against the stored project. A
 * HistoryError or OutputError thrown on the way ends in Execute as a message and kExitCannotRun.
 */
#include "cli/ProjectCommand.h"

#include "cli/CliOptions.h"
#include "cli/CommandServices.h"
#include "cli/Interrupt.h"
#include "cli/ProjectOptions.h"
#include "cli/ProjectRun.h"
#include "cli/TableOutput.h"
#include "core/JsonText.h"
#include "store/ProjectStore.h"

#include <cstdio>

namespace veltrane {

namespace {

// Writes to standard error, so that the fields show prints on standard output stay free of
// messages.
void Say(const std::string& line) {
    std::fprintf(stderr, "veltrane: %s\n", line.c_str());
}

// The options of list, show, remove, run and test-alert.
struct ActionOptions {
    ProjectCommandOptions common;
    std::string output = "-";
    OutputFormat format = OutputFormat::Csv;
    std::vector<std::string> operands;
    std::string error;
};

// lists adds the table options and runs adds --fail-on-alert, so either is an unknown option for
// the other actions. The action word is still in args and lands in operands[0], with a project
// name after it in operands[1]. The callbacks refer to the local o; the parser that holds them is
// gone before o is returned.
ActionOptions ParseAction(const std::vector<std::string>& args, bool lists, bool runs) {
    ActionOptions o;
    std::vector<OptionSpec> options = {
        Flag({"--help", "-h"}, o.common.help), Flag({"--quiet", "-q"}, o.common.quiet),
        NonEmptyValue({"--db"}, o.common.db, "--db needs a file name or a postgresql:// address")};
    if (lists)
        for (OptionSpec& option : TableOptions(o.output, o.format, ""))
            options.push_back(std::move(option));
    if (runs) options.push_back(Flag({"--fail-on-alert"}, o.common.failOnAlert));
    o.operands = OptionParser(std::move(options)).Parse(args, "unknown option for project: ", o.error);
    return o;
}

// Links taken from an index have no list to name, so a label with the source's name stands in its
// place.
std::string LinkListText(const Project& p) {
    if (p.linksFromIndex) return "the link index (" + std::string(SourceName(p.links)) + ")";
    return p.linkList;
}

std::string Joined(const std::vector<std::string>& items, const char* between) {
    std::string text;
    // The separator goes in only once there is some text, so empty items at the front leave no
    // trace: "", "a", "b" joined by a blank gives "a b".
    for (const std::string& item : items)
        text += (text.empty() ? "" : between) + item;
    return text;
}

// Gives the kinds of the channels only, so a row of the list does not show the addresses alerts go
// to.
std::string ChannelText(const Project& p) {
    std::vector<std::string> names;
    for (const AlertChannel& channel : ChannelsOf(p))
        names.emplace_back(AlertChannelName(channel.kind));
    return Joined(names, " ");
}

// What `project show` prints, one field a line.
std::vector<std::pair<std::string, std::string>> ShownFields(const Project& p) {
    const auto onOff = [](bool on) { return std::string(on ? "on" : "off"); };
    // The order here is the order of the printed lines. An empty value still gets its line, with
    // nothing after the colon.
    return {{"name", p.name},
            {"site", p.site},
            {"links", LinkListText(p)},
            {"details", onOff(p.details)},
            {"workers", std::to_string(p.workers)},
            {"per-host", std::to_string(p.perHost)},
            {"same-domain", onOff(p.sameDomainRule)},
            {"phrases", Joined(p.phrases, " | ")},
            {"sources", "authority=" + std::string(SourceName(p.authority)) + " search=" +
                            std::string(SourceName(p.search)) + " links=" + std::string(SourceName(p.links))},
            {"domain", p.rankDomain},
            {"competitors", Joined(p.competitors, " ")},
            {"markets", Joined(p.markets, " ")},
            {"depth", std::to_string(p.depth)},
            {"every", ScheduleText(p.schedule)},
            {"rules", AlertRulesText(p.rules)},
            {"mail-to", Joined(p.channels.mailTo, " ")},
            {"mail-from", p.channels.mailFrom},
            {"smtp", p.channels.smtpUrl},
            {"smtp-user", p.channels.smtpUser},
            {"webhook", p.channels.webhookUrl},
            {"webhook-format", std::string(WebhookFormatName(p.channels.webhookFormat))},
            {"report", std::string(ReportEveryName(p.report.every))},
            {"report-to", Joined(p.report.to, " ")}};
}

// Applies the arguments to a blank project that holds only the name. For add, that object is what
// gets stored; for edit it serves as a check and is dropped, and the same arguments are applied
// again to the project read from the store.
int AddOrEdit(bool adding, const std::string& name, const std::vector<std::string>& args,
              const CommandContext& context) {
    // Execute passes on the word after the action unchecked, so this is the first test of the
    // name.
    if (std::string error = ProjectNameError(name); !error.empty()) return PrintUsageError(error, "project");
    Project project;
    project.name = name;
    ProjectCommandOptions common;
    // The options are checked before the store is opened, so a mistake costs nothing; edit
    // checks them again over the stored project, whose channels they complete.
    const ProjectOptionsUse use = adding ? ProjectOptionsUse::Add : ProjectOptionsUse::CheckValues;
    if (std::string error = ApplyProjectOptions(project, args, context.sourceArgs, use, common); !error.empty())
        return PrintUsageError(error, "project");
    // Declared before the store, so it is destroyed after it.
    const auto app = EnsureCoreApplication(context.program);
    HistoryStore history(HistoryLocation(common.db));
    ProjectStore projects(history);
    if (adding) {
        projects.Add(project);
    } else {
        // edit never creates a project: an unknown name ends here, before Update.
        std::optional<Project> stored = projects.Find(name);
        if (!stored) {
            Say("no project called " + name + " in " + history.Location());
            return kExitCannotRun;
        }
        // A refusal here also comes before Update, so the stored project keeps its values. common
        // is filled a second time from the same arguments.
        const std::string error = ApplyProjectOptions(*stored, args, context.sourceArgs, ProjectOptionsUse::Edit, common);
        if (!error.empty()) return PrintUsageError(error, "project");
        projects.Update(*stored);
    }
    if (!common.quiet) Say("project " + name + (adding ? " added to " : " changed in ") + history.Location());
    return kExitDone;
}

// Writes one row for each stored project, as cells and as a ready JSON object. The two differ: the
// object also has report and report_to, which have no column.
int List(const ActionOptions& o, const CommandContext& context) {
    const auto app = EnsureCoreApplication(context.program);
    HistoryStore history(HistoryLocation(o.common.db));
    ProjectStore projects(history);
    // Made after the store, so if opening the store throws, the output is never created.
    TableOutput output(o.output, o.format, {"name", "site", "links", "phrases", "every", "rules", "channels", "alerts",
                                            "unsent"});
    for (const Project& p : projects.All()) {
        const long long alerts = projects.AlertCount(p.name);
        const long long unsent = projects.UnsentCount(p.name);
        // Cells are matched to the column names above by position alone, so both lists must change
        // together.
        const std::vector<std::string> cells = {p.name, p.site, LinkListText(p), std::to_string(p.phrases.size()),
                                                ScheduleText(p.schedule), AlertRulesText(p.rules), ChannelText(p),
                                                std::to_string(alerts), std::to_string(unsent)};
        // Text goes through JsonString; the counts phrases, alerts and unsent are added bare, as
        // JSON numbers.
        const std::string json = "{\"name\":" + JsonString(p.name) + ",\"site\":" + JsonString(p.site) +
                                 ",\"links\":" + JsonString(LinkListText(p)) +
                                 ",\"phrases\":" + std::to_string(p.phrases.size()) +
                                 ",\"every\":" + JsonString(ScheduleText(p.schedule)) +
                                 ",\"rules\":" + JsonString(AlertRulesText(p.rules)) +
                                 ",\"channels\":" + JsonString(ChannelText(p)) +
                                 ",\"report\":" + JsonString(std::string(ReportEveryName(p.report.every))) +
                                 ",\"report_to\":" + JsonString(Joined(p.report.to, " ")) + ",\"alerts\":" +
                                 std::to_string(alerts) + ",\"unsent\":" + std::to_string(unsent) + "}";
        output.WriteRow(cells, json);
    }
    output.Finish();
    return kExitDone;
}

int Show(const Project& p) {
    for (const auto& [field, value] : ShownFields(p))
        std::printf("%s: %s\n", field.c_str(), value.c_str());
    return kExitDone;
}

// show, remove, run, test-alert: one project by name.
int OnProject(const std::string& action, const ActionOptions& o, CommandContext& context,
              const DeliverAlerts& deliver) {
    // Execute has checked that there are exactly two operands, the action and the name, so index 1
    // exists.
    const std::string& name = o.operands[1];
    const auto app = EnsureCoreApplication(context.program);
    // Lives outside the block below because it is used after the store is closed. The block ends
    // the store's life before an alert is sent or a run begins; RunProject is given the location,
    // not the open store.
    std::optional<Project> project;
    {
        // The pointer lets both ways of opening share the code below: show goes through
        // OpenHistoryOfProjects, while remove, run and test-alert ask for write access.
        const std::unique_ptr<HistoryStore> opened =
            action == "show" ? OpenHistoryOfProjects(HistoryLocation(o.common.db))
                             : std::make_unique<HistoryStore>(HistoryLocation(o.common.db), HistoryAccess::Write);
        HistoryStore& history = *opened;
        // A history with another schema version is not searched for projects; the answer is the
        // same as for an unknown name.
        if (history.SchemaOnDisk() != HistoryStore::SchemaVersion()) {
            Say("no project called " + name + " in " + history.Location());
            return kExitCannotRun;
        }
        ProjectStore projects(history);
        // remove is finished inside the block, as it needs the open store, and a false result from
        // Remove is reported as an unknown name.
        if (action == "remove") {
            if (!projects.Remove(name)) {
                Say("no project called " + name + " in " + history.Location());
                return kExitCannotRun;
            }
            if (!o.common.quiet) Say("project " + name + " removed; its runs stay in the history");
            return kExitDone;
        }
        project = projects.Find(name);
        if (!project) {
            Say("no project called " + name + " in " + history.Location());
            return kExitCannotRun;
        }
    }
    if (action == "show") return Show(*project);
    if (action == "test-alert") return SendTestAlert(*project, deliver);
    // Only run is left here, since Execute lets no other action through. A further action added
    // there needs its own branch above, or it would run the project. The interrupt handler is
    // installed while the arguments are evaluated, so before RunProject starts.
    return RunProject(*project, {o.common.db, o.common.quiet, o.common.failOnAlert}, context, deliver,
                      InstallInterruptHandler());
}

} // namespace

// The delivery function comes from the caller and is handed on to test-alert and run, so this
// command does not settle how alerts are sent.
ProjectCommand::ProjectCommand(DeliverAlerts deliver)
    : Command("project", "project add|edit|list|show|remove|run|test-alert [NAME] [options]"),
      deliver_(std::move(deliver)) {}

// The rule names and exit statuses are written out by hand, so a change to either has to be made
// in this text as well.
std::string ProjectCommand::HelpText() const {
    return "Usage: veltrane project add|edit NAME [options]\n"
           "       veltrane project list [--format csv|json] [-o FILE]\n"
           "       veltrane project show|remove|test-alert NAME\n"
           "       veltrane project run NAME [--fail-on-alert]\n"
           "Projects watch a site: its link list and phrases run together (the phrases' ranks too, with\n"
           "--domain), each run is compared with the project's previous complete run of its kind, and\n"
           "the changes its rules ask for go out as alerts by mail and webhook. Link rules: lost,\n"
           "recovered, gone, new, nofollow, noindex, redirect, anchor; referring domains: domain-lost,\n"
           "domain-new; rankings: rank-drop=N (fell N places or left the depth), rank-top=K (entered or\n"
           "left the top K), overtaken (a competitor moved above), visibility-drop=P (fell P % of the\n"
           "old visibility).\n\n" +
           ProjectOptionsHelp() +
           FormatHelp({{"--db PATH|postgresql://USER@HOST[:PORT]/DBNAME", "the history the projects live in"},
                       {"--fail-on-alert", "run: exit 4 when an alert fired"}}) +
           "\nExit status: 0 done, 1 could not run, 2 usage error, 3 a source failed, 4 an alert\n"
           "fired (--fail-on-alert), 6 an alert could not be delivered (it goes with the next run),\n"
           "130 interrupted.\n";
}

// Tells whether a run of the named project would need a browser, by parsing the arguments the way
// Execute does and reading the stored project. Wrong usage, a request for help, an unknown project
// or a history that cannot be read all give false, which leaves the message to Execute.
bool ProjectCommand::NeedsBrowser(const std::vector<std::string>& args, const ServiceSources& sources) const {
    if (args.size() < 2 || args[0] != "run") return false;
    const ActionOptions o = ParseAction(args, false, true);
    if (!o.error.empty() || o.common.help || o.operands.size() != 2) return false;
    try {
        const auto app = EnsureCoreApplication("veltrane");
        // Read access is enough for the question, and this store is closed again on return, apart
        // from the one the run opens.
        HistoryStore history(HistoryLocation(o.common.db), HistoryAccess::Read);
        if (history.SchemaOnDisk() != HistoryStore::SchemaVersion()) return false;
        const std::optional<Project> project = ProjectStore(history).Find(o.operands[1]);
        (void)sources;
        // A page source counts only when it is used: a project with search set to Page but no
        // phrases, and with its own link list, gives false. The stored project's sources decide,
        // so the sources argument has no say.
        return project && ((!project->phrases.empty() && project->search == SearchSource::Page) ||
                           (project->linksFromIndex && project->links == LinkSource::Page));
    } catch (const HistoryError&) {
        return false; // the run itself says why
    }
}

// Help is answered first, whatever the action. add and edit branch off before ParseAction, which
// does not know their options. The other actions are checked by name before their options, so a
// mistyped action is reported as such and not as an unknown option.
int ProjectCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    const std::string action = args.empty() ? std::string() : args[0];
    // The result is dereferenced without a test, so HelpOrUsageError must return a status whenever
    // its first argument is true.
    if (context.help || action == "--help" || action == "-h") return *HelpOrUsageError(true, "");
    try {
        if (action == "add" || action == "edit") {
            if (args.size() < 2) return PrintUsageError("project " + action + " needs a project name", Name());
            // The size check above keeps begin() + 2 in range; with exactly two words it equals
            // end(), and the option list is empty.
            return AddOrEdit(action == "add", args[1], {args.begin() + 2, args.end()}, context);
        }
        const bool lists = action == "list";
        const bool named = action == "show" || action == "remove" || action == "run" || action == "test-alert";
        if (!lists && !named)
            return PrintUsageError(action.empty() ? "project needs one of add, edit, list, show, remove, run, test-alert"
                                                  : "unknown project command: " + action,
                                   Name());
        const ActionOptions o = ParseAction(args, lists, action == "run");
        // An empty result means neither help nor an error, and the command goes on.
        if (const auto status = HelpOrUsageError(o.common.help, o.error)) return *status;
        if (lists) {
            // The action itself is counted among the operands, so list alone makes one and an
            // action with its project name makes two.
            if (o.operands.size() != 1) return PrintUsageError("project list takes no name", Name());
            return List(o, context);
        }
        if (o.operands.size() != 2) return PrintUsageError("project " + action + " takes one project name", Name());
        return OnProject(action, o, context, deliver_);
    } catch (const HistoryError& e) {
        Say(e.what());
        return kExitCannotRun;
    } catch (const OutputError& e) {
        Say(e.what());
        return kExitCannotRun;
    }
}

} // namespace veltrane
