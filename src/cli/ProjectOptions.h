#pragma once

// The options of `veltrane project add|edit NAME`: each changes one field of the project, and
// a value that cannot be used is refused with what it should be, before anything is stored.

#include "cli/OptionParser.h"
#include "core/Project.h"

#include <string>
#include <vector>

namespace veltrane {

// Options of the other project actions, read by the same table.
struct ProjectCommandOptions {
    std::string db;
    bool failOnAlert = false; // run: exit 4 when an alert fired
    bool quiet = false;
    bool help = false;
};

// What the options are applied to: a new project, which needs --site; a stored one; or
// nothing yet, for an edit's options read before the stored project is, where each value is
// checked alone (whether the channels are whole depends on what is stored).
enum class ProjectOptionsUse { Add, Edit, CheckValues };

// Applies args (after NAME) to project. sourceArgs: the data-source options the program's
// line took (--links moz, --authority openpagerank, ...), in their order; --links makes the
// link index the project's link list. Returns the error, or empty when the project may be
// stored (its channels whole, its files readable).
std::string ApplyProjectOptions(Project& project, const std::vector<std::string>& args,
                                const std::vector<std::string>& sourceArgs, ProjectOptionsUse use,
                                ProjectCommandOptions& common);

// What keeps the project's rank tracking from running with that search: none is wanted
// without a domain; with one, the search must be an API, the markets readable and, with
// Serper, desktop ones. Empty when it can run.
std::string RankTrackingError(const Project& project, SearchSource search);

// The help lines of those options.
std::string ProjectOptionsHelp();

} // namespace veltrane
