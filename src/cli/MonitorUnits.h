#pragma once

// `veltrane monitor install|uninstall`: a systemd user service and timer that run the monitor
// every hour (Persistent=true: a pass missed while the machine was off runs when it is on
// again), enabled through `systemctl --user` where a user manager runs. Without one, the
// crontab line to add is printed: a crontab is the user's own and is never edited here. The
// units hold the program, the history's location and the options only: no password (an
// address never holds one) and no key.

#include <string>
#include <vector>

namespace veltrane {

struct MonitorUnitFiles {
    std::string service;
    std::string timer;
};

inline constexpr const char* kMonitorServiceName = "veltrane-monitor.service";
inline constexpr const char* kMonitorTimerName = "veltrane-monitor.timer";

// $XDG_CONFIG_HOME/systemd/user, else $HOME/.config/systemd/user; empty when neither is set.
std::string UserUnitFolder();
// command: the program and its arguments, as the service starts it.
MonitorUnitFiles MonitorUnits(const std::vector<std::string>& command);
// The line for `crontab -e`: on the hour, every hour.
std::string MonitorCrontabLine(const std::vector<std::string>& command);
// One word of an ExecStart line, quoted and with systemd's specifiers and variables escaped.
std::string SystemdWord(const std::string& word);
// One word for the shell of a crontab line.
std::string CrontabWord(const std::string& word);

// Write (or remove) the units, and enable (or disable) the timer where a user manager runs.
// Return the exit status: 0 done, 1 could not.
int InstallMonitorUnits(const std::vector<std::string>& command, bool quiet);
int UninstallMonitorUnits(bool quiet);

} // namespace veltrane
