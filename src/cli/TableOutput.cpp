#include "cli/TableOutput.h"

#include "cli/CliOptions.h"
#include "core/FileDescriptor.h"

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
        try {
            s.file.emplace(path);
        } catch (const SafeSaveError& e) {
            throw OutputError("cannot write " + path + ": " + e.what());
        }
        s.fd = s.file->Fd();
    }
    try {
        if (format == OutputFormat::Csv) {
            s.csv.emplace(s.fd, CsvMarkup::Remove);
            s.csv->WriteRow(s.titles);
        } else if (format == OutputFormat::Json) {
            s.json.push_back('[');
        }
    } catch (const CsvFileError& e) {
        throw OutputError("cannot write " + path + ": " + e.what());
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
        s.csv.reset();
        if (s.file) s.file->Commit();
    } catch (const CsvFileError& e) {
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    } catch (const SafeSaveError& e) {
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    } catch (const OutputError& e) {
        if (std::string_view(e.what()).starts_with("cannot write")) throw;
        throw OutputError("cannot write " + s.shownPath + ": " + e.what());
    }
}

} // namespace veltrane
