#include "gui/HistoryWindow.h"

#include "core/CsvFile.h"
#include "core/RunChanges.h"
#include "core/StringTable.h"
#include "core/Text.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "gui/UiText.h"
#include "store/RunRecorder.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace veltrane {

namespace {

constexpr const char* kAllChanges = "All changes";

// Run ids sit in the first column's item data.
constexpr int kRunIdRole = Qt::UserRole;

// Qt Charts lays titles out as rich text; the names come from pages and the user.
QString ChartTitle(const std::string& text) {
    return ToQ(text).toHtmlEscaped();
}

QDateTime StartedAt(const RunRecord& run) {
    QDateTime at = QDateTime::fromString(ToQ(run.started), Qt::ISODate);
    at.setTimeSpec(Qt::UTC);
    return at;
}

// The time axis over the series' points with a margin; one run still gets an hour around
// it. False when there are no points.
bool FitTimeAxis(QDateTimeAxis& axis, const QLineSeries& series) {
    axis.setFormat("yyyy-MM-dd");
    axis.setTitleText("Run started (UTC)");
    if (series.count() == 0) return false;
    const qreal first = series.at(0).x();
    const qreal last = series.at(series.count() - 1).x();
    const qreal span = last - first;
    const qreal pad = span > 0 ? span / 20 : 1800000;
    axis.setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first - pad), Qt::UTC),
                  QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(last + pad), Qt::UTC));
    // Labels as fine as the runs are apart, so no two read the same.
    constexpr qreal kHour = 3600000, kDay = 24 * kHour;
    const qreal shown = span + 2 * pad;
    axis.setFormat(shown < 2 * kHour ? "HH:mm:ss" : shown < 5 * kDay ? "MM-dd HH:mm" : "yyyy-MM-dd");
    axis.setTickCount(5);
    axis.setTitleText(shown < 2 * kHour ? QStringLiteral("Run started (UTC), %1")
                                              .arg(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(first), Qt::UTC)
                                                       .toString("yyyy-MM-dd"))
                                        : QStringLiteral("Run started (UTC)"));
    return true;
}

// Waits with the busy cursor: a comparison of large runs takes a moment.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

QTableWidget* PlainTable(QWidget* parent, const char* name) {
    auto* table = Named(new QTableWidget(parent), name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void FillTable(QTableWidget& table, const std::vector<std::string>& titles,
               const std::vector<std::vector<std::string>>& rows) {
    table.setUpdatesEnabled(false);
    table.clear();
    table.setColumnCount(static_cast<int>(titles.size()));
    QStringList headers;
    for (const std::string& title : titles)
        headers << ToQ(title);
    table.setHorizontalHeaderLabels(headers);
    table.setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size() && c < titles.size(); ++c)
            table.setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(ToQ(rows[r][c])));
    table.setUpdatesEnabled(true);
}

} // namespace

HistoryWindow::HistoryWindow(Setup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName("HistoryWindow");
    setWindowTitle(setup_.kind == Kind::Links ? "Run History: Link Checks" : "Run History: Keywords");
    BuildLayout();
    Reload();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::BuildLayout() {
    resize(980, 680);
    auto* layout = new QVBoxLayout(this);
    locationLabel_ = Named(new QLabel(this), "lblHistory");
    locationLabel_->setTextFormat(Qt::PlainText);
    locationLabel_->setWordWrap(true);
    layout->addWidget(locationLabel_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    layout->addWidget(splitter, 1);

    auto* runsPane = new QWidget(splitter);
    auto* runsLayout = new QVBoxLayout(runsPane);
    runsLayout->setContentsMargins(0, 0, 0, 0);
    runs_ = PlainTable(runsPane, "gRuns");
    runs_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    runs_->setToolTip("Choose one run to open it, or two runs to compare them (Ctrl+click).");
    runsLayout->addWidget(runs_);
    auto* runButtons = new QHBoxLayout;
    openButton_ = Named(new QPushButton("Open", runsPane), "bOpenRun");
    openButton_->setToolTip("Show the chosen run in the window's table");
    compareButton_ = Named(new QPushButton("Compare", runsPane), "bCompare");
    compareButton_->setToolTip("The changes from the older to the newer of the two chosen runs");
    refreshButton_ = Named(new QPushButton("Refresh", runsPane), "bRefresh");
    runButtons->addWidget(openButton_);
    runButtons->addWidget(compareButton_);
    runButtons->addStretch(1);
    runButtons->addWidget(refreshButton_);
    runsLayout->addLayout(runButtons);

    tabs_ = Named(new QTabWidget(splitter), "tabsHistory");
    auto* changesPage = new QWidget(tabs_);
    auto* changesLayout = new QVBoxLayout(changesPage);
    auto* changesBar = new QHBoxLayout;
    changesLabel_ = Named(new QLabel("Choose two runs and Compare.", changesPage), "lblChanges");
    changesLabel_->setTextFormat(Qt::PlainText);
    changeKind_ = Named(new QComboBox(changesPage), "cbChangeKind");
    changeKind_->addItem(kAllChanges);
    if (setup_.kind == Kind::Links) {
        for (int k = 0; k <= static_cast<int>(LinkChangeKind::PageRank); ++k)
            changeKind_->addItem(ToQ(std::string(LinkChangeName(static_cast<LinkChangeKind>(k)))));
    } else {
        for (const auto kind : {KeywordChangeKind::Entered, KeywordChangeKind::Left, KeywordChangeKind::Moved,
                                KeywordChangeKind::Results})
            changeKind_->addItem(ToQ(std::string(KeywordChangeName(kind))));
    }
    exportButton_ = Named(new QPushButton("Export to CSV", changesPage), "bExportChanges");
    changesBar->addWidget(changesLabel_, 1);
    changesBar->addWidget(new QLabel("Show:", changesPage));
    changesBar->addWidget(changeKind_);
    changesBar->addWidget(exportButton_);
    changesLayout->addLayout(changesBar);
    changes_ = PlainTable(changesPage, "gChanges");
    changesLayout->addWidget(changes_);
    tabs_->addTab(changesPage, "Changes");

    auto* chartPage = new QWidget(tabs_);
    auto* chartLayout = new QVBoxLayout(chartPage);
    auto* chartBar = new QHBoxLayout;
    chartTarget_ = Named(new QComboBox(chartPage), "cbChartTarget");
    chartTarget_->setMinimumWidth(240);
    chartTarget_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    chartPage_ = Named(new QLineEdit(chartPage), "edChartPage");
    chartPage_->setPlaceholderText("a page address or a domain, e.g. example.com");
    drawButton_ = Named(new QPushButton("Draw", chartPage), "bDrawChart");
    chartBar->addWidget(new QLabel(setup_.kind == Kind::Links ? "Site:" : "Phrase:", chartPage));
    chartBar->addWidget(chartTarget_, 1);
    if (setup_.kind == Kind::Keywords) {
        chartBar->addWidget(new QLabel("Page or domain:", chartPage));
        chartBar->addWidget(chartPage_, 1);
    } else {
        chartPage_->hide();
    }
    chartBar->addWidget(drawButton_);
    chartLayout->addLayout(chartBar);
    chartView_ = Named(new QChartView(chartPage), "chartHistory");
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(200);
    chartLayout->addWidget(chartView_, 1);
    tabs_->addTab(chartPage, "Chart over time");
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    closeButton_ = Named(new QPushButton("Close", this), "bClose");
    bottom->addWidget(closeButton_);
    layout->addLayout(bottom);

    connect(openButton_, &QPushButton::clicked, this, &HistoryWindow::OpenSelectedRun);
    connect(runs_, &QTableWidget::cellDoubleClicked, this, &HistoryWindow::OpenSelectedRun);
    connect(compareButton_, &QPushButton::clicked, this, &HistoryWindow::CompareSelectedRuns);
    connect(refreshButton_, &QPushButton::clicked, this, &HistoryWindow::Reload);
    connect(changeKind_, &QComboBox::currentIndexChanged, this, &HistoryWindow::FilterChanges);
    connect(exportButton_, &QPushButton::clicked, this, &HistoryWindow::ExportChanges);
    connect(drawButton_, &QPushButton::clicked, this, &HistoryWindow::DrawChart);
    connect(chartTarget_, &QComboBox::activated, this, &HistoryWindow::DrawChart);
    connect(chartPage_, &QLineEdit::returnPressed, this, &HistoryWindow::DrawChart);
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
}

void HistoryWindow::ShowProblem(const std::string& message) {
    locationLabel_->setText(ToQ(message));
    Dialogs::Information(this, message);
}

HistoryStore* HistoryWindow::Store() {
    if (store_) return store_.get();
    if (setup_.location.empty()) return nullptr;
    try {
        store_ = std::make_unique<HistoryStore>(setup_.location, HistoryAccess::Read);
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
    return store_.get();
}

void HistoryWindow::Reload() {
    store_.reset();
    listed_.clear();
    if (setup_.location.empty()) {
        locationLabel_->setText("Runs are not recorded (--no-history).");
    } else if (HistoryStore* store = Store()) {
        try {
            RunFilter filter;
            filter.links = setup_.kind == Kind::Links;
            listed_ = store->Runs(filter);
            locationLabel_->setText(ToQ("History: " + setup_.location + " (" + std::to_string(listed_.size()) +
                                        (listed_.size() == 1 ? " run)" : " runs)")));
        } catch (const HistoryError& e) {
            ShowProblem(e.what());
        }
    }
    std::vector<std::vector<std::string>> rows;
    for (const RunRecord& run : listed_) {
        rows.push_back(RunListCells(run));
        // A keyword run's phrases on one line.
        std::replace(rows.back()[4].begin(), rows.back()[4].end(), '\n', ';');
    }
    FillTable(*runs_, RunListTitles(), rows);
    for (int row = 0; row < runs_->rowCount(); ++row)
        runs_->item(row, 0)->setData(kRunIdRole, static_cast<qlonglong>(listed_[static_cast<std::size_t>(row)].id));
    runs_->resizeColumnsToContents();
    FillChartTargets();
}

std::vector<RunRecord> HistoryWindow::SelectedRuns() const {
    std::set<int> rows;
    for (const QModelIndex& index : runs_->selectionModel()->selectedRows())
        rows.insert(index.row());
    std::vector<RunRecord> chosen;
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(listed_.size())) chosen.push_back(listed_[static_cast<std::size_t>(row)]);
    return chosen;
}

bool HistoryWindow::SelectRuns(const std::vector<long long>& ids) {
    runs_->clearSelection();
    bool all = true;
    for (long long id : ids) {
        const auto found =
            std::find_if(listed_.begin(), listed_.end(), [id](const RunRecord& run) { return run.id == id; });
        if (found == listed_.end()) {
            all = false;
            continue;
        }
        const int row = static_cast<int>(found - listed_.begin());
        runs_->selectionModel()->select(runs_->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return all;
}

void HistoryWindow::OpenSelectedRun() {
    const std::vector<RunRecord> chosen = SelectedRuns();
    if (chosen.size() != 1) {
        Dialogs::Information(this, "Choose one run to open.");
        return;
    }
    HistoryStore* store = Store();
    if (!store || !setup_.openRun) return;
    try {
        BusyCursor busy;
        setup_.openRun(*store, chosen.front());
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
}

void HistoryWindow::CompareSelectedRuns() {
    std::vector<RunRecord> chosen = SelectedRuns();
    if (chosen.size() != 2) {
        Dialogs::Information(this, "Choose two runs to compare (Ctrl+click the second).");
        return;
    }
    std::sort(chosen.begin(), chosen.end(), [](const RunRecord& a, const RunRecord& b) { return a.id < b.id; });
    const RunRecord& before = chosen[0];
    const RunRecord& after = chosen[1];
    HistoryStore* store = Store();
    if (!store) return;
    changeRows_.clear();
    std::string summary;
    try {
        BusyCursor busy;
        if (setup_.kind == Kind::Links) {
            const std::vector<CheckedLink> oldRows = store->LinkRows(before.id);
            const std::vector<CheckedLink> newRows = store->LinkRows(after.id);
            const std::vector<LinkChange> found = LinkChanges({oldRows, before.details}, {newRows, after.details});
            changeTitles_ = LinkChangeTitles();
            for (const LinkChange& change : found)
                changeRows_.push_back(LinkChangeCells(change));
            summary = LinkChangeSummary(found);
        } else {
            const std::vector<KeywordChange> found = KeywordChanges(store->Phrases(before.id), store->Phrases(after.id));
            changeTitles_ = KeywordChangeTitles();
            for (const KeywordChange& change : found)
                changeRows_.push_back(KeywordChangeCells(change));
            summary = KeywordChangeSummary(found);
        }
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
        return;
    }
    std::string heading = "From run " + std::to_string(before.id) + " (" + before.started.substr(0, 10) +
                          ") to run " + std::to_string(after.id) + " (" + after.started.substr(0, 10) + "): " + summary;
    if (setup_.kind == Kind::Links && before.target != after.target)
        heading += " (runs of different sites: " + before.target + ", " + after.target + ")";
    changesLabel_->setText(ToQ(heading));
    FillTable(*changes_, changeTitles_, changeRows_);
    changes_->resizeColumnsToContents();
    FilterChanges();
    tabs_->setCurrentIndex(0);
}

void HistoryWindow::FilterChanges() {
    const QString kind = changeKind_->currentText();
    const bool all = changeKind_->currentIndex() <= 0;
    for (int row = 0; row < changes_->rowCount(); ++row) {
        const QTableWidgetItem* item = changes_->item(row, 0);
        changes_->setRowHidden(row, !all && (!item || item->text() != kind));
    }
}

void HistoryWindow::ExportChanges() {
    if (changeTitles_.empty()) {
        Dialogs::Information(this, "There are no changes to export: choose two runs and Compare first.");
        return;
    }
    const auto path = Dialogs::AskSavePath(this, Dialogs::FileDialog{QStringLiteral("dlgS")});
    if (!path) return;
    std::vector<const std::vector<std::string>*> shown;
    for (int row = 0; row < changes_->rowCount(); ++row)
        if (!changes_->isRowHidden(row)) shown.push_back(&changeRows_[static_cast<std::size_t>(row)]);
    StringTable table(static_cast<int>(changeTitles_.size()), static_cast<int>(shown.size()) + 1);
    for (std::size_t c = 0; c < changeTitles_.size(); ++c)
        table.SetCell(static_cast<int>(c), 0, changeTitles_[c]);
    for (std::size_t r = 0; r < shown.size(); ++r)
        for (std::size_t c = 0; c < shown[r]->size() && c < changeTitles_.size(); ++c)
            table.SetCell(static_cast<int>(c), static_cast<int>(r) + 1, (*shown[r])[c]);
    CsvWriteOptions options;
    options.escapeFormulas = setup_.escapeFormulas;
    try {
        WriteCsvFile(table, *path, options);
    } catch (const std::exception& e) {
        Dialogs::Error(this, e.what());
    }
}

void HistoryWindow::FillChartTargets() {
    const QString current = chartTarget_->currentText();
    chartTarget_->clear();
    std::set<std::string> seen;
    for (const RunRecord& run : listed_) {
        const std::vector<std::string> names =
            setup_.kind == Kind::Links ? std::vector<std::string>{run.target} : TargetPhrases(run.target);
        for (const std::string& name : names)
            if (!name.empty() && seen.insert(name).second) chartTarget_->addItem(ToQ(name));
    }
    if (const int index = chartTarget_->findText(current); index >= 0) chartTarget_->setCurrentIndex(index);
}

// The chart view takes the new chart; the one it showed goes.
void HistoryWindow::ShowChart(QChart* chart) {
    QChart* old = chartView_->chart();
    chartView_->setChart(chart);
    delete old;
    tabs_->setCurrentIndex(1);
}

void HistoryWindow::DrawChart() {
    const std::string target = FromQ(chartTarget_->currentText());
    if (target.empty()) {
        Dialogs::Information(this, setup_.kind == Kind::Links ? "There is no recorded site to chart yet."
                                                              : "There is no recorded phrase to chart yet.");
        return;
    }
    if (setup_.kind == Kind::Links) {
        DrawLinkChart(target);
        return;
    }
    const std::string page = Trim(FromQ(chartPage_->text()));
    if (page.empty()) {
        Dialogs::Information(this, "Type the page address or the domain whose position to chart.");
        return;
    }
    DrawPositionChart(target, page);
}

// The complete runs of the site, oldest first: its OK links, and the links lost since the
// run before.
void HistoryWindow::DrawLinkChart(const std::string& site) {
    HistoryStore* store = Store();
    if (!store) return;
    auto* ok = new QLineSeries;
    ok->setName("OK links");
    auto* lost = new QLineSeries;
    lost->setName("Lost links");
    double highest = 1;
    try {
        BusyCursor busy;
        RunFilter filter;
        filter.links = true;
        filter.site = site;
        std::vector<RunRecord> runs = store->Runs(filter);
        std::reverse(runs.begin(), runs.end());
        std::optional<std::vector<CheckedLink>> previous;
        bool previousDetails = false;
        for (const RunRecord& run : runs) {
            if (run.state != RunState::Complete) continue;
            std::vector<CheckedLink> rows = store->LinkRows(run.id);
            std::size_t lostCount = 0;
            if (previous) {
                for (const LinkChange& change : LinkChanges({*previous, previousDetails}, {rows, run.details}))
                    if (change.kind == LinkChangeKind::Lost) ++lostCount;
            }
            const qreal at = static_cast<qreal>(StartedAt(run).toMSecsSinceEpoch());
            const std::size_t okCount = OkLinkCount(rows);
            ok->append(at, static_cast<qreal>(okCount));
            lost->append(at, static_cast<qreal>(lostCount));
            highest = std::max({highest, static_cast<double>(okCount), static_cast<double>(lostCount)});
            previous = std::move(rows);
            previousDetails = run.details;
        }
    } catch (const HistoryError& e) {
        delete ok;
        delete lost;
        ShowProblem(e.what());
        return;
    }
    auto* chart = new QChart;
    chart->setTitle(ChartTitle("Links to " + site + " per complete run"));
    auto* time = new QDateTimeAxis;
    auto* count = new QValueAxis;
    count->setTitleText("Linking pages");
    count->setLabelFormat("%d");
    count->setRange(0, highest);
    count->applyNiceNumbers();
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(count, Qt::AlignLeft);
    for (QLineSeries* series : {ok, lost}) {
        series->setPointsVisible(true);
        chart->addSeries(series);
        series->attachAxis(time);
        series->attachAxis(count);
    }
    if (!FitTimeAxis(*time, *ok)) chart->setTitle(ChartTitle("Links to " + site + ": no complete run yet"));
    ShowChart(chart);
}

// Every complete keyword run that holds the phrase, oldest first: the position of the page
// or domain among its results, position 1 at the top; a run where it is not in the results
// has no point.
void HistoryWindow::DrawPositionChart(const std::string& phrase, const std::string& urlOrDomain) {
    HistoryStore* store = Store();
    if (!store) return;
    auto* line = new QLineSeries;
    line->setName(ChartTitle(urlOrDomain));
    int lowest = 10;
    std::size_t runsWithPhrase = 0;
    try {
        BusyCursor busy;
        RunFilter filter;
        filter.links = false;
        std::vector<RunRecord> runs = store->Runs(filter);
        std::reverse(runs.begin(), runs.end());
        for (const RunRecord& run : runs) {
            if (run.state != RunState::Complete) continue;
            const std::vector<std::string> phrases = TargetPhrases(run.target);
            if (std::find(phrases.begin(), phrases.end(), phrase) == phrases.end()) continue;
            for (const PhraseResults& results : store->Phrases(run.id)) {
                if (results.phrase != phrase) continue;
                ++runsWithPhrase;
                if (const std::optional<int> position = PositionOf(results, urlOrDomain)) {
                    line->append(static_cast<qreal>(StartedAt(run).toMSecsSinceEpoch()), *position);
                    lowest = std::max(lowest, *position);
                }
                break;
            }
        }
    } catch (const HistoryError& e) {
        delete line;
        ShowProblem(e.what());
        return;
    }
    auto* chart = new QChart;
    std::string title = "Position of " + urlOrDomain + " for \"" + phrase + "\"";
    if (line->count() == 0)
        title += runsWithPhrase == 0 ? ": no complete run holds the phrase" : ": not among the results of any run";
    chart->setTitle(ChartTitle(title));
    auto* time = new QDateTimeAxis;
    auto* position = new QValueAxis;
    position->setTitleText("Position");
    position->setLabelFormat("%d");
    // Position 1 at the top, a half step clear of the edges so that its points and labels show.
    position->setReverse(true);
    position->setRange(0.5, lowest + 0.5);
    position->setTickType(QValueAxis::TicksDynamic);
    position->setTickAnchor(1);
    position->setTickInterval(lowest > 20 ? 5 : 1);
    chart->addAxis(time, Qt::AlignBottom);
    chart->addAxis(position, Qt::AlignLeft);
    line->setPointsVisible(true);
    line->setPointLabelsVisible(true);
    line->setPointLabelsFormat("@yPoint");
    line->setPointLabelsClipping(false);
    chart->addSeries(line);
    line->attachAxis(time);
    line->attachAxis(position);
    FitTimeAxis(*time, *line);
    ShowChart(chart);
}

} // namespace veltrane
