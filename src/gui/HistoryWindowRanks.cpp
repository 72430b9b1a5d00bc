/*
 * Keeps the complete rank runs of the store in memory and charts them by phrase, market and
 * figure. Loading reads the runs, then fills the phrase box, the market box and the chart in that
 * order, since the markets depend on the chosen phrase and the chart on both. Later choices in the
 * boxes redraw from the runs in memory without reading the store again. The boxes are refilled
 * with their signals blocked, so one change leads to one drawing.
 */
#include "gui/HistoryWindowRanks.h"

#include "gui/BusyCursor.h"
#include "gui/FormLayout.h"
#include "gui/HistoryCharts.h"
#include "gui/UiText.h"
#include "store/HistorySeries.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {

constexpr const char* kNoRankRuns =
    "No rank runs yet: run \u201cveltrane rank PHRASES --domain DOMAIN\u201d, or a project with --domain.";

// Phrase and market must match in the same result list: a run asking "a" in one market and "b" in
// another does not hold "a" in the second.
bool Holds(const RankRunSerps& run, const std::string& phrase, const RankMarket& market) {
    return std::any_of(run.serps.begin(), run.serps.end(),
                       [&](const RankSerp& serp) { return serp.phrase == phrase && serp.market == market; });
}

} // namespace

std::vector<RankRunSerps> StoredRankRuns(HistoryStore& store, const std::string& project) {
    RunFilter filter;
    filter.project = project;
    const std::vector<RunRecord> newestFirst = store.Runs(filter);
    std::vector<RankRunSerps> runs;
    // Walked from the back, because callers need the runs oldest first.
    for (auto run = newestFirst.rbegin(); run != newestFirst.rend(); ++run) {
        // Tested before the result lists are read, so other kinds of run and incomplete ones cost
        // no further reading.
        if (run->kind != RunKind::Rank || run->state != RunState::Complete) continue;
        runs.push_back({run->id, RunStartedMs(*run), run->target, store.RankSerps(run->id)});
    }
    return runs;
}

HistoryRankPage::HistoryRankPage(RankFiguresOf figuresOf, QWidget* parent)
    : QWidget(parent), figuresOf_(std::move(figuresOf)) {
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    phrase_ = Named(new QComboBox(this), "cbRankPhrase");
    phrase_->setMinimumWidth(220);
    // Keeps a long phrase from widening the whole page.
    phrase_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    market_ = Named(new QComboBox(this), "cbRankMarket");
    market_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    figure_ = Named(new QComboBox(this), "cbRankChart");
    figure_->addItems({"Position", "Visibility", "Share of voice"});
    const auto labelled = [&](const char* caption, QWidget* buddy, int stretch) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(buddy);
        bar->addWidget(label);
        bar->addWidget(buddy, stretch);
    };
    labelled("P&hrase:", phrase_, 1);
    labelled("Mar&ket:", market_, 0);
    labelled("Cha&rt:", figure_, 0);
    layout->addLayout(bar);
    note_ = Named(new QLabel(this), "lblRankChart");
    note_->setWordWrap(true);
    // The note quotes the phrase, so one holding markup such as "<b>" is shown as typed.
    note_->setTextFormat(Qt::PlainText);
    layout->addWidget(note_);
    view_ = Named(new QChartView(this), "chartRankHistory");
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumHeight(200);
    layout->addWidget(view_, 1);
    // Connected last: filling the figure box above already changes its index, and Draw needs the
    // note and the chart view to exist.
    connect(phrase_, &QComboBox::currentIndexChanged, this, [this] {
        FillMarkets();
        Draw();
    });
    connect(market_, &QComboBox::currentIndexChanged, this, &HistoryRankPage::Draw);
    connect(figure_, &QComboBox::currentIndexChanged, this, &HistoryRankPage::Draw);
}

void HistoryRankPage::Load(HistoryStore& store) {
    // Cleared first, so that a read that throws leaves the page marked as not loaded, with its
    // former runs and boxes untouched.
    loaded_ = false;
    {
        BusyCursor busy;
        runs_ = StoredRankRuns(store);
    }
    loaded_ = true;
    FillPhrases();
    FillMarkets();
    Draw();
}

// The newest run's phrases first, then those only older runs asked.
void HistoryRankPage::FillPhrases() {
    // Taken before the box is cleared, so a reload keeps the chosen phrase if some run still has
    // it; otherwise the first entry is chosen.
    const QString current = phrase_->currentText();
    const QSignalBlocker quiet(phrase_);
    phrase_->clear();
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run)
        for (const RankSerp& serp : run->serps)
            if (phrase_->findText(ToQ(serp.phrase), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
                phrase_->addItem(ToQ(serp.phrase));
    if (const int index = phrase_->findText(current, Qt::MatchExactly | Qt::MatchCaseSensitive); index >= 0)
        phrase_->setCurrentIndex(index);
}

void HistoryRankPage::FillMarkets() {
    const QString current = market_->currentText();
    const std::string phrase = FromQ(phrase_->currentText());
    const QSignalBlocker quiet(market_);
    market_->clear();
    // Cleared and filled in step with the box: entry i of the box is markets_[i], which Draw
    // relies on.
    markets_.clear();
    for (auto run = runs_.rbegin(); run != runs_.rend(); ++run)
        for (const RankSerp& serp : run->serps)
            if (serp.phrase == phrase && std::find(markets_.begin(), markets_.end(), serp.market) == markets_.end()) {
                markets_.push_back(serp.market);
                market_->addItem(ToQ(serp.market.Text()));
            }
    if (const int index = market_->findText(current, Qt::MatchExactly); index >= 0) market_->setCurrentIndex(index);
}

void HistoryRankPage::ShowChart(QChart* chart) {
    QChart* old = view_->chart();
    view_->setChart(chart);
    // A chart view gives up its former chart when a new one is set, so the old one is deleted
    // here, after the swap.
    delete old;
}

void HistoryRankPage::Draw() {
    const int marketIndex = market_->currentIndex();
    // An empty market box has index -1. An empty chart replaces the old one, so no outdated lines
    // stay beside the note.
    if (runs_.empty() || marketIndex < 0 || marketIndex >= static_cast<int>(markets_.size()) || !figuresOf_) {
        note_->setText(runs_.empty() ? kNoRankRuns : "Choose a phrase and a market.");
        ShowChart(new QChart);
        return;
    }
    const std::string phrase = FromQ(phrase_->currentText());
    const RankMarket& market = markets_[static_cast<std::size_t>(marketIndex)];
    std::vector<RankRunSerps> asked;
    // Whole runs are copied, not just the matching list, because visibility and share of voice
    // count all phrases and markets of a run.
    std::copy_if(runs_.begin(), runs_.end(), std::back_inserter(asked),
                 [&](const RankRunSerps& run) { return Holds(run, phrase, market); });
    RankFigures figures;
    {
        BusyCursor busy;
        figures = figuresOf_(asked);
    }
    const std::string where = "\u201c" + phrase + "\u201d in " + market.Text();
    note_->setText(ToQ(std::to_string(asked.size()) +
                       (asked.size() == 1 ? " complete rank run asks " : " complete rank runs ask ") + where +
                       ". Visibility and share of voice are over each run's phrases and markets."));
    // The cases follow the order in which the constructor adds the figures: 0 is the position, 1
    // visibility, 2 share of voice.
    switch (figure_->currentIndex()) {
    case 1:
        ShowChart(RankShareChart(figures, RankShare::Visibility, "Visibility per run, runs that ask " + where));
        break;
    case 2:
        ShowChart(RankShareChart(figures, RankShare::ShareOfVoice, "Share of voice per run, runs that ask " + where));
        break;
    default:
        ShowChart(RankPositionChart(figures, phrase, market));
    }
}

} // namespace veltrane
