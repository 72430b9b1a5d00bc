#pragma once

// The program's own options: the three service hosts, --help and --version, and the
// headless commands (keywords, deeplink, backlinks) with their own arguments. Nothing else
// is read from the command line, the environment or any file.

#include "core/ServiceHosts.h"

#include <string>
#include <vector>

namespace veltrane {

struct CommandLine final {
    ServiceHosts hosts;
    bool help = false;
    bool version = false;
    // Options Qt itself understands (-platform, -style, ...) are passed on untouched.
    std::vector<std::string> passThrough;
    std::string error; // non-empty: print it with the usage and exit 2
    // A headless command named as the first argument; empty: the windows.
    std::string command;
    // The command's own arguments, in order (the service options are taken out above).
    std::vector<std::string> commandArgs;
};

// The names of the headless commands.
bool IsCommandName(const std::string& word);

CommandLine ParseCommandLine(const std::vector<std::string>& args, const ServiceHosts& defaults = {});

std::string UsageText();

// host or host:port made of letters, digits, '-', '.', and a port of 1 to 65535.
bool IsValidHostOption(const std::string& value);

} // namespace veltrane
