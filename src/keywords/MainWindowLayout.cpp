// Controls and geometry of the main window. The window has a fixed client size, so every
// control sits at fixed pixel coordinates.

#include "core/KeywordResult.h"
#include "gui/ChartsWindow.h"
#include "gui/FormLayout.h"
#include "gui/ResultsGrid.h"
#include "keywords/BoldMarks.h"
#include "keywords/MainWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace veltrane {

namespace {

// The window's size and the panel heights come from these, while most controls inside the panels
// have literal coordinates, so a change here moves or stretches the panels but not the buttons and
// boxes in them.
constexpr int kClientWidth = 1020;
constexpr int kClientHeight = 622;
constexpr int kSettingsHeight = 110;
constexpr int kStatusHeight = 19;

// A plain container at a fixed place.
QFrame* Panel(QWidget* parent, const char* name, QRect geometry) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setGeometry(geometry);
    return panel;
}

} // namespace

// Creates the controls and fills the member pointers that ConnectHandlers dereferences, so it has
// to run first. Coordinates count from the corner of the parent, which is this window or one of
// its panels.
void MainWindow::BuildControls() {
    setObjectName("frm");
    setWindowTitle(kMainWindowTitle);
    // Naming the hints one by one leaves out the maximise button, in keeping with the fixed size
    // set below.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    // Comes before the labels, because font() is read back further down to make the bold variant.
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 8));

    // Settings: phrases, Start/Stop, the two options and the deep link button.
    QFrame* settings = LoweredPanel(this, "pnlSettings", QRect(0, 0, kClientWidth, kSettingsHeight), true);
    // The strip sits one pixel inside the panel: x 1 and width 1020 - 2 = 1018 leave a pixel
    // column free on either side.
    TitleStrip(settings, "pnlSettingsTitle", "StaticText1", QStringLiteral("Settings"),
               QRect(1, 1, kClientWidth - 2, kTitleStripHeight));

    auto* phrasesLabel = new QLabel(QStringLiteral("Keywords"), settings);
    phrasesLabel->setObjectName("Keywords");
    QFont bold = font();
    bold.setBold(true);
    phrasesLabel->setFont(bold);
    phrasesLabel->adjustSize();
    phrasesLabel->move(317, 26);

    phrasesEdit_ = new QPlainTextEdit(settings);
    phrasesEdit_->setObjectName("Memo1");
    phrasesEdit_->setGeometry(14, 26, 295, 68);
    phrasesEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of typing a tab character into a phrase.
    phrasesEdit_->setTabChangesFocus(true);

    // The three buttons of this row keep gaps of 10 pixels: 407 + 101 + 10 = 518, and 518 + 100 +
    // 10 = 628.
    startButton_ = Button(settings, "bStart", QStringLiteral("Start"), QRect(407, 27, 101, 21));
    stopButton_ = Button(settings, "bStop", QStringLiteral("Stop"), QRect(518, 27, 100, 21));
    appendResultsBox_ =
        CheckBox(settings, "CheckBox1", QStringLiteral("Don't erase old results (append the new)"), 342, 70, false);
    autofitBox_ = CheckBox(settings, "CheckBox2", QStringLiteral("Autofit Page Title and URL"), 581, 70, true);
    settingsButton_ = Button(settings, "bSettings", QStringLiteral("Settings..."), QRect(628, 27, 100, 21));
    deepLinkButton_ = Button(settings, "TBXButton1", QStringLiteral("Deep Link Analysis"), QRect(767, 26, 231, 73));

    // Results: title bar, grid between two empty docks, progress bar.
    TitleStrip(this, "Panel1", "StaticText2", QStringLiteral("Results"),
               QRect(0, kSettingsHeight, kClientWidth, kTitleStripHeight));

    const int resultsTop = kSettingsHeight + kTitleStripHeight;
    // The results take what the fixed bands leave: 622 - 19 - 110 = 493 pixels, less the title
    // strip and the button panel. The commands panel below starts exactly where this one ends.
    const int resultsHeight = kClientHeight - kStatusHeight - kButtonPanelHeight - resultsTop;
    QFrame* results = Panel(this, "pnlResults", QRect(0, resultsTop, kClientWidth, resultsHeight));
    auto* topDock = new QWidget(results);
    topDock->setObjectName("dockResTop");
    topDock->setGeometry(0, 0, kClientWidth, kDockHeight);
    progressBar_ = new QProgressBar(results);
    progressBar_->setObjectName("barProgress");
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setGeometry(0, resultsHeight - kProgressBarHeight, kClientWidth, kProgressBarHeight);
    auto* bottomDock = new QWidget(results);
    bottomDock->setObjectName("dockResults");
    // Stacked upwards from the panel's lower edge: the progress bar is lowest and this dock rests
    // on it.
    bottomDock->setGeometry(0, resultsHeight - kProgressBarHeight - kDockHeight, kClientWidth, kDockHeight);
    resultsGrid_ = new ResultsGrid(KeywordTableTitles(), {20, 160, 160, 89, 85, 64}, results);
    resultsGrid_->setObjectName("gRes");
    // Starting under the top dock and giving up two docks and the progress bar in height, the grid
    // ends exactly where the bottom dock begins. A change to either dock or to the bar has to be
    // made in this sum too.
    resultsGrid_->setGeometry(0, kDockHeight, kClientWidth, resultsHeight - 2 * kDockHeight - kProgressBarHeight);
    // Hand edits come back through cellEdited, which ConnectHandlers uses to bring the typed rows
    // into line.
    resultsGrid_->SetEditable(true);
    resultsGrid_->SetMarkedCells(CarriesBoldMarks);

    // Commands.
    QFrame* commands = LoweredPanel(
        this, "Panel3", QRect(0, kClientHeight - kStatusHeight - kButtonPanelHeight, kClientWidth, kButtonPanelHeight),
        false);
    // Qt's default tab order is the order of creation, so moving these statements changes how the
    // keyboard walks through the buttons.
    exportButton_ = Button(commands, "TBXButton3", QStringLiteral("Export to CSV"), QRect(10, 6, 100, 21));
    importButton_ = Button(commands, "TBXButton4", QStringLiteral("Import from CSV"), QRect(116, 6, 100, 21));
    // Between the file commands and the guide, in the tab order too; off until SetProjectsOpener.
    projectsButton_ = Button(commands, "bProjects", QStringLiteral("&Projects..."), QRect(317, 7, 100, 21));
    guideButton_ = Button(commands, "TBXButton5", QStringLiteral("Top 10 Google Ranking"), QRect(423, 6, 246, 21));
    // Beside Close, clear of the guide button.
    historyButton_ = Button(commands, "bHistory", QStringLiteral("History..."), QRect(692, 7, 100, 21));
    // The right-hand buttons step by 106 pixels, a width of 100 and a gap of 6: 692, 798, 904.
    chartsButton_ = Button(commands, "bCharts", QStringLiteral("Charts"), QRect(798, 7, 100, 21));
    closeButton_ = Button(commands, "TBXButton2", QStringLiteral("Close"), QRect(904, 7, 100, 21));

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName("barStatus");
    // A grip would offer resizing, which the fixed size rules out.
    statusBar->setSizeGripEnabled(false);
    statusBar->setGeometry(0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);

    pageRequestTimer_ = Timer(this, "Timer1", 2000, true);
    // Made along with the window, so Charts() has an object to return before the charts are first
    // opened. As its parent, this window deletes it.
    charts_ = new ChartsWindow(this);
}

// Call once, after BuildControls: the control pointers are null before that, and a second call
// would make each click run its handler twice.
void MainWindow::ConnectHandlers() {
    connect(startButton_, &QPushButton::clicked, this, &MainWindow::StartAnalysis);
    connect(stopButton_, &QPushButton::clicked, this, &MainWindow::RequestStop);
    connect(autofitBox_, &QCheckBox::toggled, this, &MainWindow::AutofitIfChosen);
    connect(deepLinkButton_, &QPushButton::clicked, this, &MainWindow::OpenDeepLinkWindow);
    connect(exportButton_, &QPushButton::clicked, this, &MainWindow::ExportCsv);
    connect(importButton_, &QPushButton::clicked, this, &MainWindow::ImportCsv);
    connect(guideButton_, &QPushButton::clicked, this, &MainWindow::OpenGuide);
    connect(settingsButton_, &QPushButton::clicked, this, &MainWindow::OpenSettings);
    connect(chartsButton_, &QPushButton::clicked, this, &MainWindow::OpenCharts);
    connect(historyButton_, &QPushButton::clicked, this, &MainWindow::OpenHistory);
    projectsButton_->setEnabled(false);
    connect(projectsButton_, &QPushButton::clicked, this, [this] {
        // Tested at the click, because the opener can be set after this connection is made;
        // calling an empty std::function would throw.
        if (openProjects_) openProjects_(this);
    });
    // Goes through closeEvent just as the title bar's close button does, so the same refusal
    // applies to both.
    connect(closeButton_, &QPushButton::clicked, this, &MainWindow::close);
    connect(pageRequestTimer_, &QTimer::timeout, this, &MainWindow::ServePageRequest);
    // After a hand edit the typed rows are read first and the charts redrawn second, so that the
    // charts see the edited values.
    connect(resultsGrid_, &ResultsGrid::cellEdited, this, [this] {
        ReadTableFromGrid();
        RefreshCharts();
    });
    // Cells written other than through the typed rows (a script, a test) are read on next use.
    resultsGrid_->WhenCellsChange(this, [this] {
        // The window's own writes come from table_ and already agree with it. Without this test
        // each of them would mark the rows stale and cause a needless reading of the grid.
        if (!writingTable_) tableStale_ = true;
    });
    // Starts table_ off in step with the newly built grid.
    ReadTableFromGrid();
}

} // namespace veltrane
