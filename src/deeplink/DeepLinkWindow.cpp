#include "deeplink/DeepLinkWindow.h"

#include "core/Text.h"
#include "core/UrlHelpers.h"
#include "core/CsvFile.h"
#include "deeplink/BacklinkExport.h"
#include "deeplink/CsvImportKind.h"
#include "deeplink/LinkCheckCharts.h"
#include "deeplink/FilteredResultsDialog.h"
#include "deeplink/InlinkList.h"
#include "deeplink/LinkDetails.h"
#include "deeplink/LinkFilter.h"
#include "deeplink/LinkRunDomains.h"
#include "deeplink/LinkTextTable.h"
#include "gui/ChartsWindow.h"
#include "gui/CsvCommands.h"
#include "gui/Dialogs.h"
#include "gui/HistoryWindow.h"
#include "gui/Messages.h"
#include "gui/ResultsGrid.h"
#include "gui/UiText.h"
#include "gui/WindowPlacement.h"
#include "gui/WindowRunHistory.h"
#include "net/Download.h"
#include "net/Fetch.h"
#include "net/PageRank.h"
#include "net/RegistrableDomain.h"
#include "services/RunServices.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {

const QColor kMoneyGreen{192, 220, 192};

} // namespace

DeepLinkWindow::DeepLinkWindow(PageBrowser& browser, ServiceHosts hosts, QWidget* parent)
    : QDialog(parent), browser_(browser), hosts_(std::move(hosts)), pageServer_(kDeepLinkPageTimings),
      workers_(kInlinkCheckLimit) {
    BuildLayout();
    // Created after the controls, so that a search for a control's name from this window
    // finds the window's own control before the filtered window's namesake.
    filteredResults_ = new FilteredResultsDialog(this);
    charts_ = new ChartsWindow(this);
    // Every change of either table, from a worker's result to a hand edit, marks the
    // charts stale.
    for (ResultsGrid* grid : {resultsGrid_, linkTextCounts_})
        grid->WhenCellsChange(this, [this] { chartsStale_ = true; });
    connect(chartsTimer_, &QTimer::timeout, this, [this] {
        if (chartsStale_) RefreshCharts();
    });
    connect(resultsGrid_, &ResultsGrid::cellEdited, this, [this] {
        ReadTableFromGrid();
        RefreshDomains();
        RefreshCharts();
    });
    // Cells written other than through the typed rows (a list, an import, a script) are read
    // on next use.
    resultsGrid_->WhenCellsChange(this, [this] {
        if (!writingTable_) tableStale_ = true;
        if (!domainsTimer_->isActive()) domainsTimer_->start();
    });
    connect(domainsTimer_, &QTimer::timeout, this, &DeepLinkWindow::RefreshDomains);
    domainOf_ = CachedReferringDomainOf();
    BuildTableMenus();
    ReadTableFromGrid();
}

void DeepLinkWindow::ReadTableFromGrid() {
    table_.ReadCells(resultsGrid_->Table());
    tableStale_ = false;
}

const LinkRunTable& DeepLinkWindow::LinkTable() {
    if (tableStale_) ReadTableFromGrid();
    return table_;
}

void DeepLinkWindow::ShowTableRow(int row) {
    const QScopedValueRollback<bool> writing(writingTable_, true);
    const std::vector<std::string> cells = table_.Cells(row);
    for (int col = 0; col < resultsGrid_->ColCount() && col < static_cast<int>(cells.size()); ++col)
        if (resultsGrid_->Cell(col, row) != cells[static_cast<std::size_t>(col)])
            resultsGrid_->SetCell(col, row, cells[static_cast<std::size_t>(col)]);
}

void DeepLinkWindow::ShowTable() {
    const QScopedValueRollback<bool> writing(writingTable_, true);
    StringTable& grid = resultsGrid_->Table();
    RepaintGuard guard(grid);
    grid.Reset();
    if (table_.RowCount() > 0) grid.SetRowCount(table_.RowCount() + 1);
    for (int row = 1; row <= table_.RowCount(); ++row) {
        const std::vector<std::string> cells = table_.Cells(row);
        for (std::size_t col = 0; col < cells.size(); ++col)
            grid.SetCell(static_cast<int>(col), row, cells[col]);
    }
}

DeepLinkWindow::~DeepLinkWindow() {
    // No new starts; each release waits for its worker (serving its hand-off).
    destroying_ = true;
    stopRequested_.store(1);
    cancelServices_.store(true);
    scheduleTimer_->stop();
    if (listThread_) listThread_->wait();
    EndFirstSeenRead();
    listCheck_.reset();
    for (auto& worker : workers_)
        worker.reset();
    runHistory_.reset();
}

namespace {

constexpr int kDetailColumnWidths[] = {70, 200, 100, 100, 60, 200};

} // namespace

bool DeepLinkWindow::RunInProgress() const {
    return request_.Active() || scheduleTimer_->isActive() || listCheck_ != nullptr ||
           (listThread_ && !listThread_->isFinished());
}

void DeepLinkWindow::ShowForUrl(const std::string& url) {
    request_ = {};
    urlEdit_->setText(ToQ(url));
    resultsGrid_->Reset();
    linkTextCounts_->Reset();
    ForgetFirstSeen();
    setWindowTitle(kDeepLinkWindowTitle);
    CentreOnScreen(this);
    exec();
}

// ---- Start and the inlink list ----

void DeepLinkWindow::StartAnalysis() {
    if (RunInProgress()) return;
    const std::string typed = FromQ(urlEdit_->text());
    if (Trim(typed).empty()) {
        Dialogs::Information(this, "You need to enter WEB page inside the URL box first.");
        return;
    }
    resultsGrid_->Reset();
    linkTextCounts_->Reset();
    setWindowTitle(kDeepLinkWindowTitle); // the table shows a recorded run no more
    workers_.clear();
    workers_.resize(kInlinkCheckLimit);
    checkingList_ = false;
    seenDomains_.Clear();
    stopRequested_.store(0);
    if (services_ && services_->sources.links != LinkSource::Page) {
        // The service lists the pages itself: no search page, no hidden browser.
        LockRunSettings();
        ListInlinksFromService(typed);
        return;
    }

    request_.pendingURL = InlinkSearchRequest(hosts_.linkIndex, typed);
    request_.capturedHTML.clear();
    request_.expectedMarker = ReadyMarker(hosts_.linkIndex);
    LockRunSettings();
}

// The URL box (and the details switch, which fixes the table's columns) stay as they are
// until the run ends.
void DeepLinkWindow::LockRunSettings() {
    urlEdit_->setEnabled(false);
    linkDetailsBox_->setEnabled(false);
    QPalette green = urlBoxPalette_;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        green.setColor(group, QPalette::Base, kMoneyGreen);
    urlEdit_->setPalette(green);
    progressBar_->setValue(0);
}

void DeepLinkWindow::PollInlinkSearchPage() {
    if (pageServer_.Tick(request_, browser_) == PageRequestTick::Dropped) EndAcquisition();
}

void DeepLinkWindow::DownloadInlinkExport() {
    if (request_.capturedHTML.empty()) return;
    const std::string address = ExportAddressOf(request_.capturedHTML);
    if (!address.empty()) {
        // Blocks this thread for the download, each wait for data at most the time-out.
        const std::string exportText = DownloadPageWithTimeout(address, kExportDownloadTimeoutMs);
        if (!exportText.empty()) {
            FillInlinkList(resultsGrid_->Table(), exportText);
            PrepareAuthority();
            BeginRunHistory(false);
            scheduleTimer_->start();
        }
    }
    request_ = {};
    EndAcquisition();
}

void DeepLinkWindow::ListInlinksFromService(const std::string& typed) {
    ServiceTransport transport;
    transport.cancel = &cancelServices_;
    std::shared_ptr<LinkIndexClient> client =
        ComposeRunServices(services_->sources, hosts_, services_->KeysForRun(), {false, true}, transport).links;
    if (listThread_) listThread_->wait();
    listThread_.reset(QThread::create([this, client, typed] {
        InlinkAnswer answer = client->Inlinks(typed);
        // Dropped with the window when it goes first.
        QMetaObject::invokeMethod(
            this, [this, typed, answer = std::move(answer)] { ShowServiceInlinks(typed, answer); },
            Qt::QueuedConnection);
    }));
    listThread_->start();
}

// One message when the service failed or listed nothing; otherwise the rows, checked as
// the export's rows are.
void DeepLinkWindow::ShowServiceInlinks(const std::string& typed, const InlinkAnswer& answer) {
    if (destroying_) return;
    if (!answer.failure.empty()) {
        Dialogs::Information(this, answer.failure);
    } else if (answer.pages.empty()) {
        Dialogs::Information(this, std::string(LinkSourceTitle(services_->sources.links)) +
                                       ": the link index lists no linking pages for " + Trim(typed) + ".");
    } else {
        FillInlinkRows(resultsGrid_->Table(), answer.pages);
        PrepareAuthority();
        BeginRunHistory(false);
        scheduleTimer_->start();
    }
    EndAcquisition();
}

// A silent end leaves the window ready for the next Start.
void DeepLinkWindow::EndAcquisition() {
    if (!scheduleTimer_->isActive()) RestoreUrlBox();
}

void DeepLinkWindow::RestoreUrlBox() {
    urlEdit_->setEnabled(true);
    linkDetailsBox_->setEnabled(true);
    urlEdit_->setPalette(urlBoxPalette_);
    progressBar_->setValue(0);
}

// ---- Closing, filter, export, import ----

bool DeepLinkWindow::CanClose() {
    if (!RunInProgress()) return true;
    Dialogs::Information(this, "The \"Deep Link Analyze\" must be stoped first.");
    return false;
}

void DeepLinkWindow::done(int result) {
    if (!CanClose()) return;
    charts_->close();
    if (history_) history_->close();
    QDialog::done(result);
}

void DeepLinkWindow::OpenCharts() {
    charts_->ShowCharts(DeepLinkCharts(LinkTable(), LinkRunDomains(LinkTable(), domainOf_)));
    chartsStale_ = false;
    charts_->OpenBeside(this);
}

void DeepLinkWindow::OpenHistory() {
    HistoryWindow::Setup setup;
    setup.kind = HistoryWindow::Kind::Links;
    setup.location = services_ ? services_->history : std::string();
    setup.escapeFormulas = services_ && services_->settings && SavedEscapeFormulas(*services_->settings);
    setup.openRun = [this](HistoryStore& store, const RunRecord& run) { ShowRecordedRun(store, run); };
    ShowHistoryWindow(history_, std::move(setup), this);
}

void DeepLinkWindow::SetProjectsOpener(std::function<void(QWidget* owner)> open) {
    openProjects_ = std::move(open);
    projectsButton_->setEnabled(static_cast<bool>(openProjects_));
}

void DeepLinkWindow::ShowRecordedRun(HistoryStore& store, const RunRecord& run) {
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalysisRunningMessage);
        return;
    }
    const std::vector<CheckedLink> rows = store.LinkRows(run.id);
    linkDetailsBox_->setChecked(run.details); // the detail columns come and go with it
    table_.Assign(rows, run.details);
    ShowTable();
    setWindowTitle(ToQ(TitleShowingRun(kDeepLinkWindowTitle, run)));
    // A run without rows leaves the grid's one empty row; a grid wider than the run's columns
    // keeps its extra ones.
    if (rows.empty() || resultsGrid_->ColCount() != table_.ColCount()) ReadTableFromGrid();
    BuildLinkTextTable(LinkTable(), linkTextCounts_->Table());
    ReadFirstSeen(run.target, run.started.substr(0, 10), run.id);
    RefreshDomains();
    // The run's site, for a Check List of the same pages.
    if (Trim(FromQ(urlEdit_->text())).empty() || SiteTarget(FromQ(urlEdit_->text())) != run.target)
        urlEdit_->setText(ToQ("http://" + run.target + "/"));
    RefreshCharts();
}

void DeepLinkWindow::RefreshCharts() {
    if (!charts_->isVisible()) return; // drawn from the tables when it opens
    charts_->ShowCharts(DeepLinkCharts(LinkTable(), LinkRunDomains(LinkTable(), domainOf_)));
    chartsStale_ = false;
}

void DeepLinkWindow::ShowFilteredLinks() {
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalysisRunningMessage);
        return;
    }
    const StringTable& results = resultsGrid_->Table();
    if (results.RowCount() < 2 || results.IsEmpty()) {
        Dialogs::Information(this, "No results to filter.");
        return;
    }
    const FilterMode mode = FilterModeOf(FromQ(filterModeCombo_->currentText()));
    const std::string typed = FromQ(filterTextEdit_->text());
    FilterLinks(LinkTable(), mode, typed, filteredResults_->Grid()->Table());
    if (const auto heading = FilterHeading(mode, typed)) filteredResults_->Heading()->setText(ToQ(*heading));
    filteredResults_->ShowModal();
}

void DeepLinkWindow::ExportCsv() {
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalysisRunningMessage);
        return;
    }
    ExportGridAsCsv(this, *resultsGrid_);
}

void DeepLinkWindow::ImportCsv() {
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalysisRunningMessage);
        return;
    }
    const auto path = Dialogs::AskOpenPath(this, Dialogs::FileDialog{QStringLiteral("dlgO")});
    if (!path) return;
    setWindowTitle(kDeepLinkWindowTitle);
    if (const CsvImportChoice choice = ClassifyCsvImportFile(*path); choice.kind == CsvImportKind::BacklinkExport) {
        if (Dialogs::ConfirmYesCancel(this, BacklinkImportQuestion(choice.backlinks.pages.size())))
            ShowImportedBacklinks(choice.backlinks);
        return;
    }
    try {
        resultsGrid_->ReadCsvFile(*path);
    } catch (...) {
        // A failed import is silent; the grid keeps what was read.
    }
    ForgetFirstSeen();
    ReadTableFromGrid();
    BuildLinkTextTable(table_, linkTextCounts_->Table());
    // A file written with the details brings their columns back; one written before the
    // Anchor Text column came gets it, empty.
    if (HasLinkDetailTitles(resultsGrid_->Table())) linkDetailsBox_->setChecked(true);
    RefreshDomains();
    RefreshCharts();
}

// ---- Backlink lists ----

void DeepLinkWindow::ShowLinkDetails(bool on) {
    const int base = 4;
    const int count = static_cast<int>(kLinkDetailTitles.size());
    if (!on) {
        resultsGrid_->Table().SetColCount(base);
        return;
    }
    if (resultsGrid_->ColCount() >= base + count) return;
    resultsGrid_->Table().SetColCount(base + count);
    for (int k = 0; k < count; ++k) {
        resultsGrid_->SetCell(base + k, 0, std::string(kLinkDetailTitles[static_cast<std::size_t>(k)]));
        resultsGrid_->SetColWidth(base + k, kDetailColumnWidths[k]);
        resultsGrid_->FitColumnWidth(base + k);
    }
}

void DeepLinkWindow::ImportBacklinks() {
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalysisRunningMessage);
        return;
    }
    const auto path = Dialogs::AskOpenPath(
        this, Dialogs::FileDialog{QStringLiteral("dlgO"),
                                  QStringLiteral("Backlink exports (*.csv *.tsv *.txt *.CSV *.TSV *.TXT);;All files (*)")});
    if (!path) return;
    const BacklinkExport list = ReadBacklinkExportFile(*path);
    if (!list.error.empty()) {
        Dialogs::Information(this, "The backlink list was not read. " + list.error);
        return;
    }
    ShowImportedBacklinks(list);
}

void DeepLinkWindow::ShowImportedBacklinks(const BacklinkExport& list) {
    {
        StringTable& table = resultsGrid_->Table();
        RepaintGuard guard(table);
        table.Reset();
        if (!list.pages.empty()) table.SetRowCount(static_cast<int>(list.pages.size()) + 1);
        for (std::size_t i = 0; i < list.pages.size(); ++i)
            table.SetCell(0, static_cast<int>(i) + 1, list.pages[i].linkingPage);
    }
    linkTextCounts_->Reset();
    setWindowTitle(kDeepLinkWindowTitle);
    // The list's own site goes into an empty URL box; a different site there is replaced
    // only when the user agrees, as Check List would otherwise find no link on any page.
    const std::string listSite = SiteOfTargets(list.pages);
    const std::string typed = Trim(FromQ(urlEdit_->text()));
    if (typed.empty()) {
        urlEdit_->setText(ToQ(listSite));
    } else if (!listSite.empty() && !SameSiteHost(HostOf(typed), HostOf(listSite)) &&
               Dialogs::ConfirmYesCancel(this, "The imported pages link to " + listSite + ", not to " + typed +
                                                   ". Check them for " + listSite + " instead?")) {
        urlEdit_->setText(ToQ(listSite));
    }
    RefreshDomains();
    RefreshCharts();
    std::string said = DescribeImport(list);
    // Check List looks for links to the URL box's site; such a list cannot tell it.
    if (listSite.empty()) said += "\nThis export names no target site: type it in the URL box.";
    Dialogs::Information(this, said);
}

} // namespace veltrane
