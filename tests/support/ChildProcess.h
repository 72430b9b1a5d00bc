#pragma once

// A program a test starts: its arguments, our environment with changes, standard input from
// a file, standard output and errors into files of a folder; and reading what it wrote.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace veltrane {

// Changes to the environment of a run: NAME=VALUE sets, a bare NAME removes.
using EnvironmentChanges = std::vector<std::string>;

std::string Slurp(const std::filesystem::path& path);
// The rows of a CSV file a program wrote, its title row first.
std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path);

// Our environment with the changes applied.
std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes);

class ChildProcess {
public:
    // program: its path. The files are folder/name.in, .out and .err.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder,
                 const std::string& name, const EnvironmentChanges& changes = {}, const std::string& input = {});

    // The exit status, or 128 + the signal that ended it.
    int Wait();
    std::string Stdout() const { return Slurp(out); }
    std::string Stderr() const { return Slurp(err); }

    pid_t pid = -1;
    std::filesystem::path out;
    std::filesystem::path err;
};

} // namespace veltrane
