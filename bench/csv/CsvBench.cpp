// Writes a main-window results file of 1,000,000 rows x 6 columns (about 100 MB), reads it
// back, and reads the same file with Python's csv module in the same run. Prints write and
// read throughput, the reader's peak memory against the file size, and the speed ratio.
//
//   build/default/bench/csv/csv_bench [rows=1000000] [folder=/tmp] [--keep]
//
// --keep leaves the file in place, for profiling the reader alone with
// csv_bench --read FILE.
//
// The read runs in a child process (csv_bench --read FILE) so that its peak resident size
// is the reader's own and not the writer's table.

#include "core/CsvFile.h"
#include "core/StringTable.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace veltrane;

extern char** environ;

namespace {

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

const std::vector<std::string> kWords = {
    "seo",       "tools",    "keyword",  "ranking",  "search",  "engine",   "marketing", "online",  "free",
    "best",      "guide",    "tips",     "website",  "traffic", "analysis", "backlinks", "content", "local",
    "business",  "services", "agency",   "software", "reviews", "cheap",    "report",    "checker", "google",
    "optimiser", "page",     "results",  "strategy", "social",  "media",    "blog",      "news",    "digital",
    "tracker",   "position", "research", "audit",    "london",  "shop",     "hosting",   "domain",  "links",
    "directory", "articles", "training", "course",   "expert",  "company",  "consulting"};

class Generator final {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    std::string Word() { return kWords[random_() % kWords.size()]; }
    std::string Words(int min, int max) {
        std::string out = Word();
        for (int n = min + static_cast<int>(random_() % static_cast<unsigned>(max - min + 1)) - 1; n > 0; --n)
            out += " " + Word();
        return out;
    }
    std::string Title() {
        std::string title = Words(4, 9);
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
        switch (random_() % 10) {
        case 0:
            return title + ", " + Word() + " & " + Word();
        case 1:
            return "\"" + Word() + "\" " + title;
        default:
            return title;
        }
    }
    std::string Url() {
        return "http://www." + Word() + "-" + Word() + ".com/" + Word() + "/" + Word() + "-" + Word() + ".html";
    }
    static std::string Grouped(unsigned long value) {
        std::string digits = std::to_string(value);
        for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3)
            digits.insert(static_cast<std::size_t>(i), ",");
        return digits;
    }
    std::string Count() { return Grouped(random_() % (random_() % 2 ? 100'000 : 10'000'000)); }
    unsigned Below(unsigned n) { return random_() % n; }

private:
    std::mt19937 random_;
};

// Phrase row, ten results, averages row, separator row: the main window's table after a run.
void Fill(StringTable& table, int rows) {
    Generator gen(7);
    const std::vector<std::string> titles = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
    for (int c = 0; c < 6; ++c)
        table.SetCell(c, 0, titles[static_cast<std::size_t>(c)]);
    int row = 1;
    auto put = [&](std::vector<std::string> cells) {
        if (row >= rows) return;
        for (int c = 0; c < 6; ++c)
            table.SetCell(c, row, std::move(cells[static_cast<std::size_t>(c)]));
        ++row;
    };
    while (row < rows) {
        put({"", "<b>" + gen.Words(2, 3) + "</b>",
             "<b>About " + Generator::Grouped(gen.Below(90'000'000)) + " results</b>", "", "", ""});
        for (int i = 1; i <= 10; ++i)
            put({std::to_string(i), gen.Title(), gen.Url(), gen.Count(), gen.Count(), std::to_string(gen.Below(11))});
        put({"", "", "<b>Averages:</b>", "<b>" + gen.Count() + "</b>", "<b>" + gen.Count() + "</b>",
             "<b>" + std::to_string(gen.Below(11)) + "</b>"});
        put({"", "", "", "", "", ""});
    }
}

// Allocates and touches that many bytes of fresh memory: what providing the reader's memory
// costs on this machine before any parsing. On virtual machines a page fault can cost
// several microseconds, and a table of std::string cells is about 3 x the file.
int TouchOnly(const char* bytesText) {
    const std::size_t bytes = std::strtoull(bytesText, nullptr, 10);
    const auto start = std::chrono::steady_clock::now();
    auto* memory = static_cast<volatile char*>(std::malloc(bytes));
    for (std::size_t i = 0; i < bytes; i += 4096)
        memory[i] = 1;
    std::printf("%.6f\n", Seconds(std::chrono::steady_clock::now() - start));
    return bytes == 0 || memory[0] == 1 ? 0 : 1;
}

int ReadOnly(const char* path) {
    StringTable table(6, 2);
    const auto start = std::chrono::steady_clock::now();
    ReadCsvFile(table, path);
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    std::printf("%.6f %d %d\n", seconds, table.RowCount(), table.ColCount());
    return 0;
}

// Runs argv and returns its first line of output; peakKiB gets its peak resident size.
std::string RunChild(const std::vector<std::string>& args, long& peakKiB) {
    int out[2];
    if (::pipe(out) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--read") return ReadOnly(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "--touch") return TouchOnly(argv[2]);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string path = folder + "/veltrane-csv-bench.csv";

    // The machine may be shared, so every timing is the best of a few runs.
    const int runs = 3;
    double writeSeconds = 1e9;
    double formatSeconds = 1e9;
    {
        StringTable table(6, rows);
        Fill(table, rows);
        for (int run = 0; run < runs; ++run) {
            auto start = std::chrono::steady_clock::now();
            WriteCsvFile(table, path, CsvMarkup::Remove);
            writeSeconds = std::min(writeSeconds, Seconds(std::chrono::steady_clock::now() - start));
            // The same table to a device that stores nothing: the formatting alone.
            start = std::chrono::steady_clock::now();
            WriteCsvFile(table, "/dev/null", CsvMarkup::Remove);
            formatSeconds = std::min(formatSeconds, Seconds(std::chrono::steady_clock::now() - start));
        }
    }
    struct stat st {};
    ::stat(path.c_str(), &st);
    const double megabytes = static_cast<double>(st.st_size) / 1e6;

    long ourPeakKiB = 0;
    double readSeconds = 1e9;
    int readRows = 0;
    int readCols = 0;
    for (int run = 0; run < runs; ++run) {
        double seconds = 0;
        long peak = 0;
        std::sscanf(RunChild({"/proc/self/exe", "--read", path}, peak).c_str(), "%lf %d %d", &seconds, &readRows,
                    &readCols);
        readSeconds = std::min(readSeconds, seconds);
        ourPeakKiB = std::max(ourPeakKiB, peak);
    }
    double touchSeconds = 1e9;
    for (int run = 0; run < runs; ++run) {
        long peak = 0;
        touchSeconds = std::min(
            touchSeconds,
            std::atof(RunChild({"/proc/self/exe", "--touch", std::to_string(ourPeakKiB * 1024)}, peak).c_str()));
    }
    long pythonPeakKiB = 0;
    double pythonSeconds = 1e9;
    int pythonRows = 0;
    for (int run = 0; run < 2; ++run) {
        double seconds = 0;
        std::sscanf(RunChild({"python3", VELTRANE_CSV_PY_READER, path}, pythonPeakKiB).c_str(), "%lf %d", &seconds,
                    &pythonRows);
        pythonSeconds = std::min(pythonSeconds, seconds);
    }

    std::printf("file:   %s, %.1f MB, %d rows x 6 columns; best of %d runs\n", path.c_str(), megabytes, rows, runs);
    std::printf("write:  %.3f s, %.0f MB/s (goal >= 300), temporary file, fsync and rename included\n", writeSeconds,
                megabytes / writeSeconds);
    std::printf("        %.3f s, %.0f MB/s to /dev/null (formatting and write calls only)\n", formatSeconds,
                megabytes / formatSeconds);
    std::printf("read:   %.3f s, %.0f MB/s (goal >= 150), %d rows x %d columns\n", readSeconds, megabytes / readSeconds,
                readRows, readCols);
    std::printf("        touching as much fresh memory as the reader's peak takes %.3f s alone here;\n"
                "        the rest, about %.3f s, is parsing and filling the table (about %.0f MB/s)\n",
                touchSeconds, readSeconds - touchSeconds, megabytes / (readSeconds - touchSeconds));
    std::printf("memory: reader peak %.1f MiB = %.2f x file size (goal <= 4)\n", static_cast<double>(ourPeakKiB) / 1024,
                static_cast<double>(ourPeakKiB) * 1024 / static_cast<double>(st.st_size));
    std::printf("python: csv.reader into a list %.3f s (%d rows, peak %.1f MiB); ours is %.1fx as fast\n",
                pythonSeconds, pythonRows, static_cast<double>(pythonPeakKiB) / 1024, pythonSeconds / readSeconds);
    if (!(argc > 3 && std::string(argv[3]) == "--keep")) ::unlink(path.c_str());
    return readRows == rows && pythonRows == rows ? 0 : 1;
}
