// Where the file dialogs open: the folder the last one was left in, kept in the program's
// settings; the first time the sample exports ./run names; else the home folder.

#include "gui/Dialogs.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace veltrane {

namespace {

namespace fs = std::filesystem;

// An environment variable set for one test, then put back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class FileDialogFolderTest : public testing::Test {
protected:
    void SetUp() override {
        for (const fs::path& folder : {home_, samples_, exports_})
            fs::create_directories(folder);
        std::ofstream(root_ / "a-file") << "x";
        Dialogs::InstallScript(&script_);
    }
    void TearDown() override {
        Dialogs::InstallScript(nullptr);
        Dialogs::KeepLastFolderIn(nullptr);
        fs::remove_all(root_);
    }

    const fs::path root_ = fs::temp_directory_path() / ("veltrane-dialog-folders-" + std::to_string(::getpid()));
    const fs::path home_ = root_ / "home";
    const fs::path samples_ = root_ / "backlink-samples";
    const fs::path exports_ = root_ / "exports";
    Dialogs::Script script_;
};

TEST_F(FileDialogFolderTest, TheLastFolderThenTheSamplesThenHome) {
    const fs::path gone = root_ / "gone";
    const struct {
        fs::path last, samples;
        fs::path expected;
    } cases[] = {
        {exports_, samples_, exports_}, // the last one wins
        {"", samples_, samples_},       // the first time under ./run
        {gone, samples_, samples_},     // the last folder was removed
        {"", "", home_},                // the first time elsewhere
        {gone, root_ / "gone-too", home_},
        {root_ / "a-file", "", home_}, // only folders
    };
    for (const auto& c : cases)
        EXPECT_EQ(Dialogs::StartFolder(c.last, c.samples, home_), c.expected)
            << "last " << c.last << ", samples " << c.samples;
}

// Every kind of file dialog shares the one folder, and it outlives the session.
TEST_F(FileDialogFolderTest, EveryDialogOpensWhereTheLastOneWasLeft) {
    const ScopedEnv home("HOME", home_.string());
    const ScopedEnv samples("VELTRANE_DEMO_SAMPLES", samples_.string());
    const QString settingsFile = QString::fromStdString((root_ / "veltrane.conf").string());
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        Dialogs::KeepLastFolderIn(&settings);
        script_.pathAnswers.push_back((exports_ / "ahrefs.csv").string());
        Dialogs::AskOpenPath(nullptr, {QStringLiteral("dlgO")});
        Dialogs::AskSavePath(nullptr, {QStringLiteral("dlgS")}); // cancelled: changes nothing
        Dialogs::AskPicturePath(nullptr);
        EXPECT_EQ(script_.startFolders, (std::vector<std::string>{samples_, exports_, exports_}));
    }
    script_.startFolders.clear();
    {
        // The next session.
        QSettings settings(settingsFile, QSettings::IniFormat);
        Dialogs::KeepLastFolderIn(&settings);
        Dialogs::AskOpenPath(nullptr, {QStringLiteral("dlgO")});
        fs::remove_all(exports_);
        Dialogs::AskOpenPath(nullptr, {QStringLiteral("dlgO")});
        const ScopedEnv noSamples("VELTRANE_DEMO_SAMPLES", std::nullopt);
        Dialogs::AskOpenPath(nullptr, {QStringLiteral("dlgO")});
        EXPECT_EQ(script_.startFolders, (std::vector<std::string>{exports_, samples_, home_}));
    }
}

} // namespace

} // namespace veltrane
