#pragma once

// The deep link window (object name "frm2", caption "Deep Link Analysis"), shown modally.
// A run: Start posts the inlink search page to the hidden browser (Timer1), the export it
// links to is downloaded and listed (Timer2), and link-check workers are scheduled over
// the list (Timer3) until every started worker has reported.

#include "deeplink/FetchThread.h"
#include "deeplink/SameDomain.h"
#include "deeplink/Scheduler.h"

#include <QDialog>
#include <QPalette>
#include <array>
#include <atomic>
#include <chrono>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class ResultsGrid;

class Tfrm2 final : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm2(QWidget* parent = nullptr);
    ~Tfrm2() override;
    Q_DISABLE_COPY_MOVE(Tfrm2)

    // Clears the pending acquisition, puts url into the URL box, resets both grids and
    // shows the window modally; returns when it has been closed.
    void ShowForURL(const std::string& url);

    // Any acquisition field set, or the scheduler running.
    bool RunInProgress() const;

    // Handlers, named after their control and event.
    void btnStartClick();
    void TBXItem1Click(); // Stop
    void Timer1Timer();
    void Timer2Timer();
    void Timer3Timer();
    bool FormCloseQuery();
    void TBXButton1Click(); // Filter
    void TBXButton2Click(); // Close
    void TBXButton3Click(); // Export to CSV
    void TBXButton4Click(); // Import from CSV
    void HandleWorkerFinish(TFetchThread* worker);

    ResultsGrid* ResultsTable() const { return gRes; }
    ResultsGrid* OccurrenceTable() const { return gRes2; }

protected:
    // Every way of closing (Close, Esc, the title bar) passes the close request.
    void done(int result) override;

private:
    void BuildLayout();
    void EndAcquisition();
    void RestoreUrlBox();
    void CreateWorker(int slot);
    void StartCreatedWorkers(int first, int count);

    // Controls (owned by the Qt parent chain).
    QLineEdit* cbURL = nullptr;
    QPushButton* bStart = nullptr;
    QPushButton* bStop = nullptr;
    QCheckBox* cbIgnoreLinksOnSameDomain = nullptr;
    QSpinBox* edNum = nullptr;
    QComboBox* cb1 = nullptr;
    QLineEdit* ed1 = nullptr;
    QPushButton* TBXButton1 = nullptr;
    ResultsGrid* gRes = nullptr;
    ResultsGrid* gRes2 = nullptr;
    QProgressBar* barProgress = nullptr;
    QPushButton* TBXButton2 = nullptr;
    QPushButton* TBXButton3 = nullptr;
    QPushButton* TBXButton4 = nullptr;
    QTimer* Timer1 = nullptr;
    QTimer* Timer2 = nullptr;
    QTimer* Timer3 = nullptr;
    QPalette urlBoxPalette_;

    // The acquisition, carried from one timer tick to the next.
    std::string pendingURL;
    std::string expectedMarker;
    std::string capturedHTML;
    std::chrono::steady_clock::time_point navigationStart;

    // The link checks.
    std::array<FetchThreadSlot, kWorkerSlots> workers;
    SeenDomains seenDomains;
    std::atomic<int> stopRequested{0};
    bool destroying_ = false;
};
