#pragma once

// The History window's page of rank runs over time: for a phrase and market chosen in it,
// each domain's position per run, or each domain's visibility or share of voice per run.

#include "core/RankFigures.h"
#include "store/HistoryStore.h"

#include <QWidget>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLabel;

namespace veltrane {

// The complete rank runs of the store, oldest first: the project's (empty: every run's).
std::vector<RankRunSerps> StoredRankRuns(HistoryStore& store, const std::string& project = {});

class HistoryRankPage final : public QWidget {
    Q_OBJECT
public:
    HistoryRankPage(RankFiguresOf figuresOf, QWidget* parent);
    Q_DISABLE_COPY_MOVE(HistoryRankPage)

    // Forgets the runs read, so that the page reads them anew when it is next shown.
    void Forget() { loaded_ = false; }
    bool Loaded() const { return loaded_; }
    // Reads the store's rank runs (throws HistoryError) and draws the chart chosen.
    void Load(HistoryStore& store);
    // The chart of the phrase, market and figure chosen.
    void Draw();

private:
    void FillPhrases();
    void FillMarkets();
    void ShowChart(QChart* chart);

    RankFiguresOf figuresOf_;
    std::vector<RankRunSerps> runs_;
    std::vector<RankMarket> markets_; // those of the chosen phrase, as the market box lists them
    bool loaded_ = false;

    QComboBox* phrase_ = nullptr; // cbRankPhrase
    QComboBox* market_ = nullptr; // cbRankMarket
    QComboBox* figure_ = nullptr; // cbRankChart: position, visibility or share of voice
    QLabel* note_ = nullptr;      // lblRankChart
    QChartView* view_ = nullptr;  // chartRankHistory
};

} // namespace veltrane
