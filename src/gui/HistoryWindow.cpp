/*
 * Runs the dialog that lists recorded runs, opens or compares them, and charts them over time. The
 * constructor builds the controls and then calls Reload, which reads the runs into listed_; row n
 * of the runs table stands for listed_[n], so actions on a selection go from row number to record.
 * The store is opened for reading when first needed, kept for later actions, and dropped by the
 * next Reload. A comparison goes into changeTitles_ and changeRows_, from which the changes table
 * is filled, then filtered and exported. Charts are drawn for a target taken from the listed runs.
 * The first two tabs are addressed by index, 0 for changes and 1 for the chart, so their order
 * matters.
 */
#include "gui/HistoryWindow.h"

#include "core/CsvFile.h"
#include "core/StringTable.h"
#include "core/Text.h"
#include "gui/BusyCursor.h"
#include "gui/Dialogs.h"
#include "gui/FormLayout.h"
#include "gui/HistoryCharts.h"
#include "gui/HistoryWindowRanks.h"
#include "gui/ReportDialog.h"
#include "gui/UiText.h"
#include "gui/WindowPlacement.h"
#include "net/RegistrableDomain.h"
#include "store/HistorySeries.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <utility>

namespace veltrane {

namespace {

// Sits at index 0 of the kind box. FilterChanges knows it by that index, not by its words, so the
// text may change but the place may not.
constexpr const char* kAllChanges = "All changes";

// Run ids sit in the first column's item data.
constexpr int kRunIdRole = Qt::UserRole;

// The run list shows this many runs without scrolling, however the window is sized.
constexpr int kRunsShown = 10;

// Sorting is left off, as Qt has it by default: the callers use a table row as an index into the
// vector it was filled from, and a sorted table would break that match.
QTableWidget* PlainTable(QWidget* parent, const char* name) {
    auto* table = Named(new QTableWidget(parent), name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // SelectedRuns asks the selection model for selectedRows(), which gives just the rows selected
    // across their whole width, so a click on one cell has to take the entire row.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    // Rows as high as a line of text, as in the results grids.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    return table;
}

// A label of text that comes from the runs (paths, sites, phrases): it wraps, and never makes
// the window wider than it is.
QLabel* WrappingLabel(QLabel* label) {
    // Without this Qt guesses the format, and a phrase or path holding something like a tag could
    // be drawn as rich text instead of as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Ignored makes the layout disregard the width the text asks for; word wrap alone does not
    // help with a long path that has no place to break.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// Home as "~": the same words on every machine, and shorter.
std::string ShownLocation(const std::string& location) {
    // The character after the home path must be a slash, so that only whole folder names match.
    // With home "/home/u", "/home/u/h.db" becomes "~/h.db", while "/home/u2/h.db" has "2" at that
    // place and stays as it is. The home folder itself is not shortened, and a home of just "/" is
    // left out by the size test.
    const std::string home = FromQ(QDir::homePath());
    if (home.size() > 1 && location.size() > home.size() && location.compare(0, home.size(), home) == 0 &&
        location[home.size()] == '/')
        return "~" + location.substr(home.size());
    return location;
}

// Replaces the whole content of a table. Cells beyond the titles are dropped, and a row shorter
// than the titles leaves cells with no item at all, so a reader of the table has to expect a null
// item there.
void FillTable(QTableWidget& table, const std::vector<std::string>& titles,
               const std::vector<std::vector<std::string>>& rows) {
    table.setUpdatesEnabled(false);
    table.clear();
    // The counts are set before the labels and items go in, since the table ignores labels and
    // items that fall outside its present size.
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

// The layout comes first because Reload writes straight into the labels, tables and boxes it
// makes. The body reads setup_, not setup, which has been moved from by then.
HistoryWindow::HistoryWindow(Setup setup, QWidget* parent) : QDialog(parent), setup_(std::move(setup)) {
    setObjectName("HistoryWindow");
    setWindowTitle(setup_.kind == Kind::Links ? "Run History: Link Checks" : "Run History: Keywords");
    BuildLayout();
    Reload();
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::BuildLayout() {
    resize(980, 760);
    auto* layout = new QVBoxLayout(this);
    locationLabel_ = WrappingLabel(Named(new QLabel(this), "lblHistory"));
    layout->addWidget(locationLabel_);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    // Neither pane can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    BuildRunsPane(splitter);
    tabs_ = Named(new QTabWidget(splitter), "tabsHistory");
    // Adding order fixes the indexes used elsewhere: CompareSelectedRuns goes to 0, while
    // ShowChart, Reload and the tab handler take 1 as the chart. A new page belongs after these
    // two.
    tabs_->addTab(BuildChangesPage(), "Changes");
    tabs_->addTab(BuildChartPage(), "Chart over time");
    // Link history, or a setup with no rankFigures, gets no rankings page, which is why Reload and
    // the tab handler test rankPage_ before using it.
    if (setup_.kind == Kind::Keywords && setup_.rankFigures) {
        rankPage_ = Named(new HistoryRankPage(setup_.rankFigures, tabs_), "pageRankHistory");
        tabs_->addTab(rankPage_, "Rankings over time");
    }
    // Extra height is shared two to three between the runs and the tabs.
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 3);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    closeButton_ = Named(new QPushButton("Close", this), "bClose");
    bottom->addWidget(closeButton_);
    layout->addLayout(bottom);
    // Comes last because the senders must exist by now, and so that the tab change Qt signals when
    // the first page is added goes unheard.
    ConnectControls();
}

// The runs table and its buttons.
void HistoryWindow::BuildRunsPane(QWidget* parent) {
    auto* runsPane = new QWidget(parent);
    auto* runsLayout = new QVBoxLayout(runsPane);
    runsLayout->setContentsMargins(0, 0, 0, 0);
    runs_ = PlainTable(runsPane, "gRuns");
    // Lets Ctrl+click pick a second run for comparing. It also allows three or more, so each
    // action checks the number of chosen runs itself.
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
    reportButton_ = Named(new QPushButton("Report...", runsPane), "bReport");
    reportButton_->setToolTip("A report of the chosen run's site over a period, as HTML or PDF");
    // Hidden rather than left out, so that ConnectControls can connect it for both kinds of
    // history.
    reportButton_->setVisible(setup_.kind == Kind::Links); // keyword runs have no site
    runButtons->addWidget(reportButton_);
    runButtons->addStretch(1);
    runButtons->addWidget(refreshButton_);
    runsLayout->addLayout(runButtons);
}

QWidget* HistoryWindow::BuildChangesPage() {
    auto* changesPage = new QWidget(tabs_);
    auto* changesLayout = new QVBoxLayout(changesPage);
    auto* changesBar = new QHBoxLayout;
    changesLabel_ = WrappingLabel(Named(new QLabel("Choose two runs and Compare.", changesPage), "lblChanges"));
    changeKind_ = Named(new QComboBox(changesPage), "cbChangeKind");
    changeKind_->addItem(kAllChanges);
    // These names have to equal the text in the first column of the comparison's rows, since
    // FilterChanges matches the two as strings.
    for (const std::string& name : ChangeKindNames(setup_.kind == Kind::Links))
        changeKind_->addItem(ToQ(name));
    exportButton_ = Named(new QPushButton("Export to CSV", changesPage), "bExportChanges");
    changesBar->addWidget(changesLabel_, 1);
    changesBar->addWidget(new QLabel("Show:", changesPage));
    changesBar->addWidget(changeKind_);
    changesBar->addWidget(exportButton_);
    changesLayout->addLayout(changesBar);
    changes_ = PlainTable(changesPage, "gChanges");
    changesLayout->addWidget(changes_);
    return changesPage;
}

// Makes the controls of both kinds of history and hides those that do not apply, so the drawing
// code and ConnectControls can use chartPage_ and chartKind_ without testing for null.
QWidget* HistoryWindow::BuildChartPage() {
    auto* chartPage = new QWidget(tabs_);
    auto* chartLayout = new QVBoxLayout(chartPage);
    auto* chartBar = new QHBoxLayout;
    chartTarget_ = Named(new QComboBox(chartPage), "cbChartTarget");
    // A long phrase is cut in the box, not the window widened.
    chartTarget_->setMinimumWidth(240);
    chartTarget_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    chartPage_ = Named(new QLineEdit(chartPage), "edChartPage");
    chartPage_->setPlaceholderText("a page address or a domain, e.g. example.com");
    drawButton_ = Named(new QPushButton("Draw", chartPage), "bDrawChart");
    chartBar->addWidget(new QLabel(setup_.kind == Kind::Links ? "Site:" : "Phrase:", chartPage));
    chartBar->addWidget(chartTarget_, 1);
    if (setup_.kind == Kind::Keywords) {
        chartBar->addWidget(new QLabel("Page or domain:", chartPage));
        chartBar->addWidget(chartPage_, 1);
    } else {
        // It is still a child of the page but in no layout, so unless hidden it would lie over the
        // page's top left corner.
        chartPage_->hide();
    }
    chartKind_ = Named(new QComboBox(chartPage), "cbChartKind");
    // DrawChart reads the choice by index, 1 being the velocity chart, so the order here is part
    // of its logic.
    chartKind_->addItems({"Links", "Link velocity"});
    if (setup_.kind == Kind::Links) {
        chartBar->addWidget(new QLabel("Chart:", chartPage));
        chartBar->addWidget(chartKind_);
    } else {
        chartKind_->hide();
    }
    chartBar->addWidget(drawButton_);
    chartLayout->addLayout(chartBar);
    chartView_ = Named(new QChartView(chartPage), "chartHistory");
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(200);
    chartLayout->addWidget(chartView_, 1);
    return chartPage;
}

void HistoryWindow::ConnectControls() {
    connect(openButton_, &QPushButton::clicked, this, &HistoryWindow::OpenSelectedRun);
    connect(runs_, &QTableWidget::cellDoubleClicked, this, &HistoryWindow::OpenSelectedRun);
    connect(compareButton_, &QPushButton::clicked, this, &HistoryWindow::CompareSelectedRuns);
    connect(reportButton_, &QPushButton::clicked, this, &HistoryWindow::ReportOnSelectedRun);
    connect(refreshButton_, &QPushButton::clicked, this, &HistoryWindow::Reload);
    connect(changeKind_, &QComboBox::currentIndexChanged, this, &HistoryWindow::FilterChanges);
    connect(exportButton_, &QPushButton::clicked, this, &HistoryWindow::ExportChanges);
    connect(drawButton_, &QPushButton::clicked, this, &HistoryWindow::DrawChart);
    // activated comes only from the user's choice, unlike currentIndexChanged. FillChartTargets
    // and ChooseChartTargetOfSelectedRun can therefore change the box without setting off a
    // drawing.
    connect(chartTarget_, &QComboBox::activated, this, &HistoryWindow::DrawChartIfReady);
    connect(chartPage_, &QLineEdit::editingFinished, this, &HistoryWindow::DrawChartIfReady);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int page) {
        // The page is read when it comes into view and not yet loaded; coming back to a loaded
        // page reads nothing again.
        if (rankPage_ && tabs_->widget(page) == rankPage_ && !rankPage_->Loaded()) LoadRankPage();
        if (page != 1) return;
        // The target is chosen before drawing, so that coming to the chart with one run selected
        // shows that run's site or phrase and not the one left in the box.
        ChooseChartTargetOfSelectedRun();
        DrawChartIfReady();
    });
    connect(closeButton_, &QPushButton::clicked, this, &QDialog::accept);
}

// The message also replaces the heading above the list, and stays there after the box is closed
// until a Reload sets the heading again.
void HistoryWindow::ShowProblem(const std::string& message) {
    locationLabel_->setText(ToQ(message));
    Dialogs::Information(this, message);
}

// Opens the store on first use and returns the same one after that. Null means there is no
// location, or that opening failed, in which case the user has already been told and callers can
// just return. A failed opening is not remembered, so the next call tries again. The window owns
// the store, and Reload destroys it, so the pointer must not be kept across a Reload.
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

// Drops the store and the list before reading, so a failure leaves an empty table instead of rows
// from the earlier reading. The table, the chart targets and any chart in view are then renewed
// from the new list, in that order, since each step uses the one before.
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
            locationLabel_->setText(ToQ(HistoryListHeading(ShownLocation(setup_.location), listed_.size())));
            locationLabel_->setToolTip(ToQ(setup_.location));
        } catch (const HistoryError& e) {
            ShowProblem(e.what());
        }
    }
    // Relies on HistoryRunRows giving one row for each record, in the order of listed_, with a
    // first cell in each: the loop below takes the id by row number and writes to that cell's
    // item.
    FillTable(*runs_, RunListTitles(), HistoryRunRows(listed_));
    for (int row = 0; row < runs_->rowCount(); ++row)
        runs_->item(row, 0)->setData(kRunIdRole, static_cast<qlonglong>(listed_[static_cast<std::size_t>(row)].id));
    runs_->resizeColumnsToContents();
    // Room for the header (as high as its titles make it), the rows and a horizontal scroll bar.
    runs_->setMinimumHeight(runs_->horizontalHeader()->sizeHint().height() +
                            kRunsShown * runs_->verticalHeader()->defaultSectionSize() +
                            runs_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * runs_->frameWidth());
    FillChartTargets();
    if (tabs_->currentIndex() == 1) DrawChartIfReady();
    if (rankPage_) {
        // The old figures go in any case, but new ones are read at once only if the page is in
        // view; otherwise that waits for the tab handler.
        rankPage_->Forget();
        if (tabs_->currentWidget() == rankPage_) LoadRankPage();
    }
}

// The rank runs are read as their page first shows, not with every list of runs.
void HistoryWindow::LoadRankPage() {
    HistoryStore* store = Store();
    if (!store) {
        rankPage_->Draw();
        return;
    }
    try {
        rankPage_->Load(*store);
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
}

// Gives copies of the chosen records in table order, whatever the order of the clicks, because the
// set sorts the row numbers: clicking row 4 and then row 1 gives listed_[1], listed_[4]. Being
// copies, they outlast a later change of listed_.
std::vector<RunRecord> HistoryWindow::SelectedRuns() const {
    std::set<int> rows;
    for (const QModelIndex& index : runs_->selectionModel()->selectedRows())
        rows.insert(index.row());
    std::vector<RunRecord> chosen;
    for (int row : rows)
        if (row >= 0 && row < static_cast<int>(listed_.size())) chosen.push_back(listed_[static_cast<std::size_t>(row)]);
    return chosen;
}

// Replaces the selection with the runs of these ids. An id not in the list makes the result false,
// but the others are still selected; no ids at all clears the selection and gives true.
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
        // Select adds to the selection. The table's own selectRow would, in this selection mode,
        // drop the run chosen in the round before.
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
    // Ends without a word here: a store that failed to open has been reported by Store().
    if (!store || !setup_.openRun) return;
    try {
        // Declared inside the try so that it is destroyed before the handler puts up its message.
        BusyCursor busy;
        setup_.openRun(*store, chosen.front());
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
    }
}

void HistoryWindow::CompareSelectedRuns() {
    const std::vector<RunRecord> chosen = SelectedRuns();
    if (chosen.size() != 2) {
        Dialogs::Information(this, "Choose two runs to compare (Ctrl+click the second).");
        return;
    }
    HistoryStore* store = Store();
    if (!store) return;
    changeRows_.clear();
    RunComparison comparison;
    try {
        BusyCursor busy;
        // The row readers hold the plain store pointer, so they are good only while this store
        // stays open and must not be kept beyond the comparison.
        if (setup_.kind == Kind::Links)
            comparison = CompareLinkRuns(
                chosen[0], chosen[1], [store](long long run) { return store->LinkRows(run); },
                CachedReferringDomainOf());
        else
            comparison =
                CompareKeywordRuns(chosen[0], chosen[1], [store](long long run) { return store->Phrases(run); });
    } catch (const HistoryError& e) {
        ShowProblem(e.what());
        return;
    }
    changeTitles_ = std::move(comparison.titles);
    changeRows_ = std::move(comparison.rows);
    changesLabel_->setText(ToQ(comparison.heading));
    FillTable(*changes_, changeTitles_, changeRows_);
    changes_->resizeColumnsToContents();
    // A kind picked for an earlier comparison is still in the box, so it has to be applied to the
    // new rows too.
    FilterChanges();
    tabs_->setCurrentIndex(0);
}

// Hides rows instead of removing them, so row numbers keep their meaning and ExportChanges can
// tell from the hidden state what to write. An index of 0 or below, the latter being a box with no
// choice, shows everything. With a kind chosen, a row whose first cell has no item is hidden.
void HistoryWindow::FilterChanges() {
    const QString kind = changeKind_->currentText();
    const bool all = changeKind_->currentIndex() <= 0;
    for (int row = 0; row < changes_->rowCount(); ++row) {
        const QTableWidgetItem* item = changes_->item(row, 0);
        changes_->setRowHidden(row, !all && (!item || item->text() != kind));
    }
}

void HistoryWindow::ExportChanges() {
    // Tests the titles, not the rows: two runs without differences still leave titles, and the
    // export is then the header line alone.
    if (changeTitles_.empty()) {
        Dialogs::Information(this, "There are no changes to export: choose two runs and Compare first.");
        return;
    }
    const auto path = Dialogs::AskSavePath(this, Dialogs::FileDialog{QStringLiteral("dlgS")});
    if (!path) return;
    std::vector<const std::vector<std::string>*> shown;
    for (int row = 0; row < changes_->rowCount(); ++row)
        if (!changes_->isRowHidden(row)) shown.push_back(&changeRows_[static_cast<std::size_t>(row)]);
    // One row more than is shown, for the titles in row 0. With 3 rows shown the table has 4, and
    // shown[r] goes to row r + 1. SetCell takes the column first.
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

// Clearing the box loses the choice, so it is kept as text and looked up again in the new list. If
// that name is gone, the box stays on its first entry.
void HistoryWindow::FillChartTargets() {
    const QString current = chartTarget_->currentText();
    chartTarget_->clear();
    for (const std::string& name : ChartTargets(listed_, setup_.kind == Kind::Links))
        chartTarget_->addItem(ToQ(name));
    if (const int index = chartTarget_->findText(current); index >= 0) chartTarget_->setCurrentIndex(index);
}

// The chart view takes the new chart; the one it showed goes.
void HistoryWindow::ShowChart(QChart* chart) {
    // setChart gives the former chart back to the caller, so it has to be deleted here or each
    // drawing would leak one. It goes after the swap, so that the view is not left holding a
    // deleted chart.
    QChart* old = chartView_->chart();
    chartView_->setChart(chart);
    delete old;
    const QSignalBlocker drawn(tabs_); // no second drawing for the page coming up
    tabs_->setCurrentIndex(1);
}

// Passing just the chosen run to ChartTargets narrows the names to its own, and the first of them
// is taken. With no run or several selected, the box keeps what it has.
void HistoryWindow::ChooseChartTargetOfSelectedRun() {
    const std::vector<RunRecord> chosen = SelectedRuns();
    if (chosen.size() != 1) return;
    const std::vector<std::string> targets = ChartTargets(chosen, setup_.kind == Kind::Links);
    if (targets.empty()) return;
    if (const int index = chartTarget_->findText(ToQ(targets.front())); index >= 0) chartTarget_->setCurrentIndex(index);
}

// The quiet way in, for tab changes, edits and reloads: it tests what DrawChart would complain
// about, so the user meets no message box without having pressed Draw.
void HistoryWindow::DrawChartIfReady() {
    if (chartTarget_->currentText().isEmpty()) return;
    if (setup_.kind == Kind::Keywords && Trim(FromQ(chartPage_->text())).empty()) return;
    DrawChart();
}

void HistoryWindow::DrawChart() {
    const std::string target = FromQ(chartTarget_->currentText());
    if (target.empty()) {
        Dialogs::Information(this, setup_.kind == Kind::Links ? "There is no recorded site to chart yet."
                                                              : "There is no recorded phrase to chart yet.");
        return;
    }
    if (setup_.kind == Kind::Links) {
        if (chartKind_->currentIndex() == 1) DrawVelocityChart(target);
        else DrawLinkChart(target);
        return;
    }
    // Trimmed first, so that an entry of nothing but spaces counts as empty.
    const std::string page = Trim(FromQ(chartPage_->text()));
    if (page.empty()) {
        Dialogs::Information(this, "Type the page address or the domain whose position to chart.");
        return;
    }
    DrawPositionChart(target, page);
}

void HistoryWindow::ReportOnSelectedRun() {
    const std::vector<RunRecord> chosen = SelectedRuns();
    if (chosen.size() != 1 || !IsLinkRun(chosen.front().kind)) {
        ShowProblem("Choose one link check to report on its site.");
        return;
    }
    auto* dialog = new ReportDialog({setup_.location, {}, chosen.front().target, setup_.program, {}}, this);
    // open() returns at once, leaving the dialog up after this method ends, so it has to delete
    // itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// Shows the one window that open tracks. If it is on the same location it is reloaded and keeps
// the setup it was made with. Being a QPointer, open turns null once the window is destroyed, so
// the next call makes a new one. The returned pointer may dangle after closing; the caller does
// not own it.
HistoryWindow* ShowHistoryWindow(QPointer<HistoryWindow>& open, HistoryWindow::Setup setup, QWidget* owner) {
    if (open && open->Location() == setup.location) {
        open->Reload();
    } else {
        // Another history location since it opened (Settings...): a window for the new one.
        if (open) open->deleteLater();
        open = new HistoryWindow(std::move(setup), owner);
        // finished comes however the dialog is closed, by the Close button or by Escape, so the
        // window is freed in either case.
        QObject::connect(open.data(), &QDialog::finished, open.data(), &QObject::deleteLater);
        CentreOnScreenOf(open, owner);
    }
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

// For the title "Keywords" and run 12 started as in the example below, the result is "Keywords,
// run 12 of 2027-01-01 14:41". At least 16 characters are needed because the time is taken from
// places 11 to 15. A start in another form is added as it stands, and an empty one adds nothing.
std::string TitleShowingRun(const std::string& title, const RunRecord& run) {
    std::string text = title + ", run " + std::to_string(run.id);
    // "2027-01-01T14:41:05Z" reads "2027-01-01 14:41".
    if (run.started.size() >= 16 && run.started[10] == 'T')
        text += " of " + run.started.substr(0, 10) + " " + run.started.substr(11, 5);
    else if (!run.started.empty())
        text += " of " + run.started;
    return text;
}

} // namespace veltrane
