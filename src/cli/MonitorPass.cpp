/*
 * Runs one pass over the due projects: claims each, starts a child process for it, and loops until
 * the queue and the set of running children are both empty. RunMonitorPass owns the queue and the
 * loop, while Pass keeps the children, the counts and the combined status. A child is started only
 * under a claim, which is renewed while the child runs and released once it has ended or could not
 * be started. The loop polls instead of blocking in waitpid, because the same thread also watches
 * for interrupts and for leases to renew.
 */
#include "cli/MonitorPass.h"

#include "cli/CommandServices.h"
#include "cli/ProjectCommand.h"
#include "core/Project.h"
#include "core/ScheduleTimes.h"
#include "net/Trust.h"
#include "store/MonitorLock.h"
#include "store/ProjectClaims.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <thread>
#include <tuple>

namespace veltrane {

namespace {

void Say(const std::string& line) {
    std::fprintf(stderr, "veltrane: monitor: %s\n", line.c_str());
}

} // namespace

std::string ThisProgramPath(const std::string& fallback) {
    char path[4096];
    // readlink adds no terminating zero, so the string is built from the length. An error or an
    // empty result gives the fallback.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return fallback;
    return std::string(path, static_cast<std::size_t>(length));
}

namespace {

// Starts `veltrane project run NAME`; -1 when it could not be started.
pid_t StartRun(const std::vector<std::string>& args) {
    // Built before the fork, because allocating memory is not allowed between fork and exec here.
    // The pointers lead into args, which must stay unchanged until then.
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    // The parent leaves here with the child's id, or with -1 when fork failed.
    if (child != 0) return child;
    // Only async-signal-safe calls from here to exec.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A group of its own: a Ctrl-C reaches the monitor alone, which hands it on once.
    ::setpgid(0, 0);
    // The death signal covers only a parent that dies after prctl was called. If it died between
    // fork and prctl, the parent id has changed and the child ends itself. A failed exec ends with
    // 127, which Worse counts as a run that could not run.
    if (::getppid() != parent) ::_exit(kExitCannotRun);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Follows the shell's convention for a child ended by a signal: SIGKILL (9) gives 137.
int StatusOf(int wait) {
    if (WIFEXITED(wait)) return WEXITSTATUS(wait);
    return 128 + (WIFSIGNALED(wait) ? WTERMSIG(wait) : 0);
}

// The pass's status over one more run's.
int Worse(int pass, int run) {
    // The list is in falling order of weight, and a status found on either side wins: a pass at
    // kExitIncomplete and a run at kExitUndelivered give kExitUndelivered, whichever came first.
    for (const int status : {kExitInterrupted, kExitUndelivered, kExitIncomplete})
        if (pass == status || run == status) return status;
    if (pass != kExitDone) return pass;
    // A fired alert is a run that did its work, so it leaves the pass at kExitDone. Statuses not
    // named in this function become kExitCannotRun.
    return run == kExitDone || run == kExitAlertFired ? kExitDone : kExitCannotRun;
}

// Filled by position in RunMonitorPass, so the order of the fields matters. options and claims are
// references and must outlive it; running is keyed by process id because that is what waitpid
// returns.
struct Pass {
    const MonitorOptions& options;
    ProjectClaims& claims;
    std::vector<std::string> runArgs; // the program and its options, before the project's name
    std::map<pid_t, std::string> running;
    int status = kExitDone;
    int ran = 0;
    int taken = 0;

    // A refused claim is no failure: it is counted in taken, leaves the status alone and uses up
    // no slot.
    void Start(const std::string& name) {
        if (!claims.Claim(name, options.leaseSeconds, std::time(nullptr))) {
            ++taken;
            if (!options.quiet) Say("project " + name + " is taken by another monitor, or ran meanwhile");
            return;
        }
        std::vector<std::string> args = runArgs;
        // Position 3 is just after the program, "project" and "run", so RunMonitorPass must keep
        // those three words first in runArgs.
        args.insert(args.begin() + 3, name);
        const pid_t child = StartRun(args);
        if (child < 0) {
            Say("project " + name + ": cannot start its run");
            // Given back at once, with no next time since nothing ran, instead of being held until
            // the lease lapses.
            claims.Release(name, std::nullopt);
            status = Worse(status, kExitCannotRun);
            return;
        }
        if (!options.quiet) Say("project " + name + ": running");
        running[child] = name;
    }

    // Any child of this process can be reaped by waitpid(-1), so an id that Start did not record
    // is ignored.
    void Finished(pid_t child, int wait) {
        const auto found = running.find(child);
        if (found == running.end()) return;
        const int runStatus = StatusOf(wait);
        std::optional<ProjectSchedule> schedule;
        // Read again after the run, since the project may have been changed or deleted meanwhile;
        // without a project or schedule the claim is released with no next time.
        if (const std::optional<Project> project = ProjectStore(claims.History()).Find(found->second))
            schedule = project->schedule;
        claims.Release(found->second,
                       schedule ? NextScheduleTime(*schedule, std::time(nullptr)) : std::optional<std::time_t>());
        // Even with quiet, each status but kExitDone is said, a fired alert included.
        if (!options.quiet || runStatus != kExitDone)
            Say("project " + found->second + ": its run ended with status " + std::to_string(runStatus));
        status = Worse(status, runStatus);
        ++ran;
        running.erase(found);
    }

    // A lost lease is only reported; the child goes on running.
    void Renew() {
        for (const auto& [child, name] : running)
            if (!claims.Renew(name, options.leaseSeconds, std::time(nullptr)))
                Say("project " + name + ": this monitor's lease lapsed and another may run it too");
    }
};

} // namespace

// With onlyChanged false all three hosts are passed, so a run does not depend on its own defaults.
std::vector<std::string> ProgramOptionsFor(const CommandContext& context, bool onlyChanged) {
    const ServiceHosts defaults;
    std::vector<std::string> args;
    for (const auto& [option, host, standard] :
         {std::tuple{"--search-host", context.hosts.search, defaults.search},
          std::tuple{"--link-index-host", context.hosts.linkIndex, defaults.linkIndex},
          std::tuple{"--pagerank-host", context.hosts.pageRank, defaults.pageRank}})
        if (!onlyChanged || host != standard) {
            args.push_back(option);
            args.push_back(host);
        }
    if (const std::string caFile = ProgramCaFile(); !caFile.empty()) {
        args.push_back("--ca-file");
        args.push_back(caFile);
    }
    args.insert(args.end(), context.sourceArgs.begin(), context.sourceArgs.end());
    return args;
}

int RunMonitorPass(const MonitorOptions& options, const CommandContext& context, InterruptFlags& interrupt) {
    const auto app = EnsureCoreApplication(context.program);
    const std::string location = HistoryLocation(options.db);
    // Only a file history takes the lock; on PostgreSQL the claims alone keep monitors apart.
    // Declared before history, it is destroyed after it, so the lock is held until the history is
    // closed.
    std::optional<MonitorLock> lock;
    if (!IsPostgresLocation(location)) {
        lock.emplace(location);
        if (!lock->Held()) {
            Say("another monitor is running on " + location + " (it holds " + lock->Path() +
                "); this one leaves the due projects to it");
            return kExitDone;
        }
    }
    HistoryStore history(location);
    ProjectClaims claims(history, ClaimerName());
    std::deque<std::string> queue;
    // Asked once: a project that becomes due during this pass waits for the next one.
    for (const std::string& name : claims.Due(std::time(nullptr)))
        queue.push_back(name);
    if (queue.empty()) {
        if (!options.quiet) Say("no project is due in " + history.Location());
        return kExitDone;
    }
    // The runs get the resolved location, not options.db, so that they open the same history as
    // the monitor.
    Pass pass{options, claims, {ThisProgramPath(context.program), "project", "run", "--db", location}, {}, kExitDone,
              0,       0};
    if (options.quiet) pass.runArgs.push_back("-q");
    for (const std::string& arg : ProgramOptionsFor(context))
        pass.runArgs.push_back(arg);
    // A third of the lease leaves room for a late or failed renewal: 300 s gives one every 100 s,
    // the least lease of 3 s one every second. At the most, 86400 * 1000 still fits an int.
    const auto renewEvery = std::chrono::milliseconds(options.leaseSeconds * 1000 / 3);
    auto renewed = std::chrono::steady_clock::now();
    int forwarded = 0; // stops handed on: the first asks the runs to stop, the second ends their transfers
    while (!queue.empty() || !pass.running.empty()) {
        while (!interrupt.stop && !queue.empty() && static_cast<int>(pass.running.size()) < options.parallel) {
            pass.Start(queue.front());
            queue.pop_front();
        }
        // After a stop nothing new starts, but the loop goes on until the running children have
        // ended.
        if (interrupt.stop) queue.clear();
        const int stops = interrupt.cancel ? 2 : interrupt.stop ? 1 : 0;
        for (; forwarded < stops; ++forwarded)
            for (const auto& [child, name] : pass.running)
                ::kill(child, SIGTERM);
        int wait = 0;
        const pid_t child = ::waitpid(-1, &wait, WNOHANG);
        if (child > 0) {
            pass.Finished(child, wait);
            // Back to the top without sleeping, so that the free slot is filled at once and other
            // ended children are reaped.
            continue;
        }
        // One timer serves all leases, so a run started late gets its first renewal early. The
        // steady clock keeps the pace when the system time is changed.
        if (std::chrono::steady_clock::now() - renewed >= renewEvery) {
            pass.Renew();
            renewed = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!options.quiet || pass.status != kExitDone)
        Say(std::to_string(pass.ran) + " project" + (pass.ran == 1 ? "" : "s") + " run, " + std::to_string(pass.taken) +
            " left to other monitors");
    // An interrupt outweighs whatever the runs returned.
    return interrupt.stop ? kExitInterrupted : pass.status;
}

} // namespace veltrane
