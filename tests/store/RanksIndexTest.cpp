#include "store/RanksIndex.h"

#include "standin/DomainRanks.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace veltrane {
namespace {

const std::string kHeader = "#harmonicc_pos\t#harmonicc_val\t#pr_pos\t#pr_val\t#host_rev\t#n_hosts\n";

class RanksIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("veltrane-ranks-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        indexPath = (dir / "ranks" / "domain-ranks.idx").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    bool Import(const std::string& path, const std::string& release, std::string& error) {
        return ImportRanks(path, release, indexPath, error);
    }
    std::unique_ptr<RanksIndex> Open() {
        std::string error;
        auto index = RanksIndex::Open(indexPath, error);
        EXPECT_TRUE(index) << error;
        return index;
    }

    std::filesystem::path dir;
    std::string indexPath;
};

TEST_F(RanksIndexTest, ImportsReversedNamesWithTheirFiguresAndPlaces) {
    // pr_val 1e-9 .. 1e-3: the smallest gives 0, the largest 10, 1e-6 lies halfway (5).
    const std::string text = kHeader +
                             "1\t3.0E7\t1\t1.0E-3\tcom.example\t40\r\n"
                             "2\t2.9E7\t3\t1.0E-6\tuk.co.bbc\t12\n"
                             "3\t2.8E7\t4\t1.0E-9\tORG.Wikipedia\t7\n"
                             "\n"
                             "4\t2.7E7\t2\t3.2E-5\tlocalhost.garden-tools\t1"; // no line end at the end
    std::string error;
    ASSERT_TRUE(Import(Write("cc-main-2024-feb-apr-may-domain-ranks.txt.gz", standin::GzipMember(text)), "cc-main-2024", error))
        << error;
    const auto index = Open();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Info().release, "cc-main-2024");
    EXPECT_EQ(index->Info().domains, 4u);
    EXPECT_GT(index->Info().importedAt, 1'600'000'000);
    const struct {
        const char* domain;
        int figure;
        std::uint32_t prPos;
    } cases[] = {
        {"example.com", 10, 1},
        {"bbc.co.uk", 5, 3},
        {"wikipedia.org", 0, 4},
        {"garden-tools.localhost", 8, 2}, // 10 * ln(32000) / ln(1e6) = 7.51
    };
    for (const auto& c : cases) {
        const auto rank = index->Find(ReversedDomain(c.domain));
        ASSERT_TRUE(rank) << c.domain;
        EXPECT_EQ(rank->figure, c.figure) << c.domain;
        EXPECT_EQ(rank->prPos, c.prPos) << c.domain;
    }
    EXPECT_FALSE(index->Find("com.examples"));
    EXPECT_FALSE(index->Find("example.com")) << "names are looked up reversed";
    EXPECT_FALSE(index->Find(""));
    EXPECT_EQ(ReleaseOfRanksFile("/x/cc-main-2024-feb-apr-may-domain-ranks.txt.gz"), "cc-main-2024-feb-apr-may");
    EXPECT_EQ(ReleaseOfRanksFile("ranks.gz"), "ranks.gz");
}

TEST_F(RanksIndexTest, FindsEveryDomainOfALargeFileAndNoOther) {
    std::mt19937_64 random(7);
    std::string text = kHeader;
    const int count = 60000;
    for (int i = 1; i <= count; ++i)
        text += std::to_string(i) + "\t1.0\t" + std::to_string(count + 1 - i) + "\t" + std::to_string(i) +
                ".5E-9\tcom.site" + std::to_string(random()) + "\t1\n";
    std::string error;
    ASSERT_TRUE(Import(Write("big.gz", standin::GzipMember(text)), "big", error)) << error;
    const auto index = Open();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Info().domains, static_cast<std::uint64_t>(count));
    // 12 bytes a domain and the header.
    EXPECT_EQ(std::filesystem::file_size(indexPath), 128u + 12u * count);
    random.seed(7);
    for (int i = 1; i <= count; ++i) {
        const auto rank = index->Find("com.site" + std::to_string(random()));
        ASSERT_TRUE(rank) << i;
        ASSERT_EQ(rank->prPos, static_cast<std::uint32_t>(count + 1 - i));
    }
    for (int i = 0; i < 1000; ++i)
        ASSERT_FALSE(index->Find("com.absent" + std::to_string(random())));
}

TEST_F(RanksIndexTest, ABadFileGivesAClearMessageAndKeepsThePreviousIndex) {
    std::string error;
    ASSERT_TRUE(Import(Write("good.gz", standin::GzipMember(kHeader + "1\t1\t1\t1.0E-3\tcom.example\t1\n")), "previous", error))
        << error;
    std::string many = kHeader;
    for (int i = 1; i <= 20000; ++i)
        many += std::to_string(i) + "\t1\t" + std::to_string(i) + "\t1.0E-7\tcom.domain" + std::to_string(i) + "\t1\n";
    const std::string whole = standin::GzipMember(many);
    std::string corrupt = whole;
    for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i)
        corrupt[i] = static_cast<char>(~corrupt[i]);
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"plain.txt.gz", kHeader + "1\t1\t1\t1.0E-3\tcom.example\t1\n", "is not a gzip file"},
        {"empty.gz", "", "is not a gzip file (it is empty)"},
        {"nothing.gz", standin::GzipMember(""), "is not a domain ranks file: it holds no text"},
        {"header-only.gz", standin::GzipMember(kHeader), "holds no domains"},
        {"other.gz", standin::GzipMember("url\ttitle\nhttp://x/\tX\n"), "is not a domain ranks file"},
        {"few.gz", standin::GzipMember(kHeader + "1\t1\t1\t1.0E-3\tcom.example\t1\n2\t1\t2\t1.0E-4\tcom.short\n"),
         "line 3: 5 fields where 6 are needed"},
        {"value.gz", standin::GzipMember(kHeader + "1\t1\t1\tlots\tcom.example\t1\n"), "line 2: #pr_val is not a number"},
        {"zero.gz", standin::GzipMember(kHeader + "1\t1\t1\t0\tcom.example\t1\n"), "line 2: #pr_val is not a number above 0"},
        {"position.gz", standin::GzipMember(kHeader + "1\t1\t-4\t1.0E-3\tcom.example\t1\n"), "line 2: #pr_pos"},
        {"long-line.gz", standin::GzipMember(kHeader + "1\t1\t1\t1.0E-3\tcom." + std::string(5000, 'a') + "\t1\n"),
         "line 2: a line of more than 4096 bytes"},
        {"long-first-line.gz", standin::GzipMember(std::string(10000, '#')), "line 1: a line of more than 4096 bytes"},
        {"truncated.gz", whole.substr(0, whole.size() / 2), "truncated or corrupt gzip"},
        {"corrupt.gz", corrupt, "truncated or corrupt gzip"},
    };
    for (const auto& c : cases) {
        error.clear();
        const std::string path = Write(c.name, c.bytes);
        EXPECT_FALSE(Import(path, "broken", error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(path), std::string::npos) << "names the file: " << error;
        const auto index = Open();
        ASSERT_TRUE(index) << c.name;
        EXPECT_EQ(index->Info().release, "previous") << c.name;
        EXPECT_TRUE(index->Find("com.example")) << c.name;
    }
    // No work file is left beside the index.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "ranks"), {}), 1);
}

// The peak resident size of this process so far, in bytes.
std::uint64_t PeakResident() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

TEST_F(RanksIndexTest, ALineOverTheBoundIsRefusedWithoutBeingHeld) {
    // 4096 bytes is the longest line taken.
    const std::string start = "1\t1\t1\t1.0E-3\tcom.";
    const std::string longest = start + std::string(4096 - start.size() - 2, 'a') + "\t1";
    ASSERT_EQ(longest.size(), 4096u);
    std::string error;
    ASSERT_TRUE(Import(Write("longest.gz", standin::GzipMember(kHeader + longest + "\r\n")), "longest", error)) << error;
    EXPECT_EQ(Open()->Info().domains, 1u);

    // 256 MiB without a line end, compressed piece by piece so that only the import could
    // hold it whole.
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string compressed;
    std::string piece = kHeader + start;
    piece.resize(1 << 20, 'a');
    char out[1 << 16];
    for (int i = 0; i < 256; ++i) {
        z.next_in = reinterpret_cast<Bytef*>(piece.data());
        z.avail_in = static_cast<uInt>(piece.size());
        const int flush = i == 255 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, flush);
            compressed.append(out, sizeof out - z.avail_out);
        } while (z.avail_out == 0);
        if (i == 0) piece.assign(1 << 20, 'a');
    }
    deflateEnd(&z);
    const std::string path = Write("endless-line.gz", compressed);
    compressed = std::string();
    const std::uint64_t before = PeakResident();
    error.clear();
    EXPECT_FALSE(Import(path, "endless", error));
    EXPECT_NE(error.find(path + " line 2: a line of more than 4096 bytes"), std::string::npos) << error;
    EXPECT_LT(PeakResident() - before, 32u << 20) << "the import held the line";
    EXPECT_EQ(Open()->Info().release, "longest");
}

TEST_F(RanksIndexTest, AFileThatIsNoIndexIsRefusedOnOpening) {
    std::string error;
    EXPECT_FALSE(RanksIndex::Open(indexPath, error));
    EXPECT_NE(error.find("no domain ranks imported"), std::string::npos) << error;
    std::filesystem::create_directories(dir / "ranks");
    const char* bad[] = {"", "short", "VLTRANKS but not an index of any version, nor long enough for one"};
    for (const char* bytes : bad) {
        std::ofstream(indexPath, std::ios::binary) << bytes;
        error.clear();
        EXPECT_FALSE(RanksIndex::Open(indexPath, error)) << bytes;
        EXPECT_NE(error.find("not a domain ranks index"), std::string::npos) << error;
    }
}

} // namespace
} // namespace veltrane
