/*
 * Lets the projects window reuse the command line's code: a form is applied through the project
 * command's option parser, and a run gets this program's path and options.
 */
#include "app/ProjectForms.h"

#include "app/CommandLine.h"
#include "cli/MonitorPass.h"
#include "cli/ProjectOptions.h"
#include "keywords/Phrases.h"

#include <QCoreApplication>

namespace veltrane {

std::string ApplyProjectFormByCommandRules(Project& project, const ProjectForm& form) {
    // Edited as a copy, so a refused form leaves the caller's project unchanged.
    Project edited = project;
    edited.phrases = PhrasesFromText(form.phrasesText);
    // Only trailing blanks go: "a", "", "b", "" becomes "a", "", "b".
    while (!edited.phrases.empty() && edited.phrases.back().empty())
        edited.phrases.pop_back();
    ProjectCommandOptions common;
    std::string error = ApplyProjectOptions(edited, form.args, form.sourceArgs, ProjectOptionsUse::Add, common);
    if (!error.empty()) return error;
    project = std::move(edited);
    return {};
}

std::string ProjectRunProgram() {
    return QCoreApplication::applicationFilePath().toStdString();
}

std::vector<std::string> ProjectRunOptions(const CommandLine& line) {
    // The monitor hands its runs the same options; hosts left at their defaults need no word.
    return ProgramOptionsFor(ContextOf(line, {}, {}), true);
}

} // namespace veltrane
