/*
 * Runs a program with its standard streams tied to files, so that a test can read what it wrote.
 * The constructor writes the input file, prepares arguments and environment, then forks; the child
 * opens the three files and becomes the program. Wait must return before the output is read, since
 * until then the files may be incomplete.
 */
#include "ChildProcess.h"

#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace veltrane {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> ChangedEnvironment(const EnvironmentChanges& changes) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    // Changes apply in order, so the last one for a name wins. "A=1" has the prefix "A=", which
    // drops an inherited A but not AB; a bare "A" gives the same prefix and adds nothing back.
    for (const std::string& change : changes) {
        const auto eq = change.find('=');
        const std::string prefix = change.substr(0, eq) + "=";
        std::erase_if(env, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (eq != std::string::npos) env.push_back(change);
    }
    return env;
}

std::vector<std::vector<std::string>> CsvRows(const std::filesystem::path& path) {
    StringTable table(1, 1);
    ReadCsvFile(table, path.string());
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < table.RowCount(); ++r)
        rows.push_back(table.Row(r));
    return rows;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::filesystem::path& folder, const std::string& name,
                           const EnvironmentChanges& changes, const std::string& input)
    : out(folder / (name + ".out")), err(folder / (name + ".err")) {
    const auto in = folder / (name + ".in");
    // The temporary stream closes at the end of this statement, so the input is flushed before the
    // child opens it.
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> env = ChangedEnvironment(changes);
    // Everything the child needs is made before the fork.
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    for (auto& a : argv)
        argp.push_back(a.data());
    // execve finds the end of each array by its null pointer. The pointers lead into argv and env,
    // which must not change from here on.
    argp.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
        ::dup2(::open(in.c_str(), O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execve(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
}

int ChildProcess::Wait() {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A program that returns 3 gives 3; one killed by signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace veltrane
