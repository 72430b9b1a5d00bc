#pragma once

// Entry of the headless commands: veltrane keywords|deeplink|backlinks ...

#include "core/ServiceHosts.h"
#include "core/ServiceSources.h"

#include <string>
#include <vector>

namespace veltrane {

// Runs the command and returns the process exit status (0 done, 1 could not run, 2 usage,
// 130 interrupted). program: argv[0], for the Qt application the browser phases need.
int RunHeadlessCommand(const std::string& command, const std::vector<std::string>& args, const ServiceHosts& hosts,
                       const ServiceSources& sources, bool help, const std::string& program);

} // namespace veltrane
