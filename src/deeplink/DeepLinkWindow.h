#pragma once

// The deep link window (object name "frm2", caption "Deep Link Analysis"), shown modally.
// A run: Start posts the inlink search page to the hidden browser (polled once a second),
// the export it links to is downloaded and listed, and link-check workers are scheduled
// over the list until every started worker has reported. Check List runs the link-check
// engine over the rows instead. The browser and the service hosts come in through the
// constructor; the filtered results window is the window's own.

#include "core/PageRequest.h"
#include "core/ReferringDomains.h"
#include "core/ServiceHosts.h"
#include "deeplink/LinkCheckWorker.h"
#include "deeplink/LinkListCheck.h"
#include "deeplink/LinkRunTable.h"
#include "deeplink/SameDomain.h"
#include "deeplink/Scheduler.h"
#include "net/LinkIndex.h"
#include "store/DataServices.h"

#include <QDialog>
#include <QPalette>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QMenu;
class QSpinBox;
class QTabWidget;
class QTimer;

namespace veltrane {
struct BacklinkExport;
class ChartsWindow;
class FilteredResultsDialog;
class HistoryStore;
class HistoryWindow;
class ResultsGrid;
class WindowRunHistory;
struct RunRecord;

inline constexpr const char* kDeepLinkWindowTitle = "Deep Link Analysis";

class DeepLinkWindow final : public QDialog, public LinkCheckResultSink {
    Q_OBJECT
public:
    // browser loads the inlink search page and must outlive the window.
    DeepLinkWindow(PageBrowser& browser, ServiceHosts hosts, QWidget* parent = nullptr);
    ~DeepLinkWindow() override;
    Q_DISABLE_COPY_MOVE(DeepLinkWindow)

    // Clears the pending acquisition, puts url into the URL box, resets both grids and
    // shows the window modally; returns when it has been closed.
    void ShowForUrl(const std::string& url);

    // Where PageRank figures and keys come from (shared with the main window; it outlives
    // this window). Without it: the toolbar service.
    void SetDataServices(DataServices* services) { services_ = services; }

    // A page request on its way or waiting to be taken, or the scheduler running.
    bool RunInProgress() const;

    // Commands (Start, Stop, Filter, Close, Export to CSV, Import from CSV, Import Backlinks,
    // Check List).
    void StartAnalysis();
    void RequestStop();
    void ShowFilteredLinks();
    void ExportCsv();
    void ImportCsv();
    // Reads a backlink export into the results table, one linking page per row; an empty
    // URL box gets the site most of its target pages are on.
    void ImportBacklinks();
    // Checks every row of the results table with the link-check engine: no inlink list, no
    // row limit.
    void CheckList();
    // Five detail columns after "PageRank" while on.
    void ShowLinkDetails(bool on);
    // Close, Esc and the title bar all ask this first.
    bool CanClose();
    // Charts: opens the charts window beside this one, showing the tables as they are.
    void OpenCharts();
    // "History...": the recorded link checks, in a window beside this one; opening one shows
    // it in the results table, and the title says which run that is until the table is
    // filled otherwise.
    void OpenHistory();
    void ShowRecordedRun(HistoryStore& store, const RunRecord& run);
    // What "Projects..." does (the program opens its projects window); without it the button is off.
    void SetProjectsOpener(std::function<void(QWidget* owner)> open);

    // The three timer steps of a run, each once a second: serve the search page request,
    // download and list the export it links to, start and collect link-check workers.
    void PollInlinkSearchPage();
    void DownloadInlinkExport();
    void ScheduleLinkChecks();

    // In the user-interface thread, when a worker's thread has ended.
    void HandleWorkerFinished(LinkCheckWorker* worker);
    // Status, link text, PageRank (and the details, when shown) into the row.
    void ShowLinkCheckResult(int row, const CheckedLink& link) override;

    ResultsGrid* ResultsTable() const { return resultsGrid_; }
    // The typed rows behind the results table, read again first when its cells were written
    // other than through them (an import, a hand edit, a list).
    const LinkRunTable& LinkTable();
    ResultsGrid* OccurrenceTable() const { return linkTextCounts_; }
    // gDomains: the referring domains of the typed rows.
    ResultsGrid* DomainTable() const { return domainsGrid_; }
    // The domain table anew from the typed rows. As rows fill, a change asks for it at most once
    // a second (domainsTimer); an import, a hand edit and a run's end redraw it at once.
    void RefreshDomains();
    // Double-click on a domain: the results from its pages in the filtered results window.
    void ShowDomainPages(int domainRow);
    // "Disavow domains of the selected rows...": the domains of the rows selected in grid (the
    // results or the domains) merged into a disavow file the user picks, after a confirmation
    // that lists them. Nothing in the file is removed; the site's own domain is refused.
    void DisavowSelectedRows(ResultsGrid* grid);
    FilteredResultsDialog* FilteredResults() const { return filteredResults_; }
    ChartsWindow* Charts() const { return charts_; }

protected:
    // Every way of closing (Close, Esc, the title bar) passes the close request.
    void done(int result) override;
    // The tables' context menus: the menu key or Shift+F10 on either table, a right click on the
    // domains. A right click on the results edits the cell, as it always has.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // first_seen of the domain table for the window's run, begun at runDate ("2027-01-01"): the
    // site's complete runs in the history up to upToRun (every one when 0) are read once, on a
    // thread of their own; until they are in, and without a history, a domain with OK rows
    // shows runDate.
    void ReadFirstSeen(const std::string& site, const std::string& runDate, long long upToRun);
    // Rows that came from no run (an import): no date for any domain.
    void ForgetFirstSeen();
    void EndFirstSeenRead();
    void BuildLayout();
    void BuildSettingsPanel();
    void BuildHiddenToolbar();
    void BuildResultsArea();
    void BuildButtonPanel();
    void SetTabOrder();
    void ConnectControls();
    void BuildTimers();
    void BuildTableMenus();
    // The referring domains of the rows selected in grid (results or domains), once each.
    std::vector<std::string> SelectedDomains(ResultsGrid* grid);
    void EndAcquisition();
    void RestoreUrlBox();
    void LockRunSettings();
    void CreateWorker(int slot);
    void StartCreatedWorkers(int first, int count);
    void PrepareAuthority();
    // Start with a link-index service: the list is asked for on a thread of its own and
    // shown by ShowServiceInlinks, which starts the scheduler as the export does.
    void ListInlinksFromService(const std::string& typed);
    void ShowServiceInlinks(const std::string& typed, const InlinkAnswer& answer);
    // The PageRank figure of a page from the run's source.
    PageRankFetcher PageRankSource() const;
    // The end of a run's link checks: the occurrence table, the URL box, the charts and the
    // PageRank service's failure, if any.
    void FinishLinkChecks();
    void ShowCheckedRows(std::size_t firstIndex, const std::vector<CheckedLink>& rows, std::size_t done,
                         std::size_t total);
    // Draws the charts anew from the tables when the charts window is open; otherwise
    // they are drawn when it opens.
    void RefreshCharts();
    // The results table's cells into the typed rows.
    void ReadTableFromGrid();
    // A typed row's cells into the grid, and all of them.
    void ShowTableRow(int row);
    void ShowTable();
    // Records the run whose list fills the results table (Start: the first rows up to the
    // check limit are checked; Check List: every row).
    void BeginRunHistory(bool checkList);
    // The list's pages into the results table, its site into the URL box (asking first when
    // another is there), and the import's message.
    void ShowImportedBacklinks(const BacklinkExport& list);

    PageBrowser& browser_;
    const ServiceHosts hosts_;
    DataServices* services_ = nullptr;
    // The PageRank source of the current link checks, and the flag that ends its waits
    // when the window goes.
    std::shared_ptr<AuthorityLookup> authority_;
    std::atomic<bool> cancelServices_{false};
    // The link-index service's list request of a Start, while it runs.
    std::unique_ptr<QThread> listThread_;

    // Controls (owned by the Qt parent chain; the automation names in brackets).
    QLineEdit* urlEdit_ = nullptr;                     // cbURL
    QPushButton* startButton_ = nullptr;               // bStart
    QPushButton* stopButton_ = nullptr;                // bStop
    QCheckBox* sameDomainBox_ = nullptr;               // cbIgnoreLinksOnSameDomain
    QSpinBox* workerCountSpin_ = nullptr;              // edNum
    QComboBox* filterModeCombo_ = nullptr;             // cb1
    QLineEdit* filterTextEdit_ = nullptr;              // ed1
    QPushButton* filterButton_ = nullptr;              // TBXButton1
    ResultsGrid* resultsGrid_ = nullptr;               // gRes
    QTabWidget* countsTabs_ = nullptr;                 // tabCounts
    ResultsGrid* linkTextCounts_ = nullptr;            // gRes2
    ResultsGrid* domainsGrid_ = nullptr;               // gDomains
    QMenu* resultsMenu_ = nullptr;                     // mnuResults
    QMenu* domainsMenu_ = nullptr;                     // mnuDomains
    QProgressBar* progressBar_ = nullptr;              // barProgress
    QPushButton* closeButton_ = nullptr;               // TBXButton2
    QPushButton* exportButton_ = nullptr;              // TBXButton3
    QPushButton* importButton_ = nullptr;              // TBXButton4
    QPushButton* importBacklinksButton_ = nullptr;     // bImportBacklinks
    QPushButton* checkListButton_ = nullptr;           // bCheckList
    QCheckBox* linkDetailsBox_ = nullptr;              // cbLinkDetails
    QPushButton* chartsButton_ = nullptr;              // bCharts
    QPushButton* historyButton_ = nullptr;             // bHistory
    QPushButton* projectsButton_ = nullptr;            // bProjects
    std::function<void(QWidget* owner)> openProjects_;
    QTimer* inlinkPageTimer_ = nullptr;                // Timer1
    QTimer* exportTimer_ = nullptr;                    // Timer2
    QTimer* scheduleTimer_ = nullptr;                  // Timer3
    FilteredResultsDialog* filteredResults_ = nullptr; // FilterForm
    ChartsWindow* charts_ = nullptr;                   // ChartsWindow
    // The tables changed since the charts were drawn; the chart timer redraws them at
    // most once a second, so a run's stream of results never floods the window.
    QTimer* chartsTimer_ = nullptr;
    bool chartsStale_ = false;
    QTimer* domainsTimer_ = nullptr; // domainsTimer, single shot
    // A linking page's referring domain, each host looked up once (user-interface thread only).
    DomainOf domainOf_;
    // When the domains were first seen (ReadFirstSeen), and its read while it goes.
    FirstSeenDates firstSeen_;
    std::string windowRunDate_;
    std::unique_ptr<QThread> firstSeenThread_;
    std::atomic<bool> stopFirstSeen_{false};
    int firstSeenRead_ = 0;
    // The typed rows beside gRes; stale when the grid changed other than through them.
    LinkRunTable table_;
    bool tableStale_ = false;
    bool writingTable_ = false;
    QPalette urlBoxPalette_;

    // The acquisition, carried from one timer tick to the next.
    PageRequest request_;
    PageRequestServer pageServer_;

    // The link checks.
    // Start: one slot per row it may check.
    std::vector<LinkCheckWorkerSlot> workers_;
    // Check List, while it runs.
    std::unique_ptr<LinkListCheck> listCheck_;
    bool checkingList_ = false;
    // The run in the history, while it goes.
    std::unique_ptr<WindowRunHistory> runHistory_;
    QPointer<HistoryWindow> history_;
    SeenDomains seenDomains_;
    std::atomic<int> stopRequested_{0};
    bool destroying_ = false;
};

} // namespace veltrane
