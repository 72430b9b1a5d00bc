#pragma once

// The veltrane program run by a test in a folder of its own: its settings and default history
// under that folder, VELTRANE_DB unset, and what it printed read back once it ended.

#include "ChildProcess.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veltrane {

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline EnvironmentChanges ProgramEnvironment(const std::filesystem::path& folder, EnvironmentChanges more = {}) {
    EnvironmentChanges changes = {"XDG_CONFIG_HOME=" + (folder / "config").string(),
                                  "XDG_DATA_HOME=" + (folder / "data").string(), "VELTRANE_DB"};
    changes.insert(changes.end(), more.begin(), more.end());
    return changes;
}

inline ProgramRun RunVeltrane(const std::filesystem::path& folder, const std::vector<std::string>& args,
                              const std::string& name, const EnvironmentChanges& more = {}) {
    ChildProcess program(VELTRANE_PROGRAM_PATH, args, folder, name, ProgramEnvironment(folder, more));
    ProgramRun run;
    run.status = program.Wait();
    run.out = program.Stdout();
    run.err = program.Stderr();
    return run;
}

} // namespace veltrane
