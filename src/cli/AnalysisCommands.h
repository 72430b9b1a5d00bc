#pragma once

// veltrane keywords, deeplink and backlinks: the windows' analyses, headless. Each reads its
// options with its kind's table, checks every place it writes before it starts, and
// writes the window's table.

#include "cli/CliOptions.h"
#include "cli/Command.h"
#include "cli/Interrupt.h"

namespace veltrane {

class AnalysisCommand : public Command {
public:
    CliCommandKind Kind() const { return kind_; }
    std::string HelpText() const override;
    int Execute(const std::vector<std::string>& args, CommandContext& context) const override;
    // The run with options made by another command (a project's run), checked as Execute
    // checks its own.
    int RunWith(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const {
        return Run(options, context, interrupt);
    }

protected:
    AnalysisCommand(CliCommandKind kind, std::string name, std::string synopsis);
    // The run, once its options are read and its outputs checked.
    virtual int Run(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const = 0;

private:
    const CliCommandKind kind_;
};

class KeywordsCommand final : public AnalysisCommand {
public:
    KeywordsCommand();
    bool NeedsBrowser(const std::vector<std::string>& args, const ServiceSources& sources) const override;

private:
    int Run(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const override;
};

class DeepLinkCommand final : public AnalysisCommand {
public:
    DeepLinkCommand();
    bool NeedsBrowser(const std::vector<std::string>& args, const ServiceSources& sources) const override;

private:
    int Run(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const override;
};

class BacklinksCommand final : public AnalysisCommand {
public:
    BacklinksCommand();

private:
    int Run(const CliOptions& options, CommandContext& context, InterruptFlags& interrupt) const override;
};

} // namespace veltrane
