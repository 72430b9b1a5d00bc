#pragma once

// veltrane ranks download|import|info|lookup: the web graph's domain ranks, fetched and
// imported once, then looked up offline.

#include "core/ServiceSources.h"

#include <string>
#include <vector>

namespace veltrane {

struct InterruptFlags;

// args: the words after "ranks". Returns the exit status.
int RunRanksCommand(const std::vector<std::string>& args, const ServiceSources& sources, bool help,
                    InterruptFlags& interrupt);

std::string RanksUsageText();

} // namespace veltrane
