#include "cli/TableOutput.h"

#include "cli/CliOptions.h"
#include "core/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace veltrane {

namespace {

std::string SystemText(int error) {
    return std::strerror(error);
}

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw OutputError(SystemText(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

std::string PlainCellText(const std::string& text) {
    return RemoveCsvMarkup(text);
}

struct TableOutput::State {
    OutputFormat format;
    std::vector<std::string> titles;
    std::string shownPath;
    std::string target;   // the file to put in place; empty: written in place
    std::string tempPath; // removed unless renamed over the target
    std::optional<FileDescriptor> file;
    int fd = -1;
    std::optional<CsvRowWriter> csv;
    std::string json; // JSON text not yet written
    bool firstRow = true;
    bool finished = false;

    void FlushJson(bool always) {
        if (json.empty() || (!always && json.size() < (1u << 16))) return;
        WriteAll(fd, json);
        json.clear();
    }
};

TableOutput::TableOutput(const std::string& path, OutputFormat format, std::vector<std::string> titles)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.format = format;
    s.titles = std::move(titles);
    s.shownPath = path;
    if (path == "-") {
        s.fd = STDOUT_FILENO;
    } else {
        struct stat st {};
        const bool exists = ::stat(path.c_str(), &st) == 0;
        if (exists && S_ISDIR(st.st_mode)) throw OutputError("cannot write " + path + ": " + SystemText(EISDIR));
        if (exists && !S_ISREG(st.st_mode)) {
            // Devices and pipes have nothing to rename over.
            s.file.emplace(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
            if (s.file->Get() < 0) throw OutputError("cannot write " + path + ": " + SystemText(errno));
        } else {
            const std::size_t slash = path.rfind('/');
            const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
            const std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
            std::string pattern = folder + "/." + base.substr(0, 200) + ".XXXXXX";
            const int fd = ::mkstemp(pattern.data());
            if (fd < 0) throw OutputError("cannot write " + path + ": " + SystemText(errno));
            s.file.emplace(fd);
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~mask));
            s.target = path;
            s.tempPath = pattern;
        }
        s.fd = s.file->Get();
    }
    try {
        if (format == OutputFormat::Csv) {
            s.csv.emplace(s.fd, CsvMarkup::Remove);
            s.csv->WriteRow(s.titles);
        } else if (format == OutputFormat::Json) {
            s.json = "[";
        }
    } catch (const CsvFileError& e) {
        throw OutputError("cannot write " + path + ": " + e.what());
    }
}

TableOutput::~TableOutput() {
    State& s = *state_;
    if (s.finished) return;
    s.csv.reset();
    if (!s.tempPath.empty()) ::unlink(s.tempPath.c_str());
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
        s.json += s.firstRow ? "\n" : ",\n";
        s.firstRow = false;
        s.json += jsonObject;
        s.FlushJson(false);
    } catch (const CsvFileError& e) {
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    } catch (const OutputError& e) {
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    }
}

void TableOutput::Finish() {
    State& s = *state_;
    try {
        if (s.csv) {
            s.csv->Flush();
        } else if (s.format == OutputFormat::Json) {
            s.json += s.firstRow ? "]\n" : "\n]\n";
            s.FlushJson(true);
        }
        if (s.file) {
            if (!s.tempPath.empty() && ::fsync(s.fd) != 0 && errno != EINVAL) throw OutputError(SystemText(errno));
            s.csv.reset();
            if (s.file->Close() != 0) throw OutputError(SystemText(errno));
            if (!s.tempPath.empty() && ::rename(s.tempPath.c_str(), s.target.c_str()) != 0)
                throw OutputError(SystemText(errno));
        }
    } catch (const CsvFileError& e) {
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    } catch (const OutputError& e) {
        if (std::string_view(e.what()).starts_with("cannot write")) throw;
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    }
    s.finished = true;
}

} // namespace veltrane
