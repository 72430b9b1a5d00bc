#pragma once

// A browser for the page-request tests: it records every navigation, loads the text the
// test gave for that address (none: no document ever arrives), and can run code while a
// navigation is being waited for, as the real wait runs timer ticks meanwhile. A test may
// also set `document` by hand after a navigation.

#include "core/PageRequest.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veltrane {

class FakePageBrowser final : public PageBrowser {
public:
    struct Navigation {
        std::string url;
        std::uint32_t waitMs = 0;
    };
    std::map<std::string, std::string> pages; // address -> page text
    std::function<void()> duringWait;         // run once, inside the next navigation
    std::vector<Navigation> navigations;
    std::optional<std::string> document;
    int shown = 0;

    void ShowOffscreen() override { ++shown; }
    void NavigateAndWait(const std::string& url, std::uint32_t timeoutMs) override {
        navigations.push_back({url, timeoutMs});
        const auto page = pages.find(url);
        document = page == pages.end() ? std::nullopt : std::optional<std::string>(page->second);
        if (duringWait) std::exchange(duringWait, nullptr)();
    }
    bool HasHtmlDocument() const override { return document.has_value(); }
    std::string PageText() const override { return document.value_or(""); }

    std::vector<std::string> NavigatedUrls() const {
        std::vector<std::string> urls;
        for (const auto& n : navigations) urls.push_back(n.url);
        return urls;
    }
};

} // namespace veltrane
