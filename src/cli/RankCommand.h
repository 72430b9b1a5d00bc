#pragma once

// veltrane rank: where a domain and its competitors rank for a list of phrases, in one or
// more markets, to a depth of up to 100 results, with the search page's features, and
// their visibility and share of voice.

#include "cli/Command.h"

namespace veltrane {

class RankCommand final : public Command {
public:
    RankCommand();
    std::string HelpText() const override;
    // args: after "rank". Returns the exit status (0 done, 1 could not run, 2 usage,
    // 3 a phrase's pages failed, 130 interrupted).
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
};

} // namespace veltrane
