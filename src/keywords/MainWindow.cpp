/*
 * Runs the keyword analysis from the window and keeps the grid, the typed rows in table_ and the
 * charts in agreement. StartAnalysis creates a worker, whose steps come back in this thread
 * through the view methods at the end, and HandleWorkerFinished records the outcome. A run, a
 * recorded run and an import each fill the same grid; the first two write typed rows and then show
 * them, while an import fills the grid and has the typed rows read from it. Code that needs
 * current typed rows goes through Table(), which reads the grid again when tableStale_ is set.
 */
#include "keywords/MainWindow.h"

#include "core/Text.h"
#include "gui/ChartsWindow.h"
#include "gui/CsvCommands.h"
#include "gui/Dialogs.h"
#include "gui/HistoryWindow.h"
#include "gui/Messages.h"
#include "gui/ResultsGrid.h"
#include "gui/SettingsDialog.h"
#include "gui/Shell.h"
#include "gui/UiText.h"
#include "gui/WindowPlacement.h"
#include "gui/WindowRunHistory.h"
#include "keywords/Autofit.h"
#include "keywords/BoldMarks.h"
#include "keywords/PhraseAverageCharts.h"
#include "keywords/Phrases.h"
#include "keywords/TempFolder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>

namespace veltrane {

namespace {

constexpr int kTitleColumnWidth = 160;
// Cells of a result row: number, page title, URL, backlinks, site links, PageRank.
constexpr int kResultColumns = 6;
const QColor kRunningPhrasesColour(192, 220, 192);

} // namespace

MainWindow::MainWindow(PageBrowser& browser, ServiceHosts hosts,
                       std::function<void(const std::string& url)> openDeepLinkWindow, QWidget* parent)
    : QWidget(parent), browser_(browser), hosts_(std::move(hosts)), openDeepLinkWindow_(std::move(openDeepLinkWindow)) {
    BuildControls();
    ConnectHandlers();
}

// The worker's destructor waits for its thread while the controls it writes still exist.
MainWindow::~MainWindow() {
    // The worker goes first: its destructor may still deliver queued calls to this window, which
    // must find the other members alive.
    worker_.reset();
    runHistory_.reset();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing centres the window; later ones leave it where the user put it.
    if (centred_) return;
    centred_ = true;
    CentreOnScreen(this);
}

void MainWindow::RefuseWhileRunning() {
    Dialogs::Information(this, kAnalysisRunningMessage);
}

std::vector<std::string> MainWindow::PhraseLines() const {
    return PhrasesFromText(FromQ(phrasesEdit_->toPlainText()));
}

// The normal background is taken from the application's palette, so no earlier colour has to be
// remembered.
void MainWindow::ShowPhrasesRunning(bool running) {
    phrasesEdit_->setReadOnly(running);
    QPalette palette = phrasesEdit_->palette();
    palette.setColor(QPalette::Base,
                     running ? kRunningPhrasesColour : QGuiApplication::palette().color(QPalette::Base));
    phrasesEdit_->setPalette(palette);
}

void MainWindow::ResetGrid() {
    resultsGrid_->Reset();
    resultsGrid_->SetColWidth(1, kTitleColumnWidth);
    resultsGrid_->SetColWidth(2, kTitleColumnWidth);
    // The typed rows must be emptied with the grid, or the next appended row would follow rows
    // that are gone.
    ReadTableFromGrid();
}

void MainWindow::ReadTableFromGrid() {
    table_.ReadCells(resultsGrid_->Table());
    tableStale_ = false;
}

const KeywordRunTable& MainWindow::Table() {
    if (tableStale_) ReadTableFromGrid();
    return table_;
}

// Copies a typed row to the grid, writing only the cells that differ. It reads table_ directly, so
// the caller must have brought it up to date: during an append the grid's new row is still blank,
// and reading it back would lose the typed row.
void MainWindow::ShowTableRow(int row) {
    // Marks the writes as the window's own and puts the flag back even if one throws.
    const QScopedValueRollback<bool> writing(writingTable_, true);
    const GridRow cells = table_.Cells(row);
    for (int col = 0; col < kResultColumns && col < static_cast<int>(cells.size()); ++col)
        if (resultsGrid_->Cell(col, row) != cells[static_cast<std::size_t>(col)])
            resultsGrid_->SetCell(col, row, cells[static_cast<std::size_t>(col)]);
}

void MainWindow::StartAnalysis() {
    if (AnalysisRunning()) return RefuseWhileRunning();
    // Checked before the reset, so a start without phrases leaves the table as it was.
    if (Trim(FromQ(phrasesEdit_->toPlainText())).empty()) return Dialogs::Information(this, kNoPhrasesMessage);
    if (!appendResultsBox_->isChecked()) ResetGrid();
    setWindowTitle(kMainWindowTitle); // the table shows a recorded run no more

    worker_.reset();
    KeywordResultsView& view = *this;
    const std::vector<std::string> phrases = PhraseLines();
    // The record has to exist before the thread starts, since the end of the run is written to it.
    runHistory_ = std::make_unique<WindowRunHistory>(this, services_->history,
                                                     KeywordRunDescription(phrases, services_->sources));
    auto next = std::make_unique<KeywordWorker>(view, this, phrases, hosts_, services_->sources, services_->KeysForRun());
    KeywordWorker* started = next.get();
    // Connected before start, so that even a very short run cannot end unnoticed. The queued call
    // brings the handler into this thread.
    connect(
        started, &QThread::finished, this,
        [this, started] {
            // A signal still queued from a worker that has since been replaced or is being
            // destroyed is ignored.
            if (worker_.get() == started) HandleWorkerFinished();
        },
        Qt::QueuedConnection);
    worker_ = std::move(next);
    started->start();

    // The worker's steps wait for this thread, so none can set the progress before it is cleared
    // here.
    ShowPhrasesRunning(true);
    progressBar_->setValue(0);
}

void MainWindow::RequestStop() {
    // This only sets a flag; the run goes on until it next looks at it.
    if (worker_) worker_->RequestStop();
}

// Runs once the thread has ended, which is what makes the worker's results and failure texts
// readable here.
void MainWindow::HandleWorkerFinished() {
    if (worker_) worker_->MarkFinished();
    if (runHistory_ && worker_) {
        runHistory_->AddPhrases(worker_->Results());
        // A data service that failed for some phrases leaves a run that is no baseline.
        runHistory_->Finish(!worker_->Whole()        ? RunState::Interrupted
                            : worker_->SourceFailed() ? RunState::Incomplete
                                                      : RunState::Complete);
    }
    runHistory_.reset();
    ShowPhrasesRunning(false);
    progressBar_->setValue(0);
    // One message per run for what the data services could not do.
    RefreshCharts();
    // Shown last, when the phrases can be edited again and the charts are up to date.
    if (worker_ && !worker_->ServiceFailures().empty()) Dialogs::Information(this, worker_->ServiceFailures());
}

void MainWindow::OpenHistory() {
    HistoryWindow::Setup setup;
    setup.kind = HistoryWindow::Kind::Keywords;
    setup.location = services_->history;
    // Without settings the formulas are not escaped.
    setup.escapeFormulas = services_->settings && SavedEscapeFormulas(*services_->settings);
    setup.openRun = [this](HistoryStore& store, const RunRecord& run) { ShowRecordedRun(store, run); };
    setup.rankFigures = rankFigures_;
    ShowHistoryWindow(history_, std::move(setup), this);
}

void MainWindow::SetProjectsOpener(std::function<void(QWidget* owner)> open) {
    openProjects_ = std::move(open);
    // An empty function disables the button again.
    projectsButton_->setEnabled(static_cast<bool>(openProjects_));
}

void MainWindow::ShowRecordedRun(HistoryStore& store, const RunRecord& run) {
    if (AnalysisRunning()) return RefuseWhileRunning();
    // Loaded before the grid is reset, so a failing read leaves the present table in place.
    const std::vector<PhraseResults> phrases = store.Phrases(run.id);
    ResetGrid();
    setWindowTitle(ToQ(TitleShowingRun(kMainWindowTitle, run)));
    {
        // Holds back repainting while the rows go in; the block ends before the columns are
        // fitted.
        RepaintGuard guard(resultsGrid_->Table());
        for (const PhraseResults& phrase : phrases)
            for (const PhraseRow& row : PhraseRowsInOrder(phrase)) {
                AppendTableRow(phrase, row);
            }
    }
    AutofitIfChosen();
    RefreshCharts();
}

void MainWindow::OpenSettings() {
    SettingsDialog dialog(*services_, this);
    dialog.exec();
}

// Tells the user why when the answer is no, so callers need no message of their own.
bool MainWindow::CanClose() {
    if (!AnalysisRunning()) return true;
    RefuseWhileRunning();
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (CanClose()) {
        charts_->close();
        event->accept();
    } else {
        event->ignore();
    }
}

void MainWindow::ExportCsv() {
    if (AnalysisRunning()) return RefuseWhileRunning();
    ExportGridAsCsv(this, *resultsGrid_);
}

void MainWindow::ImportCsv() {
    if (AnalysisRunning()) return RefuseWhileRunning();
    const auto path = Dialogs::AskOpenPath(this, {QStringLiteral("dlgO")});
    // A cancelled dialog changes nothing, as the title and grid are reset only afterwards.
    if (!path) return;
    setWindowTitle(kMainWindowTitle);
    try {
        ResetGrid();
        resultsGrid_->ReadCsvFile(*path);
        RestoreBoldMarks(resultsGrid_->Table());
        AutofitIfChosen();
    } catch (const std::exception&) {
        // An import that fails keeps what it loaded so far, without a message.
    }
    // Outside the try block, so the rows of a partly loaded file become typed rows as well.
    ReadTableFromGrid();
    RefreshCharts();
}

void MainWindow::AutofitColumns(int margin) {
    resultsGrid_->FitColumnWidth(1);
    resultsGrid_->FitColumnWidth(2);
    // Collected after columns 1 and 2 are fitted, because the URL column's width is worked out
    // from their new widths.
    std::vector<int> widths;
    for (int col = 0; col < resultsGrid_->ColCount(); ++col)
        widths.push_back(resultsGrid_->ColWidth(col));
    resultsGrid_->SetColWidth(kUrlColumn, AutofitUrlColumnWidth(widths, resultsGrid_->width(), margin));
}

void MainWindow::AutofitIfChosen() {
    // A grid of one or two rows, the title row included, keeps its widths.
    if (autofitBox_->isChecked() && resultsGrid_->RowCount() > 2) AutofitColumns(kWindowAutofitMargin);
}

void MainWindow::OpenDeepLinkWindow() {
    if (AnalysisRunning()) return RefuseWhileRunning();
    std::string site;
    const int row = resultsGrid_->SelectionTopRow();
    // Row 0 is the title row. The site stays empty for it, and also for rows whose cell 2 is no
    // web address, such as "Averages:"; the window is opened all the same.
    if (row > 0 && row < resultsGrid_->RowCount()) {
        const std::string url = Table().Cells(row)[2];
        if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) site = url;
    }
    if (openDeepLinkWindow_) openDeepLinkWindow_(site);
}

void MainWindow::OpenGuide() {
    try {
        const std::string folder = TempFolderPath();
        QFile guide(QString::fromLatin1(kGuideResource));
        if (!guide.open(QIODevice::ReadOnly)) throw std::runtime_error("The guide document is missing from this build");
        const QByteArray bytes = guide.readAll();
        // The guide is copied out of the program's resources because another program can open only
        // a real file.
        WriteFileReplacing(folder, kGuideFileName, std::string_view(bytes.constData(), bytes.size()));
        if (!Shell::OpenFile(folder + kGuideFileName))
            Dialogs::Information(this, "No program to show PDF files was found. The guide is saved as " + folder +
                                           kGuideFileName + ".");
    } catch (const std::exception& e) {
        Dialogs::Error(this, e.what());
    }
}

void MainWindow::OpenCharts() {
    charts_->ShowCharts({PhraseAveragesChart(Table())});
    charts_->OpenBeside(this);
}

void MainWindow::RefreshCharts() {
    // A hidden chart window is skipped, since OpenCharts builds the chart afresh.
    if (charts_->isVisible()) charts_->ShowCharts({PhraseAveragesChart(Table())});
}

void MainWindow::ServePageRequest() {
    // The worker posts and polls pageRequest_ through steps run in this thread, so the slots need
    // no lock.
    server_.Tick(pageRequest_, browser_);
}

int MainWindow::ResultRowCount() const {
    return resultsGrid_->RowCount();
}

void MainWindow::AppendTableRow(const PhraseResults& phrase, PhraseRow row) {
    Table(); // the new row follows the grid's rows as they stand
    // The typed row comes first, then an empty grid row, then the cells. With a title row and
    // three rows, the new entry is table row 4 and the grid's last index is 4 too.
    table_.Append(phrase, row);
    {
        const QScopedValueRollback<bool> writing(writingTable_, true);
        resultsGrid_->AppendRow();
    }
    ShowTableRow(resultsGrid_->RowCount() - 1);
}

void MainWindow::AppendPhraseRow(const PhraseResults& phrase, PhraseRow row) {
    AppendTableRow(phrase, row);
    // Fitted after each row of a run, whereas a recorded run or an import is fitted once at its
    // end.
    if (autofitBox_->isChecked()) AutofitColumns(kWorkerAutofitMargin);
}

void MainWindow::UpdatePhraseRow(int tableRow, const PhraseResults& phrase, PhraseRow row) {
    // Edits made by hand are read in first, so those in other rows survive; the updated row itself
    // is replaced by the run's figures.
    Table();
    table_.Update(tableRow, phrase, row);
    ShowTableRow(tableRow);
}

void MainWindow::SetPageRequest(const PageRequest& request) {
    pageRequest_ = request;
}

PageRequest MainWindow::CurrentPageRequest() const {
    return pageRequest_;
}

void MainWindow::SetProgress(int position) {
    progressBar_->setValue(position);
}

} // namespace veltrane
