/*
 * Builds the settings form from the source catalogue, checks and saves what was entered, and runs
 * the domain ranks download on a worker thread. Widgets and catalogue entries are matched by
 * position or by enum value, so building and saving must walk the same lists in the same order. On
 * OK, every check comes before the first write. The worker touches no widget: it queues its
 * progress and its result to the dialog's thread, where FinishRanksDownload clears the download's
 * state. A shared flag carries cancellation the other way.
 */
#include "gui/SettingsDialog.h"

#include "core/SourceCatalogue.h"
#include "gui/Dialogs.h"
#include "net/RanksDownload.h"
#include "store/HistoryAddress.h"
#include "store/HistoryStore.h"
#include "store/KeyStore.h"
#include "store/RanksIndex.h"
#include "store/SettingsChecks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QSettings>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <vector>

namespace veltrane {

namespace {

// A string_view need not end in a zero byte, so the length is passed along.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One group box per source that Settings shows an address of: its base address and its
// credentials, in the catalogue's order.
std::vector<std::pair<const SourceEntry*, const SourceAddress*>> ServiceBoxes() {
    // BuildServiceBoxes fills urlEdits_ in this order and accept reads it back by the same index,
    // so the list must come out the same both times. The pairs point into the catalogue and own
    // nothing.
    std::vector<std::pair<const SourceEntry*, const SourceAddress*>> boxes;
    for (const SourceEntry& source : SourceCatalogue())
        for (const SourceAddress& address : source.addresses)
            if (!address.editName.empty()) boxes.emplace_back(&source, &address);
    return boxes;
}

// A choice of the kind's sources, in the order of its enum, showing the saved one.
QComboBox* SourceChoice(const SourceKindEntry& kind, const ServiceSources& shown, QWidget* parent) {
    // An item's index doubles as the enum value: ChosenValue gives the index to select, and accept
    // hands currentIndex back to Choose. Sorting or filtering the items would save the wrong
    // source.
    auto* box = new QComboBox(parent);
    box->setObjectName(Q(kind.choiceName));
    for (const SourceEntry* source : SourcesOf(kind.kind))
        box->addItem(Q(source->title));
    box->setCurrentIndex(ChosenValue(shown, kind.kind));
    return box;
}

// "Base address:" where a service has one; "Data address:", "Index address:" where it has
// several, from their descriptions ("Common Crawl data address").
QString AddressLabel(const SourceEntry& source, const SourceAddress& address) {
    // With several addresses, the title and the space after it are cut and the first letter is
    // raised: for a source titled "Common Crawl", "Common Crawl data address" becomes "data
    // address" and then "Data address:". A description that does not start with the title keeps
    // its full text.
    if (source.addresses.size() == 1) return QStringLiteral("Base address:");
    QString label = Q(address.usage);
    if (label.startsWith(Q(source.title) + ' ')) label = label.mid(static_cast<qsizetype>(source.title.size()) + 1);
    return label.left(1).toUpper() + label.mid(1) + ':';
}

// "Imported the domain ranks of RELEASE: 100,000 domains, in 0:42."
std::string RanksImportedText(qint64 elapsedMs) {
    // Opens the new index from disk to read its release and domain count, so an import that cannot
    // be opened is reported here instead of being announced as a success.
    std::string error;
    const auto index = RanksIndex::Open(RanksIndexPath(RanksDirectory()), error);
    if (!index) return "The domain ranks were imported, but they do not open: " + error;
    // Rounds to the nearest second: 125,400 ms gives 125 seconds, shown as 2:05, with the seconds
    // padded to two digits.
    const long seconds = static_cast<long>((elapsedMs + 500) / 1000);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return "Imported the domain ranks of " + index->Info().release + ": " +
           english.toString(static_cast<qulonglong>(index->Info().domains)).toStdString() + " domains, in " +
           QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')).toStdString() + ".";
}

QString NoKeyringText() {
    return QStringLiteral("No keyring service answers: keys typed here are kept for this session only.");
}

} // namespace

SettingsDialog::SettingsDialog(DataServices& services, QWidget* parent) : QDialog(parent), services_(services) {
    setObjectName("SettingsDialog");
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    // Two pages, so that the dialog fits a laptop's screen: where the data comes from, and the
    // paid services' addresses and keys.
    auto* pages = new QTabWidget(this);
    pages->setObjectName("tabsSettings");
    auto* sourcesPage = new QWidget(pages);
    auto* sourcesLayout = new QVBoxLayout(sourcesPage);
    auto* servicesPage = new QWidget(pages);
    auto* servicesLayout = new QVBoxLayout(servicesPage);
    pages->addTab(sourcesPage, QStringLiteral("Sources"));
    pages->addTab(servicesPage, QStringLiteral("Services and keys"));
    layout->addWidget(pages);

    sourcesLayout->addWidget(BuildSourcesBox());
    // Built before the service boxes, because BuildServiceBoxes puts the Common Crawl addresses
    // into this box's form and needs its label. It joins the page only after the history box,
    // which sets its place on the screen.
    QGroupBox* ranksBox = BuildRanksBox();
    BuildServiceBoxes(*servicesLayout);
    sourcesLayout->addWidget(BuildExportsBox());
    sourcesLayout->addWidget(BuildHistoryBox());
    sourcesLayout->addWidget(ranksBox);
    sourcesLayout->addStretch(1);
    servicesLayout->addStretch(1);
    connect(downloadRanks_, &QPushButton::clicked, this, &SettingsDialog::DownloadRanks);
    // Needs the label from BuildRanksBox; FinishRanksDownload calls it again after each download.
    ShowRanksInUse();
    BuildNotes(*layout);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
}

// Where PageRank figures, search results and link counts come from.
QGroupBox* SettingsDialog::BuildSourcesBox() {
    auto* sourcesBox = new QGroupBox(QStringLiteral("Data sources"), this);
    auto* sourcesForm = new QFormLayout(sourcesBox);
    // The link source shows this run's choice, as it always has; the others the saved ones.
    ServiceSources choicesShown = services_.Saved();
    choicesShown.links = services_.sources.links;
    for (const SourceKindEntry& kind : SourceKinds()) {
        QComboBox* box = SourceChoice(kind, choicesShown, sourcesBox);
        sourcesForm->addRow(Q(kind.settingsLabel), box);
        // Kept in the order of SourceKinds(), by which accept finds the box of each kind.
        choiceBoxes_.push_back(box);
    }
    return sourcesBox;
}

// Each service's box: its base addresses, each with the one this run uses when an option or a
// variable chose another, then its credentials.
void SettingsDialog::BuildServiceBoxes(QVBoxLayout& servicesLayout) {
    // The fields show the saved addresses, not this run's, so that pressing OK does not save an
    // address that was given for one run only.
    const ServiceSources shown = services_.Saved();
    // Remembers whose form is being filled. The addresses of one source follow each other in
    // ServiceBoxes(), so a change of source means a new box, and a second address goes into the
    // same form.
    const SourceEntry* boxSource = nullptr;
    QFormLayout* form = nullptr;
    for (const auto& [source, address] : ServiceBoxes()) {
        // Where the domain ranks come from goes with them, beside Download ranks...
        if (source != boxSource && source == &SourceOf(AuthoritySource::CommonCrawl)) {
            form = ranksAddresses_;
            boxSource = source;
        } else if (source != boxSource) {
            auto* box = new QGroupBox(Q(source->title), this);
            form = new QFormLayout(box);
            // The credentials go in first; the address rows are then inserted above them.
            for (const SourceKey& field : source->keys)
                form->addRow(Q(field.label), BuildKeyEdit(box, field));
            servicesLayout.addWidget(box);
            boxSource = source;
        }
        // The ranks form is nested in another layout of the ranks box, so that box is reached
        // through its label; the other forms sit directly on their group box.
        QWidget* box = form == ranksAddresses_ ? ranksInUse_->parentWidget() : form->parentWidget();
        auto* url = new QLineEdit(QString::fromStdString(shown.*address->field), box);
        url->setObjectName(Q(address->editName));
        url->setMinimumWidth(320);
        // Counts back from the end to land just above the credentials. With two keys and no
        // address yet, the row goes in at 2 - 2 = 0; a note that follows goes in at 3 - 2 = 1,
        // under its address. Without keys, this appends.
        form->insertRow(form->rowCount() - static_cast<int>(source->keys.size()), AddressLabel(*source, *address),
                        url);
        urlEdits_.push_back(url);
        const std::string& inForce = services_.sources.*address->field;
        // The note is needed only where this run's address differs from the saved one.
        if (inForce == shown.*address->field) continue;
        auto* note = new QLabel(box);
        // Drops the two-letter prefix of the field's name: "edMozUrl" gives "lblInForceMozUrl".
        note->setObjectName(QStringLiteral("lblInForce") + Q(address->editName).mid(2));
        note->setTextFormat(Qt::PlainText);
        note->setText(QStringLiteral("This run uses %1").arg(QString::fromStdString(inForce)));
        note->setToolTip(QStringLiteral("Given by %1 or %2 for this run; the saved address is used when neither is.")
                             .arg(Q(address->option), QString::fromStdString(OptionVariable(address->option))));
        form->insertRow(form->rowCount() - static_cast<int>(source->keys.size()), QString(), note);
    }
}

// A key field never shows a stored key; one set by the environment cannot be typed over.
QLineEdit* SettingsDialog::BuildKeyEdit(QWidget* box, const SourceKey& field) {
    auto* key = new QLineEdit(box);
    key->setObjectName(Q(field.editName));
    key->setEchoMode(QLineEdit::Password);
    const QString variable = Q(field.variable);
    // The environment is asked first, since its value rules out typing even when a key store
    // exists. Without a store there is nowhere to put a key, so the field is closed as well.
    // Disabled fields stay empty, and accept skips empty fields.
    if (services_.keys && services_.keys->FromEnvironment(field.service)) {
        key->setEnabled(false);
        key->setPlaceholderText(QStringLiteral("set by %1").arg(variable));
    } else if (!services_.keys) {
        key->setEnabled(false);
        key->setPlaceholderText(QStringLiteral("from %1 only").arg(variable));
    } else {
        key->setPlaceholderText(services_.keys->HasKey(field.service) ? QStringLiteral("stored (type to replace)")
                                                                      : QStringLiteral("not set"));
    }
    // Indexed by the service's enum value, which must therefore be below kKeyedServices.size().
    // accept finds the field through the same index, so each keyed service needs a field here.
    keyEdits_[static_cast<std::size_t>(field.service)] = key;
    return key;
}

QGroupBox* SettingsDialog::BuildExportsBox() {
    auto* exportsBox = new QGroupBox(QStringLiteral("Exports"), this);
    auto* exportsLayout = new QVBoxLayout(exportsBox);
    escapeFormulasBox_ = new QCheckBox(QStringLiteral("Escape spreadsheet formulas in exports"), exportsBox);
    escapeFormulasBox_->setObjectName("cbEscapeFormulas");
    escapeFormulasBox_->setToolTip(QStringLiteral("Puts a ' before exported cells that start with =, +, -, @, a tab "
                                                  "or a carriage return, so that a spreadsheet shows them as text."));
    // Without a settings store the box starts unchecked, and accept saves nothing from it.
    escapeFormulasBox_->setChecked(services_.settings && SavedEscapeFormulas(*services_.settings));
    exportsLayout->addWidget(escapeFormulasBox_);
    return exportsBox;
}

QGroupBox* SettingsDialog::BuildHistoryBox() {
    auto* historyBox = new QGroupBox(QStringLiteral("Run history"), this);
    auto* historyLayout = new QFormLayout(historyBox);
    historyEdit_ = new QLineEdit(historyBox);
    historyEdit_->setObjectName("edHistory");
    historyEdit_->setPlaceholderText(QString::fromStdString(DefaultHistoryLocation()));
    historyEdit_->setToolTip(QStringLiteral("Where the windows record every run: an SQLite file, or "
                                            "postgresql://USER@HOST[:PORT]/DBNAME for a team (its password comes "
                                            "from PGPASSWORD or ~/.pgpass). Empty: the default file."));
    // An empty field means the default location, which the placeholder shows.
    if (services_.settings) historyEdit_->setText(QString::fromStdString(SavedHistoryLocation(*services_.settings)));
    historyLayout->addRow(QStringLiteral("Location:"), historyEdit_);
    // The run's location was fixed at the start, so the note says that a change made here waits
    // for the next start; accept likewise leaves services_.history alone in this case.
    if (services_.historyForRun) {
        auto* note = new QLabel(historyBox);
        note->setObjectName("lblHistoryForRun");
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        // An empty location here means that recording is off for this run. Any other is passed
        // through MaskedLocation before it is shown.
        note->setText(services_.history.empty()
                          ? QStringLiteral("This run records nothing (--no-history); a location saved here is "
                                           "used from the next start.")
                          : QStringLiteral("This run records in %1 (--db or VELTRANE_DB); a location saved here "
                                           "is used from the next start.")
                                .arg(QString::fromStdString(MaskedLocation(services_.history))));
        historyLayout->addRow(note);
    }
    return historyBox;
}

QGroupBox* SettingsDialog::BuildRanksBox() {
    auto* ranksBox = new QGroupBox(QStringLiteral("Common Crawl domain ranks"), this);
    auto* ranksLayout = new QVBoxLayout(ranksBox);
    auto* inUseLayout = new QHBoxLayout();
    ranksInUse_ = new QLabel(ranksBox);
    ranksInUse_->setObjectName("lblRanks");
    ranksInUse_->setWordWrap(true);
    downloadRanks_ = new QPushButton(QStringLiteral("Download ranks..."), ranksBox);
    downloadRanks_->setObjectName("bDownloadRanks");
    // The stretch gives the label all the spare width, so its long text wraps beside a button of
    // normal size.
    inUseLayout->addWidget(ranksInUse_, 1);
    inUseLayout->addWidget(downloadRanks_);
    ranksLayout->addLayout(inUseLayout);
    // Left empty here; BuildServiceBoxes adds the address rows.
    ranksAddresses_ = new QFormLayout();
    ranksLayout->addLayout(ranksAddresses_);
    return ranksBox;
}

// Under the pages: the keyring's absence, and why OK did not close the dialog.
void SettingsDialog::BuildNotes(QVBoxLayout& layout) {
    keyringNote_ = new QLabel(NoKeyringText(), this);
    keyringNote_->setObjectName("lblKeyring");
    keyringNote_->setWordWrap(true);
    // Shown from the start only if there is a key store whose keyring does not answer. accept can
    // also show it later, when a key could not be stored.
    keyringNote_->setVisible(services_.keys && !services_.keys->KeyringAnswers());
    layout.addWidget(keyringNote_);
    problem_ = new QLabel(this);
    problem_->setObjectName("lblProblem");
    problem_->setWordWrap(true);
    // Plain text, so that markup in a message is shown as typed and not rendered.
    problem_->setTextFormat(Qt::PlainText);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->hide();
    layout.addWidget(problem_);
}

void SettingsDialog::ShowProblem(const std::string& message) {
    problem_->setText(QString::fromStdString(message));
    problem_->show();
}

void SettingsDialog::accept() {
    // Edits go into a copy, and both versions reach ApplyChanges, which can then tell what
    // changed. Until that call nothing is saved, so a refused address or history location leaves
    // the settings as they were.
    const ServiceSources shown = services_.Saved();
    ServiceSources chosen = shown;
    // A box without a selection reports -1, which is raised to 0, the kind's first source.
    for (std::size_t k = 0; k < SourceKinds().size(); ++k)
        Choose(chosen, SourceKinds()[k].kind, std::max(0, choiceBoxes_[k]->currentIndex()));
    const auto boxes = ServiceBoxes();
    // Field b belongs to pair b, as both lists come from ServiceBoxes(). The first refused address
    // ends the attempt, and its message is the one shown.
    for (std::size_t b = 0; b < boxes.size(); ++b) {
        std::string url = urlEdits_[b]->text().trimmed().toStdString();
        if (const auto problem = BaseAddressProblem(boxes[b].first->title, url)) {
            ShowProblem(*problem);
            return;
        }
        chosen.*boxes[b].second->field = url;
    }
    const std::string history = historyEdit_->text().trimmed().toStdString();
    if (const auto problem = HistoryLocationProblem(history)) {
        ShowProblem(*problem);
        return;
    }
    services_.ApplyChanges(shown, chosen);
    // Written only when it differs from the saved location. The running program follows the change
    // at once, unless its location was fixed for this run.
    if (services_.settings && history != SavedHistoryLocation(*services_.settings)) {
        SaveHistoryLocation(*services_.settings, history);
        if (!services_.historyForRun) services_.history = WindowsHistoryLocation({}, false, history);
    }
    if (services_.settings && escapeFormulasBox_->isChecked() != SavedEscapeFormulas(*services_.settings))
        SaveEscapeFormulas(*services_.settings, escapeFormulasBox_->isChecked());

    bool keptForSession = false;
    // The keyring may show a prompt and be waited for; meanwhile the dialog takes no second Save.
    setEnabled(false);
    for (KeyedService service : kKeyedServices) {
        QLineEdit* edit = keyEdits_[static_cast<std::size_t>(service)];
        const std::string key = edit->text().toStdString();
        // Cleared before the key is stored, so a typed key does not stay in the field, and a
        // second OK does not store it again.
        edit->clear();
        // An empty field means "leave the key as it is", so a stored key cannot be removed by
        // blanking its field.
        if (key.empty() || !services_.keys) continue;
        if (!services_.keys->Store(service, key)) keptForSession = true;
        edit->setPlaceholderText(QStringLiteral("stored (type to replace)"));
    }
    setEnabled(true);
    // By now everything has been saved, so Cancel would not undo it. The dialog stays open once to
    // show the note; the next OK finds the note visible and the key fields empty, and closes.
    if (keptForSession && !keyringNote_->isVisible()) {
        // Say it before closing: the key will be gone when the program ends.
        keyringNote_->show();
        return;
    }
    QDialog::accept();
}

SettingsDialog::~SettingsDialog() {
    // A download still running ends with the dialog; its part file stays for the next one.
    if (ranksThread_) {
        // The worker holds a pointer to this dialog, so the destructor must not finish before the
        // thread has ended. The wait lasts until the worker notices the flag. Calls still queued
        // to the dialog are dropped by Qt when it is destroyed.
        ranksCancel_->store(true);
        ranksThread_->wait();
    }
}

bool SettingsDialog::RanksDownloadRunning() const {
    // Stays true until FinishRanksDownload has run on the dialog's thread, so slightly longer than
    // the work itself.
    return ranksThread_ != nullptr;
}

void SettingsDialog::ShowRanksInUse() {
    std::string error;
    const auto index = RanksIndex::Open(RanksIndexPath(RanksDirectory()), error);
    // An index that cannot be opened, for whatever reason, is shown as "none imported"; the error
    // text is not used here.
    if (!index) {
        ranksInUse_->setText(QStringLiteral("No domain ranks imported yet. Download ranks... fetches the newest "
                                            "release of the web graph (about 2 GB) once; lookups are then offline."));
        return;
    }
    const RanksInfo& info = index->Info();
    // UTC and the C locale give the same date on every machine, whatever its time zone or
    // language.
    const QString when = QLocale::c().toString(
        QDateTime::fromSecsSinceEpoch(info.importedAt, Qt::UTC), QStringLiteral("yyyy-MM-dd"));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    ranksInUse_->setText(
        QStringLiteral("In use: %1, %2 domains (imported %3)")
            .arg(QString::fromStdString(info.release), english.toString(static_cast<qulonglong>(info.domains)), when));
}

void SettingsDialog::DownloadRanks() {
    // One download at a time: the thread, the flag and the progress dialog are single members that
    // a second start would overwrite.
    if (ranksThread_) return;
    ranksClock_.start();
    // A fresh flag for each download, so an earlier cancellation does not stop this one. The
    // worker and the Cancel connection hold shares of their own.
    ranksCancel_ = std::make_shared<std::atomic<bool>>(false);
    ranksProgress_ = new QProgressDialog(QStringLiteral("Asking for the newest release..."),
                                         QStringLiteral("Cancel"), 0, 1000, this);
    ranksProgress_->setObjectName("dlgRanksProgress");
    ranksProgress_->setWindowTitle(QStringLiteral("Download ranks"));
    ranksProgress_->setWindowModality(Qt::WindowModal);
    // The bar is filled twice, by the download and then by the import. With Qt's defaults,
    // reaching 1000 at the end of the download would reset and hide the dialog while the import
    // still had to run.
    ranksProgress_->setAutoClose(false);
    ranksProgress_->setAutoReset(false);
    ranksProgress_->setMinimumDuration(0);
    ranksProgress_->setValue(0);
    // Only raises the flag. The worker stops when it notices, and FinishRanksDownload then cleans
    // up and gives the message.
    connect(ranksProgress_, &QProgressDialog::canceled, this, [cancel = ranksCancel_] { cancel->store(true); });
    downloadRanks_->setEnabled(false);

    // The worker reports through queued calls; the dialog waits for it before it goes.
    const ServiceSources sources = services_.sources;
    const auto cancel = ranksCancel_;
    // The worker uses copies of the addresses and does not read services_, which belongs to the
    // dialog's thread. It needs "this" only as the receiver of queued calls.
    ranksThread_ = QThread::create([this, sources, cancel] {
        // The numbers are captured by value, because the call runs later on the dialog's thread,
        // after the worker's variables may have changed.
        const auto report = [this](int stage, double done, double total) {
            QMetaObject::invokeMethod(this, [=, this] { ShowRanksProgress(stage, done, total); }, Qt::QueuedConnection);
        };
        RanksDownloadSteps steps;
        steps.cancel = cancel.get();
        // Stage 0 is the download, stage 1 the import below. These callbacks refer to the worker's
        // local variables, so they may be called only while this function is running.
        steps.progress = [&](std::uint64_t done, std::uint64_t total) {
            report(0, static_cast<double>(done), static_cast<double>(total));
        };
        steps.import = [&](const std::string& path, const std::string& release, std::string& error) {
            RanksImportControl control;
            control.cancel = cancel.get();
            control.progress = [&](std::uint64_t done, std::uint64_t total) {
                report(1, static_cast<double>(done), static_cast<double>(total));
            };
            return ImportRanks(path, release, RanksIndexPath(RanksDirectory()), error, control);
        };
        const RanksDownloadOutcome outcome = DownloadDomainRanks(sources.commonCrawlUrl, sources.commonCrawlIndexUrl,
                                                                 {}, RanksDirectory(), steps);
        // Two flags carry the three results: done, cancelled, and neither, which means a failure
        // described by outcome.error.
        const bool done = outcome.end == FileDownloadEnd::Complete;
        const bool cancelled = outcome.end == FileDownloadEnd::Cancelled;
        // Queued to the same receiver as the progress reports, so those sent earlier are handled
        // first, while the progress dialog still exists.
        QMetaObject::invokeMethod(
            this, [=, this] { FinishRanksDownload(done, cancelled, outcome.error); }, Qt::QueuedConnection);
    });
    ranksThread_->start();
}

void SettingsDialog::ShowRanksProgress(int stage, double done, double total) {
    // A report that finds no progress dialog is ignored.
    if (!ranksProgress_) return;
    const QString what = stage == 0 ? QStringLiteral("Downloading") : QStringLiteral("Importing");
    ranksProgress_->setLabelText(QStringLiteral("%1 the domain ranks: %2 of %3 MB")
                                     .arg(what)
                                     .arg(done / 1e6, 0, 'f', 1)
                                     .arg(total / 1e6, 0, 'f', 1));
    // Thousandths of the current stage: 500 MB of 2,000 MB sets 250. While the total is unknown
    // (0) only the label changes, which also avoids a division by zero.
    if (total > 0) ranksProgress_->setValue(static_cast<int>(1000 * done / total));
}

void SettingsDialog::FinishRanksDownload(bool done, bool cancelled, const std::string& error) {
    // The worker queues this call from inside its own function, so the thread may not have ended
    // yet, and deleting a running QThread aborts the program.
    ranksThread_->wait();
    delete ranksThread_;
    // The members are cleared and the button enabled before any message appears, so
    // RanksDownloadRunning already answers false by then.
    ranksThread_ = nullptr;
    delete ranksProgress_;
    ranksProgress_ = nullptr;
    downloadRanks_->setEnabled(true);
    // Read again after every ending, so the label shows what is on disk now.
    ShowRanksInUse();
    if (done) {
        // The time runs from the click on the button, so it covers both the download and the
        // import.
        Dialogs::Information(this, RanksImportedText(ranksClock_.elapsed()));
        return;
    }
    if (cancelled)
        Dialogs::Information(this, "The download was cancelled; what came is kept and the next download resumes it.");
    else
        Dialogs::Error(this, error + ". The domain ranks in use stay as they were");
}

} // namespace veltrane
