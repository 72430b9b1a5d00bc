#include "deeplink/DeepLinkWindow.h"

#include "app/ServiceHosts.h"
#include "app/Windows.h"
#include "deeplink/CsvCommands.h"
#include "deeplink/FilterForm.h"
#include "deeplink/InlinkList.h"
#include "deeplink/LinkFilter.h"
#include "deeplink/LinkTextTable.h"
#include "platform/Dialogs.h"
#include "platform/ResultsGrid.h"
#include "platform/UiText.h"
#include "web/Download.h"
#include "web/Text.h"
#include "web/UrlHelpers.h"
#include "web/WebForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>

namespace {

const char* const kAnalyzingInProgress = "The analyzing is in progress. It must be finished first.";
const QColor kMoneyGreen{192, 220, 192};
constexpr int kWorkerStartBatch = 10;

} // namespace

Tfrm2::Tfrm2(QWidget* parent) : QDialog(parent) {
    BuildLayout();
}

Tfrm2::~Tfrm2() {
    // No new starts; each release waits for its worker (serving its hand-off).
    destroying_ = true;
    stopRequested.store(1);
    Timer3->stop();
    for (auto& worker : workers)
        worker.reset();
}

bool Tfrm2::RunInProgress() const {
    return !pendingURL.empty() || !capturedHTML.empty() || !expectedMarker.empty() || Timer3->isActive();
}

void Tfrm2::ShowForURL(const std::string& url) {
    pendingURL.clear();
    capturedHTML.clear();
    expectedMarker.clear();
    cbURL->setText(ToQ(url));
    gRes->Reset();
    gRes2->Reset();
    CentreOnDesktop(this);
    exec();
}

// ---- Start and the inlink list ----

void Tfrm2::btnStartClick() {
    if (RunInProgress()) return;
    const std::string typed = FromQ(cbURL->text());
    if (Trim(typed).empty()) {
        Dialogs::Information(this, "You need to enter WEB page inside the URL box first.");
        return;
    }
    gRes->Reset();
    gRes2->Reset();
    for (auto& worker : workers)
        worker.reset();
    seenDomains.Clear();

    const std::string& host = Hosts().linkIndex;
    pendingURL = InlinkSearchRequest(host, typed);
    capturedHTML.clear();
    expectedMarker = ReadyMarker(host);
    stopRequested.store(0);

    cbURL->setEnabled(false);
    QPalette green = urlBoxPalette_;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        green.setColor(group, QPalette::Base, kMoneyGreen);
    cbURL->setPalette(green);
    barProgress->setValue(0);
}

void Tfrm2::Timer1Timer() {
    if (!pendingURL.empty()) {
        if (frmWEB) {
            frmWEB->ShowOffscreen();
            frmWEB->Navigate(pendingURL);
        }
        navigationStart = std::chrono::steady_clock::now();
        pendingURL.clear();
        return;
    }
    if (expectedMarker.empty()) return;
    if (frmWEB && frmWEB->HasHtmlDocument()) {
        std::string text = frmWEB->PageText();
        if (!expectedMarker.empty() && text.find(expectedMarker) != std::string::npos) {
            capturedHTML = std::move(text);
            expectedMarker.clear();
            return;
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - navigationStart;
    if (elapsed > std::chrono::milliseconds(kReadyPageWaitMs)) {
        pendingURL.clear();
        capturedHTML.clear();
        expectedMarker.clear();
        EndAcquisition();
    }
}

void Tfrm2::Timer2Timer() {
    if (capturedHTML.empty()) return;
    const std::string address = ExportAddressOf(capturedHTML);
    if (!address.empty()) {
        // Blocks this thread for the download, each wait for data at most the time-out.
        const std::string exportText = DownloadPageWithTimeout(address, kExportDownloadTimeoutMs);
        if (!exportText.empty()) {
            FillInlinkList(gRes->Table(), exportText);
            Timer3->start();
        }
    }
    pendingURL.clear();
    capturedHTML.clear();
    expectedMarker.clear();
    EndAcquisition();
}

// A silent end leaves the window ready for the next Start.
void Tfrm2::EndAcquisition() {
    if (!Timer3->isActive()) RestoreUrlBox();
}

void Tfrm2::RestoreUrlBox() {
    cbURL->setEnabled(true);
    cbURL->setPalette(urlBoxPalette_);
    barProgress->setValue(0);
}

// ---- Link-check workers ----

void Tfrm2::TBXItem1Click() {
    stopRequested.store(1);
}

void Tfrm2::Timer3Timer() {
    const TickPlan plan = PlanTick(gRes->RowCount(), edNum->value(), stopRequested.load() != 0, [this](int slot) {
        const auto& worker = workers[static_cast<std::size_t>(slot)];
        if (!worker) return SlotState::Empty;
        return worker->finished.load() ? SlotState::Finished : SlotState::Running;
    });
    if (plan.startMore) {
        barProgress->setValue(plan.progress);
        for (int k = 0; k < plan.toStart; ++k)
            CreateWorker(plan.started + k);
        StartCreatedWorkers(plan.started, plan.toStart);
        return;
    }
    if (!plan.endRun) return;
    Timer3->stop();
    BuildLinkTextTable(gRes->Table(), gRes2->Table());
    RestoreUrlBox();
}

void Tfrm2::CreateWorker(int slot) {
    auto& worker = workers[static_cast<std::size_t>(slot)];
    worker.reset(new TFetchThread(this, gRes));
    TFetchThread* w = worker.get();
    w->pageURL = gRes->Cell(0, slot + 1);
    w->siteRoot = SiteRootOf(FromQ(cbURL->text()));
    w->gridRow = slot + 1;
    // Delivered in this thread once the run has ended; dropped with the worker.
    connect(w, &QThread::finished, w, [this, w] { HandleWorkerFinish(w); });
    w->duplicate = ScheduleSiteKey(seenDomains, w->pageURL, cbIgnoreLinksOnSameDomain->isChecked());
}

// Starting 100 threads takes the user-interface thread tens of milliseconds on a small,
// busy machine; in batches, with the event loop running in between, the window never
// freezes for that long. The slots are all filled already, so the scheduler counts the
// workers of later batches as running.
void Tfrm2::StartCreatedWorkers(int first, int count) {
    if (destroying_) return;
    const int batch = std::min(count, kWorkerStartBatch);
    for (int slot = first; slot < first + batch; ++slot)
        if (auto& worker = workers[static_cast<std::size_t>(slot)]) worker->start();
    if (count > batch)
        QTimer::singleShot(0, this, [this, first, count, batch] { StartCreatedWorkers(first + batch, count - batch); });
}

void Tfrm2::HandleWorkerFinish(TFetchThread* worker) {
    worker->finished.store(1);
}

// ---- Closing, filter, export, import ----

bool Tfrm2::FormCloseQuery() {
    if (!RunInProgress()) return true;
    Dialogs::Information(this, "The \"Deep Link Analyze\" must be stoped first.");
    return false;
}

void Tfrm2::done(int result) {
    if (!FormCloseQuery()) return;
    QDialog::done(result);
}

void Tfrm2::TBXButton2Click() {
    close();
}

void Tfrm2::TBXButton1Click() {
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalyzingInProgress);
        return;
    }
    const StringTable& results = gRes->Table();
    if (results.RowCount() < 2 || results.IsEmpty()) {
        Dialogs::Information(this, "No results to filter.");
        return;
    }
    if (!FilterForm) return;
    const FilterMode mode = FilterModeOf(FromQ(cb1->currentText()));
    const std::string typed = FromQ(ed1->text());
    FilterLinks(results, mode, typed, FilterForm->Grid()->Table());
    if (const auto heading = FilterHeading(mode, typed)) FilterForm->Heading()->setText(ToQ(*heading));
    FilterForm->ShowModal();
}

void Tfrm2::TBXButton3Click() {
    gRes->SetRemoveMarkupOnWrite(true);
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalyzingInProgress);
        return;
    }
    SaveGridAsCsv(this, *gRes);
}

void Tfrm2::TBXButton4Click() {
    if (RunInProgress()) {
        Dialogs::Information(this, kAnalyzingInProgress);
        return;
    }
    const auto path = Dialogs::AskOpenPath(this, Dialogs::FileDialog{QStringLiteral("dlgO")});
    if (!path) return;
    try {
        gRes->ReadCsvFile(*path);
        BuildLinkTextTable(gRes->Table(), gRes2->Table());
    } catch (...) {
        // A failed import is silent; the grid keeps what was read.
    }
}
