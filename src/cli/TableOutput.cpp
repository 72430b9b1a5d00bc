/*
 * Streams a table to a file or standard output as CSV, a JSON array or JSON Lines. The constructor
 * opens the target and writes the CSV titles or the opening bracket, WriteRow adds the rows, and
 * Finish must come last, since it alone closes the array and commits the file. CSV goes through a
 * CsvRowWriter, JSON through WriteAll. Write errors become an OutputError naming the target, but a
 * closed pipe ends the program.
 */
#include "cli/TableOutput.h"

#include "cli/CliOptions.h"
#include "core/FileDescriptor.h"

#include <signal.h>
#include <unistd.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace veltrane {

namespace {

std::string SystemText(int error) {
    return std::strerror(error);
}

// Loops because write may take only part of the text. EPIPE is seen here only if SIGPIPE has not
// already ended the program. The errors thrown name no path; callers add it.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EPIPE) EndOnClosedPipe();
        if (n <= 0) throw OutputError(SystemText(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
}

// CsvRowWriter reports a closed pipe as an error, so it gets the same ending here as in WriteAll.
[[noreturn]] void Rethrow(const CsvFileError& e, const std::string& path) {
    if (e.SystemError() == EPIPE) EndOnClosedPipe();
    throw OutputError("cannot write " + path + ": " + e.what());
}

} // namespace

// Stderr is flushed first because death by signal skips stdio's buffers. The default action is
// restored because raise would return if SIGPIPE were ignored.
void EndOnClosedPipe() {
    std::fflush(stderr);
    ::signal(SIGPIPE, SIG_DFL);
    ::raise(SIGPIPE);
    ::_exit(128 + SIGPIPE); // not reached: the signal ends the program
}

void CheckWritable(const std::string& path) {
    if (path == "-") return;
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw OutputError("cannot write " + path + ": it is a folder");
    // A pipe or a device is written in place: opening it to try would already be the write
    // (and a pipe's reader would see its end).
    if (exists && !S_ISREG(st.st_mode)) {
        if (::access(path.c_str(), W_OK) != 0) throw OutputError("cannot write " + path + ": " + SystemText(errno));
        return;
    }
    try {
        SafeSave probe(path); // dropped uncommitted: the target stays as it was
    } catch (const SafeSaveError& e) {
        throw OutputError("cannot write " + path + ": " + e.what());
    }
}

// file stands before csv so that the writer, whose destructor still flushes into fd, is destroyed
// while the SafeSave that supplied fd exists.
struct TableOutput::State {
    OutputFormat format;
    std::vector<std::string> titles;
    std::string shownPath;
    std::optional<SafeSave> file; // none: standard output
    int fd = -1;
    std::optional<CsvRowWriter> csv;
    std::string json; // JSON text not yet written
    bool firstRow = true;

    void FlushJson(bool always) {
        // Text gathers to 65536 bytes before it is written, so small rows share a write; Finish
        // passes true to send the rest.
        if (json.empty() || (!always && json.size() < (1u << 16))) return;
        WriteAll(fd, json);
        json.clear();
    }
};

TableOutput::TableOutput(const std::string& path, OutputFormat format, std::vector<std::string> titles,
                         bool escapeFormulas)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.format = format;
    s.titles = std::move(titles);
    s.shownPath = path;
    if (path == "-") {
        s.fd = STDOUT_FILENO;
    } else {
        CheckWritable(path);
        try {
            s.file.emplace(path);
        } catch (const SafeSaveError& e) {
            throw OutputError("cannot write " + path + ": " + e.what());
        }
        s.fd = s.file->Fd();
    }
    try {
        if (format == OutputFormat::Csv) {
            CsvWriteOptions options(CsvMarkup::Remove);
            options.escapeFormulas = escapeFormulas;
            // Only a terminal on standard output gets control bytes spelled out; files and pipes
            // get them raw.
            options.showControlBytes = !s.file && ::isatty(s.fd) == 1;
            s.csv.emplace(s.fd, options);
            s.csv->WriteRow(s.titles);
        } else if (format == OutputFormat::Json) {
            s.json.push_back('[');
        }
    } catch (const CsvFileError& e) {
        Rethrow(e, path);
    }
}

TableOutput::~TableOutput() {
    // An unfinished file goes with its SafeSave; the target stays as it was.
    state_->csv.reset();
}

void TableOutput::WriteRow(const std::vector<std::string>& cells, const std::string& jsonObject) {
    State& s = *state_;
    try {
        if (s.csv) {
            s.csv->WriteRow(cells);
            return;
        }
        if (jsonObject.empty()) return;
        if (s.format == OutputFormat::JsonLines) {
            // Each record goes out as soon as its row is done, for a reader down a pipe.
            WriteAll(s.fd, jsonObject + "\n");
            return;
        }
        // The separator goes before a record, not after it, so no comma trails the last one.
        s.json += s.firstRow ? "\n" : ",\n";
        s.firstRow = false;
        s.json += jsonObject;
        s.FlushJson(false);
    } catch (const CsvFileError& e) {
        Rethrow(e, s.shownPath);
    } catch (const OutputError& e) {
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    }
}

void TableOutput::Finish() {
    State& s = *state_;
    try {
        if (s.csv) {
            // Flushed explicitly because the writer's destructor swallows a failed write, which
            // would let Commit put an incomplete file in place.
            s.csv->Flush();
        } else if (s.format == OutputFormat::Json) {
            // With no records the whole output is "[]" and a line end.
            s.json += s.firstRow ? "]\n" : "\n]\n";
            s.FlushJson(true);
        }
        s.csv.reset();
        if (s.file) s.file->Commit();
    } catch (const CsvFileError& e) {
        Rethrow(e, s.shownPath);
    } catch (const SafeSaveError& e) {
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    } catch (const OutputError& e) {
        if (std::string_view(e.what()).starts_with("cannot write")) throw;
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    }
}

} // namespace veltrane
