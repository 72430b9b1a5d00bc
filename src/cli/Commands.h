#pragma once

// What the headless commands share: plain C++ on Qt Core, the pages only a browser can load
// come through BrowserPages, which the program that links the window libraries supplies.

#include "cli/Command.h"
#include "core/ServiceSources.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace veltrane {

// The hidden browser, for the search page of a keyword run and the inlink search page of a
// deep link run.
class BrowserPages {
public:
    virtual ~BrowserPages() = default;
    // The page text, as a window's timer would serve the request; empty when it never came,
    // limitMs passed (0: as long as the page's timings allow) or a stop came.
    virtual std::string LoadSearchPage(const std::string& url, const std::string& marker, std::uint32_t limitMs,
                                       const std::atomic<bool>& stop) = 0;
    virtual std::string LoadInlinkSearchPage(const std::string& url, const std::string& marker,
                                             const std::atomic<bool>& stop) = 0;
    // Serves the browser's events for about ms milliseconds.
    virtual void ServeEvents(std::uint32_t ms) = 0;
};

// Whether the command of that name loads a page in the browser: a keyword run on the search
// page, and the deep link command's inlink list. --help and usage errors need none.
bool CommandNeedsBrowser(const std::string& command, const std::vector<std::string>& args,
                         const ServiceSources& sources);

// What --dry-run prints: one line per paid service the run would ask, with how many
// requests it would send ("DataForSEO: 10 requests"). keywords: the keyword run over that
// many phrases; otherwise a deep link run.
std::string PaidRequestsText(bool keywords, std::size_t phrases, const ServiceSources& sources);

} // namespace veltrane
