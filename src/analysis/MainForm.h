#pragma once

// The main window (object name "frm", caption "Veltrane"): keyword phrases in, the results
// grid filled by the analysis worker, CSV export and import, the deep link window and the
// guide document. Its timer serves the worker's search page requests through frmWEB.

#include "analysis/AnalyzeThread.h"
#include "analysis/PageRequest.h"
#include "platform/ResultsGrid.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QCloseEvent;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;

inline constexpr const char* kAnalysisRunningMessage = "The analyzing is in progress. It must be finished first.";
inline constexpr const char* kNoPhrasesMessage = "Please type in some keyword phrases before search (one per line).";
inline constexpr const char* kOverwriteQuestion = "The file you specified exists. Do you want to overwrite it?";
inline constexpr const char* kGuideFileName = "Quillane.pdf";
inline constexpr const char* kGuideResource = ":/DATA/pdf";

class Tfrm final : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm(QWidget* parent = nullptr);
    ~Tfrm() override;
    Q_DISABLE_COPY_MOVE(Tfrm)

    // How "Deep Link Analysis" opens the deep link window (start-up wires frm2->ShowForURL).
    void SetDeepLinkOpener(std::function<void(const std::string& url)> opener) { deepLinkOpener_ = std::move(opener); }

    // A worker exists and the window has not yet handled its end.
    bool AnalysisRunning() const { return worker && worker->finished.load() == 0; }

    // Handlers.
    void btnStartClick();
    void bStopClick();
    void HandleWorkerFinished();
    void TBXButton3Click();
    void TBXButton4Click();
    void CheckBox2Click();
    void TBXButton1Click();
    void TBXButton5Click();
    void TBXButton2Click();
    void FormCloseQuery(bool& canClose);
    void Timer1Timer();

    // Widens the title and URL columns to their contents, then takes any overflow beyond
    // the grid's width less margin off the URL column.
    void AutofitColumns(int margin);

    // The window's copy of the page request, served by Timer1.
    PageRequest request;
    std::unique_ptr<TAnalyzeThread> worker;

    QFrame* pnlSettings = nullptr;
    QFrame* pnlSettingsTitle = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* Keywords = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* bStart = nullptr;
    QPushButton* bStop = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* TBXButton1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QFrame* pnlResults = nullptr;
    QWidget* dockResTop = nullptr;
    QWidget* dockResults = nullptr;
    ResultsGrid* gRes = nullptr;
    QProgressBar* barProgress = nullptr;
    QFrame* Panel3 = nullptr;
    QPushButton* TBXButton3 = nullptr;
    QPushButton* TBXButton4 = nullptr;
    QPushButton* TBXButton5 = nullptr;
    QPushButton* TBXButton2 = nullptr;
    QStatusBar* barStatus = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ConnectHandlers();
    void ResetGrid();
    void RefuseWhileRunning();
    void SetMemoRunning(bool running);
    std::vector<std::string> MemoLines() const;

    std::function<void(const std::string& url)> deepLinkOpener_;
    PageRequestServer server_;
    bool centred_ = false;
};
