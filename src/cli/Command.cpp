#include "cli/Command.h"

#include "cli/AnalysisCommands.h"
#include "cli/HistoryCommand.h"
#include "cli/Interrupt.h"
#include "cli/RanksCommand.h"

#include <cstdio>

namespace veltrane {

Command::Command(std::string name, std::string synopsis, bool suggested)
    : name_(std::move(name)), synopsis_(std::move(synopsis)), suggested_(suggested) {}

bool Command::NeedsBrowser(const std::vector<std::string>&, const ServiceSources&) const {
    return false;
}

std::optional<int> Command::HelpOrUsageError(bool help, const std::string& error) const {
    if (help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitDone;
    }
    if (error.empty()) return std::nullopt;
    return PrintUsageError(error, HelpText());
}

void CommandRegistry::Add(std::unique_ptr<Command> command) {
    commands_.push_back(std::move(command));
}

const Command* CommandRegistry::Find(std::string_view name) const {
    for (const auto& command : commands_)
        if (command->Name() == name) return command.get();
    return nullptr;
}

std::string CommandRegistry::UnknownCommand(const std::string& word) const {
    std::vector<std::string_view> named;
    for (const auto& command : commands_)
        if (command->Suggested()) named.push_back(command->Name());
    std::string list;
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (i > 0) list += i + 1 == named.size() ? " and " : ", ";
        list += named[i];
    }
    return "unknown command: " + word + " (the commands are " + list + ")";
}

CommandRegistry MakeHeadlessCommands() {
    CommandRegistry registry;
    registry.Add(std::make_unique<KeywordsCommand>());
    registry.Add(std::make_unique<DeepLinkCommand>());
    registry.Add(std::make_unique<BacklinksCommand>());
    registry.Add(std::make_unique<RanksCommand>());
    registry.Add(std::make_unique<HistoryCommand>());
    return registry;
}

int PrintUsageError(const std::string& error, const std::string& usage) {
    std::fprintf(stderr, "veltrane: %s\n\n%s", error.c_str(), usage.c_str());
    return kExitUsage;
}

} // namespace veltrane
