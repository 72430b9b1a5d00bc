/*
 * Gives the commands their shared behaviour: default answers on browser and window library needs,
 * the common exit for help and usage errors, and a registry that finds a command by name.
 * MakeHeadlessCommands fills a registry in a fixed order, and Find then looks a word up in it. For
 * a word that no command has, UnknownCommand builds the message and takes its suggestion from
 * NearestCommand, which measures edit distance. The order of adding also settles ties between
 * equally near names.
 */
#include "cli/Command.h"

#include "cli/AlertDelivery.h"
#include "cli/AnalysisCommands.h"
#include "cli/DisavowCommand.h"
#include "cli/HistoryCommand.h"
#include "cli/Interrupt.h"
#include "cli/MonitorCommand.h"
#include "cli/ProjectCommand.h"
#include "cli/RankCommand.h"
#include "cli/RanksCommand.h"
#include "cli/ReportCommand.h"

#include <algorithm>
#include <cstdio>

namespace veltrane {

Command::Command(std::string name, std::string synopsis) : name_(std::move(name)), synopsis_(std::move(synopsis)) {}

bool Command::NeedsBrowser(const std::vector<std::string>&, const ServiceSources&) const {
    return false;
}

// Goes through the virtual NeedsBrowser, so a command that overrides only that one gets a matching
// answer here.
bool Command::NeedsWindowLibraries(const std::vector<std::string>& args, const ServiceSources& sources) const {
    return NeedsBrowser(args, sources);
}

// Help is tested first, so a line with both --help and a mistake prints the help and exits with 0.
std::optional<int> Command::HelpOrUsageError(bool help, const std::string& error) const {
    if (help) {
        std::fputs(HelpText().c_str(), stdout);
        return kExitDone;
    }
    if (error.empty()) return std::nullopt;
    return PrintUsageError(error, Name());
}

void CommandRegistry::Add(std::unique_ptr<Command> command) {
    commands_.push_back(std::move(command));
}

// A linear search in order of adding; the registry keeps ownership, so the pointer is good only
// while the registry lives.
const Command* CommandRegistry::Find(std::string_view name) const {
    for (const auto& command : commands_)
        if (command->Name() == name) return command.get();
    return nullptr;
}

namespace {

// Levenshtein distance, for the nearest command to a mistyped word.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the diagonal of the next column, so it is saved before it is
            // overwritten.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace

std::string CommandRegistry::NearestCommand(const std::string& word) const {
    std::string nearest;
    std::size_t best = 3; // further than two edits is another word, not a typo
    for (const auto& command : commands_) {
        const std::string& name = command->Name();
        if (name.empty()) continue;
        // Three or more letters that begin a name count as a full hit: "key" is five edits from
        // "keywords" but gets distance 0.
        const bool prefix = word.size() >= 3 && name.rfind(word, 0) == 0;
        const std::size_t distance = prefix ? 0 : EditDistance(word, name);
        // Short names allow fewer edits: three letters allow 1 (3 / 2 + 1 = 2, exclusive), four
        // allow 2. The strict test against best leaves a tie with the command added first.
        if (distance < best && distance < name.size() / 2 + 1) {
            best = distance;
            nearest = name;
        }
    }
    return nearest;
}

std::string CommandRegistry::UnknownCommand(const std::string& word) const {
    // Views into the commands' own name strings, which outlive this call.
    std::vector<std::string_view> named;
    for (const auto& command : commands_)
        if (!command->Name().empty()) named.push_back(command->Name());
    std::string list;
    for (std::size_t i = 0; i < named.size(); ++i) {
        if (i > 0) list += i + 1 == named.size() ? " and " : ", ";
        list += named[i];
    }
    std::string text = "unknown command: " + word + " (the commands are " + list + ")";
    if (const std::string nearest = NearestCommand(word); !nearest.empty()) text += "; did you mean " + nearest + "?";
    return text;
}

CommandRegistry MakeHeadlessCommands() {
    CommandRegistry registry;
    registry.Add(std::make_unique<KeywordsCommand>());
    registry.Add(std::make_unique<DeepLinkCommand>());
    registry.Add(std::make_unique<BacklinksCommand>());
    registry.Add(std::make_unique<RanksCommand>());
    registry.Add(std::make_unique<RankCommand>());
    registry.Add(std::make_unique<HistoryCommand>());
    registry.Add(std::make_unique<ProjectCommand>(DeliverThroughChannel));
    registry.Add(std::make_unique<DisavowCommand>());
    registry.Add(std::make_unique<MonitorCommand>());
    registry.Add(std::make_unique<ReportCommand>());
    return registry;
}

int PrintUsageError(const std::string& error, const std::string& command) {
    const std::string help = command.empty() ? "veltrane --help" : "veltrane " + command + " --help";
    std::fprintf(stderr, "veltrane: %s\n'%s' lists the options.\n", error.c_str(), help.c_str());
    return kExitUsage;
}

} // namespace veltrane
