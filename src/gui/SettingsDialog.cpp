#include "gui/SettingsDialog.h"

#include "store/KeyStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

#include <vector>

namespace veltrane {

namespace {

struct CredentialField {
    KeyedService service;
    const char* editName;
    const char* label;
};

// One group box per service: its base address and its credentials.
struct ServiceBox {
    const char* title;
    std::string ServiceSources::*url;
    const char* urlEditName;
    std::vector<CredentialField> credentials;
};

const std::vector<ServiceBox>& ServiceBoxes() {
    static const std::vector<ServiceBox> boxes = {
        {"Open PageRank",
         &ServiceSources::openPageRankUrl,
         "edOpenPageRankUrl",
         {{KeyedService::OpenPageRank, "edOpenPageRankKey", "Key:"}}},
        {"SerpApi", &ServiceSources::serpApiUrl, "edSerpApiUrl", {{KeyedService::SerpApi, "edSerpApiKey", "Key:"}}},
        {"Serper", &ServiceSources::serperUrl, "edSerperUrl", {{KeyedService::Serper, "edSerperKey", "Key:"}}},
        {"DataForSEO",
         &ServiceSources::dataForSeoUrl,
         "edDataForSeoUrl",
         {{KeyedService::DataForSeoLogin, "edDataForSeoLogin", "Login:"},
          {KeyedService::DataForSeoPassword, "edDataForSeoPassword", "Password:"}}},
        {"Moz", &ServiceSources::mozUrl, "edMozUrl", {{KeyedService::MozToken, "edMozToken", "Token:"}}},
    };
    return boxes;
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
    authorityBox_->setCurrentIndex(services_.sources.authority == AuthoritySource::OpenPageRank ? 1 : 0);
    searchBox_ = new QComboBox(sourcesBox);
    searchBox_->setObjectName("cbSearch");
    searchBox_->addItems({QStringLiteral("Search page"), QStringLiteral("SerpApi"), QStringLiteral("Serper")});
    searchBox_->setCurrentIndex(static_cast<int>(services_.sources.search));
    sourcesForm->addRow(QStringLiteral("PageRank from:"), authorityBox_);
    sourcesForm->addRow(QStringLiteral("Search results from:"), searchBox_);
    linksBox_ = new QComboBox(sourcesBox);
    linksBox_->setObjectName("cbLinks");
    linksBox_->addItems({QStringLiteral("Link-index pages"), QStringLiteral("DataForSEO"), QStringLiteral("Moz")});
    linksBox_->setCurrentIndex(static_cast<int>(services_.sources.links));
    sourcesForm->addRow(QStringLiteral("Link counts from:"), linksBox_);
    layout->addWidget(sourcesBox);

    for (std::size_t b = 0; b < ServiceBoxes().size(); ++b) {
        const ServiceBox& service = ServiceBoxes()[b];
        auto* box = new QGroupBox(QString::fromUtf8(service.title), this);
        auto* form = new QFormLayout(box);
        auto* url = new QLineEdit(QString::fromStdString(services_.sources.*service.url), box);
        url->setObjectName(service.urlEditName);
        url->setMinimumWidth(320);
        form->addRow(QStringLiteral("Base address:"), url);
        urlEdits_[b] = url;
        for (const CredentialField& field : service.credentials) {
            auto* key = new QLineEdit(box);
            key->setObjectName(field.editName);
            key->setEchoMode(QLineEdit::Password);
            const QString variable =
                QString::fromUtf8(KeyVariable(field.service).data(), KeyVariable(field.service).size());
            if (services_.keys && services_.keys->FromEnvironment(field.service)) {
                key->setEnabled(false);
                key->setPlaceholderText(QStringLiteral("set by %1").arg(variable));
            } else if (!services_.keys) {
                key->setEnabled(false);
                key->setPlaceholderText(QStringLiteral("from %1 only").arg(variable));
            } else {
                key->setPlaceholderText(services_.keys->HasKey(field.service)
                                            ? QStringLiteral("stored (type to replace)")
                                            : QStringLiteral("not set"));
            }
            form->addRow(QString::fromUtf8(field.label), key);
            keyEdits_[static_cast<std::size_t>(field.service)] = key;
        }
        layout->addWidget(box);
    }

    auto* exportsBox = new QGroupBox(QStringLiteral("Exports"), this);
    auto* exportsLayout = new QVBoxLayout(exportsBox);
    escapeFormulasBox_ = new QCheckBox(QStringLiteral("Escape spreadsheet formulas in exports"), exportsBox);
    escapeFormulasBox_->setObjectName("cbEscapeFormulas");
    escapeFormulasBox_->setToolTip(QStringLiteral("Puts a ' before exported cells that start with =, +, -, @, a tab "
                                                  "or a carriage return, so that a spreadsheet shows them as text."));
    escapeFormulasBox_->setChecked(services_.settings && SavedEscapeFormulas(*services_.settings));
    exportsLayout->addWidget(escapeFormulasBox_);
    layout->addWidget(exportsBox);

    keyringNote_ = new QLabel(NoKeyringText(), this);
    keyringNote_->setObjectName("lblKeyring");
    keyringNote_->setWordWrap(true);
    keyringNote_->setVisible(services_.keys && !services_.keys->KeyringAnswers());
    layout->addWidget(keyringNote_);
    problem_ = new QLabel(this);
    problem_->setObjectName("lblProblem");
    problem_->setWordWrap(true);
    problem_->setTextFormat(Qt::PlainText);
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->hide();
    layout->addWidget(problem_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    layout->addWidget(buttons);
}

void SettingsDialog::accept() {
    ServiceSources chosen = services_.sources;
    chosen.authority = authorityBox_->currentIndex() == 1 ? AuthoritySource::OpenPageRank : AuthoritySource::Toolbar;
    chosen.search = static_cast<SearchSource>(std::max(0, searchBox_->currentIndex()));
    chosen.links = static_cast<LinkSource>(std::max(0, linksBox_->currentIndex()));
    for (std::size_t b = 0; b < ServiceBoxes().size(); ++b) {
        std::string url = urlEdits_[b]->text().trimmed().toStdString();
        if (!NormaliseBaseUrl(url)) {
            problem_->setText(QStringLiteral("The %1 base address must be an http or https address with a host.")
                                  .arg(QString::fromUtf8(ServiceBoxes()[b].title)));
            problem_->show();
            return;
        }
        chosen.*ServiceBoxes()[b].url = url;
    }
    services_.sources = chosen;
    if (services_.settings) SaveSources(*services_.settings, chosen);
    if (services_.settings && escapeFormulasBox_->isChecked() != SavedEscapeFormulas(*services_.settings))
        SaveEscapeFormulas(*services_.settings, escapeFormulasBox_->isChecked());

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
