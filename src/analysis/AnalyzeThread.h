#pragma once

// The analysis worker. Its run reads and writes the main window only through the steps
// below, each handed to the user-interface thread and waited for; the fields carry the
// data of one step across.

#include "analysis/Harvest.h"

#include <QThread>
#include <atomic>
#include <string>
#include <vector>

class Tfrm;

class TAnalyzeThread final : public QThread {
    Q_OBJECT
public:
    explicit TAnalyzeThread(Tfrm& form);
    // Waits for the thread. A run still going (the window is being torn down) is abandoned
    // at its next step rather than waited out.
    ~TAnalyzeThread() override;
    Q_DISABLE_COPY_MOVE(TAnalyzeThread)

    // Filled before the thread starts, read-only afterwards.
    std::vector<std::string> phrases;
    // Set by the Stop button; looked at after each harvested phrase and each http row.
    std::atomic<int> stopRequested{0};
    // Set by the window once it has handled the end of the run.
    std::atomic<int> finished{0};

    // Makes every later step a no-op and ends the run at its next step or sleep.
    void Abandon() { abandoned_.store(true); }

    // Steps, run in the user-interface thread while the worker waits.
    void AddResultRow();
    void WriteCell();
    void ReadRow();
    void ReadRowCount();
    void PostPageRequest();
    void PollPageRequest();
    void ShowProgress();

    // Step data: one step's input or output.
    std::vector<std::string> rowValues;
    int cellRow = 0;
    int cellCol = 0;
    std::string cellText;
    int gridRowCount = 0;
    std::string pendingURL;
    std::string capturedHTML;
    std::string expectedMarker;
    int progressPos = 0;

protected:
    void run() override;

private:
    class Steps;
    void Execute();
    // Hands step to the user-interface thread and waits for it.
    void Synchronize(void (TAnalyzeThread::*step)());
    bool Abandoned() const { return abandoned_.load(); }

    Tfrm& form_;
    std::atomic<bool> abandoned_{false};
    std::atomic<unsigned> handOff_{0};
};
