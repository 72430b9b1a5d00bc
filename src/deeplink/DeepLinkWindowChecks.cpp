// The deep link window's link checks: Start's workers over the inlink list, and Check List's
// engine over the table's rows.

#include "deeplink/DeepLinkWindow.h"

#include "core/Text.h"
#include "core/UrlHelpers.h"
#include "deeplink/LinkCheckCharts.h"
#include "deeplink/LinkDetails.h"
#include "deeplink/LinkTextTable.h"
#include "gui/Dialogs.h"
#include "gui/ResultsGrid.h"
#include "gui/UiText.h"
#include "gui/WindowRunHistory.h"
#include "net/Fetch.h"
#include "net/PageRank.h"
#include "services/RunServices.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {

constexpr int kWorkerStartBatch = 10;

} // namespace

// ---- Link-check workers ----

void DeepLinkWindow::RequestStop() {
    stopRequested_.store(1);
    if (listCheck_) listCheck_->Stop();
}

void DeepLinkWindow::ScheduleLinkChecks() {
    if (!scheduleTimer_->isActive()) return;
    const TickPlan plan = PlanTick(
        resultsGrid_->RowCount(), workerCountSpin_->value(), stopRequested_.load() != 0,
        [this](int slot) {
            const auto& worker = workers_[static_cast<std::size_t>(slot)];
            if (!worker) return SlotState::Empty;
            return worker->finished.load() ? SlotState::Finished : SlotState::Running;
        },
        static_cast<int>(workers_.size()));
    if (plan.startMore) {
        progressBar_->setValue(plan.progress);
        for (int k = 0; k < plan.toStart; ++k)
            CreateWorker(plan.started + k);
        StartCreatedWorkers(plan.started, plan.toStart);
        return;
    }
    if (!plan.endRun) return;
    scheduleTimer_->stop();
    FinishLinkChecks();
}

void DeepLinkWindow::FinishLinkChecks() {
    listCheck_.reset();
    const std::optional<SourceFailure> failure = authority_ ? authority_->Outcome() : std::nullopt;
    // A run whose PageRank service failed for some rows is kept, but is no baseline.
    if (runHistory_)
        runHistory_->Finish(stopRequested_.load() != 0 ? RunState::Interrupted
                            : failure                  ? RunState::Incomplete
                                                       : RunState::Complete);
    runHistory_.reset();
    BuildLinkTextTable(LinkTable(), linkTextCounts_->Table());
    RefreshDomains();
    RestoreUrlBox();
    RefreshCharts();
    // One message per run when the PageRank service answered none of its requests; the
    // cells keep what a failed lookup gives them.
    authority_.reset();
    if (failure && failure->Whole()) Dialogs::Information(this, failure->Message());
}

// One lookup for the run, told every listed page up front so that the workers' first
// questions go out in batches.
void DeepLinkWindow::PrepareAuthority() {
    authority_.reset();
    ServiceTransport transport;
    transport.cancel = &cancelServices_;
    authority_ = ComposeAuthority(services_, hosts_.pageRank, transport);
    // A checked list has no row limit.
    std::vector<std::string> pages = LinkTable().Urls();
    if (!checkingList_ && pages.size() > static_cast<std::size_t>(kInlinkCheckLimit)) pages.resize(kInlinkCheckLimit);
    authority_->Expect(pages);
}

void DeepLinkWindow::CreateWorker(int slot) {
    LinkCheckJob job;
    job.pageURL = LinkTable().Row(slot + 1).link.url;
    job.siteRoot = SiteRootOf(FromQ(urlEdit_->text()));
    job.row = slot + 1;
    job.duplicate = ScheduleSiteKey(seenDomains_, job.pageURL, sameDomainBox_->isChecked());
    job.pageRankHost = hosts_.pageRank;
    job.details = linkDetailsBox_->isChecked();
    auto& worker = workers_[static_cast<std::size_t>(slot)];
    worker.reset(new LinkCheckWorker(std::move(job), *this, this, authority_));
    LinkCheckWorker* w = worker.get();
    // Delivered in this thread once the run has ended; dropped with the worker.
    connect(w, &QThread::finished, w, [this, w] { HandleWorkerFinished(w); });
}

// Starting 100 threads takes the user-interface thread tens of milliseconds on a small,
// busy machine; in batches, with the event loop running in between, the window never
// freezes for that long. The slots are all filled already, so the scheduler counts the
// workers of later batches as running.
void DeepLinkWindow::StartCreatedWorkers(int first, int count) {
    if (destroying_) return;
    const int batch = std::min(count, kWorkerStartBatch);
    for (int slot = first; slot < first + batch; ++slot)
        if (auto& worker = workers_[static_cast<std::size_t>(slot)]) worker->start();
    if (count > batch)
        QTimer::singleShot(0, this, [this, first, count, batch] { StartCreatedWorkers(first + batch, count - batch); });
}

void DeepLinkWindow::HandleWorkerFinished(LinkCheckWorker* worker) {
    worker->finished.store(1);
}

void DeepLinkWindow::BeginRunHistory(bool checkList) {
    runHistory_.reset();
    ReadFirstSeen(FromQ(urlEdit_->text()),
                  QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")).toStdString(), 0);
    if (!services_) return;
    std::vector<std::string> urls = LinkTable().Urls();
    runHistory_ = std::make_unique<WindowRunHistory>(
        this, services_->history,
        LinkRunDescription(checkList ? RunKind::Backlinks : RunKind::DeepLink, FromQ(urlEdit_->text()),
                           services_->sources, linkDetailsBox_->isChecked(), sameDomainBox_->isChecked()),
        std::move(urls));
}

void DeepLinkWindow::ShowLinkCheckResult(int row, const CheckedLink& link) {
    if (runHistory_ && row >= 1) runHistory_->SetLink(static_cast<std::size_t>(row - 1), link);
    try {
        LinkTable(); // the row as the grid has it
        // The URL stays as the list has it.
        table_.SetLink(row, link);
        ShowTableRow(row);
    } catch (...) {
        // A row that cannot be written stays as it was; the run goes on.
    }
}

void DeepLinkWindow::ShowCheckedRows(std::size_t firstIndex, const std::vector<CheckedLink>& rows, std::size_t done,
                                     std::size_t total) {
    {
        LinkTable();
        // The grid's one reset at the end is the typed rows' own writing.
        const QScopedValueRollback<bool> writing(writingTable_, true);
        RepaintGuard guard(resultsGrid_->Table());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const int row = static_cast<int>(firstIndex + k) + 1;
            if (row < resultsGrid_->RowCount()) ShowLinkCheckResult(row, rows[k]);
        }
    }
    progressBar_->setValue(ListProgressPosition(static_cast<int>(done), static_cast<int>(total)));
}

PageRankFetcher DeepLinkWindow::PageRankSource() const {
    if (authority_) return [authority = authority_](const std::string& url) { return authority->PageRankOf(url); };
    return [host = hosts_.pageRank](const std::string& url) { return GetPageRank(host, url); };
}

void DeepLinkWindow::CheckList() {
    if (RunInProgress()) return;
    if (Trim(FromQ(urlEdit_->text())).empty()) {
        Dialogs::Information(this, "You need to enter WEB page inside the URL box first.");
        return;
    }
    StringTable& table = resultsGrid_->Table();
    if (table.RowCount() < 2 || table.IsEmpty()) {
        Dialogs::Information(this, "There are no linking pages to check: import a backlink list or type the pages "
                                   "into the URL column.");
        return;
    }
    {
        // Earlier outcomes go; the addresses stay.
        RepaintGuard guard(table);
        for (int row = 1; row < table.RowCount(); ++row)
            for (int col = 1; col < table.ColCount(); ++col)
                if (!table.Cell(col, row).empty()) table.SetCell(col, row, {});
    }
    linkTextCounts_->Reset();
    setWindowTitle(kDeepLinkWindowTitle); // the table shows a recorded run no more
    workers_.clear();
    checkingList_ = true;
    stopRequested_.store(0);
    LockRunSettings();
    PrepareAuthority();
    BeginRunHistory(true);

    LinkCheckSettings settings;
    settings.workers = workerCountSpin_->value();
    // The window sets no limit per host: every worker may be on one site.
    settings.perHost = settings.workers;
    settings.sameDomainRule = sameDomainBox_->isChecked();
    settings.siteRoot = SiteRootOf(FromQ(urlEdit_->text()));
    settings.details = linkDetailsBox_->isChecked();
    settings.receiveTimeoutMs = kPageDownloadTimeoutMs;
    std::vector<std::string> urls = LinkTable().Urls();
    listCheck_ = std::make_unique<LinkListCheck>(
        this, settings, [](const FetchRequest& request) { return Fetch(request); }, PageRankSource(), std::move(urls),
        [this](std::size_t first, std::vector<CheckedLink>& rows, std::size_t done, std::size_t total) {
            ShowCheckedRows(first, rows, done, total);
        },
        [this] { FinishLinkChecks(); });
}

} // namespace veltrane
