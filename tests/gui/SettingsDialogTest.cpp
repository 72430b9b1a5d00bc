// The settings dialog: choices and addresses saved, keys only in the key store, refused
// addresses, the no-keyring note, and captions that fit.

#include "store/DataServices.h"
#include "store/KeyStore.h"
#include "gui/SettingsDialog.h"

#include "WidgetLookup.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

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
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
        EXPECT_GE(button->width(), button->sizeHint().width()) << button->text().toStdString();
    if (const QByteArray dir = qgetenv("VELTRANE_SCREENSHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(QString::fromLocal8Bit(dir) + "/settings-dialog.png");
}

} // namespace

} // namespace veltrane
