#pragma once

// A command of the program (veltrane keywords, deeplink, backlinks, ranks, history, and the
// windows' entry when no command is named): its name, its line in the program's usage, its
// help and what it does. The registry finds them by name and says what a mistyped name
// should have been.

#include "core/ServiceHosts.h"
#include "core/ServiceSources.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

class BrowserPages;
struct ReportContent;
struct ReportLook;
// quiet: -q was given, so the browser's start says nothing on standard error.
using BrowserFactory = std::function<std::unique_ptr<BrowserPages>(const std::string& program, bool quiet)>;

// Draws reports (HTML with SVG charts, PDF), which needs Qt Gui; it holds the application
// its fonts come from.
class ReportWriter {
public:
    virtual ~ReportWriter() = default;
    // Returns why the file could not be written; empty when written.
    virtual std::string Write(const ReportContent& content, const ReportLook& look, const std::string& path) = 0;
};
using ReportWriterFactory = std::function<std::unique_ptr<ReportWriter>(const std::string& program)>;

// What the program hands a command, besides the command's own arguments.
struct CommandContext final {
    ServiceHosts hosts;
    ServiceSources sources;   // the saved choices with this run's options over them
    // The data-source options as the line gave them ("--links", "moz"), for a command that
    // keeps them (a project's sources).
    std::vector<std::string> sourceArgs;
    bool help = false;        // --help or -h anywhere on the line (before "--")
    bool version = false;     // --version
    std::string program;      // argv[0]
    std::string programVersion;
    BrowserFactory browser;   // none in the program without the window libraries
    ReportWriterFactory reportWriter; // likewise
    std::function<int()> openWindows; // the windows' entry: opens them (or hands them over)
};

class Command {
public:
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    // Empty for the windows' entry.
    const std::string& Name() const { return name_; }
    // What follows "veltrane " in the program's usage.
    const std::string& Synopsis() const { return synopsis_; }

    virtual std::string HelpText() const = 0;
    // Whether this run loads a page in the browser, which only the program with the window
    // libraries has. --help and usage errors need none.
    virtual bool NeedsBrowser(const std::vector<std::string>& args, const ServiceSources& sources) const;
    // Whether this run needs the window libraries at all: a browser, or Qt Gui to draw.
    virtual bool NeedsWindowLibraries(const std::vector<std::string>& args, const ServiceSources& sources) const;
    // Returns the exit status (0 done, 1 could not run, 2 usage, 3 incomplete, 4 links lost,
    // 130 interrupted).
    virtual int Execute(const std::vector<std::string>& args, CommandContext& context) const = 0;

protected:
    Command(std::string name, std::string synopsis);

    // --help: the help on standard output, exit status 0; an error: it and where the help is on
    // standard error, exit status 2; nothing when the command may run.
    std::optional<int> HelpOrUsageError(bool help, const std::string& error) const;

private:
    const std::string name_;
    const std::string synopsis_;
};

class CommandRegistry final {
public:
    void Add(std::unique_ptr<Command> command);
    // The command of that name ("" : the windows' entry); nullptr when none has it.
    const Command* Find(std::string_view name) const;
    // In the order they were added.
    const std::vector<std::unique_ptr<Command>>& Commands() const { return commands_; }

    // "unknown command: WORD (the commands are keywords, ... and history); did you mean keywords?"
    std::string UnknownCommand(const std::string& word) const;
    // The command a mistyped word most likely meant; empty when none is near.
    std::string NearestCommand(const std::string& word) const;

private:
    std::vector<std::unique_ptr<Command>> commands_;
};

// keywords, deeplink, backlinks, ranks and history, in the order the usage lists them.
CommandRegistry MakeHeadlessCommands();

// The error and a line naming the help of the command ("" : the program) on standard error;
// returns the usage error's exit status, 2.
int PrintUsageError(const std::string& error, const std::string& command);

} // namespace veltrane
