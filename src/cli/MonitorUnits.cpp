/*
 * Installs and removes a systemd user service with an hourly timer, and prints a crontab line
 * instead where no user manager answers. Installing writes both files before the manager reloads
 * and enables the timer; uninstalling disables the timer while its file still exists, then deletes
 * the files and reloads. Both find the folder from the environment, so they meet the same files
 * only under the same XDG_CONFIG_HOME and HOME. The command is kept as a list of words until the
 * end, because systemd and cron need different quoting.
 */
#include "cli/MonitorUnits.h"

#include "cli/Interrupt.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace veltrane {

namespace {

namespace fs = std::filesystem;

void Say(const std::string& line) {
    std::fprintf(stderr, "veltrane: monitor: %s\n", line.c_str());
}

// Runs `systemctl --user ARGS...` found on PATH, its output kept off ours; its exit status, or -1.
int Systemctl(const std::vector<std::string>& args, bool showOutput) {
    // argv points into these strings, so words must not change once the loop below has run.
    std::vector<std::string> words = {"systemctl", "--user"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!showOutput) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t child = -1;
    // The error comes back as the return value, not in errno. The environment is passed on because
    // systemctl finds the user manager through it.
    const int error = posix_spawnp(&child, "systemctl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int wait = 0;
    // A signal can interrupt the wait; trying again keeps the child from being left unreaped and
    // its status from being lost.
    while (::waitpid(child, &wait, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
}

// Asks the manager a question that changes nothing. A missing systemctl (-1) and a manager that
// does not answer both count as not running.
bool UserManagerRuns() {
    return Systemctl({"show-environment"}, false) == 0;
}

// Both quoting functions return at least a pair of quotes, so an empty word remains an argument,
// and line is empty only before the first word.
std::string Joined(const std::vector<std::string>& command, std::string (*quote)(const std::string&)) {
    std::string line;
    for (const std::string& word : command)
        line += (line.empty() ? "" : " ") + quote(word);
    return line;
}

// Through a file beside it, so that a unit is never left half written.
bool WriteFile(const fs::path& path, const std::string& text) {
    // In the same folder, so that the rename stays within one file system and replaces the old
    // unit in one step.
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        // A file that could not be opened or a full disk shows here, before the existing unit is
        // touched. The inner block closes the file ahead of the rename.
        if (!out.flush()) return false;
    }
    std::error_code error;
    fs::rename(partial, path, error);
    return !error;
}

} // namespace

std::string UserUnitFolder() {
    // A relative XDG_CONFIG_HOME is ignored, as an empty one is, and HOME is used. With neither
    // the result is empty, which callers must check for.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config && config[0] == '/')
        return std::string(config) + "/systemd/user";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/systemd/user";
    return {};
}

// Inside double quotes systemd still expands % specifiers and $ variables, so both are doubled,
// while quotes and backslashes get a backslash: a$b% becomes "a$$b%%".
std::string SystemdWord(const std::string& word) {
    std::string quoted = "\"";
    for (const char c : word) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        if (c == '$') quoted += '$';
        quoted += c;
    }
    return quoted + "\"";
}

// Nothing is special to the shell within single quotes but the quote itself, which is written by
// closing, escaping and reopening: it's becomes 'it'\''s'.
std::string CrontabWord(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else if (c == '%')
            quoted += "\\%"; // cron reads a bare % as a line break
        else
            quoted += c;
    }
    return quoted + "'";
}

MonitorUnitFiles MonitorUnits(const std::vector<std::string>& command) {
    MonitorUnitFiles units;
    // With oneshot the service counts as starting until the pass has ended, so the timer does not
    // start a second one beside it. It has no [Install] section because only the timer is enabled.
    units.service = "# Written by `veltrane monitor install`; `veltrane monitor uninstall` removes it.\n"
                    "[Unit]\n"
                    "Description=Veltrane monitor: runs the projects that are due\n"
                    "\n"
                    "[Service]\n"
                    "Type=oneshot\n"
                    "ExecStart=" +
                    Joined(command, SystemdWord) + "\n";
    // Persistent makes up for an hour missed while the machine was off, as soon as the timer is
    // active again.
    units.timer = "# Written by `veltrane monitor install`; `veltrane monitor uninstall` removes it.\n"
                  "[Unit]\n"
                  "Description=Runs the Veltrane monitor every hour\n"
                  "\n"
                  "[Timer]\n"
                  "OnCalendar=hourly\n"
                  "Persistent=true\n"
                  "Unit=" +
                  std::string(kMonitorServiceName) +
                  "\n"
                  "\n"
                  "[Install]\n"
                  "WantedBy=timers.target\n";
    return units;
}

std::string MonitorCrontabLine(const std::vector<std::string>& command) {
    return "0 * * * * " + Joined(command, CrontabWord);
}

int InstallMonitorUnits(const std::vector<std::string>& command, bool quiet) {
    const std::string folder = UserUnitFolder();
    if (folder.empty()) {
        Say("neither XDG_CONFIG_HOME nor HOME is set: there is no folder for the units");
        return kExitCannotRun;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    const MonitorUnitFiles units = MonitorUnits(command);
    // The || stops at the first failure, so no unit is written when the folder could not be made.
    if (error || !WriteFile(fs::path(folder) / kMonitorServiceName, units.service) ||
        !WriteFile(fs::path(folder) / kMonitorTimerName, units.timer)) {
        Say("cannot write the units into " + folder);
        return kExitCannotRun;
    }
    if (!quiet) Say("wrote " + folder + "/" + kMonitorServiceName + " and " + kMonitorTimerName);
    if (!UserManagerRuns()) {
        // The line alone goes to standard output and the advice to standard error, so the line can
        // be piped; both appear even with quiet. The units stay written and the result is success.
        std::printf("%s\n", MonitorCrontabLine(command).c_str());
        Say("no systemd user manager runs here: add the line above to your crontab (crontab -e) to run the "
            "monitor every hour");
        return kExitDone;
    }
    // The reload comes first so that the manager knows the new files; if it fails, enabling is not
    // tried. The output is shown because it holds systemctl's reason for a failure.
    if (Systemctl({"daemon-reload"}, true) != 0 || Systemctl({"enable", "--now", kMonitorTimerName}, true) != 0) {
        Say("systemctl --user could not enable " + std::string(kMonitorTimerName) +
            "; the units are written, 'systemctl --user enable --now " + kMonitorTimerName + "' tries again");
        return kExitCannotRun;
    }
    if (!quiet) Say(std::string(kMonitorTimerName) + " is enabled: the monitor runs every hour");
    return kExitDone;
}

int UninstallMonitorUnits(bool quiet) {
    const std::string folder = UserUnitFolder();
    if (folder.empty()) {
        Say("neither XDG_CONFIG_HOME nor HOME is set: there is no folder of units");
        return kExitCannotRun;
    }
    const bool manager = UserManagerRuns();
    if (manager) Systemctl({"disable", "--now", kMonitorTimerName}, false); // it may not be enabled
    bool removed = false;
    for (const char* name : {kMonitorTimerName, kMonitorServiceName}) {
        std::error_code error;
        // remove stands before the || so that it runs for both files. A missing file gives false
        // without an error, so uninstalling twice succeeds.
        removed = fs::remove(fs::path(folder) / name, error) || removed;
        if (error) {
            Say("cannot remove " + folder + "/" + name + ": " + error.message());
            return kExitCannotRun;
        }
    }
    // Makes the manager forget the units whose files are gone.
    if (manager) Systemctl({"daemon-reload"}, false);
    if (!quiet)
        Say(removed ? "removed the monitor's units from " + folder : "no monitor units were installed in " + folder);
    if (!manager && !quiet) Say("if you added the monitor's line to your crontab, remove it there (crontab -e)");
    return kExitDone;
}

} // namespace veltrane
