// Controls and geometry of the main window. The window has a fixed client size, so every
// control sits at fixed pixel coordinates.

#include "analysis/MainForm.h"
#include "platform/FormLayout.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

namespace {

// From top to bottom the window stacks settings, a title strip, results, toolbar and status bar;
// the results get the height the other four leave.
constexpr int kClientWidth = 1020;
constexpr int kClientHeight = 622;
constexpr int kSettingsHeight = 110;
constexpr int kTitleBarHeight = 16;
constexpr int kToolbarHeight = 33;
constexpr int kStatusHeight = 19;
constexpr int kDockHeight = 9;
constexpr int kProgressHeight = 16;

// A plain container at a fixed place.
QFrame* Panel(QWidget* parent, const char* name, QRect geometry) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setGeometry(geometry);
    return panel;
}

// Takes a position but no size, because the box is sized to its caption in the font inherited from
// the window.
QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, QPoint at, bool checked) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    box->adjustSize();
    box->move(at);
    return box;
}

} // namespace

// Must run before ConnectHandlers and before the timer starts, as both use the pointers set here.
// The controls belong to their Qt parents, which delete them.
void Tfrm::BuildControls() {
    setObjectName("frm");
    setWindowTitle("Veltrane");
    // No maximise button is asked for, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientWidth, kClientHeight);
    // Set before the children are made, since the check boxes measure their captions in it and the
    // bold label font is copied from it.
    setFont(WindowsFont(QStringLiteral("MS Sans Serif"), 8));

    // Settings: phrases, Start/Stop, the two options and the deep link button.
    pnlSettings = LoweredPanel(this, "pnlSettings", QRect(0, 0, kClientWidth, kSettingsHeight), true);
    StaticText1 = TitleStrip(pnlSettings, "pnlSettingsTitle", "StaticText1", QStringLiteral("Settings"),
                             QRect(1, 1, kClientWidth - 2, kTitleBarHeight));
    // TitleStrip returns the caption label, whose parent is the strip; the cast is unchecked and
    // depends on that parent being a QFrame.
    pnlSettingsTitle = static_cast<QFrame*>(StaticText1->parentWidget());

    Keywords = new QLabel(QStringLiteral("Keywords"), pnlSettings);
    Keywords->setObjectName("Keywords");
    QFont bold = font();
    bold.setBold(true);
    Keywords->setFont(bold);
    // Measured after the bold font is set, because bold text is wider.
    Keywords->adjustSize();
    Keywords->move(317, 26);

    Memo1 = new QPlainTextEdit(pnlSettings);
    Memo1->setObjectName("Memo1");
    Memo1->setGeometry(14, 26, 295, 68);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The Tab key moves to the next control instead of putting a tab into a phrase.
    Memo1->setTabChangesFocus(true);

    bStart = Button(pnlSettings, "bStart", QStringLiteral("Start"), QRect(407, 27, 101, 21));
    bStop = Button(pnlSettings, "bStop", QStringLiteral("Stop"), QRect(518, 27, 100, 21));
    CheckBox1 = CheckBox(pnlSettings, "CheckBox1", QStringLiteral("Don't erase old results (append the new)"),
                         QPoint(342, 70), false);
    // Ticked before ConnectHandlers runs, so the change does not reach CheckBox2Click while gRes
    // is still null.
    CheckBox2 = CheckBox(pnlSettings, "CheckBox2", QStringLiteral("Autofit Page Title and URL"), QPoint(581, 70), true);
    TBXButton1 = Button(pnlSettings, "TBXButton1", QStringLiteral("Deep Link Analysis"), QRect(767, 26, 231, 73));

    // Results: title bar, grid between two empty docks, progress bar.
    StaticText2 = TitleStrip(this, "Panel1", "StaticText2", QStringLiteral("Results"),
                             QRect(0, kSettingsHeight, kClientWidth, kTitleBarHeight));
    Panel1 = static_cast<QFrame*>(StaticText2->parentWidget());

    const int resultsTop = kSettingsHeight + kTitleBarHeight;
    // 622 - 19 - 33 - 126 leaves 444 pixels.
    const int resultsHeight = kClientHeight - kStatusHeight - kToolbarHeight - resultsTop;
    pnlResults = Panel(this, "pnlResults", QRect(0, resultsTop, kClientWidth, resultsHeight));
    dockResTop = new QWidget(pnlResults);
    dockResTop->setObjectName("dockResTop");
    dockResTop->setGeometry(0, 0, kClientWidth, kDockHeight);
    barProgress = new QProgressBar(pnlResults);
    barProgress->setObjectName("barProgress");
    // Positions from the worker's ShowProgress are set on this scale; QProgressBar ignores values
    // outside it.
    barProgress->setRange(0, 100);
    barProgress->setValue(0);
    barProgress->setTextVisible(false);
    // Placed upwards from the panel's bottom edge: the bar starts at 428 and the lower dock at
    // 419.
    barProgress->setGeometry(0, resultsHeight - kProgressHeight, kClientWidth, kProgressHeight);
    dockResults = new QWidget(pnlResults);
    dockResults->setObjectName("dockResults");
    dockResults->setGeometry(0, resultsHeight - kProgressHeight - kDockHeight, kClientWidth, kDockHeight);
    // The column order is relied on elsewhere: the handlers take the URL from column 2 and fit
    // columns 1 and 2, and the worker's steps copy six cells a row. The two widths of 160 match
    // what ResetGrid restores.
    gRes = new ResultsGrid({"", "Page Title", "URL", "Backlinks", "Site Links", "PageRank"}, {20, 160, 160, 89, 85, 64},
                           pnlResults);
    gRes->setObjectName("gRes");
    // Fills the space between the docks: 444 - 18 - 16 gives a height of 410, from 9 down to 419.
    gRes->setGeometry(0, kDockHeight, kClientWidth, resultsHeight - 2 * kDockHeight - kProgressHeight);
    gRes->SetEditable(true);

    // Commands.
    Panel3 = LoweredPanel(this, "Panel3",
                          QRect(0, kClientHeight - kStatusHeight - kToolbarHeight, kClientWidth, kToolbarHeight), false);
    TBXButton3 = Button(Panel3, "TBXButton3", QStringLiteral("Export to CSV"), QRect(10, 6, 100, 21));
    TBXButton4 = Button(Panel3, "TBXButton4", QStringLiteral("Import from CSV"), QRect(116, 6, 100, 21));
    TBXButton5 = Button(Panel3, "TBXButton5", QStringLiteral("Top 10 Google Ranking"), QRect(423, 6, 246, 21));
    TBXButton2 = Button(Panel3, "TBXButton2", QStringLiteral("Close"), QRect(904, 7, 100, 21));

    barStatus = new QStatusBar(this);
    barStatus->setObjectName("barStatus");
    barStatus->setSizeGripEnabled(false);
    // A plain QWidget does not lay out a status bar as QMainWindow would, so it is placed by hand.
    barStatus->setGeometry(0, kClientHeight - kStatusHeight, kClientWidth, kStatusHeight);

    Timer1 = new QTimer(this);
    Timer1->setObjectName("Timer1");
    // In milliseconds. A posted address can wait about two seconds for a tick, and the loaded page
    // is looked at no sooner than the tick after that.
    Timer1->setInterval(2000);
}

// CheckBox2 is connected through toggled, which also fires when code changes the box. CheckBox1
// needs no handler because btnStartClick reads it when a run starts.
void Tfrm::ConnectHandlers() {
    connect(bStart, &QPushButton::clicked, this, &Tfrm::btnStartClick);
    connect(bStop, &QPushButton::clicked, this, &Tfrm::bStopClick);
    connect(CheckBox2, &QCheckBox::toggled, this, &Tfrm::CheckBox2Click);
    connect(TBXButton1, &QPushButton::clicked, this, &Tfrm::TBXButton1Click);
    connect(TBXButton3, &QPushButton::clicked, this, &Tfrm::TBXButton3Click);
    connect(TBXButton4, &QPushButton::clicked, this, &Tfrm::TBXButton4Click);
    connect(TBXButton5, &QPushButton::clicked, this, &Tfrm::TBXButton5Click);
    connect(TBXButton2, &QPushButton::clicked, this, &Tfrm::TBXButton2Click);
    connect(Timer1, &QTimer::timeout, this, &Tfrm::Timer1Timer);
}
