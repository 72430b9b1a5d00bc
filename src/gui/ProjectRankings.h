#pragma once

// The projects window's Rankings page: for the chosen project's newest rank run, each
// phrase, market and domain with its position and its move against the run before (▲/▼), its
// best position and the search page's features, and a chart of each domain's visibility over
// the project's rank runs.

#include "core/RankFigures.h"
#include "store/HistoryStore.h"

#include <QWidget>
#include <string>
#include <vector>

class QChartView;
class QLabel;
class QStackedWidget;
class QTableWidget;

namespace veltrane {

// The position cell: "3 ▲2" moved up two places, "7 ▼4" down four, "5" the same or no run
// before, "– ▼ was 3" no longer within the depth.
std::string RankPositionText(const RankRow& row);

class ProjectRankingsPage final : public QWidget {
    Q_OBJECT
public:
    ProjectRankingsPage(RankFiguresOf figuresOf, QWidget* parent);
    Q_DISABLE_COPY_MOVE(ProjectRankingsPage)

    // The project's rank runs (none chosen: an empty page); throws HistoryError.
    void Show(HistoryStore* store, const std::string& project);

    QTableWidget* Table() const { return table_; }

private:
    void FillTable(const std::vector<RankRow>& rows);

    RankFiguresOf figuresOf_;
    QLabel* note_ = nullptr;          // lblRankings
    QStackedWidget* stack_ = nullptr; // the table and chart, or nothing
    QTableWidget* table_ = nullptr;   // gRankings
    QChartView* chart_ = nullptr;     // chartRankings
};

} // namespace veltrane
