// The settings dialog: choices and addresses saved, keys only in the key store, refused
// addresses, the no-keyring note, and captions that fit.

#include "store/DataServices.h"
#include "store/KeyStore.h"
#include "gui/Dialogs.h"
#include "gui/SettingsDialog.h"
#include "standin/DomainRanks.h"
#include "store/RanksIndex.h"

#include "StandinProcess.h"

#include "WidgetLookup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QCheckBox>
#include <QSettings>
#include <QTabWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace veltrane {

namespace {

TEST(SettingsDialog, SavesChoicesAndAddressesButKeysOnlyInTheStore) {
    QTemporaryDir dir;
    const QString path = dir.filePath("veltrane.ini");
    QSettings settings(path, QSettings::IniFormat);
    KeyStore keys(false); // no keyring: the session keeps the key
    DataServices services{{}, &keys, &settings};
    SettingsDialog dialog(services);
    dialog.show();

    EXPECT_TRUE(NamedChild<QLabel>(dialog, "lblKeyring")->isVisible()) << "says that keys last for the session";
    NamedChild<QComboBox>(dialog, "cbAuthority")->setCurrentIndex(1);
    NamedChild<QComboBox>(dialog, "cbSearch")->setCurrentIndex(2);
    auto* url = NamedChild<QLineEdit>(dialog, "edSerperUrl");
    url->setText("ftp://nowhere");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << "a refused address keeps the dialog open";
    EXPECT_TRUE(NamedChild<QLabel>(dialog, "lblProblem")->text().contains("Serper"));

    url->setText("http://127.0.0.1:8180/");
    auto* escape = NamedChild<QCheckBox>(dialog, "cbEscapeFormulas");
    EXPECT_FALSE(escape->isChecked()) << "exports are the plain ones unless asked";
    escape->setChecked(true);
    auto* key = NamedChild<QLineEdit>(dialog, "edSerperKey");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    key->setText("typed-secret-key");
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());

    EXPECT_EQ(services.sources.authority, AuthoritySource::OpenPageRank);
    EXPECT_EQ(services.sources.search, SearchSource::Serper);
    EXPECT_EQ(services.sources.serperUrl, "http://127.0.0.1:8180");
    EXPECT_EQ(keys.Key(KeyedService::Serper), "typed-secret-key");
    EXPECT_TRUE(key->text().isEmpty()) << "the field never holds a stored key";

    settings.sync();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_TRUE(saved.contains("serper")) << saved.constData();
    EXPECT_FALSE(saved.contains("typed-secret-key"));
    const ServiceSources loaded = LoadSavedSources(settings);
    EXPECT_EQ(loaded.search, SearchSource::Serper);
    EXPECT_EQ(loaded.serperUrl, "http://127.0.0.1:8180");
    EXPECT_TRUE(SavedEscapeFormulas(settings));
}

TEST(SettingsDialog, LinkIndexChoiceAddressesAndCredentials) {
    QTemporaryDir dir;
    const QString path = dir.filePath("veltrane.ini");
    QSettings settings(path, QSettings::IniFormat);
    KeyStore keys(false);
    DataServices services{{}, &keys, &settings};
    SettingsDialog dialog(services);
    dialog.show();
    auto* links = NamedChild<QComboBox>(dialog, "cbLinks");
    EXPECT_EQ(links->currentIndex(), 0) << "the link-index pages by default";
    links->setCurrentIndex(2);
    NamedChild<QLineEdit>(dialog, "edDataForSeoUrl")->setText("http://127.0.0.1:8180/");
    NamedChild<QLineEdit>(dialog, "edMozUrl")->setText("https://moz.example/");
    const std::pair<const char*, KeyedService> fields[] = {{"edDataForSeoLogin", KeyedService::DataForSeoLogin},
                                                           {"edDataForSeoPassword", KeyedService::DataForSeoPassword},
                                                           {"edMozToken", KeyedService::MozToken}};
    for (const auto& [name, service] : fields) {
        auto* edit = NamedChild<QLineEdit>(dialog, name);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password) << name;
        edit->setText(QStringLiteral("secret-%1").arg(name));
    }
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(services.sources.links, LinkSource::Moz);
    EXPECT_EQ(services.sources.dataForSeoUrl, "http://127.0.0.1:8180");
    EXPECT_EQ(services.sources.mozUrl, "https://moz.example");
    for (const auto& [name, service] : fields)
        EXPECT_EQ(keys.Key(service), "secret-" + std::string(name));

    settings.sync();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_FALSE(saved.contains("secret-")) << saved.constData();
    const ServiceSources loaded = LoadSavedSources(settings);
    EXPECT_EQ(loaded.links, LinkSource::Moz);
    EXPECT_EQ(loaded.mozUrl, "https://moz.example");
    EXPECT_EQ(loaded.dataForSeoUrl, "http://127.0.0.1:8180");
}

TEST(SettingsDialog, DownloadRanksFetchesAndImportsTheNewestReleaseAndShowsIt) {
    QTemporaryDir data;
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
    StandinProcess graph;
    DataServices services;
    services.sources.commonCrawlUrl = graph.url("");
    services.sources.commonCrawlIndexUrl = graph.url("");
    Dialogs::Script script;
    Dialogs::InstallScript(&script);
    SettingsDialog dialog(services);
    dialog.show();
    auto* label = NamedChild<QLabel>(dialog, "lblRanks");
    EXPECT_TRUE(label->text().startsWith("No domain ranks imported")) << label->text().toStdString();
    auto* sources = NamedChild<QComboBox>(dialog, "cbAuthority");
    EXPECT_EQ(sources->itemText(static_cast<int>(AuthoritySource::CommonCrawl)), "Common Crawl");

    NamedChild<QPushButton>(dialog, "bDownloadRanks")->click();
    EXPECT_TRUE(dialog.findChild<QProgressDialog*>("dlgRanksProgress"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.RanksDownloadRunning(); }, 60000));
    EXPECT_FALSE(dialog.findChild<QProgressDialog*>("dlgRanksProgress"));
    const std::string shown = label->text().toStdString();
    EXPECT_NE(shown.find(std::string(standin::kRanksRelease)), std::string::npos) << shown;
    EXPECT_NE(shown.find("100,000 domains"), std::string::npos) << shown;
    // The end is said, not only seen in the label: the release, its domains and the time taken.
    ASSERT_EQ(script.shown.size(), 1u);
    EXPECT_EQ(script.shown[0].kind, Dialogs::Script::Shown::Information);
    const std::string said = script.shown[0].text;
    EXPECT_EQ(said.rfind("Imported the domain ranks of " + std::string(standin::kRanksRelease) + ": 100,000 domains, in 0:", 0),
              0u)
        << said;
    EXPECT_EQ(said.back(), '.') << said;
    Dialogs::InstallScript(nullptr);

    sources->setCurrentIndex(static_cast<int>(AuthoritySource::CommonCrawl));
    dialog.accept();
    EXPECT_EQ(services.sources.authority, AuthoritySource::CommonCrawl);
    qputenv("XDG_DATA_HOME", previous);
}

// Options of one run are used by that run and never saved: the dialog shows the saved
// choices, and OK writes only what the user changed in it.
TEST(SettingsDialog, OneRunOptionsStayOutOfTheSettingsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("veltrane.ini");
    QSettings settings(path, QSettings::IniFormat);
    ServiceSources saved;
    saved.serpApiUrl = "https://serpapi.example";
    SaveSources(settings, saved);
    ServiceSources run = saved; // as --search serpapi --authority openpagerank --serper-url ... give it
    run.search = SearchSource::SerpApi;
    run.authority = AuthoritySource::OpenPageRank;
    run.serperUrl = "http://127.0.0.1:8180";
    DataServices services{run, nullptr, &settings, saved};

    {
        SettingsDialog dialog(services);
        EXPECT_EQ(NamedChild<QComboBox>(dialog, "cbSearch")->currentIndex(), 0) << "shows the saved choice";
        EXPECT_EQ(NamedChild<QLineEdit>(dialog, "edSerperUrl")->text(), "https://google.serper.dev");
        dialog.accept(); // OK without a change
    }
    EXPECT_EQ(LoadSavedSources(settings).search, SearchSource::Page);
    EXPECT_EQ(LoadSavedSources(settings).authority, AuthoritySource::Toolbar);
    EXPECT_EQ(LoadSavedSources(settings).serperUrl, "https://google.serper.dev");
    EXPECT_EQ(services.sources.search, SearchSource::SerpApi) << "the run keeps its options";

    {
        SettingsDialog dialog(services);
        NamedChild<QComboBox>(dialog, "cbAuthority")->setCurrentIndex(1); // the one change
        dialog.accept();
    }
    const ServiceSources loaded = LoadSavedSources(settings);
    EXPECT_EQ(loaded.authority, AuthoritySource::OpenPageRank);
    EXPECT_EQ(loaded.search, SearchSource::Page);
    EXPECT_EQ(loaded.serperUrl, "https://google.serper.dev");
    EXPECT_EQ(loaded.serpApiUrl, "https://serpapi.example");
    EXPECT_EQ(services.sources.serperUrl, "http://127.0.0.1:8180");
    ASSERT_TRUE(services.saved);
    EXPECT_EQ(services.saved->authority, AuthoritySource::OpenPageRank);
}

// The Common Crawl addresses have their fields, saved and read back like the others; an
// address this run took from an option or a variable is said under the saved one.
TEST(SettingsDialog, CommonCrawlAddressesAndTheAddressesInForce) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("veltrane.ini"), QSettings::IniFormat);
    ServiceSources run; // as VELTRANE_COMMONCRAWL_INDEX_URL gives it
    run.commonCrawlIndexUrl = "http://127.0.0.1:8180";
    DataServices services{run, nullptr, &settings, ServiceSources{}};
    {
        SettingsDialog dialog(services);
        auto* data = NamedChild<QLineEdit>(dialog, "edCommonCrawlUrl");
        auto* index = NamedChild<QLineEdit>(dialog, "edCommonCrawlIndexUrl");
        EXPECT_EQ(data->text(), "https://data.commoncrawl.org");
        EXPECT_EQ(index->text(), "https://index.commoncrawl.org") << "shows the saved address";
        auto* note = NamedChild<QLabel>(dialog, "lblInForceCommonCrawlIndexUrl");
        EXPECT_EQ(note->text(), "This run uses http://127.0.0.1:8180");
        EXPECT_TRUE(note->toolTip().contains("--commoncrawl-index-url or VELTRANE_COMMONCRAWL_INDEX_URL"))
            << note->toolTip().toStdString();
        EXPECT_FALSE(dialog.findChild<QLabel*>("lblInForceCommonCrawlUrl")) << "no note where the run uses the saved one";
        EXPECT_FALSE(dialog.findChild<QLabel*>("lblInForceSerpApiUrl"));

        data->setText("not an address");
        dialog.accept();
        EXPECT_TRUE(NamedChild<QLabel>(dialog, "lblProblem")->text().contains("Common Crawl"));
        data->setText("https://mirror.example/cc/");
        index->setText("https://index.mirror.example");
        dialog.accept();
    }
    const ServiceSources loaded = LoadSavedSources(settings);
    EXPECT_EQ(loaded.commonCrawlUrl, "https://mirror.example/cc");
    EXPECT_EQ(loaded.commonCrawlIndexUrl, "https://index.mirror.example");
    EXPECT_EQ(services.sources.commonCrawlIndexUrl, "https://index.mirror.example") << "changed here: used from now";
    SettingsDialog again(services);
    EXPECT_EQ(NamedChild<QLineEdit>(again, "edCommonCrawlUrl")->text(), "https://mirror.example/cc");
    EXPECT_FALSE(again.findChild<QLabel*>("lblInForceCommonCrawlIndexUrl"));
}

// The history location is saved for the next start; this run keeps one that --db gave it. An
// address with a password is refused and never saved.
TEST(SettingsDialog, HistoryLocationIsSavedWithoutAPassword) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("veltrane.ini"), QSettings::IniFormat);
    DataServices services{{}, nullptr, &settings};
    services.history = "/data/default.sqlite";
    for (const bool forRun : {false, true}) {
        SCOPED_TRACE(forRun);
        services.historyForRun = forRun;
        const std::string before = services.history;
        SettingsDialog dialog(services);
        dialog.show();
        EXPECT_EQ(dialog.findChild<QLabel*>("lblHistoryForRun") != nullptr, forRun);
        auto* location = NamedChild<QLineEdit>(dialog, "edHistory");
        location->setText("postgresql://ann:s3cret@db.example/veltrane");
        dialog.accept();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(NamedChild<QLabel>(dialog, "lblProblem")->text().contains("password"));
        const std::string chosen = forRun ? "postgresql://ann@db.example/team" : dir.filePath("h.sqlite").toStdString();
        location->setText(QString::fromStdString(chosen));
        dialog.accept();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(SavedHistoryLocation(settings), chosen);
        EXPECT_EQ(services.history, forRun ? before : chosen);
    }
    settings.sync();
    QFile file(dir.filePath("veltrane.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("s3cret"));
}

TEST(SettingsDialog, NoCaptionIsClipped) {
    KeyStore keys(false);
    DataServices services{{}, &keys, nullptr};
    SettingsDialog dialog(services);
    dialog.show();
    dialog.adjustSize();
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap()) continue;
        EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    for (QComboBox* box : dialog.findChildren<QComboBox*>())
        EXPECT_GE(box->width(), box->sizeHint().width()) << box->objectName().toStdString();
    // Both pages, each shown in turn (the tab bar's hidden scroll arrows are no captions).
    auto* pages = NamedChild<QTabWidget>(dialog, "tabsSettings");
    for (int page = 0; page < pages->count(); ++page) {
        pages->setCurrentIndex(page);
        for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
            if (!button->isVisible()) continue;
            EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
        }
        for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) {
            if (!edit->isVisible()) continue;
            EXPECT_GE(edit->height(), edit->sizeHint().height()) << edit->objectName().toStdString();
        }
        if (const QByteArray dir = qgetenv("VELTRANE_SCREENSHOT_DIR"); !dir.isEmpty())
            dialog.grab().save(QString::fromLocal8Bit(dir) + "/settings-dialog-" + QString::number(page) + ".png");
    }
    EXPECT_LE(dialog.height(), 700) << "fits a 1280 x 800 screen with its frame and panel";
}

} // namespace

} // namespace veltrane
