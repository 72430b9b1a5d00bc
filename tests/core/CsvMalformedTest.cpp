#include "CsvTestFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace veltrane {

namespace {

// Lines as the reader counts them: split at LF with CRs ignored, up to a line that starts
// with Ctrl-Z; a trailing piece without LF counts if anything but CRs is in it.
int LinesIn(const std::string& bytes) {
    int lines = 0;
    std::string line;
    auto endLine = [&] {
        if (!line.empty() && line[0] == '\x1A') return false;
        ++lines;
        line.clear();
        return true;
    };
    for (const char c : bytes) {
        if (c == '\n') {
            if (!endLine()) return lines;
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) endLine();
    return lines;
}

// Any bytes at all, weighted towards the ones the reader acts on.
TEST(CsvMalformed, BinaryJunkReadsWithoutHarm) {
    const std::string special = "\",;#\t|@*-+&\r\n\x0B\x1A";
    ScratchFolder folder;
    const std::string path = folder.File("junk.csv");
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::string bytes(256 * 1024, '\0');
        for (auto& b : bytes)
            b = random() % 3 == 0 ? special[random() % special.size()] : static_cast<char>(random() % 256);
        // One in two files without Ctrl-Z, so that the whole file is read.
        if (seed % 2 == 0)
            for (auto& b : bytes)
                if (b == '\x1A') b = 'z';
        WriteBytes(path, bytes);
        StringTable table(6, 2);
        ReadCsvFile(table, path);
        EXPECT_EQ(table.RowCount(), std::max(LinesIn(bytes), 1));
        EXPECT_GE(table.ColCount(), 6);
    }
}

// A quadratic split (rescanning the rest of the line for every field) would not finish.
TEST(CsvMalformed, FiftyMegabyteLine) {
    const std::string unit = R"("quoted, with ""quotes"" and commas",plain-text field,)";
    const std::size_t units = 50'000'000 / unit.size();
    std::string bytes;
    bytes.reserve(units * unit.size());
    for (std::size_t i = 0; i < units; ++i)
        bytes += unit;
    ScratchFolder folder;
    WriteBytes(folder.File("long.csv"), bytes);
    bytes = {};
    StringTable table(6, 2);
    ReadCsvFile(table, folder.File("long.csv"));
    ASSERT_EQ(table.RowCount(), 1);
    ASSERT_EQ(table.ColCount(), static_cast<int>(2 * units));
    const int last = table.ColCount() - 1;
    EXPECT_EQ(table.Cell(0, 0), "quoted, with \"quotes\" and commas");
    EXPECT_EQ(table.Cell(1, 0), "plain-text field");
    EXPECT_EQ(table.Cell(last - 1, 0), "quoted, with \"quotes\" and commas");
    EXPECT_EQ(table.Cell(last, 0), "plain-text field");
}

TEST(CsvMalformed, LineOfCommasWidensInLinearTime) {
    ScratchFolder folder;
    WriteBytes(folder.File("commas.csv"), std::string(5'000'000, ',') + "x\r\n");
    StringTable table(6, 2);
    ReadCsvFile(table, folder.File("commas.csv"));
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.ColCount(), 5'000'001);
    EXPECT_EQ(table.Cell(5'000'000, 0), "x");
}

TEST(CsvMalformed, FilesOfOnlyQuotes) {
    ScratchFolder folder;
    const std::string path = folder.File("quotes.csv");
    StringTable table(3, 2);

    // No delimiter: the outer pair goes, the rest un-doubles.
    WriteBytes(path, std::string(10'000'000, '"'));
    ReadCsvFile(table, path);
    EXPECT_EQ(table.RowCount(), 1);
    EXPECT_EQ(table.Cell(0, 0), std::string(4'999'999, '"'));

    // Many lines of quote runs around commas: every opening quote searches for its close.
    std::string lines;
    for (int i = 0; i < 20'000; ++i)
        lines += "\"\"\"\"\"\",\"\"\",\"\"\"\"\r\n";
    lines += std::string(1'000'000, '"') + "," + std::string(1'000'001, '"') + "\r\n";
    WriteBytes(path, lines);
    ReadCsvFile(table, path);
    EXPECT_EQ(table.RowCount(), 20'001);
    // The second field opens with a quote that an even run follows, so it closes only at
    // the end of the line.
    EXPECT_EQ(table.Row(0), (std::vector<std::string>{"\"\"", "\",\"", ""}));
    EXPECT_EQ(table.Cell(0, 20'000), std::string(499'999, '"'));
    EXPECT_EQ(table.Cell(1, 20'000), std::string(499'999, '"'));
}

} // namespace

} // namespace veltrane
