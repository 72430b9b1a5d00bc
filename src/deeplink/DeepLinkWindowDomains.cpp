// The deep link window's referring domains: their table beside the link-text occurrences, the
// pages of one domain, and the disavow file written from the tables' context menus.

#include "deeplink/DeepLinkWindow.h"

#include "core/Disavow.h"
#include "core/RunChanges.h"
#include "core/Text.h"
#include "deeplink/FilteredResultsDialog.h"
#include "deeplink/LinkRunDomains.h"
#include "gui/Dialogs.h"
#include "gui/ResultsGrid.h"
#include "gui/UiText.h"
#include "net/RegistrableDomain.h"
#include "store/LinkProfile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>

namespace veltrane {

namespace {

constexpr const char* kDisavowCaption = "Disavow domains of the selected rows...";

// The owner is both the menu's parent and the connection's context, so once it is destroyed the
// menu goes with it and chosen, whose lambdas hold the window's pointer, is not called again.
QMenu* TableMenu(QWidget* owner, const char* menuName, const char* actionName, std::function<void()> chosen) {
    auto* menu = new QMenu(owner);
    menu->setObjectName(QString::fromLatin1(menuName));
    QAction* action = menu->addAction(QString::fromLatin1(kDisavowCaption));
    action->setObjectName(QString::fromLatin1(actionName));
    QObject::connect(action, &QAction::triggered, owner, std::move(chosen));
    return menu;
}

// The site's first sightings in the history at location; none from a history that is not there
// yet or cannot be read (the run's recorder says what is wrong with it).
FirstSeenDates FirstSeenInHistory(const std::string& location, const std::string& site, long long upToRun,
                                  const std::atomic<bool>& stop) {
    std::error_code error;
    // A Postgres location is no path, so only other locations are looked up on disk. The overload
    // taking an error code gives false instead of throwing, so a path that cannot be examined also
    // ends in an empty answer.
    if (!IsPostgresLocation(location) && !std::filesystem::exists(location, error)) return {};
    try {
        HistoryStore store(location, HistoryAccess::Read);
        // The store lives within this call, so the callback's reference to it holds. The stop flag
        // goes along by address, so a value set later by EndFirstSeenRead can still be seen.
        return SiteFirstSeen(
            site, store.Runs({true, site, {}}), upToRun,
            [&store](long long run, const LinkRowStatusSink& row) { store.ForEachLinkRowStatus(run, row); },
            CachedReferringDomainOf(), &stop);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

// Needs both grids to exist, since the event filters are installed on them. The lambdas read the
// grid members only when an action is chosen.
void DeepLinkWindow::BuildTableMenus() {
    resultsMenu_ = TableMenu(this, "mnuResults", "actDisavowResults", [this] { DisavowSelectedRows(resultsGrid_); });
    domainsMenu_ = TableMenu(this, "mnuDomains", "actDisavowDomains", [this] { DisavowSelectedRows(domainsGrid_); });
    // The menu key reaches the table itself, a right click its viewport.
    for (ResultsGrid* grid : {resultsGrid_, domainsGrid_}) {
        grid->installEventFilter(this);
        grid->viewport()->installEventFilter(this);
    }
}

bool DeepLinkWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ContextMenu) return QDialog::eventFilter(watched, event);
    const bool onResults = watched == resultsGrid_ || watched == resultsGrid_->viewport();
    const bool onDomains = watched == domainsGrid_ || watched == domainsGrid_->viewport();
    if (!onResults && !onDomains) return QDialog::eventFilter(watched, event);
    auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    // A right click on the results has already opened the cell's editor.
    if (onResults && menuEvent->reason() == QContextMenuEvent::Mouse) return false;
    (onResults ? resultsMenu_ : domainsMenu_)->popup(menuEvent->globalPos());
    return true;
}

// Rebuilds the domain table from the link table's present rows. The timer is stopped first because
// this pass covers a refresh still waiting; the dates come from firstSeen_, which stays empty
// until a history read has been delivered.
void DeepLinkWindow::RefreshDomains() {
    domainsTimer_->stop();
    std::vector<ReferringDomain> domains = LinkRunDomains(LinkTable(), domainOf_);
    firstSeen_.FillIn(domains, windowRunDate_);
    FillDomainTable(domains, domainsGrid_->Table());
}

// Blocks until the reading thread has ended, so that its object can be destroyed. The flag is
// lowered only after the wait: earlier, the thread could miss it, and left raised it would make
// the next read discard its answer.
void DeepLinkWindow::EndFirstSeenRead() {
    if (!firstSeenThread_) return;
    stopFirstSeen_.store(true);
    firstSeenThread_->wait();
    firstSeenThread_.reset();
    stopFirstSeen_.store(false);
}

void DeepLinkWindow::ForgetFirstSeen() {
    EndFirstSeenRead();
    firstSeen_ = {};
    windowRunDate_.clear();
    // An answer of an earlier read still on its way is dropped.
    ++firstSeenRead_;
}

// Starts the read and returns at once; without a history location the old dates are still cleared
// and the run date set. The counter is copied after ForgetFirstSeen has raised it: if read 4 has
// queued its answer when a new call makes the counter 5, that answer finds 4 != 5 and is dropped.
void DeepLinkWindow::ReadFirstSeen(const std::string& site, const std::string& runDate, long long upToRun) {
    ForgetFirstSeen();
    windowRunDate_ = runDate;
    const int read = firstSeenRead_;
    const std::string location = services_ ? services_->history : std::string();
    if (location.empty()) return;
    firstSeenThread_.reset(QThread::create([this, location, target = SiteTarget(site), upToRun, read] {
        FirstSeenDates dates = FirstSeenInHistory(location, target, upToRun, stopFirstSeen_);
        // A stopped read may hold only part of the dates, so it posts nothing.
        if (stopFirstSeen_.load()) return;
        // Queued to the window's thread, so that firstSeen_ and the grids are not touched from the
        // reading thread.
        QMetaObject::invokeMethod(
            this,
            [this, read, dates = std::move(dates)] {
                if (read != firstSeenRead_ || destroying_) return;
                firstSeen_ = dates;
                RefreshDomains();
            },
            Qt::QueuedConnection);
    }));
    firstSeenThread_->start();
}

// Takes a grid row, where 0 is the title row; a title row or a blank one does nothing.
void DeepLinkWindow::ShowDomainPages(int domainRow) {
    const std::string domain = domainsGrid_->Cell(0, domainRow);
    if (domainRow < 1 || domain.empty()) return;
    FilterLinksOfDomain(LinkTable(), domain, domainOf_, filteredResults_->Grid()->Table());
    filteredResults_->Heading()->setText(ToQ(DomainFilterHeading(domain)));
    filteredResults_->ShowModal();
}

// Model rows count from 0 and grid rows from 1, and a selection lists cells: three cells chosen in
// model row 2 become the single grid row 3. The second set joins rows of one domain and returns
// the names sorted.
std::vector<std::string> DeepLinkWindow::SelectedDomains(ResultsGrid* grid) {
    std::set<int> rows;
    for (const QModelIndex& index : grid->selectionModel()->selectedIndexes())
        rows.insert(index.row() + 1);
    std::set<std::string> domains;
    for (const int row : rows) {
        const std::string domain =
            grid == domainsGrid_ ? domainsGrid_->Cell(0, row)
                                 : (row <= LinkTable().RowCount() ? domainOf_(LinkTable().Row(row).link.url) : "");
        if (!domain.empty()) domains.insert(domain);
    }
    return {domains.begin(), domains.end()};
}

void DeepLinkWindow::DisavowSelectedRows(ResultsGrid* grid) {
    const std::vector<std::string> selected = SelectedDomains(grid);
    if (selected.empty()) {
        Dialogs::Information(this, "Select the rows whose domains are to be disavowed first.");
        return;
    }
    const std::string site = Trim(FromQ(urlEdit_->text()));
    if (site.empty()) {
        Dialogs::Information(this, "You need to enter WEB page inside the URL box first.");
        return;
    }
    const DisavowPick pick = PickDisavowDomains(selected, site);
    // Refusals stop the command only when no domain is left; otherwise the whole pick goes to the
    // question below.
    if (pick.domains.empty()) {
        std::string refusals;
        for (const std::string& refusal : pick.refusals)
            refusals += (refusals.empty() ? "" : "\n") + refusal;
        Dialogs::Information(this, refusals);
        return;
    }
    const auto path = Dialogs::AskSavePath(
        this, Dialogs::FileDialog{QStringLiteral("dlgDisavow"), QStringLiteral("Disavow files (*.txt);;All files (*)"),
                                  QStringLiteral("txt")});
    if (!path) return;
    if (!Dialogs::ConfirmYesCancel(this, DisavowQuestion(pick, *path))) return;
    try {
        const std::optional<std::string> existing = ReadDisavowFile(*path);
        const std::string today = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        const std::string text = DisavowFileText(existing, pick.domains, site, today);
        // Comparing whole texts avoids rewriting a file that would not change; existing is tested
        // first because an empty optional has no text to compare.
        if (existing && text == *existing) {
            Dialogs::Information(this, "The disavow file " + *path + " names every one of these domains already.");
            return;
        }
        WriteDisavowFile(*path, text);
        // Counted from the text just written, not from the selection, so the number can differ
        // from that of the domains chosen.
        Dialogs::Information(this, "The disavow file " + *path + " now names " +
                                       std::to_string(DisavowedDomains(text).size()) + " domains.");
    } catch (const std::runtime_error& e) {
        Dialogs::Error(this, e.what());
    }
}

} // namespace veltrane
