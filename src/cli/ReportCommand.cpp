/*
 * Turns the words after "report" into a client report on disk. The option specs write straight
 * into one ReportOptions, which is then checked as a whole. NeedsWindowLibraries and Execute both
 * start from that same parse, so they agree on which command lines are valid. Execute then makes
 * the writer, opens the history, resolves a project to its site, gathers the content and has the
 * writer put it in the output file. Usage errors are settled before any file is looked at, and
 * later failures end in one line on stderr and an exit status.
 */
#include "cli/ReportCommand.h"

#include "cli/CommandServices.h"
#include "cli/Interrupt.h"
#include "cli/OptionParser.h"
#include "net/RegistrableDomain.h"
#include "report/ReportContent.h"
#include "store/ProjectStore.h"

#include <cstdio>
#include <filesystem>

namespace veltrane {

namespace {

// The outcome of one parse. A non-empty error means the other fields must not be acted on, and
// help set means the required options may still be missing.
struct ReportOptions {
    ReportRequest request;
    ReportLook look;
    std::string output;
    std::string db;
    bool help = false;
    std::string error;
};

// The spec holds a reference to end, so end must outlive it, while name is copied into the lambda.
// A value that does not parse leaves end as it was and reports the reason after the option's name.
OptionSpec PeriodOption(const std::string& name, PeriodEnd& end, HelpItem help) {
    OptionSpec option;
    option.names = {name};
    option.takesValue = true;
    option.help = std::move(help);
    option.apply = [&end, name](const std::string& value, std::string& error) {
        std::string why;
        if (const std::optional<PeriodEnd> parsed = ParsePeriodEnd(value, why)) end = *parsed;
        else error = name + " " + why;
    };
    return option;
}

// The specs keep references into o, so o has to stay in place for as long as they are used. The
// same list serves parsing and the help text, which keeps the two in step.
std::vector<OptionSpec> Options(ReportOptions& o) {
    std::vector<OptionSpec> options = {Flag({"--help", "-h"}, o.help)};
    options.push_back(NonEmptyValue({"--project"}, o.request.project, "--project needs a project's name",
                                    {"--project NAME", "the project's site"}));
    options.push_back(NonEmptyValue({"--site"}, o.request.site, "--site needs a site address",
                                    {"--site SITE", "a site's link checks"}));
    options.push_back(PeriodOption("--from", o.request.from,
                                   {"--from DATE|RUN", "the period's first day (YYYY-MM-DD, UTC) or first run\n"
                                                       "(default: 30 days before its end)"}));
    options.push_back(PeriodOption("--to", o.request.to,
                                   {"--to DATE|RUN", "the period's last day or last run (default: the latest\n"
                                                     "complete run)"}));
    options.push_back(NonEmptyValue({"-o", "--output"}, o.output, "-o needs a file",
                                    {"-o, --output FILE", "FILE.html (one self-contained page) or FILE.pdf"}));
    options.push_back(Value({"--title"}, o.look.title, {"--title TEXT", "the report's title (default: the site's)"}));
    options.push_back(NonEmptyValue({"--logo"}, o.look.logo, "--logo needs a PNG or SVG file",
                                    {"--logo FILE", "a PNG or SVG image at the top"}));
    OptionSpec page;
    page.names = {"--page"};
    page.takesValue = true;
    page.help = {"--page a4|letter", "the PDF's paper (default: a4)"};
    page.apply = [&o](const std::string& value, std::string& error) {
        // The match is exact, so "A4" is refused; without the option the look keeps its own
        // default page.
        if (value == "a4") o.look.page = PageSize::A4;
        else if (value == "letter") o.look.page = PageSize::Letter;
        else error = "--page takes a4 or letter, not '" + value + "'";
    };
    options.push_back(std::move(page));
    options.push_back(Value({"--db"}, o.db,
                            {"--db PATH|postgresql://USER@HOST[:PORT]/DBNAME",
                             "the history (default: VELTRANE_DB, else\n$XDG_DATA_HOME/veltrane/history.sqlite)"}));
    return options;
}

// Returns the first problem found, or an empty string when the options can be run. These are the
// checks that need several options together or the finished value; whether files exist is left to
// Execute.
std::string CheckedOptions(ReportOptions& o, const std::vector<std::string>& operands) {
    if (!operands.empty()) return "report takes no operand: '" + operands.front() + "'";
    // Equal emptiness covers both mistakes at once: neither option given (true == true) and both
    // given (false == false).
    if (o.request.project.empty() == o.request.site.empty()) return "report needs --project NAME or --site SITE";
    if (!o.request.site.empty() && SiteTarget(o.request.site).empty()) return "--site needs a site address";
    if (o.output.empty()) return "report needs -o FILE.html or -o FILE.pdf";
    if (!ReportFormatOf(o.output)) return "-o takes a file ending .html or .pdf, not '" + o.output + "'";
    if (!o.look.logo.empty()) {
        // Only the name is judged here, and only all-lower or all-upper endings pass: "logo.PNG"
        // is taken, "logo.Png" is not.
        const std::string ext = std::filesystem::path(o.look.logo).extension().string();
        if (ext != ".png" && ext != ".svg" && ext != ".PNG" && ext != ".SVG")
            return "--logo takes a .png or .svg file, not '" + o.look.logo + "'";
    }
    return {};
}

ReportOptions Parse(const std::vector<std::string>& args) {
    ReportOptions o;
    const std::vector<std::string> operands = OptionParser(Options(o)).Parse(args, "unknown option for report: ", o.error);
    // Skipped after a parse error, so that the first message stands, and when help is asked for,
    // so that "report --help" is not answered with a complaint about a missing -o.
    if (o.error.empty() && !o.help) o.error = CheckedOptions(o, operands);
    return o;
}

// Returns the status as well as printing, so that a caller can write "return Fail(...)" in one
// step.
int Fail(const std::string& message) {
    std::fprintf(stderr, "veltrane: %s\n", message.c_str());
    return kExitCannotRun;
}

} // namespace

ReportCommand::ReportCommand()
    : Command("report", "report (--project NAME | --site SITE) [--from DATE|RUN] [--to DATE|RUN] -o FILE.html|FILE.pdf "
                        "[options]") {}

std::string ReportCommand::HelpText() const {
    // Gives the specs something to refer to while the help is built; nothing is parsed into it.
    ReportOptions unused;
    return "Usage: veltrane " + Synopsis() +
           "\nA report to hand a client: the period's summary figures, charts of the links over time and of\n"
           "the last run, the lost links and the new referring domains, from the history's complete\n"
           "link-check runs of the site; and, when the period holds complete rank runs of the project\n"
           "(or, with --site, runs tracking the site's host or registrable domain), each domain's\n"
           "visibility and share of voice, the positions per phrase and the tracked domain's rank\n"
           "changes. HTML is one self-contained file whose data also stands as JSON in\n"
           "<script id=\"veltrane-report\">; PDF is paged, with the title and page number below.\n\n" +
           OptionParser(Options(unused)).Help() +
           "\nExit status: 0 done, 1 could not run (no complete run in the period: no file is written),\n"
           "2 usage error.\n";
}

// True only for a command line that would go on to draw. Help and usage errors can be answered
// without the window libraries.
bool ReportCommand::NeedsWindowLibraries(const std::vector<std::string>& args, const ServiceSources&) const {
    const ReportOptions o = Parse(args);
    return o.error.empty() && !o.help;
}

// The cheap checks come first: usage, the logo, the writer and the history's place are settled
// before the store is opened. The output file is touched only once all the content has been
// gathered.
int ReportCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    ReportOptions o = Parse(args);
    if (const auto status = HelpOrUsageError(context.help || o.help, o.error)) return *status;
    if (!o.look.logo.empty() && !std::filesystem::is_regular_file(o.look.logo))
        return Fail("no logo at " + o.look.logo);
    // Tested before the call below, since an empty reportWriter cannot be called.
    if (!context.reportWriter) return Fail("report needs veltrane-windows, which draws the charts");
    // The writer's application (Qt Gui, for fonts) comes first: it is the one application.
    const std::unique_ptr<ReportWriter> writer = context.reportWriter(context.program);
    const std::string location = HistoryLocation(o.db);
    // A PostgreSQL location is no path, so only a file location is tested for existence; a wrong
    // path is then reported by name before the store is opened.
    if (!IsPostgresLocation(location) && !std::filesystem::exists(location)) return Fail("no history at " + location);
    try {
        // A project's report needs the projects of the newest schema; a site's reads any store.
        const std::unique_ptr<HistoryStore> opened = o.request.project.empty()
                                                         ? std::make_unique<HistoryStore>(location, HistoryAccess::Read)
                                                         : OpenHistoryOfProjects(location);
        HistoryStore& store = *opened;
        if (!o.request.project.empty()) {
            const std::optional<Project> project = ProjectStore(store).Find(o.request.project);
            if (!project) return Fail("no project called " + o.request.project + " in " + store.Location());
            // From here on the request carries a site whichever option was given. The project name
            // stays set too, and the title below uses it.
            o.request.site = project->site;
        }
        const ReportContent content = GatherReport(store, o.request, CachedReferringDomainOf());
        // Only a missing title is filled in. Without link runs it starts "Rank report: ", with
        // link runs and rankings "Link and rank report: ", with link runs alone "Link report: ".
        // The project's name follows, or the site when no project was given, as in "Link report:
        // acme" for a project called acme.
        if (o.look.title.empty())
            o.look.title = std::string(content.runs.empty() ? "Rank report: "
                                       : content.rankings ? "Link and rank report: "
                                                          : "Link report: ") +
                           (o.request.project.empty() ? content.site : o.request.project);
        // The writer tells of failure by a non-empty text. The output path is then cleared, so
        // that a half-written report is not taken for a finished one.
        if (const std::string error = writer->Write(content, o.look, o.output); !error.empty()) {
            std::filesystem::remove(o.output);
            return Fail(error);
        }
    } catch (const HistoryError& e) {
        return Fail(e.what());
    }
    return kExitDone;
}

} // namespace veltrane
