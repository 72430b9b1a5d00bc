#pragma once

// What the projects window needs from the layers above it: the command's rules for a
// project's fields, and the program that runs a project with the windows' options.

#include "gui/ProjectDialog.h"

#include <string>
#include <vector>

namespace veltrane {

// The project dialog's fields checked and applied by the rules of `veltrane project add`
// (every field is given, so the dialog's project is whole); the phrases are read as the
// keyword window reads them.
std::string ApplyProjectFormByCommandRules(Project& project, const ProjectForm& form);

// The program that runs `project run NAME`: this one, which holds the commands and the
// hidden browser a run may need.
std::string ProjectRunProgram();

struct CommandLine;
// The windows' own options (service hosts, CA bundle, data sources), as a run the projects
// window starts must be given them: it then runs as `project run` with those options would.
std::vector<std::string> ProjectRunOptions(const CommandLine& line);

} // namespace veltrane
