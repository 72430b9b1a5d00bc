// The domain ranks download against a server of the test's own: answers that end short of the
// file they announce (on a gzip member boundary, where the cut file still reads as gzip), 416s,
// the resume after them, an import refused with and without a known size, and two downloads
// of one part at once. The import is the real one, over an index that is in use before.

#include "net/RanksDownload.h"
#include "store/RanksIndex.h"

#include "RawHttpServer.h"

#include "standin/DomainRanks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

namespace veltrane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRelease = "cc-test-2024";
const std::string kHeader = "#harmonicc_pos\t#harmonicc_val\t#pr_pos\t#pr_val\t#host_rev\t#n_hosts\n";

std::string DomainLines(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i)
        text += std::to_string(i) + "\t1.0\t" + std::to_string(i) + "\t" + std::to_string(i) + ".5E-9\tcom.site" +
                std::to_string(i) + "\t1\n";
    return text;
}

std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// How the server answers a request for the ranks file.
enum class Shape {
    Honest,       // the file from the asked byte on; 416 with the file's size past its end
    ShortOfTotal, // 206 announcing the whole file, whose body ends with the first gzip member
    RefusedBare,  // 416 without a Content-Range
    RefusedTotal, // 416 with the file's size, whatever is asked
    NoLength,     // 200, the body ended by closing the connection
    NoRanges,     // 200 with the whole file, whatever is asked
    HeldHalfway,  // honest, but stops halfway until released
};

class RanksDownloadTest : public testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("veltrane-ranks-download-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // An index in use: three domains of an older release.
        const std::string old = (dir / "old.gz").string();
        std::ofstream(old, std::ios::binary) << standin::GzipMember(kHeader + DomainLines(1, 3));
        std::string error;
        ASSERT_TRUE(ImportRanks(old, "older-release", RanksIndexPath(dir.string()), error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    RanksDownloadOutcome Download() {
        RanksDownloadSteps steps;
        steps.import = [this](const std::string& path, const std::string& release, std::string& error) {
            ++imports;
            return ImportRanks(path, release, RanksIndexPath(dir.string()), error);
        };
        return DownloadDomainRanks(server.Url(""), "http://127.0.0.1:1", kRelease, dir.string(), steps);
    }
    // The release and the domains of the index in use.
    std::string IndexInUse() const {
        std::string error;
        const auto index = RanksIndex::Open(RanksIndexPath(dir.string()), error);
        return index ? index->Info().release + " " + std::to_string(index->Info().domains) : error;
    }
    std::filesystem::path Part() const { return dir / (std::string(kRelease) + "-domain-ranks.txt.gz.part"); }
    void WritePart(const std::string& bytes) const { std::ofstream(Part(), std::ios::binary) << bytes; }
    std::string LastRange() {
        std::lock_guard lock(mutex);
        return ranges.empty() ? "none" : ranges.back();
    }

    void Answer(RawHttpServer::Connection& c);

    // Two gzip members: the header and 501 domains, then 502 more.
    const std::string firstMember = standin::GzipMember(kHeader + DomainLines(1, 501));
    std::string file = firstMember + standin::GzipMember(DomainLines(502, 1003));
    std::atomic<Shape> shape{Shape::Honest};
    std::atomic<int> requests{0};
    std::atomic<bool> halfwaySent{false};
    std::atomic<bool> released{false};
    std::mutex mutex;
    std::vector<std::string> ranges; // the Range header of each request, "" for none
    int imports = 0;
    std::filesystem::path dir;
    RawHttpServer server{[this](RawHttpServer::Connection& c) { Answer(c); }};
};

std::string RangeHeader(std::string head) {
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::size_t at = head.find("\r\nrange: ");
    return at == std::string::npos ? "" : head.substr(at + 9, head.find("\r\n", at + 2) - at - 9);
}

void RanksDownloadTest::Answer(RawHttpServer::Connection& c) {
    if (c.target().find("/projects/hyperlinkgraph/") != 0) {
        c.Send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    const Shape answer = shape.load(); // first: what the test set before it is seen after it
    ++requests;
    const std::string range = RangeHeader(c.head());
    {
        std::lock_guard lock(mutex);
        ranges.push_back(range);
    }
    const std::size_t from = range.starts_with("bytes=") ? std::stoul(range.substr(6)) : 0;
    const std::string size = std::to_string(file.size());
    const auto partial = [&](std::size_t end) {
        return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
               std::to_string(end - 1) + "/" + size + "\r\nContent-Length: " + std::to_string(end - from) + "\r\n\r\n";
    };
    const std::string refused =
        "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + size + "\r\nContent-Length: 0\r\n\r\n";
    switch (answer) {
    case Shape::Honest:
        if (from >= file.size())
            c.Send(refused);
        else if (from == 0)
            c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n\r\n" + file);
        else
            c.Send(partial(file.size()) + file.substr(from));
        break;
    case Shape::ShortOfTotal:
        c.Send(partial(firstMember.size()) + firstMember.substr(from));
        break;
    case Shape::RefusedBare:
        c.Send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 5\r\n\r\nnope\n");
        break;
    case Shape::RefusedTotal:
        c.Send(refused);
        break;
    case Shape::NoLength:
        c.Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + file);
        break;
    case Shape::NoRanges:
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n\r\n" + file);
        break;
    case Shape::HeldHalfway: {
        const std::size_t half = file.size() / 2;
        if (!c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n\r\n" + file.substr(0, half))) return;
        halfwaySent = true;
        while (!released && c.Pause(10ms)) {
        }
        c.Send(file.substr(half));
        break;
    }
    }
}

TEST_F(RanksDownloadTest, AnAnswerShortOfItsDeclaredTotalIsKeptAndResumedNotImported) {
    // The cut part is itself a readable ranks file: only the declared total tells it is short.
    std::string error;
    const std::string cut = (dir / "cut.gz").string();
    std::ofstream(cut, std::ios::binary) << firstMember;
    ASSERT_TRUE(ImportRanks(cut, "cut", (dir / "scratch" / "cut.idx").string(), error)) << error;

    const std::string cutAt = std::to_string(firstMember.size());
    const struct {
        const char* what;
        std::size_t partBefore;
    } cases[] = {{"a fresh download", 0}, {"a resumed download", 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.partBefore > 0) WritePart(file.substr(0, c.partBefore));
        const std::string inUse = IndexInUse();
        shape = Shape::ShortOfTotal;
        const RanksDownloadOutcome shortOne = Download();
        EXPECT_EQ(shortOne.end, FileDownloadEnd::Failed);
        EXPECT_NE(shortOne.error.find("ended its answer at byte " + cutAt + " of " + std::to_string(file.size())),
                  std::string::npos)
            << shortOne.error;
        EXPECT_EQ(imports, 0);
        EXPECT_EQ(IndexInUse(), inUse);
        EXPECT_EQ(shortOne.partBytes, firstMember.size());
        EXPECT_EQ(FileText(Part()), firstMember);

        shape = Shape::Honest;
        const RanksDownloadOutcome resumed = Download();
        EXPECT_EQ(resumed.end, FileDownloadEnd::Complete) << resumed.error;
        EXPECT_EQ(LastRange(), "bytes=" + cutAt + "-");
        EXPECT_EQ(imports, 1);
        EXPECT_EQ(IndexInUse(), std::string(kRelease) + " 1003");
        EXPECT_FALSE(std::filesystem::exists(Part()));
        imports = 0;
    }
}

TEST_F(RanksDownloadTest, ARefusedOrIgnoredRangeImportsOnlyTheWholeFile) {
    const std::string size = std::to_string(file.size());
    const struct {
        const char* what;
        Shape shape;
        std::string part;
        std::string says; // in the error; empty: imported
    } cases[] = {
        {"416 without a size, part short", Shape::RefusedBare, firstMember, "(HTTP 416) without saying how large"},
        {"416 with the size, part short", Shape::RefusedTotal, firstMember, "though it has " + size + " bytes"},
        {"416 with the size, part too long", Shape::Honest, file + "junk", "more than the " + size},
        {"416 with the size, part whole", Shape::Honest, file, ""},
        {"no ranges: the whole file in place of the part", Shape::NoRanges, "junk", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WritePart(c.part);
        shape = c.shape;
        const RanksDownloadOutcome outcome = Download();
        if (c.shape != Shape::NoRanges) {
            EXPECT_EQ(LastRange(), "bytes=" + std::to_string(c.part.size()) + "-");
        }
        if (c.says.empty()) {
            EXPECT_EQ(outcome.end, FileDownloadEnd::Complete) << outcome.error;
            EXPECT_EQ(IndexInUse(), std::string(kRelease) + " 1003");
            EXPECT_FALSE(std::filesystem::exists(Part()));
            continue;
        }
        EXPECT_EQ(outcome.end, FileDownloadEnd::Failed);
        EXPECT_NE(outcome.error.find(c.says), std::string::npos) << outcome.error;
        EXPECT_EQ(imports, 0);
        EXPECT_EQ(IndexInUse(), "older-release 3");
        EXPECT_EQ(FileText(Part()), c.part) << "the part stays as it was";
    }
}

TEST_F(RanksDownloadTest, AFileThatWillNotImportIsRemovedOnlyWhenKnownWhole) {
    // The server's file is no ranks file; with a length it is known to be all there is.
    file = standin::GzipMember("no header here\n");
    for (const Shape s : {Shape::Honest, Shape::NoLength}) {
        shape = s;
        const RanksDownloadOutcome outcome = Download();
        EXPECT_EQ(outcome.end, FileDownloadEnd::Failed);
        EXPECT_NE(outcome.error.find("is not a domain ranks file"), std::string::npos) << outcome.error;
        EXPECT_EQ(IndexInUse(), "older-release 3");
        if (s == Shape::Honest) {
            EXPECT_FALSE(std::filesystem::exists(Part()));
        } else {
            EXPECT_NE(outcome.error.find("is kept"), std::string::npos) << outcome.error;
            EXPECT_EQ(FileText(Part()), file);
        }
    }
}

TEST_F(RanksDownloadTest, ASecondDownloadOfThePartIsRefusedAndLeavesItAlone) {
    shape = Shape::HeldHalfway;
    RanksDownloadOutcome first;
    std::thread running([&] { first = Download(); });
    for (int i = 0; i < 1000 && !halfwaySent; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(halfwaySent);
    // Until the first has written what came: the server sent half.
    for (int i = 0; i < 1000 && std::filesystem::file_size(Part()) < file.size() / 2; ++i)
        std::this_thread::sleep_for(10ms);

    const RanksDownloadOutcome second = Download();
    EXPECT_EQ(second.end, FileDownloadEnd::Failed);
    EXPECT_NE(second.error.find("another download is writing " + Part().string()), std::string::npos) << second.error;
    EXPECT_EQ(second.partBytes, 0u);
    EXPECT_EQ(requests, 1) << "the second asked for nothing";
    EXPECT_EQ(FileText(Part()), file.substr(0, file.size() / 2));

    released = true;
    running.join();
    EXPECT_EQ(first.end, FileDownloadEnd::Complete) << first.error;
    EXPECT_EQ(imports, 1);
    EXPECT_EQ(IndexInUse(), std::string(kRelease) + " 1003");
    EXPECT_FALSE(std::filesystem::exists(Part()));
}

TEST(ContentRange, ReadsTheThreeFormsAndNothingElse) {
    const struct {
        const char* text;
        const char* read; // "first-last/total", "*/total"; nullptr: refused
    } cases[] = {
        {"bytes 0-499/1234", "0-499/1234"},
        {"bytes 500-1233/1234 ", "500-1233/1234"},
        {"bytes 0-499/*", "0-499/0"},
        {"bytes */1234", "*/1234"},
        {"bytes 5-3/10", nullptr},
        {"bytes 0-10/10", nullptr},
        {"bytes */*", nullptr},
        {"bytes 0-1/0", nullptr},
        {"bytes -1/2", nullptr},
        {"bytes 0-1/2x", nullptr},
        {"items 0-1/2", nullptr},
        {"bytes 0-99999999999999999999/*", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto range = ParseContentRange(c.text);
        if (!c.read) {
            EXPECT_FALSE(range) << c.text;
            continue;
        }
        ASSERT_TRUE(range) << c.text;
        EXPECT_EQ((range->hasRange ? std::to_string(range->first) + "-" + std::to_string(range->last) : "*") + "/" +
                      std::to_string(range->total),
                  c.read)
            << c.text;
    }
}

} // namespace
} // namespace veltrane
