#pragma once

// The history window (object name "HistoryWindow"), opened by "History..." in either
// window beside it, not modally: the runs of that window's kind, newest first; a run opened into the window's
// table; the changes between two chosen runs, filtered by kind and exported to CSV; and a
// chart over time, for a site its OK and lost links per run, for a phrase the position of
// a page or domain per run.

#include "core/RankFigures.h"
#include "store/HistoryStore.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace veltrane {

class HistoryRankPage;

class HistoryWindow final : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Keywords, Links };

    struct Setup {
        Kind kind = Kind::Links;
        std::string location; // the history, as the windows record it
        bool escapeFormulas = false; // for the changes' CSV
        // Shows a run in the window that opened this one.
        std::function<void(HistoryStore& store, const RunRecord& run)> openRun;
        // With it, the keyword runs' window has a page of the rank runs over time, their
        // figures worked out by it.
        RankFiguresOf rankFigures;
        // The program whose `report` command writes Report...'s file; empty: this one.
        std::string program;
    };

    HistoryWindow(Setup setup, QWidget* parent);
    ~HistoryWindow() override;
    Q_DISABLE_COPY_MOVE(HistoryWindow)

    // Reads the runs anew ("Refresh"); a store that cannot be read is said in the window.
    void Reload();
    // "Open": the one chosen run into the owner's table.
    void OpenSelectedRun();
    // "Compare": the changes from the older to the newer of the two chosen runs.
    void CompareSelectedRuns();
    // Shows the changes of the kind chosen in the filter ("All changes": every row).
    void FilterChanges();
    // "Export to CSV": the changes on show.
    void ExportChanges();
    // "Draw": the chart over time of the site, or of the phrase and the page or domain.
    void DrawChart();
    // "Report...": the report dialog for the chosen link check's site.
    void ReportOnSelectedRun();

    // Chooses the runs with these ids in the runs table; false when one is not listed.
    bool SelectRuns(const std::vector<long long>& ids);

    const std::string& Location() const { return setup_.location; }

    QTableWidget* RunsTable() const { return runs_; }
    QTableWidget* ChangesTable() const { return changes_; }
    QChartView* ChartView() const { return chartView_; }

private:
    void BuildLayout();
    void BuildRunsPane(QWidget* parent);
    QWidget* BuildChangesPage();
    QWidget* BuildChartPage();
    void ConnectControls();
    std::vector<RunRecord> SelectedRuns() const;
    HistoryStore* Store();
    void ShowProblem(const std::string& message);
    void FillChartTargets();
    // The chart of the chosen run's site or phrase, drawn as the chart page opens; nothing
    // (and nothing said) while the page or domain to chart is not typed yet.
    void DrawChartIfReady();
    void ChooseChartTargetOfSelectedRun();
    void ShowChart(QChart* chart);
    void DrawLinkChart(const std::string& site);
    void DrawVelocityChart(const std::string& site);
    void DrawPositionChart(const std::string& phrase, const std::string& urlOrDomain);
    void LoadRankPage();

    Setup setup_;
    std::unique_ptr<HistoryStore> store_;
    std::vector<RunRecord> listed_;
    std::vector<std::string> changeTitles_;
    std::vector<std::vector<std::string>> changeRows_;

    QLabel* locationLabel_ = nullptr;  // lblHistory
    QTableWidget* runs_ = nullptr;     // gRuns
    QPushButton* openButton_ = nullptr;    // bOpenRun
    QPushButton* compareButton_ = nullptr; // bCompare
    QPushButton* reportButton_ = nullptr;  // bReport
    QPushButton* refreshButton_ = nullptr; // bRefresh
    QTabWidget* tabs_ = nullptr;           // tabsHistory
    QLabel* changesLabel_ = nullptr;       // lblChanges
    QComboBox* changeKind_ = nullptr;      // cbChangeKind
    QTableWidget* changes_ = nullptr;      // gChanges
    QPushButton* exportButton_ = nullptr;  // bExportChanges
    QComboBox* chartTarget_ = nullptr;     // cbChartTarget: a site, or a phrase
    QLineEdit* chartPage_ = nullptr;       // edChartPage: a page or domain (keywords)
    QPushButton* drawButton_ = nullptr;    // bDrawChart
    QComboBox* chartKind_ = nullptr;       // cbChartKind: links, or link velocity (links only)
    QChartView* chartView_ = nullptr;      // chartHistory
    HistoryRankPage* rankPage_ = nullptr;  // rank runs over time (keywords only)
    QPushButton* closeButton_ = nullptr;   // bClose
};

// Shows owner's history window, kept in open: the one already open comes to the front with
// its runs read anew; else a new one, deleted when it is closed.
HistoryWindow* ShowHistoryWindow(QPointer<HistoryWindow>& open, HistoryWindow::Setup setup, QWidget* owner);

// A window's title while its table shows a recorded run: "Deep Link Analysis, run 3 of
// 2027-01-01 14:41" (the run's start, UTC, as the run list gives it).
std::string TitleShowingRun(const std::string& title, const RunRecord& run);

} // namespace veltrane
