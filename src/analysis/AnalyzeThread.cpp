#include "analysis/AnalyzeThread.h"

#include "analysis/AnalysisRun.h"
#include "analysis/Autofit.h"
#include "analysis/MainForm.h"
#include "app/ServiceHosts.h"
#include "platform/UiThread.h"
#include "web/Download.h"
#include "web/PageRank.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProgressBar>

#include <algorithm>

namespace {
// Thrown on the worker side once the run is abandoned; deliberately not a std::exception,
// so the per-item error handling of the harvest does not swallow it.
struct RunAbandoned {};

constexpr std::uint32_t kSleepSliceMs = 50;
} // namespace

// The run's view of the window, the network and the clock.
class TAnalyzeThread::Steps final : public AnalysisSteps {
public:
    explicit Steps(TAnalyzeThread& worker) : w_(worker) {}

    int ReadRowCount() override {
        w_.Synchronize(&TAnalyzeThread::ReadRowCount);
        return w_.gridRowCount;
    }
    GridRow ReadRow(int row) override {
        w_.cellRow = row;
        w_.Synchronize(&TAnalyzeThread::ReadRow);
        return w_.rowValues;
    }
    void WriteCell(int col, int row, const std::string& text) override {
        w_.cellCol = col;
        w_.cellRow = row;
        w_.cellText = text;
        w_.Synchronize(&TAnalyzeThread::WriteCell);
    }
    void AddResultRow(const GridRow& row) override {
        w_.rowValues = row;
        w_.Synchronize(&TAnalyzeThread::AddResultRow);
    }
    void PostPageRequest(const PageRequest& request) override {
        w_.pendingURL = request.pendingURL;
        w_.capturedHTML = request.capturedHTML;
        w_.expectedMarker = request.expectedMarker;
        w_.Synchronize(&TAnalyzeThread::PostPageRequest);
    }
    PageRequest PollPageRequest() override {
        w_.Synchronize(&TAnalyzeThread::PollPageRequest);
        return {w_.pendingURL, w_.capturedHTML, w_.expectedMarker};
    }
    void ShowProgress(int position) override {
        w_.progressPos = position;
        w_.Synchronize(&TAnalyzeThread::ShowProgress);
    }
    std::string PageRankOf(std::string_view url) override { return GetPageRank(url); }
    std::string DownloadWithTimeout(std::string_view url, std::uint32_t timeoutMs) override {
        return DownloadPageWithTimeout(url, timeoutMs);
    }
    void Sleep(std::uint32_t ms) override {
        // In slices, so that an abandoned run does not hold up the window's teardown.
        for (std::uint32_t slept = 0; slept < ms; slept += kSleepSliceMs) {
            if (w_.Abandoned()) throw RunAbandoned{};
            QThread::msleep(std::min(kSleepSliceMs, ms - slept));
        }
    }
    bool StopRequested() override { return w_.stopRequested.load() != 0; }

private:
    TAnalyzeThread& w_;
};

TAnalyzeThread::TAnalyzeThread(Tfrm& form) : form_(form) {}

TAnalyzeThread::~TAnalyzeThread() {
    Abandon();
    // A step the worker already handed over is waiting in the window's queue; deliver it
    // (it does nothing now) so the worker can get to its end.
    while (!wait(QDeadlineTimer(20)))
        QCoreApplication::sendPostedEvents(&form_, QEvent::MetaCall);
    handOff_.load(std::memory_order_acquire);
}

void TAnalyzeThread::run() {
    try {
        Execute();
    } catch (...) {
        // A run that fails ends like one that finished; the window is told either way.
    }
    handOff_.fetch_add(1, std::memory_order_release); // see Synchronize
}

void TAnalyzeThread::Execute() {
    Steps steps(*this);
    const ServiceHosts& hosts = Hosts();
    RunAnalysis(steps, phrases, {hosts.search, hosts.linkIndex});
}

void TAnalyzeThread::Synchronize(void (TAnalyzeThread::*step)()) {
    if (Abandoned()) throw RunAbandoned{};
    // The blocking call already orders the step data between the two threads; the
    // release/acquire pair on handOff_ states that ordering where ThreadSanitizer can see
    // it, since it cannot look into Qt's own wait.
    handOff_.fetch_add(1, std::memory_order_release);
    RunInUiThread(&form_, [this, step] {
        handOff_.load(std::memory_order_acquire);
        if (!Abandoned()) (this->*step)();
        handOff_.fetch_add(1, std::memory_order_release);
    });
    handOff_.load(std::memory_order_acquire);
    if (Abandoned()) throw RunAbandoned{};
}

void TAnalyzeThread::AddResultRow() {
    ResultsGrid& grid = *form_.gRes;
    grid.AppendRow();
    const int row = grid.RowCount() - 1;
    for (int col = 0; col < 6 && col < static_cast<int>(rowValues.size()); ++col)
        grid.SetCell(col, row, rowValues[static_cast<std::size_t>(col)]);
    if (form_.CheckBox2->isChecked()) form_.AutofitColumns(kWorkerAutofitMargin);
}

void TAnalyzeThread::WriteCell() {
    form_.gRes->SetCell(cellCol, cellRow, cellText);
}

void TAnalyzeThread::ReadRow() {
    rowValues.clear();
    for (int col = 0; col < 6; ++col)
        rowValues.push_back(form_.gRes->Cell(col, cellRow));
}

void TAnalyzeThread::ReadRowCount() {
    gridRowCount = form_.gRes->RowCount();
}

void TAnalyzeThread::PostPageRequest() {
    form_.request = {pendingURL, capturedHTML, expectedMarker};
}

void TAnalyzeThread::PollPageRequest() {
    pendingURL = form_.request.pendingURL;
    capturedHTML = form_.request.capturedHTML;
    expectedMarker = form_.request.expectedMarker;
}

void TAnalyzeThread::ShowProgress() {
    form_.barProgress->setValue(progressPos);
}
