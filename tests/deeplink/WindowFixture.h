/*
 * Gives each test a fresh pair of windows, published through the globals frm2 and FilterForm, and
 * a script that replaces real dialogs. SetUp installs the script before creating the windows, and
 * TearDown undoes the steps in reverse. Tests press buttons by object name, reach the tables
 * directly, and read the script to see which messages were shown.
 */
#pragma once

// The deep link window and the filtered results window as start-up creates them, with
// dialogs answered from a script.

#include "app/StringTable.h"
#include "app/Windows.h"
#include "deeplink/DeepLinkWindow.h"
#include "deeplink/FilterForm.h"
#include "platform/Dialogs.h"
#include "platform/ResultsGrid.h"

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

class DeepLinkWindowTest : public testing::Test {
protected:
    void SetUp() override {
        Dialogs::InstallScript(&script);
        window = std::make_unique<Tfrm2>();
        filterForm = std::make_unique<TFilterForm>();
        frm2 = window.get();
        FilterForm = filterForm.get();
    }
    void TearDown() override {
        // The globals are cleared before the windows are destroyed, so they never point to a dead
        // window. The script goes last and still covers the destructors.
        FilterForm = nullptr;
        frm2 = nullptr;
        filterForm.reset();
        window.reset();
        Dialogs::InstallScript(nullptr);
    }

    template <typename T> T* Child(const char* name) const {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        // This check is not fatal: a missing child is reported by name and null is returned.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // This is the window's live table, so a cell written through the reference changes what the
    // window works on.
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
    std::unique_ptr<Tfrm2> window;
    std::unique_ptr<TFilterForm> filterForm;
};
