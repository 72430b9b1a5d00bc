#pragma once

// The main window (automation name "frm", caption "Veltrane"): keyword phrases in, the
// results grid filled by the analysis worker, CSV export and import, the deep link window
// and the guide document. Its timer serves the worker's search page requests through the
// hidden browser it is given. Tests and UI scripts find its controls by their object names
// ("Memo1", "bStart", "gRes", "Timer1", ...).

#include "core/PageRequest.h"
#include "core/RankFigures.h"
#include "core/ServiceHosts.h"
#include "store/DataServices.h"
#include "keywords/KeywordRun.h"
#include "keywords/KeywordRunTable.h"
#include "keywords/KeywordWorker.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QTimer;

namespace veltrane {

class ChartsWindow;
class HistoryStore;
class HistoryWindow;
class ResultsGrid;
class WindowRunHistory;
struct RunRecord;

inline constexpr const char* kMainWindowTitle = "Veltrane";
inline constexpr const char* kNoPhrasesMessage = "Please type in some keyword phrases before search (one per line).";
inline constexpr const char* kGuideFileName = "Veltrane-Guide.pdf";
inline constexpr const char* kGuideResource = ":/DATA/pdf";

class MainWindow final : public QWidget, private KeywordResultsView {
    Q_OBJECT
public:
    // browser: the hidden browser that loads the search pages; it outlives the window.
    // openDeepLinkWindow: what "Deep Link Analysis" does with the selected web address
    // (the empty text when no result row with one is selected).
    MainWindow(PageBrowser& browser, ServiceHosts hosts, std::function<void(const std::string& url)> openDeepLinkWindow,
               QWidget* parent = nullptr);
    ~MainWindow() override;
    Q_DISABLE_COPY_MOVE(MainWindow)

    // Where results, figures and keys come from (shared with the deep link window; it
    // outlives this window). Without it: the search page and the toolbar service.
    void SetDataServices(DataServices* services) { services_ = services ? services : &ownServices_; }

    // A worker exists and the window has not yet handled its end.
    bool AnalysisRunning() const { return worker_ && !worker_->Finished(); }

    ChartsWindow* Charts() const { return charts_; }

    // "History...": the recorded keyword runs, in a window beside this one; opening one shows
    // it in the results table, and the title says which run that is until the table is
    // filled otherwise.
    void OpenHistory();
    // The run's phrases in the results table, as the run left them.
    void ShowRecordedRun(HistoryStore& store, const RunRecord& run);
    // What "Projects..." does (the program opens its projects window); without it the button is off.
    void SetProjectsOpener(std::function<void(QWidget* owner)> open);
    // How the History window works out the rank runs' figures; without it, it has no rank page.
    void SetRankFigures(RankFiguresOf figures) { rankFigures_ = std::move(figures); }

protected:
    // Closing is refused while an analysis runs.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Built in MainWindowLayout.cpp.
    void BuildControls();
    void ConnectHandlers();

    // Handlers.
    void StartAnalysis();
    void RequestStop();
    void HandleWorkerFinished();
    void ExportCsv();
    void ImportCsv();
    void AutofitIfChosen();
    void OpenDeepLinkWindow();
    void OpenGuide();
    void OpenSettings();
    // Opens the charts window beside this one; RefreshCharts redraws it while it is open.
    void OpenCharts();
    void RefreshCharts();
    bool CanClose();
    void ServePageRequest();

    // Widens the title and URL columns to their contents, then takes any overflow beyond
    // the grid's width less margin off the URL column.
    void AutofitColumns(int margin);
    void ResetGrid();
    // The typed rows read again from the grid (after an import or a hand edit).
    void ReadTableFromGrid();
    // The typed rows, read again first when the grid's cells changed behind them.
    const KeywordRunTable& Table();
    // The grid's row written from its typed row.
    void ShowTableRow(int row);
    // A row of the phrase's block, typed and in the grid.
    void AppendTableRow(const PhraseResults& phrase, PhraseRow row);
    void RefuseWhileRunning();
    void ShowPhrasesRunning(bool running);
    std::vector<std::string> PhraseLines() const;

    // KeywordResultsView, for the worker.
    int ResultRowCount() const override;
    void AppendPhraseRow(const PhraseResults& phrase, PhraseRow row) override;
    void UpdatePhraseRow(int tableRow, const PhraseResults& phrase, PhraseRow row) override;
    void SetPageRequest(const PageRequest& request) override;
    PageRequest CurrentPageRequest() const override;
    void SetProgress(int position) override;

    PageBrowser& browser_;
    const ServiceHosts hosts_;
    DataServices ownServices_;
    DataServices* services_ = &ownServices_;
    const std::function<void(const std::string& url)> openDeepLinkWindow_;
    PageRequestServer server_{kKeywordPageTimings};
    // The slots the worker posts to and polls, served by pageRequestTimer_.
    PageRequest pageRequest_;
    std::unique_ptr<KeywordWorker> worker_;
    // The typed rows behind the grid, row for row after the title row.
    KeywordRunTable table_;
    bool tableStale_ = false;   // the grid changed other than through table_
    bool writingTable_ = false; // the window is writing table_'s cells into the grid
    // The run in the history, while it goes.
    std::unique_ptr<WindowRunHistory> runHistory_;
    QPointer<HistoryWindow> history_;
    bool centred_ = false;

    // Controls (owned by the Qt parent chain).
    QPlainTextEdit* phrasesEdit_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QCheckBox* appendResultsBox_ = nullptr;
    QCheckBox* autofitBox_ = nullptr;
    QPushButton* deepLinkButton_ = nullptr;
    QPushButton* settingsButton_ = nullptr;
    ResultsGrid* resultsGrid_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QPushButton* guideButton_ = nullptr;
    QPushButton* chartsButton_ = nullptr;
    QPushButton* historyButton_ = nullptr; // bHistory
    QPushButton* projectsButton_ = nullptr; // bProjects
    std::function<void(QWidget* owner)> openProjects_;
    RankFiguresOf rankFigures_;
    QPushButton* closeButton_ = nullptr;
    QTimer* pageRequestTimer_ = nullptr;
    ChartsWindow* charts_ = nullptr;
};

} // namespace veltrane
