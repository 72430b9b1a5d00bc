/*
 * Turns one command line into one of three actions: a pass over the due projects, the writing of
 * the timer units, or their removal. Execute parses the arguments once into a MonitorLine and
 * checks them in order: help and option errors, then the operand, then the form of a PostgreSQL
 * address; a line that fails a check does no work. For install, the parsed values are turned back
 * into a command line, which the timer will start later.
 */
#include "cli/MonitorCommand.h"

#include "cli/MonitorPass.h"
#include "cli/MonitorUnits.h"
#include "cli/OptionParser.h"
#include "store/HistoryAddress.h"
#include "store/HistoryStore.h"

#include <cstdio>
#include <cstdlib>

namespace veltrane {

namespace {

// The two Given flags record that an option was on the line, which its value cannot tell:
// --parallel 1 and no --parallel both leave parallel at 1. ServiceCommand writes only the given
// ones, so that units installed without them follow the program's defaults.
struct MonitorLine {
    MonitorOptions options;
    bool parallelGiven = false;
    bool leaseGiven = false;
    bool help = false;
    std::vector<std::string> operands;
    std::string error;
};

// The lambdas write into line through references while Parse runs, so line has to be made before
// the parser and outlive it.
MonitorLine ParseMonitorLine(const std::vector<std::string>& args) {
    MonitorLine line;
    MonitorOptions& o = line.options;
    const OptionParser parser({Flag({"--help", "-h"}, line.help), Flag({"--quiet", "-q"}, o.quiet),
                               NonEmptyValue({"--db"}, o.db, "--db needs a file name or a postgresql:// address"),
                               Count("--parallel", 1, kMostParallelRuns,
                                     [&](long long n) {
                                         // The cast to int loses nothing within the range given to
                                         // Count, which ends at kMostParallelRuns (64).
                                         o.parallel = static_cast<int>(n);
                                         line.parallelGiven = true;
                                     }),
                               Count("--lease", 3, 86400, [&](long long n) {
                                   o.leaseSeconds = static_cast<int>(n);
                                   line.leaseGiven = true;
                               })});
    line.operands = parser.Parse(args, "unknown option for monitor: ", line.error);
    return line;
}

// What the timer starts: this program with the options this line gave, and the history's
// location when it came from --db or VELTRANE_DB (the service does not see this shell's
// variables; a location saved in Settings it reads itself).
std::vector<std::string> ServiceCommand(const MonitorLine& line, const CommandContext& context) {
    // The full path of the running file, since a service or cron job does not have this shell's
    // PATH or working folder.
    std::vector<std::string> command = {ThisProgramPath(context.program)};
    for (const std::string& arg : ProgramOptionsFor(context, true))
        command.push_back(arg);
    command.push_back("monitor");
    // An hourly pass with nothing due then says nothing. The -q of the install line itself is not
    // copied: it only silences install.
    command.push_back("-q");
    // So `monitor install --parallel 4` ends in `monitor -q --parallel 4`, with no --lease.
    if (line.parallelGiven) {
        command.push_back("--parallel");
        command.push_back(std::to_string(line.options.parallel));
    }
    if (line.leaseGiven) {
        command.push_back("--lease");
        command.push_back(std::to_string(line.options.leaseSeconds));
    }
    // A variable that is set but empty counts as not set. With neither source no --db is written,
    // and each pass finds its history itself.
    const char* variable = std::getenv("VELTRANE_DB");
    if (!line.options.db.empty() || (variable && *variable)) {
        command.push_back("--db");
        command.push_back(HistoryLocation(line.options.db));
    }
    return command;
}

} // namespace

MonitorCommand::MonitorCommand() : Command("monitor", "monitor [install|uninstall] [options]") {}

// The limit of --parallel and the default lease come from the constants, but 3 and 86400 are
// written out here and again in ParseMonitorLine: change them together.
std::string MonitorCommand::HelpText() const {
    return "Usage: veltrane monitor [--parallel N] [--lease SECONDS] [--db PATH|ADDRESS] [-q]\n"
           "       veltrane monitor install [--parallel N] [--lease SECONDS] [--db PATH|ADDRESS]\n"
           "       veltrane monitor uninstall\n"
           "Runs every project that is due, each as 'veltrane project run NAME', then exits. A project\n"
           "is due when it has a schedule (--every) and no complete run since the schedule's last time.\n"
           "Monitors on several machines may share one PostgreSQL history: each due project is claimed\n"
           "by one of them, under a lease it renews while the run goes on; a monitor that dies lets the\n"
           "lease lapse and the next pass runs the project. On an SQLite history one monitor runs at a\n"
           "time: a second one says so and exits 0.\n"
           "install writes a systemd user service and timer (hourly, Persistent=true) into\n"
           "$XDG_CONFIG_HOME/systemd/user and enables them where a user manager runs; otherwise it\n"
           "prints the crontab line to add. uninstall removes them.\n\n" +
           FormatHelp({{"--parallel N",
                        "run up to N projects at once (1 to " + std::to_string(kMostParallelRuns) + "; default 1)"},
                       {"--lease SECONDS", "how long a claim holds without renewal (3 to 86400; default " +
                                               std::to_string(kDefaultLeaseSeconds) + ")"},
                       {"--db PATH|postgresql://USER@HOST[:PORT]/DBNAME", "the history the projects live in"},
                       {"-q, --quiet", "say only what went wrong"}}) +
           "\nExit status: 0 done (also: nothing due, or another monitor holds the SQLite history), 1\n"
           "a run could not run, 2 usage error, 3 a source failed, 6 an alert could not be delivered,\n"
           "130 interrupted.\n";
}

int MonitorCommand::Execute(const std::vector<std::string>& args, CommandContext& context) const {
    const MonitorLine line = ParseMonitorLine(args);
    if (const auto status = HelpOrUsageError(line.help || context.help, line.error)) return *status;
    const std::string action = line.operands.empty() ? std::string() : line.operands[0];
    // Both conditions imply at least one operand, so back() has something to name: `monitor
    // install now` complains about "now".
    if (line.operands.size() > 1 || (!action.empty() && action != "install" && action != "uninstall"))
        return PrintUsageError("monitor takes install, uninstall or nothing, not: " + line.operands.back(), Name());
    // A malformed address ends here as a usage error, before a history is opened or the address is
    // written into a unit.
    if (!line.options.db.empty() && IsPostgresLocation(line.options.db)) {
        const PostgresAddressReading reading = ReadPostgresAddress(line.options.db);
        if (reading.problem != AddressProblem::None) return PrintUsageError(reading.message, Name());
    }
    if (action == "uninstall") return UninstallMonitorUnits(line.options.quiet);
    if (action == "install") return InstallMonitorUnits(ServiceCommand(line, context), line.options.quiet);
    // Of the three actions this one alone opens the history and installs the interrupt handler, so
    // a HistoryError needs catching only here.
    try {
        return RunMonitorPass(line.options, context, InstallInterruptHandler());
    } catch (const HistoryError& e) {
        std::fprintf(stderr, "veltrane: monitor: %s\n", e.what());
        return kExitCannotRun;
    }
}

} // namespace veltrane
