#pragma once

// The deep link window (with the filtered results window it owns), dialogs answered from
// a script. The window gets a fake browser that loads nothing unless a fixture points
// `browser` at another one, and the hosts in `hosts`; both are set before SetUp runs.

#include "FakePageBrowser.h"

#include "core/ServiceHosts.h"
#include "core/StringTable.h"
#include "deeplink/DeepLinkWindow.h"
#include "deeplink/FilteredResultsDialog.h"
#include "gui/Dialogs.h"
#include "gui/ResultsGrid.h"

#include "WidgetLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace veltrane {

class DeepLinkWindowTest : public testing::Test {
protected:
    void SetUp() override {
        Dialogs::InstallScript(&script);
        window = std::make_unique<DeepLinkWindow>(*browser, hosts);
        filtered = window->FilteredResults();
    }
    void TearDown() override {
        filtered = nullptr;
        window.reset();
        Dialogs::InstallScript(nullptr);
    }

    template <typename T> T* Child(const char* name) const { return NamedChild<T>(*window, name); }
    StringTable& Results() const { return window->ResultsTable()->Table(); }
    StringTable& Occurrences() const { return window->OccurrenceTable()->Table(); }
    void Click(const char* button) const { Child<QPushButton>(button)->click(); }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& shown : script.shown)
            texts.push_back(shown.text);
        return texts;
    }
    // Rows of a table below its title row.
    static std::vector<std::vector<std::string>> Rows(const StringTable& table) {
        std::vector<std::vector<std::string>> rows;
        for (int r = 1; r < table.RowCount(); ++r)
            rows.push_back(table.Row(r));
        return rows;
    }

    Dialogs::Script script;
    FakePageBrowser fakeBrowser;
    PageBrowser* browser = &fakeBrowser;
    ServiceHosts hosts;
    std::unique_ptr<DeepLinkWindow> window;
    FilteredResultsDialog* filtered = nullptr; // owned by the window
};

} // namespace veltrane
