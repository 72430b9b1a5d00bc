// The deep link window's controls, at the pixel positions the window was designed with.

#include "deeplink/DeepLinkWindow.h"
#include "platform/FormLayout.h"
#include "platform/ResultsGrid.h"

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
#include <QTimer>

namespace {

constexpr int kClientWidth = 973;
constexpr int kClientHeight = 597;
constexpr int kMargin = 4;
constexpr int kInnerWidth = kClientWidth - 2 * kMargin;
constexpr int kSettingsHeight = 145;
constexpr int kTitleHeight = 16;
constexpr int kButtonPanelHeight = 33;
constexpr int kDockHeight = 9;
constexpr int kProgressHeight = 16;
constexpr int kRightPanelWidth = 284;
constexpr int kOccurrenceGridWidth = 277;

QLabel* Label(QWidget* parent, const char* name, const char* text, int left, int top) {
    auto* label = Named(new QLabel(QString::fromLatin1(text), parent), name);
    label->move(left, top);
    label->adjustSize();
    return label;
}

QTimer* Timer(QObject* parent, const char* name, bool enabled) {
    auto* timer = Named(new QTimer(parent), name);
    timer->setInterval(1000);
    if (enabled) timer->start();
    return timer;
}

} // namespace

void Tfrm2::BuildLayout() {
    setObjectName(QStringLiteral("frm2"));
    setWindowTitle(QStringLiteral("Deep Link Analysis"));
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 8));
    setFixedSize(kClientWidth, kClientHeight);

    // Settings.
    QFrame* settings = LoweredPanel(this, "pnlSettings", {kMargin, kMargin, kInnerWidth, kSettingsHeight}, true);
    TitleStrip(settings, "pnlSettingsTitle", "StaticText1", QStringLiteral("Settings"),
               {1, 1, kInnerWidth - 2, kTitleHeight});
    auto* imgURL = Named(new QLabel(settings), "imgURL");
    imgURL->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(16, 16));
    imgURL->setGeometry(17, 39, 16, 16);
    Label(settings, "lblURL", "Enter URL : ", 41, 41);
    cbURL = Named(new QLineEdit(settings), "cbURL");
    cbURL->setGeometry(105, 37, 361, 21);
    urlBoxPalette_ = cbURL->palette();
    bStart = Button(settings, "bStart", "Start", {474, 36, 93, 21});
    bStop = Button(settings, "bStop", "Stop", {575, 36, 93, 21});
    cbIgnoreLinksOnSameDomain = Named(
        new QCheckBox(QStringLiteral("Ignore links on same domain (if there are more links on one same domain, only "
                                     "the first link will be analyzed)"),
                      settings),
        "cbIgnoreLinksOnSameDomain");
    cbIgnoreLinksOnSameDomain->setChecked(true);
    cbIgnoreLinksOnSameDomain->setGeometry(105, 70, 578, 17);
    Label(settings, "Label4", "Number of worker threads", 104, 97);
    edNum = Named(new QSpinBox(settings), "edNum");
    edNum->setRange(1, 100);
    edNum->setValue(50);
    edNum->setGeometry(236, 92, 51, 21);
    Label(settings, "Label6", "(Try lower value if too many Download Errors)", 296, 96);
    Label(settings, "Label1", "Filter Links With Link Text ", 694, 39);
    cb1 = Named(new QComboBox(settings), "cb1");
    cb1->setEditable(true);
    cb1->setInsertPolicy(QComboBox::NoInsert);
    cb1->addItems({QStringLiteral("Matching"), QStringLiteral("Starting With"), QStringLiteral("Containing")});
    cb1->setCurrentIndex(0);
    cb1->setGeometry(695, 62, 118, 21);
    ed1 = Named(new QLineEdit(settings), "ed1");
    ed1->setGeometry(824, 63, 121, 21);
    TBXButton1 = Button(settings, "TBXButton1", "Filter", {696, 97, 249, 21});

    // The hidden toolbar's items: reachable as actions, never shown.
    auto* btnStart = Named(new QAction(QStringLiteral("Start"), this), "btnStart");
    auto* TBXItem1 = Named(new QAction(QStringLiteral("Stop"), this), "TBXItem1");
    connect(btnStart, &QAction::triggered, this, &Tfrm2::btnStartClick);
    connect(TBXItem1, &QAction::triggered, this, &Tfrm2::TBXItem1Click);

    // Results.
    const int resultsTitleTop = kMargin + kSettingsHeight;
    TitleStrip(this, "Panel1", "StaticText2", QStringLiteral("Results"),
               {kMargin, resultsTitleTop, kInnerWidth, kTitleHeight});
    const int buttonPanelTop = kClientHeight - kMargin - kButtonPanelHeight;
    const int areaTop = resultsTitleTop + kTitleHeight;
    const int progressTop = buttonPanelTop - kProgressHeight;
    const int gridsTop = areaTop + kDockHeight;
    const int gridsBottom = progressTop - kDockHeight;
    Named(new QWidget(this), "dockResTop")->setGeometry(kMargin, areaTop, kInnerWidth, kDockHeight);
    Named(new QWidget(this), "dockResults")->setGeometry(kMargin, gridsBottom, kInnerWidth, kDockHeight);

    gRes = Named(new ResultsGrid({"URL", "Status", "Link Text", "PageRank"}, {306, 81, 174, 51}, this), "gRes");
    gRes->setGeometry(kMargin, gridsTop, kInnerWidth - kRightPanelWidth, gridsBottom - gridsTop);
    auto* Panel2 = Named(new QWidget(this), "Panel2");
    Panel2->setGeometry(kMargin + kInnerWidth - kRightPanelWidth, gridsTop, kRightPanelWidth, gridsBottom - gridsTop);
    gRes2 = Named(new ResultsGrid({"Link Text", "Occurances"}, {168, 60}, Panel2), "gRes2");
    gRes2->setGeometry(kRightPanelWidth - kOccurrenceGridWidth, 0, kOccurrenceGridWidth, gridsBottom - gridsTop);

    // Titles set in a stand-in font may need a few more pixels than the designed widths.
    for (ResultsGrid* grid : {gRes, gRes2})
        for (int col = 0; col < grid->ColCount(); ++col)
            grid->FitColumnWidth(col);

    barProgress = Named(new QProgressBar(this), "barProgress");
    barProgress->setRange(0, 100);
    barProgress->setValue(0);
    barProgress->setTextVisible(false);
    barProgress->setGeometry(kMargin, progressTop, kInnerWidth, kProgressHeight);

    // Buttons.
    QFrame* buttons =
        LoweredPanel(this, "pnlButtons", {kMargin, buttonPanelTop, kInnerWidth, kButtonPanelHeight}, false);
    TBXButton3 = Button(buttons, "TBXButton3", "Export to CSV", {10, 6, 100, 21});
    TBXButton4 = Button(buttons, "TBXButton4", "Import from CSV", {116, 6, 100, 21});
    TBXButton2 = Button(buttons, "TBXButton2", "Close", {854, 7, 100, 21});

    setTabOrder(cbURL, bStart);
    setTabOrder(bStart, bStop);
    setTabOrder(bStop, cbIgnoreLinksOnSameDomain);
    setTabOrder(cbIgnoreLinksOnSameDomain, edNum);
    setTabOrder(edNum, cb1);
    setTabOrder(cb1, ed1);
    setTabOrder(ed1, TBXButton1);
    setTabOrder(TBXButton1, gRes);
    setTabOrder(gRes, gRes2);
    setTabOrder(gRes2, TBXButton3);
    setTabOrder(TBXButton3, TBXButton4);
    setTabOrder(TBXButton4, TBXButton2);

    connect(bStart, &QPushButton::clicked, this, &Tfrm2::btnStartClick);
    connect(bStop, &QPushButton::clicked, this, &Tfrm2::TBXItem1Click);
    connect(TBXButton1, &QPushButton::clicked, this, &Tfrm2::TBXButton1Click);
    connect(TBXButton2, &QPushButton::clicked, this, &Tfrm2::TBXButton2Click);
    connect(TBXButton3, &QPushButton::clicked, this, &Tfrm2::TBXButton3Click);
    connect(TBXButton4, &QPushButton::clicked, this, &Tfrm2::TBXButton4Click);

    Timer1 = Timer(this, "Timer1", true);
    Timer2 = Timer(this, "Timer2", true);
    Timer3 = Timer(this, "Timer3", false);
    connect(Timer1, &QTimer::timeout, this, &Tfrm2::Timer1Timer);
    connect(Timer2, &QTimer::timeout, this, &Tfrm2::Timer2Timer);
    connect(Timer3, &QTimer::timeout, this, &Tfrm2::Timer3Timer);
}
