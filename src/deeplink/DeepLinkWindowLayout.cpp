// The deep link window's controls, at the pixel positions the window was designed with.

#include "deeplink/DeepLinkWindow.h"
#include "gui/FormLayout.h"
#include "gui/ResultsGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>

namespace veltrane {

namespace {

constexpr int kClientWidth = 973;
constexpr int kClientHeight = 597;
constexpr int kMargin = 4;
// 973 - 2 * 4 = 965, the width of the panels and strips that span the window.
constexpr int kInnerWidth = kClientWidth - 2 * kMargin;
constexpr int kSettingsHeight = 145;
constexpr int kRightPanelWidth = 284;
// Seven pixels less than the panel around it (284 - 277); BuildResultsArea leaves them as a gap
// beside the results.
constexpr int kOccurrenceGridWidth = 277;
constexpr int kTickMs = 1000;

} // namespace

// The four builders create the controls that SetTabOrder and ConnectControls then use through the
// member pointers, so those two must come after them. The size is fixed because the controls are
// placed by absolute pixels and would not move on a resize.
void DeepLinkWindow::BuildLayout() {
    setObjectName(QStringLiteral("frm2"));
    setWindowTitle(kDeepLinkWindowTitle);
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(kClientWidth, kClientHeight);
    BuildSettingsPanel();
    BuildHiddenToolbar();
    BuildResultsArea();
    BuildButtonPanel();
    SetTabOrder();
    ConnectControls();
    BuildTimers();
}

// Positions below are relative to the settings panel, not the window. ConnectControls has not run
// yet, so the starting values set here, such as the checked box, call no slot of the window.
void DeepLinkWindow::BuildSettingsPanel() {
    QFrame* settings = LoweredPanel(this, "pnlSettings", {kMargin, kMargin, kInnerWidth, kSettingsHeight}, true);
    TitleStrip(settings, "pnlSettingsTitle", "StaticText1", QStringLiteral("Settings"),
               {1, 1, kInnerWidth - 2, kTitleStripHeight});
    auto* imgURL = Named(new QLabel(settings), "imgURL");
    imgURL->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(16, 16));
    imgURL->setGeometry(17, 39, 16, 16);
    Label(settings, "lblURL", "Enter URL : ", 41, 41);
    urlEdit_ = Named(new QLineEdit(settings), "cbURL");
    urlEdit_->setGeometry(105, 37, 361, 21);
    // A copy, taken while the box still has its starting colours; later changes to the box do not
    // carry over to it.
    urlBoxPalette_ = urlEdit_->palette();
    startButton_ = Button(settings, "bStart", "Start", {474, 36, 93, 21});
    stopButton_ = Button(settings, "bStop", "Stop", {575, 36, 93, 21});
    sameDomainBox_ = Named(
        new QCheckBox(QStringLiteral("Ignore links on same domain (if there are more links on one same domain, only "
                                     "the first link will be analyzed)"),
                      settings),
        "cbIgnoreLinksOnSameDomain");
    sameDomainBox_->setChecked(true);
    sameDomainBox_->setGeometry(105, 70, 578, 17);
    Label(settings, "Label4", "Number of worker threads", 104, 97);
    workerCountSpin_ = Named(new QSpinBox(settings), "edNum");
    // PlanTick and the list check get the spin box's value unaltered, so this range is what keeps
    // the number asked for between 1 and 100. The list check also uses the value as its limit per
    // host.
    workerCountSpin_->setRange(1, 100);
    workerCountSpin_->setValue(50);
    workerCountSpin_->setGeometry(236, 92, 51, 21);
    Label(settings, "Label6", "(Try lower value if too many Download Errors)", 296, 96);
    linkDetailsBox_ = Named(new QCheckBox(QStringLiteral("Link details"), settings), "cbLinkDetails");
    linkDetailsBox_->setGeometry(575, 95, 110, 17);
    Label(settings, "Label1", "Filter Links With Link Text ", 694, 39);
    filterModeCombo_ = Named(new QComboBox(settings), "cb1");
    // Editable, so the mode can be typed as well as chosen; NoInsert keeps typed text from
    // becoming a further entry in the list.
    filterModeCombo_->setEditable(true);
    filterModeCombo_->setInsertPolicy(QComboBox::NoInsert);
    filterModeCombo_->addItems(
        {QStringLiteral("Matching"), QStringLiteral("Starting With"), QStringLiteral("Containing")});
    filterModeCombo_->setCurrentIndex(0);
    filterModeCombo_->setGeometry(695, 62, 118, 21);
    filterTextEdit_ = Named(new QLineEdit(settings), "ed1");
    filterTextEdit_->setGeometry(824, 63, 121, 21);
    filterButton_ = Button(settings, "TBXButton1", "Filter", {696, 97, 249, 21});
}

void DeepLinkWindow::BuildHiddenToolbar() {
    // The hidden toolbar's items: reachable as actions, never shown.
    auto* startAction = Named(new QAction(QStringLiteral("Start"), this), "btnStart");
    auto* stopAction = Named(new QAction(QStringLiteral("Stop"), this), "TBXItem1");
    connect(startAction, &QAction::triggered, this, &DeepLinkWindow::StartAnalysis);
    connect(stopAction, &QAction::triggered, this, &DeepLinkWindow::RequestStop);
}

// Heights are worked out from both ends: title strip and upper dock strip down from the settings
// panel, lower dock strip and progress bar up from the button panel. The grids get what lies
// between, so a change to one of these heights is taken up by the grids.
void DeepLinkWindow::BuildResultsArea() {
    const int resultsTitleTop = kMargin + kSettingsHeight;
    TitleStrip(this, "Panel1", "StaticText2", QStringLiteral("Results"),
               {kMargin, resultsTitleTop, kInnerWidth, kTitleStripHeight});
    const int buttonPanelTop = kClientHeight - kMargin - kButtonPanelHeight;
    const int areaTop = resultsTitleTop + kTitleStripHeight;
    const int progressTop = buttonPanelTop - kProgressBarHeight;
    const int gridsTop = areaTop + kDockHeight;
    const int gridsBottom = progressTop - kDockHeight;
    Named(new QWidget(this), "dockResTop")->setGeometry(kMargin, areaTop, kInnerWidth, kDockHeight);
    Named(new QWidget(this), "dockResults")->setGeometry(kMargin, gridsBottom, kInnerWidth, kDockHeight);

    resultsGrid_ = Named(new ResultsGrid({"URL", "Status", "Link Text", "PageRank"}, {306, 81, 174, 51}, this), "gRes");
    // The results take 965 - 284 = 681 pixels from x = 4; the counts panel starts at 685 and ends
    // at 969, one margin short of the window's 973.
    resultsGrid_->setGeometry(kMargin, gridsTop, kInnerWidth - kRightPanelWidth, gridsBottom - gridsTop);
    auto* countsPanel = Named(new QWidget(this), "Panel2");
    countsPanel->setGeometry(kMargin + kInnerWidth - kRightPanelWidth, gridsTop, kRightPanelWidth,
                             gridsBottom - gridsTop);
    // The link-text occurrences and the referring domains share the panel, a tab each.
    countsTabs_ = Named(new QTabWidget(countsPanel), "tabCounts");
    countsTabs_->setDocumentMode(true);
    countsTabs_->setGeometry(kRightPanelWidth - kOccurrenceGridWidth, 0, kOccurrenceGridWidth, gridsBottom - gridsTop);
    // Made without a parent, as addTab hands it to the tab widget, which then owns it;
    // domainsGrid_ goes the same way.
    linkTextCounts_ = Named(new ResultsGrid({"Link Text", "Occurances"}, {168, 60}), "gRes2");
    countsTabs_->addTab(linkTextCounts_, QStringLiteral("Link Texts"));
    std::vector<std::string> domainTitles = ReferringDomainTitles();
    // The widths go with the titles by position, so a change in the order or number of
    // ReferringDomainTitles needs one here too.
    domainsGrid_ = Named(new ResultsGrid(domainTitles, {112, 38, 30, 40, 54, 72}), "gDomains");
    domainsGrid_->SetEditable(false); // worked out from the results, so never typed into
    countsTabs_->addTab(domainsGrid_, QStringLiteral("Referring Domains"));

    // Titles set in a stand-in font may need a few more pixels than the designed widths.
    for (ResultsGrid* grid : {resultsGrid_, linkTextCounts_, domainsGrid_})
        for (int col = 0; col < grid->ColCount(); ++col)
            grid->FitColumnWidth(col);

    progressBar_ = Named(new QProgressBar(this), "barProgress");
    // ScheduleLinkChecks and ShowCheckedRows set positions on this scale; QProgressBar ignores a
    // value outside its range, so the bar would simply stand still.
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progressBar_->setGeometry(kMargin, progressTop, kInnerWidth, kProgressBarHeight);
}

void DeepLinkWindow::BuildButtonPanel() {
    // The same sum as in BuildResultsArea, where the progress bar ends at this height; the two
    // must change together.
    const int buttonPanelTop = kClientHeight - kMargin - kButtonPanelHeight;
    QFrame* buttons =
        LoweredPanel(this, "pnlButtons", {kMargin, buttonPanelTop, kInnerWidth, kButtonPanelHeight}, false);
    exportButton_ = Button(buttons, "TBXButton3", "Export to CSV", {10, 6, 100, 21});
    importButton_ = Button(buttons, "TBXButton4", "Import from CSV", {116, 6, 100, 21});
    importBacklinksButton_ = Button(buttons, "bImportBacklinks", "Import Backlinks...", {222, 6, 120, 21});
    checkListButton_ = Button(buttons, "bCheckList", "Check List", {348, 6, 100, 21});
    // Beside Close, leaving the left of the row to the file commands.
    projectsButton_ = Button(buttons, "bProjects", "&Projects...", {536, 7, 100, 21});
    // Disabled to begin with; the click handler also does nothing while openProjects_ is unset.
    projectsButton_->setEnabled(false);
    historyButton_ = Button(buttons, "bHistory", "History...", {642, 7, 100, 21});
    chartsButton_ = Button(buttons, "bCharts", "Charts", {748, 7, 100, 21});
    closeButton_ = Button(buttons, "TBXButton2", "Close", {854, 7, 100, 21});
}

// Each call puts its second control right after its first, so the pairs form one chain and must
// stay in this order. A new control is added by splitting a pair: old first to new, then new to
// old second.
void DeepLinkWindow::SetTabOrder() {
    setTabOrder(urlEdit_, startButton_);
    setTabOrder(startButton_, stopButton_);
    setTabOrder(stopButton_, sameDomainBox_);
    setTabOrder(sameDomainBox_, workerCountSpin_);
    setTabOrder(workerCountSpin_, linkDetailsBox_);
    setTabOrder(linkDetailsBox_, filterModeCombo_);
    setTabOrder(filterModeCombo_, filterTextEdit_);
    setTabOrder(filterTextEdit_, filterButton_);
    setTabOrder(filterButton_, resultsGrid_);
    setTabOrder(resultsGrid_, linkTextCounts_);
    setTabOrder(linkTextCounts_, domainsGrid_);
    setTabOrder(domainsGrid_, exportButton_);
    setTabOrder(exportButton_, importButton_);
    setTabOrder(importButton_, importBacklinksButton_);
    setTabOrder(importBacklinksButton_, checkListButton_);
    setTabOrder(checkListButton_, projectsButton_);
    setTabOrder(projectsButton_, historyButton_);
    setTabOrder(historyButton_, chartsButton_);
    setTabOrder(chartsButton_, closeButton_);
}

void DeepLinkWindow::ConnectControls() {
    connect(startButton_, &QPushButton::clicked, this, &DeepLinkWindow::StartAnalysis);
    connect(stopButton_, &QPushButton::clicked, this, &DeepLinkWindow::RequestStop);
    connect(filterButton_, &QPushButton::clicked, this, &DeepLinkWindow::ShowFilteredLinks);
    connect(closeButton_, &QPushButton::clicked, this, &DeepLinkWindow::close);
    connect(exportButton_, &QPushButton::clicked, this, &DeepLinkWindow::ExportCsv);
    connect(importButton_, &QPushButton::clicked, this, &DeepLinkWindow::ImportCsv);
    connect(importBacklinksButton_, &QPushButton::clicked, this, &DeepLinkWindow::ImportBacklinks);
    connect(checkListButton_, &QPushButton::clicked, this, &DeepLinkWindow::CheckList);
    // toggled also fires when code changes the box, where clicked would answer only the user.
    connect(linkDetailsBox_, &QCheckBox::toggled, this, &DeepLinkWindow::ShowLinkDetails);
    connect(chartsButton_, &QPushButton::clicked, this, &DeepLinkWindow::OpenCharts);
    connect(historyButton_, &QPushButton::clicked, this, &DeepLinkWindow::OpenHistory);
    // The callback is looked up at the click, so it may be set or replaced after the window is
    // built.
    connect(projectsButton_, &QPushButton::clicked, this, [this] {
        if (openProjects_) openProjects_(this);
    });
    // Model row 0 is the first domain, but grid row 0 holds the titles: a double click on the
    // first domain sends row 1.
    connect(domainsGrid_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { ShowDomainPages(index.row() + 1); });
}

void DeepLinkWindow::BuildTimers() {
    inlinkPageTimer_ = Timer(this, "Timer1", kTickMs, true);
    exportTimer_ = Timer(this, "Timer2", kTickMs, true);
    scheduleTimer_ = Timer(this, "Timer3", kTickMs, false);
    chartsTimer_ = Timer(this, "chartsTimer", kTickMs, true);
    domainsTimer_ = Timer(this, "domainsTimer", kTickMs, false);
    // One timeout for each start, and a start before it fires begins the second anew, so a burst
    // of starts ends in a single timeout; RefreshDomains stops it when the table is rebuilt
    // sooner.
    domainsTimer_->setSingleShot(true);
    connect(inlinkPageTimer_, &QTimer::timeout, this, &DeepLinkWindow::PollInlinkSearchPage);
    connect(exportTimer_, &QTimer::timeout, this, &DeepLinkWindow::DownloadInlinkExport);
    // Worker states are read only at a tick, so the end of a run can be noticed up to about a
    // second after the last worker has finished.
    connect(scheduleTimer_, &QTimer::timeout, this, &DeepLinkWindow::ScheduleLinkChecks);
}

} // namespace veltrane
