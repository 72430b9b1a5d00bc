// The keyword run's chart as drawn: bars measured on the picture, as a user reads them.

#include "gui/ChartDrawing.h"
#include "keywords/KeywordRunTable.h"
#include "keywords/PhraseAverageCharts.h"

#include "core/StringTable.h"

#include <QChart>
#include <QChartView>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

const QRgb kBacklinks = qRgb(0x44, 0x72, 0xc4);
const QRgb kSiteLinks = qRgb(0xed, 0x7d, 0x31);
const QRgb kPageRank = qRgb(0x70, 0xad, 0x47);

// A phrase row and its averages row per entry: phrase, backlinks, site links, PageRank.
KeywordRunTable AveragesTable(const std::vector<std::vector<std::string>>& phrases) {
    StringTable table(6, 2);
    for (const auto& p : phrases) {
        table.AppendRow();
        table.SetCell(1, table.RowCount() - 1, "<b>" + p[0] + "</b>");
        table.AppendRow();
        table.SetCell(2, table.RowCount() - 1, "<b>Averages:</b>");
        for (int c = 3; c < 6; ++c)
            table.SetCell(c, table.RowCount() - 1, p[static_cast<std::size_t>(c - 2)]);
    }
    KeywordRunTable typed;
    typed.ReadCells(table);
    return typed;
}

// The chart drawn in a window of the charts window's size: its picture and plot area.
struct DrawnChart {
    QImage image;
    QRect plot;

    // The height in pixels of the bars of a colour in a category's slot of the plot.
    int BarHeight(QRgb colour, int category, int categories) const {
        const int left = plot.left() + plot.width() * category / categories;
        const int right = plot.left() + plot.width() * (category + 1) / categories;
        int rows = 0;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            for (int x = left; x < right; ++x)
                if (image.pixel(x, y) == colour) {
                    ++rows;
                    break;
                }
        return rows;
    }
};

std::vector<std::string> warnings;

void Record(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg && type != QtInfoMsg) warnings.push_back(text.toStdString());
}

// Qt's own warnings (a value the axis cannot place) are recorded in warnings.
DrawnChart Draw(const Chart& data, const char* pictureName) {
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(Record);
    QChartView view;
    view.resize(720, 460);
    DrawChart(*view.chart(), data);
    DrawnChart drawn;
    drawn.image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    qInstallMessageHandler(previous);
    drawn.plot = view.mapFromScene(view.chart()->plotArea()).boundingRect().adjusted(1, 1, -1, -1);
    drawn.image.save(QStringLiteral(VELTRANE_SCREENSHOT_DIR "/") + QString::fromLatin1(pictureName));
    return drawn;
}

// Site links in the millions beside backlinks in the hundreds: both bars read, and a
// phrase with nothing counted shows no link bars, without hiding the others.
TEST(PhraseAveragesDrawn, BacklinksReadBesideSiteLinksInTheMillions) {
    const Chart chart = PhraseAveragesChart(AveragesTable({
        {"garden tools", "<b>120</b>", "<b>4,000,000</b>", "<b>3</b>"},
        {"nothing counted", "", "", "<b>2</b>"},
        {"small site", "<b>1</b>", "<b>15</b>", ""},
    }));
    const DrawnChart drawn = Draw(chart, "phrase-averages.png");
    ASSERT_GT(drawn.plot.height(), 200);
    EXPECT_EQ(warnings, std::vector<std::string>{});

    const int siteLinks = drawn.BarHeight(kSiteLinks, 0, 3);
    const int backlinks = drawn.BarHeight(kBacklinks, 0, 3);
    EXPECT_GT(siteLinks, drawn.plot.height() * 6 / 10);
    // On a linear axis 120 beside 4,000,000 would be under a pixel high.
    EXPECT_GT(backlinks, siteLinks / 4) << backlinks << " of " << siteLinks;
    EXPECT_LT(backlinks, siteLinks / 2);
    EXPECT_GT(drawn.BarHeight(kPageRank, 0, 3), 0);

    EXPECT_EQ(drawn.BarHeight(kBacklinks, 1, 3), 0);
    EXPECT_EQ(drawn.BarHeight(kSiteLinks, 1, 3), 0);
    EXPECT_GT(drawn.BarHeight(kPageRank, 1, 3), 0);

    // A count of 1 still shows, lower than 15.
    const int one = drawn.BarHeight(kBacklinks, 2, 3);
    EXPECT_GT(one, 0);
    EXPECT_LT(one, drawn.BarHeight(kSiteLinks, 2, 3));
}

// Before anything is counted the chart draws an empty plot, quietly.
TEST(PhraseAveragesDrawn, NothingCountedYet) {
    const DrawnChart empty = Draw(PhraseAveragesChart(AveragesTable({{"a", "", "", ""}})), "phrase-averages-empty.png");
    EXPECT_EQ(warnings, std::vector<std::string>{});
    EXPECT_EQ(empty.BarHeight(kBacklinks, 0, 1), 0);
    EXPECT_EQ(empty.BarHeight(kSiteLinks, 0, 1), 0);
    EXPECT_EQ(empty.BarHeight(kPageRank, 0, 1), 0);
}

} // namespace

} // namespace veltrane
