#include "gui/SettingsDialog.h"

#include "store/KeyStore.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

namespace veltrane {

namespace {

const char* const kUrlEditNames[] = {"edOpenPageRankUrl", "edSerpApiUrl", "edSerperUrl"};
const char* const kKeyEditNames[] = {"edOpenPageRankKey", "edSerpApiKey", "edSerperKey"};

std::string& UrlOf(ServiceSources& sources, KeyedService service) {
    switch (service) {
    case KeyedService::OpenPageRank: return sources.openPageRankUrl;
    case KeyedService::SerpApi: return sources.serpApiUrl;
    case KeyedService::Serper: break;
    }
    return sources.serperUrl;
}

QString NoKeyringText() {
    return QStringLiteral("No keyring service answers: keys typed here are kept for this session only.");
}

} // namespace

SettingsDialog::SettingsDialog(DataServices& services, QWidget* parent) : QDialog(parent), services_(services) {
    setObjectName("SettingsDialog");
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);

    auto* sourcesBox = new QGroupBox(QStringLiteral("Data sources"), this);
    auto* sourcesForm = new QFormLayout(sourcesBox);
    authorityBox_ = new QComboBox(sourcesBox);
    authorityBox_->setObjectName("cbAuthority");
    authorityBox_->addItems({QStringLiteral("Toolbar PageRank"), QStringLiteral("Open PageRank")});
    authorityBox_->setCurrentIndex(services_.Saved().authority == AuthoritySource::OpenPageRank ? 1 : 0);
    searchBox_ = new QComboBox(sourcesBox);
    searchBox_->setObjectName("cbSearch");
    searchBox_->addItems({QStringLiteral("Search page"), QStringLiteral("SerpApi"), QStringLiteral("Serper")});
    searchBox_->setCurrentIndex(static_cast<int>(services_.Saved().search));
    sourcesForm->addRow(QStringLiteral("PageRank from:"), authorityBox_);
    sourcesForm->addRow(QStringLiteral("Search results from:"), searchBox_);
    layout->addWidget(sourcesBox);

    ServiceSources shown = services_.Saved();
    for (KeyedService service : kKeyedServices) {
        const auto i = static_cast<std::size_t>(service);
        auto* box = new QGroupBox(QString::fromUtf8(ServiceName(service).data(), ServiceName(service).size()), this);
        auto* form = new QFormLayout(box);
        auto* url = new QLineEdit(QString::fromStdString(UrlOf(shown, service)), box);
        url->setObjectName(kUrlEditNames[i]);
        url->setMinimumWidth(320);
        auto* key = new QLineEdit(box);
        key->setObjectName(kKeyEditNames[i]);
        key->setEchoMode(QLineEdit::Password);
        const QString variable = QString::fromUtf8(KeyVariable(service).data(), KeyVariable(service).size());
        if (services_.keys && services_.keys->FromEnvironment(service)) {
            key->setEnabled(false);
            key->setPlaceholderText(QStringLiteral("set by %1").arg(variable));
        } else if (!services_.keys) {
            key->setEnabled(false);
            key->setPlaceholderText(QStringLiteral("from %1 only").arg(variable));
        } else {
            key->setPlaceholderText(services_.keys->HasKey(service) ? QStringLiteral("stored (type to replace)")
                                                                    : QStringLiteral("not set"));
        }
        form->addRow(QStringLiteral("Base address:"), url);
        form->addRow(QStringLiteral("Key:"), key);
        urlEdits_[i] = url;
        keyEdits_[i] = key;
        layout->addWidget(box);
    }

    keyringNote_ = new QLabel(NoKeyringText(), this);
    keyringNote_->setObjectName("lblKeyring");
    keyringNote_->setWordWrap(true);
    keyringNote_->setVisible(services_.keys && !services_.keys->KeyringAnswers());
    layout->addWidget(keyringNote_);
    problem_ = new QLabel(this);
    problem_->setObjectName("lblProblem");
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->hide();
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
}

void SettingsDialog::accept() {
    const ServiceSources shown = services_.Saved();
    ServiceSources chosen = shown;
    chosen.authority = authorityBox_->currentIndex() == 1 ? AuthoritySource::OpenPageRank : AuthoritySource::Toolbar;
    chosen.search = static_cast<SearchSource>(std::max(0, searchBox_->currentIndex()));
    for (KeyedService service : kKeyedServices) {
        std::string url = urlEdits_[static_cast<std::size_t>(service)]->text().trimmed().toStdString();
        if (!NormaliseBaseUrl(url)) {
            problem_->setText(QStringLiteral("The %1 base address must be an http or https address with a host.")
                                  .arg(QString::fromUtf8(ServiceName(service).data(), ServiceName(service).size())));
            problem_->show();
            return;
        }
        UrlOf(chosen, service) = url;
    }
    services_.ApplyChanges(shown, chosen);

    bool keptForSession = false;
    for (KeyedService service : kKeyedServices) {
        QLineEdit* edit = keyEdits_[static_cast<std::size_t>(service)];
        const std::string key = edit->text().toStdString();
        edit->clear();
        if (key.empty() || !services_.keys) continue;
        if (!services_.keys->Store(service, key)) keptForSession = true;
        edit->setPlaceholderText(QStringLiteral("stored (type to replace)"));
    }
    if (keptForSession && !keyringNote_->isVisible()) {
        // Say it before closing: the key will be gone when the program ends.
        keyringNote_->show();
        return;
    }
    QDialog::accept();
}

} // namespace veltrane
