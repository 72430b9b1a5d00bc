// The charts window of the deep link window: opened by Charts, following a run to its end
// and an import, and saving the chart on show as a picture.

#include "DeepLinkWindowFixture.h"
#include "LinkingPagesServer.h"

#include "deeplink/LinkCheckCharts.h"
#include "deeplink/LinkRunTable.h"
#include "gui/ChartsWindow.h"

#include <QAbstractItemModel>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QPieSeries>
#include <QPieSlice>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace veltrane {

namespace {

using Slices = std::vector<std::pair<std::string, int>>;
using Table = std::vector<std::vector<std::string>>;

// The entity and the nested tag test how link text is read: the run is expected to report it as
// "site & link", decoded, without the tag and in lower case.
const std::string kLinkPage =
    "<html><body><p>Friends</p><a href=\"http://site.test/deep\">Site &amp; <b>Link</b></a></body></html>";
const std::string kGardenPage = "<html><body><a href=\"http://site.test/\">Garden tools</a></body></html>";

class ChartsTest : public DeepLinkWindowTest {
protected:
    // The host is set before the base SetUp, as the other fixture does in its constructor. The URL
    // box can be filled only afterwards, when the window's widgets can be looked up.
    void SetUp() override {
        hosts.pageRank = server.hostPort();
        DeepLinkWindowTest::SetUp();
        Child<QLineEdit>("cbURL")->setText(QStringLiteral("site.test"));
    }
    // Looked up at each call and not kept. The tests click Charts before they use it.
    ChartsWindow* Charts() const { return NamedChild<ChartsWindow>(*window, "ChartsWindow"); }
    // What the drawn donut holds: each slice's label and value.
    Slices DrawnSlices() const {
        Slices slices;
        const auto series = Charts()->ChartView("linkTexts")->chart()->series();
        // A chart without exactly one series gives an empty list, which the tests read as no
        // slices drawn. The cast below relies on this page drawing a pie.
        if (series.size() != 1) return slices;
        for (QPieSlice* slice : static_cast<QPieSeries*>(series[0])->slices())
            slices.emplace_back(slice->label().toStdString(), static_cast<int>(slice->value()));
        return slices;
    }
    // Reads the bars from the Qt chart itself, while ShownStatusBars reads the data behind it.
    // Comparing the two shows that the drawing has kept up with the data.
    std::vector<double> DrawnStatusBars() const {
        std::vector<double> values;
        const auto series = Charts()->ChartView("statuses")->chart()->series();
        if (series.size() != 1) return values;
        // value(0) gives null when the series has no bar set, and the loop condition then leaves
        // the result empty.
        QBarSet* set = static_cast<QBarSeries*>(series[0])->barSets().value(0);
        for (int i = 0; set && i < set->count(); ++i)
            values.push_back(set->at(i));
        return values;
    }
    std::vector<double> ShownStatusBars() const {
        const Chart* chart = Charts()->ShownChart("statuses");
        return chart && !chart->sets.empty() ? chart->sets[0].values : std::vector<double>{};
    }
    // One folder for each process, created on first use; later calls find it there and return the
    // same path.
    std::filesystem::path TempDir() const {
        auto dir = std::filesystem::temp_directory_path() / ("veltrane-charts-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }

    LinkingPagesServer server;
};

// Three pages link to the site, one links elsewhere and one host has no page set, so a single run
// gives three different outcomes. Each address has its own host, so none becomes a duplicate.
TEST_F(ChartsTest, ChartsFollowARunToItsEnd) {
    server.SetPage("a.localhost", {kLinkPage});
    server.SetPage("b.localhost", {kLinkPage});
    server.SetPage("c.localhost", {kGardenPage});
    server.SetPage("nolink.localhost", {"<html><body><a href=\"http://elsewhere.test/\">x</a></body></html>"});
    for (const char* host : {"a.localhost", "b.localhost", "c.localhost", "nolink.localhost", "missing.localhost"})
        Results().AddResultRow({server.PageUrl(host)});

    Click("bCharts");
    ASSERT_TRUE(Charts()->isVisible());
    EXPECT_EQ(Charts()->parent(), window.get());
    EXPECT_TRUE(Charts()->isWindow());
    // The bars stand in the order OK, Duplicate, Link Not Found, Download Error, not checked. All
    // five rows start in the last one.
    EXPECT_EQ(ShownStatusBars(), (std::vector<double>{0, 0, 0, 0, 5})); // listed, not checked yet
    EXPECT_TRUE(DrawnSlices().empty());
    // No such chart while the table has only its four basic columns.
    EXPECT_EQ(Charts()->ShownChart("linkDetails"), nullptr);

    // Starts the run by its timer instead of the Check List button. The timer stops itself when
    // the run is over, which is what the wait looks for.
    Child<QTimer>("Timer3")->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Child<QTimer>("Timer3")->isActive(); }, 30000));

    // The run's end redraws the charts at once, from the tables it leaves.
    ASSERT_EQ(Rows(Occurrences()), (Table{{"site & link", "2"}, {"garden tools", "1"}}));
    // The charts lay labels out as rich text, so the page's "&" is drawn from "&amp;".
    EXPECT_EQ(DrawnSlices(), (Slices{{"site &amp; link  66.7%", 2}, {"garden tools  33.3%", 1}}));
    // a, b and c are OK, nolink has no link to the site, and missing could not be loaded: 3 + 1 +
    // 1 gives the five rows, with none left unchecked.
    EXPECT_EQ(ShownStatusBars(), (std::vector<double>{3, 0, 1, 1, 0}));
    EXPECT_EQ(DrawnStatusBars(), ShownStatusBars());
    // The workers' results are the typed rows, and the grid shows their cells.
    const LinkRunTable& typed = window->LinkTable();
    // The typed table has no title row but numbers its rows from 1, so the same row number fits
    // both tables and only the counts differ by one.
    ASSERT_EQ(typed.RowCount(), Results().RowCount() - 1);
    for (int row = 1; row <= typed.RowCount(); ++row) {
        EXPECT_TRUE(typed.RowIsTyped(row)) << row;
        EXPECT_EQ(typed.Cells(row), Results().Row(row)) << row;
    }
}

// The charts count what the table shows, however its cells came: an import, a hand edit in
// the grid or a cell written by a script.
TEST_F(ChartsTest, ChartsAgreeWithTheTableAfterAnImportAndAHandEdit) {
    // Opened before the import, so the charts have to follow the table and are not simply built
    // from the finished one.
    Click("bCharts");
    const auto file = TempDir() / "edited.csv";
    // The four rows are a plain link, a nofollow link whose anchor text differs in case, a status
    // the program does not know, and a page not checked yet.
    std::ofstream(file, std::ios::binary)
        << "URL,Status,Link Text,PageRank,HTTP Status,Final URL,Rel,Robots,Link Type,Anchor Text\r\n"
           "http://a/,OK,cheap,3,200,http://a/,\"\",\"\",text,cheap\r\n"
           "http://b/,OK,cheap,-,200,http://b/,nofollow,\"\",text,Cheap\r\n"
           "http://c/,Checked by hand,\"\",-,200,http://c/,\"\",none,\"\",\"\"\r\n"
           "http://d/,\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"\r\n";
    script.pathAnswers.push_back(file.string());
    Click("TBXButton4");
    // Compares three layers after each step: the grid's cells with the typed rows, the charts'
    // data with charts computed afresh from those rows, and the drawn bars with the data. A failed
    // ASSERT leaves only the lambda, so the test itself goes on to its next step.
    const auto agree = [this](const char* step) {
        const LinkRunTable& typed = window->LinkTable();
        ASSERT_EQ(typed.RowCount(), Results().RowCount() - 1) << step;
        for (int row = 1; row <= typed.RowCount(); ++row)
            EXPECT_EQ(typed.Cells(row), Results().Row(row)) << step << " row " << row;
        const Chart* details = Charts()->ShownChart("linkDetails");
        ASSERT_NE(details, nullptr) << step;
        EXPECT_EQ(details->sets, LinkDetailsChart(typed)->sets) << step;
        EXPECT_EQ(ShownStatusBars(), StatusChart(typed).sets[0].values) << step;
        EXPECT_EQ(DrawnStatusBars(), ShownStatusBars()) << step;
    };
    agree("import");
    // Rows 1 and 2 are OK and row 4 is unchecked, so the bars add up to three for four rows.
    EXPECT_EQ(ShownStatusBars(), (std::vector<double>{2, 0, 0, 0, 1})); // "Checked by hand" counts nowhere
    EXPECT_EQ(Charts()->ShownChart("linkDetails")->sets[1].values, (std::vector<double>{0, 0, 0, 0, 2, 1}));
    // Both links share the Link Text "cheap", so they make one slice of 2 out of 2. The "Cheap" in
    // the Anchor Text column does not split it, and rows with an empty Link Text are left out of
    // the total.
    EXPECT_EQ(DrawnSlices(), (Slices{{"cheap  100.0%", 2}}));

    // Row 2 found no link after all, row 4 was checked: the charts follow at once.
    QAbstractItemModel* model = window->ResultsTable()->model();
    // The model counts rows from 0 without the titles, so index 1 is table row 2 and index 3 is
    // row 4. Columns are the same in both: 1 is Status and 8 is Link Type.
    ASSERT_TRUE(model->setData(model->index(1, 1), QStringLiteral("Link Not Found"), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(1, 8), QString(), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(3, 1), QStringLiteral(" Duplicate "), Qt::EditRole));
    agree("hand edit");
    // Row 1 is still OK, row 4 now counts as Duplicate in spite of its blanks, and row 2 is Link
    // Not Found. Row 3 still counts nowhere, and the unchecked bar falls to 0.
    EXPECT_EQ(ShownStatusBars(), (std::vector<double>{1, 1, 1, 0, 0}));
    EXPECT_EQ(Charts()->ShownChart("linkDetails")->sets[0].values, (std::vector<double>{1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Results().Cell(1, 4), " Duplicate ");
    EXPECT_FALSE(window->LinkTable().RowIsTyped(4)); // kept as typed in, blanks and all

    // A cell written other than through the grid's editor is read on the next redraw.
    Results().SetCell(1, 1, "Download Error");
    // This write does not pass through the model's setData, so the charts are not expected to be
    // right at once and the test waits. Row 1 moves from the OK bar to Download Error.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShownStatusBars() == std::vector<double>{0, 1, 1, 1, 0}; }, 5000));
    agree("script");
    std::filesystem::remove(file);
}

TEST_F(ChartsTest, ImportRedrawsTheChartsAndDetailColumnsAddTheirChart) {
    Click("bCharts");
    const auto plain = TempDir() / "plain.csv";
    std::ofstream(plain, std::ios::binary) << "URL,Status,Link Text,PageRank\r\n"
                                              "http://a/,OK,cheap flights,3\r\n"
                                              "http://b/,OK,cheap flights,2\r\n"
                                              "http://c/,OK,Rome,1\r\n"
                                              "http://d/,Download Error,\"\",\r\n";
    script.pathAnswers.push_back(plain.string());
    Click("TBXButton4");
    // Three rows have a link text, two of them the same: 2 of 3 is 66.7%. The failed row has none
    // and takes no share. "Rome" keeps its capital, as an import takes the text as written.
    EXPECT_EQ(DrawnSlices(), (Slices{{"cheap flights  66.7%", 2}, {"Rome  33.3%", 1}}));
    EXPECT_EQ(ShownStatusBars(), (std::vector<double>{3, 0, 0, 1, 0}));
    EXPECT_EQ(Charts()->ShownChart("linkDetails"), nullptr);

    const auto detailed = TempDir() / "details.csv";
    std::ofstream(detailed, std::ios::binary)
        << "URL,Status,Link Text,PageRank,HTTP Status,Final URL,Rel,Robots,Link Type\r\n"
           "http://a/,OK,cheap flights,3,200,http://a/,\"\",\"\",text\r\n"
           "http://b/,OK,cheap flights,2,200,http://b/,nofollow ugc,noindex,text\r\n"
           "http://c/,Link Not Found,\"\",1,200,http://c/,\"\",\"\",\"\"\r\n";
    // Empties the table, so that none of the first file's rows or columns can stand in for what
    // the second import brings.
    Results().Reset();
    script.pathAnswers.push_back(detailed.string());
    Click("TBXButton4");
    // A file written before Anchor Text came is read too; the column comes back empty.
    ASSERT_EQ(Results().ColCount(), 10);
    EXPECT_EQ(Results().Cell(9, 0), "Anchor Text");
    // Link Type still sits in its own column, so filling in the absent last column has not shifted
    // the others.
    EXPECT_EQ(Results().Cell(8, 2), "text");
    EXPECT_EQ(Results().Cell(9, 2), "");
    const Chart* details = Charts()->ShownChart("linkDetails");
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->sets[0].values, (std::vector<double>{1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(details->sets[1].values, (std::vector<double>{0, 0, 0, 0, 2, 1}));
    EXPECT_TRUE(Messages().empty());
}

// Two saves go through the same button, and the extension of the chosen path decides the format.
TEST_F(ChartsTest, SavePictureWritesPngOrSvgAndReportsAFailure) {
    Results().AddResultRow({"http://a/", "OK", "cheap flights", "3"});
    Click("bCharts");
    // The button saves the chart on show, so the page has to be chosen first.
    ASSERT_TRUE(Charts()->ShowPage("statuses"));

    const auto png = TempDir() / "statuses.png";
    // The capitals check that the extension is recognised whatever its case.
    const auto svg = TempDir() / "statuses.SVG";
    // A picture left from an earlier run must not make the checks below pass.
    std::filesystem::remove(png);
    std::filesystem::remove(svg);
    for (const auto& path : {png, svg}) {
        script.pathAnswers.push_back(path.string());
        NamedChild<QPushButton>(*Charts(), "bSavePicture")->click();
    }
    const QImage picture(QString::fromStdString(png.string()));
    // An image that fails to load has size 0 by 0, so this also catches a picture that is missing
    // or unreadable.
    EXPECT_EQ(picture.size(), Charts()->ChartView("statuses")->size());
    std::ifstream in(svg, std::ios::binary);
    std::stringstream drawing;
    drawing << in.rdbuf();
    EXPECT_NE(drawing.str().find("<svg"), std::string::npos);
    EXPECT_NE(drawing.str().find(">Duplicate<"), std::string::npos); // drawn as text, not as a picture
    EXPECT_TRUE(Messages().empty());

    // The folder is never created, so the save must fail; the message names the full path that was
    // chosen.
    const auto nowhere = TempDir() / "missing-folder" / "x.png";
    script.pathAnswers.push_back(nowhere.string());
    NamedChild<QPushButton>(*Charts(), "bSavePicture")->click();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot save the picture to " + nowhere.string() + "."});
}

} // namespace

} // namespace veltrane
