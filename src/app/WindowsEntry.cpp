/*
 * Answers a command line that names no command: help is tested before the version, so with both
 * set only the usage is printed, and otherwise the result of the context's openWindows callback
 * becomes the exit status.
 */
#include "app/WindowsEntry.h"

#include "app/CommandLine.h"
#include "cli/Interrupt.h"

#include <cstdio>

namespace veltrane {

WindowsEntry::WindowsEntry()
    : Command("",
              "[--search-host HOST[:PORT]] [--link-index-host HOST[:PORT]] [--pagerank-host HOST[:PORT]] [source "
              "options] [--db PATH|--no-history]") {}

std::string WindowsEntry::HelpText() const {
    return UsageText();
}

int WindowsEntry::Execute(const std::vector<std::string>&, CommandContext& context) const {
    if (context.help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitDone;
    }
    if (context.version) {
        std::printf("veltrane %s\n", context.programVersion.c_str());
        return kExitDone;
    }
    return context.openWindows();
}

} // namespace veltrane
