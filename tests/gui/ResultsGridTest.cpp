#include "gui/ResultsGrid.h"

#include "core/CsvFile.h"
#include "gui/ChartDrawing.h"
#include "gui/GridCellPainter.h"
#include "gui/GridLook.h"
#include "gui/ResultsGridModel.h"
#include "gui/Shell.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <QChartView>
#include <QValueAxis>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

namespace veltrane {

namespace {

const std::vector<std::string> kMainTitles = {"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"};
const std::vector<int> kMainWidths = {20, 160, 160, 89, 85, 64};

// The main window's rule: its own bold sits in the rows without a result's ordinal.
bool RowsWithoutOrdinal(const StringTable& table, int col, int row) {
    return row >= 1 && col >= 1 && table.Cell(0, row).empty();
}

// Model tester complaints arrive as warnings; collect them so that a test can assert none came.
std::vector<std::string> modelComplaints;
void CollectModelComplaints(QtMsgType, const QMessageLogContext& context, const QString& message) {
    if (context.category && std::string(context.category) == "qt.modeltest")
        modelComplaints.push_back(message.toStdString());
}

class ShownGrid : public testing::Test {
protected:
    // Clicks land on link cells too; nothing may reach the desktop.
    void SetUp() override {
        Shell::SetHandler([this](const std::string& target) { opened.push_back(target); });
    }
    void TearDown() override { Shell::SetHandler({}); }
    std::vector<std::string> opened;

    void Show(ResultsGrid& grid, int width = 640, int height = 220) {
        grid.resize(width, height);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    static QPoint CellCentre(ResultsGrid& grid, int col, int tableRow) {
        return grid.visualRect(grid.model()->index(tableRow - 1, col)).center();
    }
    static QImage Grab(ResultsGrid& grid) {
        return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static QRect CellRect(ResultsGrid& grid, int col, int tableRow) {
        return grid.visualRect(grid.model()->index(tableRow - 1, col));
    }
};

TEST(ResultsGridModel, FollowsAppendsResetsAndBulkChangesConsistently) {
    ResultsGrid grid({"URL", "Status", "Link Text", "PageRank"}, {306, 81, 174, 51});
    modelComplaints.clear();
    const QtMessageHandler previous = qInstallMessageHandler(CollectModelComplaints);
    {
        QAbstractItemModelTester tester(grid.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
        QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(grid.model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(grid.model(), &QAbstractItemModel::dataChanged);
        QSignalSpy titles(grid.model(), &QAbstractItemModel::headerDataChanged);

        EXPECT_EQ(grid.model()->rowCount(), 1); // title row is the header, row 1 the empty body row
        grid.Table().AddResultRow({"http://a.localhost/", "OK"});
        grid.Table().AddResultRow({"http://b.localhost/", "Duplicate"});
        grid.AppendRow();
        grid.SetCell(2, 3, "link text");
        grid.SetCell(1, 0, "State");
        EXPECT_EQ(inserts.count(), 2);
        EXPECT_EQ(titles.count(), 1);
        EXPECT_EQ(grid.model()->rowCount(), 3);
        EXPECT_EQ(grid.model()->index(0, 1).data().toString(), "OK");
        EXPECT_EQ(grid.model()->index(2, 2).data().toString(), "link text");
        EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "State");
        EXPECT_EQ(resets.count(), 0);

        grid.Reset();
        EXPECT_EQ(resets.count(), 1);
        EXPECT_EQ(grid.model()->rowCount(), 1);
        EXPECT_TRUE(grid.Table().IsEmpty());

        // A bulk fill, nested the way window code nests it, is one reset and nothing else.
        inserts.clear();
        changes.clear();
        grid.SuspendRepaint();
        grid.SuspendRepaint();
        for (int i = 0; i < 2000; ++i)
            grid.Table().AddResultRow({"http://site" + std::to_string(i) + ".localhost/"});
        grid.ResumeRepaint();
        EXPECT_EQ(resets.count(), 1);
        grid.SetRowCount(1500);
        grid.ResumeRepaint();
        EXPECT_EQ(resets.count(), 2);
        EXPECT_EQ(inserts.count(), 0);
        EXPECT_EQ(changes.count(), 0);
        EXPECT_EQ(grid.model()->rowCount(), 1499);
        EXPECT_EQ(grid.model()->index(1498, 0).data().toString(), "http://site1498.localhost/");

        grid.SetRowCount(1); // only the title row: no body rows at all
        EXPECT_EQ(grid.model()->rowCount(), 0);
        grid.AppendRow();
        EXPECT_EQ(grid.model()->rowCount(), 1);
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(modelComplaints.empty()) << modelComplaints.front();
}

TEST(ResultsGridModel, EditsReachTheTableOnlyWhileEditable) {
    ResultsGrid grid({"URL", "Link Text", "PageRank"}, {303, 134, 58});
    grid.Table().AddResultRow({"http://a.localhost/", "old"});
    const QModelIndex cell = grid.model()->index(0, 1);
    EXPECT_TRUE(grid.model()->flags(cell).testFlag(Qt::ItemIsEditable));
    EXPECT_TRUE(grid.model()->setData(cell, QStringLiteral("Grüße"), Qt::EditRole));
    EXPECT_EQ(grid.Cell(1, 1), "Grüße");

    grid.SetEditable(false);
    EXPECT_FALSE(grid.model()->flags(cell).testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(grid.model()->setData(cell, QStringLiteral("new"), Qt::EditRole));
    EXPECT_EQ(grid.Cell(1, 1), "Grüße");
}

TEST_F(ShownGrid, LeftClickOpensLinkCellsOnlyAndRightClickEdits) {
    ResultsGrid grid({"URL", "Status", "Link Text", "PageRank"}, {200, 81, 174, 51});
    grid.Table().AddResultRow({"http://a.localhost:8180/page?q=a b", "OK", "<b>http://bold.localhost/</b>", "3"});
    grid.Table().AddResultRow({"ftp://files.localhost/", "Link Not Found", "mailto:me@example.com", ""});
    Show(grid);

    QSignalSpy activated(&grid, &ResultsGrid::linkActivated);
    auto click = [&](int col, int row, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(grid.viewport(), button, {}, CellCentre(grid, col, row));
    };
    click(0, 1); // link
    click(1, 1); // plain text
    click(2, 1); // markup, so not a link
    click(0, 2); // shown as a link, but not a scheme the shell may open
    click(2, 2); // mail address

    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], "http://a.localhost:8180/page?q=a%20b");
    EXPECT_EQ(opened[1], "mailto:me@example.com");
    ASSERT_EQ(activated.count(), 3);
    EXPECT_EQ(activated.at(1).at(0).toString(), "ftp://files.localhost/");

    // Right click opens the editor on the cell; what is typed goes into the table.
    click(1, 2, Qt::RightButton);
    auto* editor = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "Link Not Found");
    editor->selectAll();
    QTest::keyClicks(editor, "Duplicate");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return grid.Cell(1, 2) == "Duplicate"; }, 2000)) << grid.Cell(1, 2);

    // Without editing, a right click opens nothing.
    grid.SetEditable(false);
    click(1, 1, Qt::RightButton);
    editor = grid.viewport()->findChild<QLineEdit*>();
    EXPECT_TRUE(editor == nullptr || !editor->isVisible());
}

TEST_F(ShownGrid, FitColumnWidthOnlyWidens) {
    ResultsGrid grid(kMainTitles, kMainWidths);
    grid.SetMarkedCells(RowsWithoutOrdinal);
    grid.Table().AddResultRow({"1", "A fairly long page title that needs room", "http://x.localhost:8180/", "12"});
    grid.Table().AddResultRow({"", "", "<b>Averages:</b>", "<b>1,234,567</b>"});
    Show(grid);
    const QFontMetrics cells(grid.font());
    QFont boldFont = grid.font();
    boldFont.setBold(true);
    const QFontMetrics bold(boldFont);
    const QFontMetrics titles(grid.horizontalHeader()->font());

    // Widens to the widest text + 6 px.
    grid.SetColWidth(1, 30);
    grid.FitColumnWidth(1);
    EXPECT_EQ(grid.ColWidth(1), cells.horizontalAdvance("A fairly long page title that needs room") + 6);
    // Never narrows.
    grid.SetColWidth(2, 400);
    grid.FitColumnWidth(2);
    EXPECT_EQ(grid.ColWidth(2), 400);
    // Markup is measured as drawn: the bold number gets the room it takes in bold.
    grid.SetColWidth(3, 5);
    grid.FitColumnWidth(3);
    EXPECT_GE(grid.ColWidth(3), bold.horizontalAdvance("1,234,567") + 6);
    EXPECT_GE(grid.ColWidth(3), titles.horizontalAdvance("Backlinks") + 6);
    // An empty column with a short title: the title decides, and never below 10 px.
    grid.SetColWidth(5, 1);
    grid.FitColumnWidth(5);
    EXPECT_EQ(grid.ColWidth(5), titles.horizontalAdvance("PageRank") + 6);
    grid.SetColWidth(4, 1);
    grid.SetCell(4, 0, "");
    grid.FitColumnWidth(4);
    EXPECT_EQ(grid.ColWidth(4), 10);

    // Widths outlive resets of the table.
    const int fitted = grid.ColWidth(1);
    grid.Reset();
    EXPECT_EQ(grid.ColWidth(1), fitted);
}

TEST_F(ShownGrid, SelectionTopRowCountsTableRows) {
    ResultsGrid grid({"URL", "Link Text", "PageRank"}, {303, 134, 58});
    for (int i = 0; i < 6; ++i)
        grid.Table().AddResultRow({"http://s" + std::to_string(i) + ".localhost/"});
    Show(grid);
    EXPECT_EQ(grid.SelectionTopRow(), -1);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 1, 4));
    EXPECT_EQ(grid.SelectionTopRow(), 4);
    // A range dragged upwards from row 5 to row 2, then a cell of row 6 added with Ctrl.
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 1, 5));
    QMouseEvent move(QEvent::MouseMove, CellCentre(grid, 2, 2), grid.viewport()->mapToGlobal(CellCentre(grid, 2, 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid.viewport(), &move);
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 2, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, CellCentre(grid, 0, 6));
    EXPECT_EQ(grid.selectionModel()->selectedIndexes().size(), 9);
    EXPECT_EQ(grid.SelectionTopRow(), 2);
}

TEST_F(ShownGrid, ClippedCellsShowTheirTextAsATooltip) {
    ResultsGrid grid({"URL", "Status"}, {120, 81});
    const std::string longUrl = "http://a-rather-long-host-name.localhost:8180/with/a/deep/path?and=query";
    grid.Table().AddResultRow({longUrl, "OK"});
    Show(grid);
    // True when hovering the cell shows a tooltip with the cell's whole text.
    auto tipShown = [&](int col) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000)) return true;
        const QPoint at = CellCentre(grid, col, 1);
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
        return QToolTip::isVisible() && QToolTip::text().contains(QString::fromStdString(grid.Cell(col, 1)));
    };
    EXPECT_TRUE(tipShown(0));
    EXPECT_FALSE(tipShown(1));
    grid.FitColumnWidth(0);
    EXPECT_FALSE(tipShown(0));
}

// A named pipe that records whether anything opened it for reading: a writer's
// non-blocking open succeeds only while a reader has it open (or waits in open()).
class WatchedPipe {
public:
    WatchedPipe()
        : path_(QDir::tempPath().toStdString() + "/veltrane-grid-pipe-" +
                std::to_string(QCoreApplication::applicationPid())) {
        ::unlink(path_.c_str());
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watcher_ = std::thread([this] {
            while (!stop_) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~WatchedPipe() {
        stop_ = true;
        watcher_.join();
        ::unlink(path_.c_str());
    }
    bool Made() const { return made_; }
    bool Opened() const { return opened_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread watcher_;
};

TEST_F(ShownGrid, WebTextShowsAsTextAndLoadsNothing) {
    WatchedPipe pipe;
    ASSERT_TRUE(pipe.Made());
    const std::string image = "<img src=" + pipe.Path() + ">";
    const std::string styled = "<link rel=stylesheet href=\"" + pipe.Path() + "\"><h1>big</h1>";
    ResultsGrid grid({"URL", "Status", image, "PageRank"}, {120, 60, 90, 60});
    grid.Table().AddResultRow({"http://a.localhost/", "OK", image, "3"});
    grid.Table().AddResultRow({"http://b.localhost/", "OK", styled, "<b>WWWWWWWW</b>"});
    Show(grid);
    // Hover every web cell, so their tooltips (clipped cells) are laid out too.
    for (int row : {1, 2}) {
        const QPoint at = CellCentre(grid, 2, row);
        QHelpEvent help(QEvent::ToolTip, at, grid.viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid.viewport(), &help);
        QApplication::processEvents();
    }
    Grab(grid);
    grid.grab();

    Chart chart;
    chart.title = image;
    chart.kind = Chart::Kind::Bars;
    chart.categories = {image, styled};
    chart.sets = {{image, {1, 2}, false}};
    chart.axisTitle = image;
    QChartView view;
    DrawChart(*view.chart(), chart);
    view.resize(500, 300);
    view.grab();
    Chart donut;
    donut.kind = Chart::Kind::Donut;
    donut.slices = {{image, 2, 100.0}};
    DrawChart(*view.chart(), donut);
    view.grab();
    QTest::qWait(100);
    EXPECT_FALSE(pipe.Opened());

    // The tags show as text on one line, as wide as the text itself; the program's bold
    // measures as bold.
    GridCellPainter cells(grid.font());
    const QFontMetrics plain(grid.font());
    EXPECT_NEAR(cells.TextWidth(QString::fromStdString(image), ResultsGridModel::HtmlCell),
                plain.horizontalAdvance(QString::fromStdString(image)), 2);
    QFont boldFont = grid.font();
    boldFont.setBold(true);
    EXPECT_NEAR(cells.TextWidth(QStringLiteral("<b>WWWWWWWW</b>"), ResultsGridModel::HtmlCell),
                QFontMetrics(boldFont).horizontalAdvance(QStringLiteral("WWWWWWWW")), 2);
}

// A chart with nothing counted yet: its axis runs 0 to 1 in whole steps, each label once.
TEST(ChartDrawing, AnEmptyChartsAxisCountsInWholeNumbers) {
    Chart chart;
    chart.kind = Chart::Kind::Bars;
    chart.categories = {"OK", "Link Not Found"};
    chart.sets = {{"Links", {0, 0}, false}};
    QChartView view;
    DrawChart(*view.chart(), chart);
    const auto axes = view.chart()->axes(Qt::Vertical);
    ASSERT_EQ(axes.size(), 1);
    const auto* axis = qobject_cast<const QValueAxis*>(axes.front());
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->min(), 0);
    EXPECT_EQ(axis->max(), 1);
    EXPECT_EQ(axis->tickCount(), 2);
}

int CountPixels(const QImage& image, const QRect& area, auto&& test) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(QColor(image.pixel(x, y)))) ++count;
    return count;
}

TEST_F(ShownGrid, LooksAsSpecifiedOnScreen) {
    ResultsGrid grid(kMainTitles, kMainWidths);
    grid.SetMarkedCells(RowsWithoutOrdinal);
    const std::vector<std::vector<std::string>> rows = {
        {"", "<b>veltrane seo</b>", "<b>1,230 results</b>"},
        {"1", "Title x", "http://x.localhost:8180/", "1,204", "56,300", "4"},
        {"2", "Rank checker - seo tools", "http://www.example-seo.localhost:8180/tools/rank", "87", "2,310", "3"},
        {"", "", "<b>Averages:</b>", "<b>646</b>", "<b>29,305</b>", "<b>4</b>"},
        {"", "Averages:", "plain twin of the bold row"},
        {},
    };
    grid.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            grid.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
    for (int c = 0; c < grid.ColCount(); ++c)
        grid.FitColumnWidth(c);
    Show(grid, 760, 180);
    grid.selectionModel()->select(grid.model()->index(1, 3), QItemSelectionModel::Select);
    QApplication::processEvents();

    EXPECT_EQ(grid.rowHeight(0), 18);
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    EXPECT_FALSE(grid.horizontalHeader()->sectionsClickable());

    const QImage shot = Grab(grid);
    const QImage whole = grid.grab().toImage();
    ASSERT_TRUE(whole.save(QStringLiteral(VELTRANE_SCREENSHOT_DIR "/grid.png")));

    // The link is blue and underlined: a run of blue pixels along one line of the cell.
    const QRect link = CellRect(grid, 2, 2);
    auto isBlue = [](const QColor& c) { return c.blue() > 180 && c.red() < 90 && c.green() < 90; };
    int longestBlueRow = 0;
    for (int y = link.top(); y <= link.bottom(); ++y)
        longestBlueRow = std::max(longestBlueRow, CountPixels(shot, QRect(link.left(), y, link.width(), 1), isBlue));
    const int textWidth = QFontMetrics(grid.font()).horizontalAdvance("http://x.localhost:8180/");
    EXPECT_GE(longestBlueRow, textWidth * 8 / 10);
    // Plain cells have no blue at all.
    EXPECT_EQ(CountPixels(shot, CellRect(grid, 1, 2), isBlue), 0);

    // Bold renders: the marked-up "Averages:" carries clearly more ink than its plain twin.
    auto isInk = [](const QColor& c) { return c.lightness() < 110; };
    const int boldInk = CountPixels(shot, CellRect(grid, 2, 4).adjusted(0, 0, -1, -1), isInk);
    const int plainInk = CountPixels(shot, CellRect(grid, 1, 5).adjusted(0, 0, -1, -1), isInk);
    EXPECT_GT(plainInk, 20);
    EXPECT_GT(boldInk, plainInk * 6 / 5);
    // ... and the tags themselves are not drawn: the ink ends where bold "Averages:" ends.
    QFont boldFont = grid.font();
    boldFont.setBold(true);
    const QRect boldCell = CellRect(grid, 2, 4);
    int inkRight = boldCell.left();
    for (int y = boldCell.top(); y <= boldCell.bottom(); ++y)
        for (int x = boldCell.left(); x <= boldCell.right(); ++x)
            if (isInk(QColor(shot.pixel(x, y)))) inkRight = std::max(inkRight, x);
    EXPECT_LE(inkRight - boldCell.left(), 3 + QFontMetrics(boldFont).horizontalAdvance("Averages:") + 2);

    // The selected cell is filled with the selection colour.
    const QRect selected = CellRect(grid, 3, 2);
    EXPECT_EQ(QColor(shot.pixel(selected.right() - 2, selected.top() + 2)), GridLook::kSelection);
    // Grid lines are silver.
    EXPECT_EQ(QColor(shot.pixel(selected.right() + 1, selected.center().y())), GridLook::kGridLines);
}

// The rightmost column with ink in the cell, from its left edge.
int InkWidth(const QImage& shot, const QRect& cell) {
    int right = cell.left();
    for (int y = cell.top(); y < cell.bottom(); ++y)
        for (int x = cell.left(); x < cell.right(); ++x)
            if (QColor(shot.pixel(x, y)).lightness() < 110) right = std::max(right, x);
    return right - cell.left();
}

TEST_F(ShownGrid, OnlyTheProgramsOwnMarksRenderBold) {
    // A page's "&lt;b&gt;x&lt;/b&gt;" reaches a cell decoded, as the same bytes the
    // program's own bold is made of.
    const std::string fromPage = "<b>x</b>";
    ResultsGrid grid(kMainTitles, {20, 160, 160, 89, 85, 64});
    grid.SetMarkedCells(RowsWithoutOrdinal);
    grid.SetRowCount(3);
    const std::vector<std::vector<std::string>> rows = {
        {"1", fromPage, "http://x.localhost/", "<b>12</b>"},
        {"", "", "<b>Averages:</b>", "<b>12</b>"},
    };
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            grid.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, rows[r][c]);
    Show(grid, 760, 120);
    const auto kind = [&](int col, int row) {
        return grid.model()->index(row - 1, col).data(ResultsGridModel::CellKindRole).toInt();
    };
    EXPECT_EQ(kind(1, 1), ResultsGridModel::PlainCell);
    EXPECT_EQ(kind(3, 1), ResultsGridModel::PlainCell);
    EXPECT_EQ(kind(2, 2), ResultsGridModel::HtmlCell);
    EXPECT_EQ(kind(3, 2), ResultsGridModel::HtmlCell);

    const QImage shot = Grab(grid);
    const QFontMetrics plain(grid.font());
    QFont boldFont = grid.font();
    boldFont.setBold(true);
    // The page's tags are drawn as text, as wide as the text itself; the averages are bold,
    // their tags not drawn.
    EXPECT_NEAR(InkWidth(shot, CellRect(grid, 1, 1)), 3 + plain.horizontalAdvance(QString::fromStdString(fromPage)), 3);
    EXPECT_NEAR(InkWidth(shot, CellRect(grid, 2, 2)), 3 + QFontMetrics(boldFont).horizontalAdvance("Averages:"), 3);
    // A count from a page renders like a plain count's text, its marked twin in the averages bold.
    EXPECT_NEAR(InkWidth(shot, CellRect(grid, 3, 1)), 3 + plain.horizontalAdvance("<b>12</b>"), 3);
    EXPECT_NEAR(InkWidth(shot, CellRect(grid, 3, 2)), 3 + QFontMetrics(boldFont).horizontalAdvance("12"), 3);

    // A grid that names no marked cells (the deep link windows') draws every tag as text.
    ResultsGrid links({"URL", "Status", "Link Text", "PageRank"}, {120, 60, 90, 60});
    links.Table().AddResultRow({"http://a.localhost/", "OK", fromPage, "<b>Averages:</b>"});
    EXPECT_EQ(links.model()->index(0, 2).data(ResultsGridModel::CellKindRole).toInt(), ResultsGridModel::PlainCell);
    EXPECT_EQ(links.model()->index(0, 3).data(ResultsGridModel::CellKindRole).toInt(), ResultsGridModel::PlainCell);
    EXPECT_EQ(links.Cell(2, 1), fromPage);
}

TEST(ResultsGridCsv, ReadIsOneResetAndWriteRoundTrips) {
    const std::string path = QDir::tempPath().toStdString() + "/veltrane-grid-test-" +
                             std::to_string(QCoreApplication::applicationPid()) + ".csv";
    {
        std::ofstream out(path, std::ios::binary);
        out << "URL,Status,Link Text,PageRank\r\n";
        for (int i = 0; i < 2500; ++i)
            out << "http://s" << i << ".localhost/,OK,\"text, " << i << "\",3\r\n";
    }
    ResultsGrid grid({"URL", "Status", "Link Text", "PageRank"}, {306, 81, 174, 51});
    QSignalSpy resets(grid.model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(grid.model(), &QAbstractItemModel::rowsInserted);
    grid.ReadCsvFile(path);
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(grid.RowCount(), 2501);
    EXPECT_EQ(grid.model()->rowCount(), 2500);
    EXPECT_EQ(grid.model()->index(2499, 2).data().toString(), "text, 2499");

    grid.SetCell(2, 1, "<b>bold, text</b>");
    grid.WriteCsvFile(path, CsvMarkup::Remove);
    ResultsGrid copy({"URL", "Status", "Link Text", "PageRank"}, {306, 81, 174, 51});
    copy.ReadCsvFile(path);
    EXPECT_EQ(copy.RowCount(), 2501);
    EXPECT_EQ(copy.Cell(2, 1), "bold, text");
    EXPECT_EQ(copy.Cell(0, 2500), "http://s2499.localhost/");
    std::remove(path.c_str());

    EXPECT_THROW(copy.ReadCsvFile(path), CsvFileError);
    EXPECT_EQ(copy.RowCount(), 2501); // a failed read leaves the table as it was
    EXPECT_EQ(copy.model()->rowCount(), 2500);
}

} // namespace

} // namespace veltrane
