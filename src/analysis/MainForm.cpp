/*
 * Carries out the main window's commands: running a worker over the phrases in Memo1, moving
 * results to and from CSV, opening the deep link window and the guide, and serving page requests
 * on a timer. The worker's steps and Timer1Timer share request, and both touch it in the
 * user-interface thread, so it has no lock. AnalysisRunning gates starting, exporting, importing,
 * deep links and closing; after a start it stays true until HandleWorkerFinished has run.
 */
#include "analysis/MainForm.h"

#include "analysis/Autofit.h"
#include "analysis/BoldMarks.h"
#include "analysis/TempFolder.h"
#include "app/Windows.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "platform/UiText.h"
#include "web/Text.h"
#include "web/WebForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include <filesystem>

namespace {

constexpr int kTitleColumnWidth = 160;
const QColor kRunningMemoColour(192, 220, 192);

// The hidden browser window, as the timer's request server sees it.
class WebFormBrowser final : public PageBrowser {
public:
    explicit WebFormBrowser(TfrmWEB& form) : form_(form) {}
    void ShowOffscreen() override { form_.ShowOffscreen(); }
    void NavigateAndWait(const std::string& url, std::uint32_t timeoutMs) override {
        form_.NavigateAndWait(url, timeoutMs);
    }
    bool HasHtmlDocument() const override { return form_.HasHtmlDocument(); }
    std::string PageText() const override { return form_.PageText(); }

private:
    // Not owned; the wrapper lasts for one Timer1Timer call.
    TfrmWEB& form_;
};

} // namespace

Tfrm::Tfrm(QWidget* parent) : QWidget(parent) {
    BuildControls();
    ConnectHandlers();
    Timer1->start();
}

// The worker's destructor waits for its thread while the controls it writes still exist.
Tfrm::~Tfrm() {
    worker.reset();
}

void Tfrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events also come when the window is restored, so only the first one centres it and a
    // position the user chose is kept.
    if (centred_) return;
    centred_ = true;
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void Tfrm::RefuseWhileRunning() {
    Dialogs::Information(this, kAnalysisRunningMessage);
}

std::vector<std::string> Tfrm::MemoLines() const {
    // One phrase per line, empty lines included; a final line break ends the last line
    // rather than starting another.
    const std::string text = FromQ(Memo1->toPlainText());
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "a", two breaks, "b" and a break, start runs 0, 2, 3, 5 and yields "a", an empty line
    // and "b"; 5 is the size, so the loop ends.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void Tfrm::SetMemoRunning(bool running) {
    Memo1->setReadOnly(running);
    QPalette palette = Memo1->palette();
    // The idle colour comes from the application palette, so nothing has to be remembered from
    // before the run.
    palette.setColor(QPalette::Base, running ? kRunningMemoColour : QGuiApplication::palette().color(QPalette::Base));
    Memo1->setPalette(palette);
}

void Tfrm::ResetGrid() {
    gRes->Reset();
    gRes->SetColWidth(1, kTitleColumnWidth);
    gRes->SetColWidth(2, kTitleColumnWidth);
}

void Tfrm::btnStartClick() {
    if (AnalysisRunning()) return RefuseWhileRunning();
    // Trimming serves this check alone; MemoLines passes the lines on as typed.
    if (Trim(FromQ(Memo1->toPlainText())).empty()) return Dialogs::Information(this, kNoPhrasesMessage);
    // Done after both refusals, so a refused start keeps the old results.
    if (!CheckBox1->isChecked()) ResetGrid();

    // A worker still held here has had its end handled, so its destructor has hardly anything to
    // wait for.
    worker.reset();
    auto next = std::make_unique<TAnalyzeThread>(*this);
    next->phrases = MemoLines();
    TAnalyzeThread* started = next.get();
    // The signal is emitted in the worker's thread and queued to this one. By delivery that worker
    // may have been replaced, so started is only compared, not dereferenced.
    connect(
        started, &QThread::finished, this,
        [this, started] {
            if (worker.get() == started) HandleWorkerFinished();
        },
        Qt::QueuedConnection);
    worker = std::move(next);
    started->start();

    SetMemoRunning(true);
    barProgress->setValue(0);
}

// Sets a flag the run looks at between items; the window stays in its running state until the
// thread ends.
void Tfrm::bStopClick() {
    if (worker) worker->stopRequested.store(1);
}

void Tfrm::HandleWorkerFinished() {
    if (worker) worker->finished.store(1);
    SetMemoRunning(false);
    barProgress->setValue(0);
}

void Tfrm::FormCloseQuery(bool& canClose) {
    canClose = !AnalysisRunning();
    if (!canClose) RefuseWhileRunning();
}

void Tfrm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}

void Tfrm::TBXButton2Click() {
    close();
}

void Tfrm::TBXButton3Click() {
    gRes->SetRemoveMarkupOnWrite(true);
    if (AnalysisRunning()) return RefuseWhileRunning();
    const auto path = Dialogs::AskSavePath(this, {QStringLiteral("dlgS")});
    if (!path) return;
    // symlink_status looks at the link itself, so a dangling link also counts as existing and
    // brings up the question.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(*path, error)) &&
        !Dialogs::ConfirmYesCancel(this, kOverwriteQuestion))
        return;
    try {
        gRes->WriteCsvFile(*path);
    } catch (const std::exception& e) {
        Dialogs::Error(this, e.what());
    }
}

void Tfrm::TBXButton4Click() {
    if (AnalysisRunning()) return RefuseWhileRunning();
    const auto path = Dialogs::AskOpenPath(this, {QStringLiteral("dlgO")});
    if (!path) return;
    try {
        // Reset only once a path is chosen, so cancelling the dialog keeps the grid.
        ResetGrid();
        gRes->ReadCsvFile(*path);
        RestoreBoldMarks(gRes->Table());
        CheckBox2Click();
    } catch (const std::exception&) {
        // An import that fails keeps what it loaded so far, without a message.
    }
}

void Tfrm::AutofitColumns(int margin) {
    gRes->FitColumnWidth(1);
    gRes->FitColumnWidth(2);
    std::vector<int> widths;
    // Read after both fits, so the URL width is worked out from the fitted sizes.
    for (int col = 0; col < gRes->ColCount(); ++col)
        widths.push_back(gRes->ColWidth(col));
    gRes->SetColWidth(kUrlColumn, AutofitUrlColumnWidth(widths, gRes->width(), margin));
}

void Tfrm::CheckBox2Click() {
    // Unticking leaves the widths as they are.
    if (CheckBox2->isChecked() && gRes->RowCount() > 2) AutofitColumns(kWindowAutofitMargin);
}

void Tfrm::TBXButton1Click() {
    if (AnalysisRunning()) return RefuseWhileRunning();
    std::string site;
    const int row = gRes->SelectionTopRow();
    // Without a selected row below row 0 holding an http or https address, site stays empty and
    // the opener is still called.
    if (row > 0 && row < gRes->RowCount()) {
        const std::string& url = gRes->Cell(2, row);
        if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) site = url;
    }
    if (deepLinkOpener_) deepLinkOpener_(site);
}

void Tfrm::TBXButton5Click() {
    try {
        const std::string folder = TempFolderPath();
        QFile guide(QString::fromLatin1(kGuideResource));
        if (!guide.open(QIODevice::ReadOnly)) throw std::runtime_error("The guide document is missing from this build");
        const QByteArray bytes = guide.readAll();
        // The view points into bytes, which must outlive this call.
        WriteFileReplacing(folder, kGuideFileName, std::string_view(bytes.constData(), bytes.size()));
        Shell::OpenFile(folder + kGuideFileName);
    } catch (const std::exception& e) {
        Dialogs::Error(this, e.what());
    }
}

void Tfrm::Timer1Timer() {
    // Until the browser window exists, a posted request simply stays in its slots.
    if (!frmWEB) return;
    WebFormBrowser browser(*frmWEB);
    // May take up to kNavigationTimeoutMs while events go on; a tick nested in that wait returns
    // at once through the guard in server_.
    server_.Tick(request, browser);
}
