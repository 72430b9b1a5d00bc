#pragma once

// Entry of the headless commands: veltrane keywords|deeplink|backlinks ... Plain C++ on Qt
// Core: the pages only a browser can load come through BrowserPages, which the program that
// links the window libraries supplies.

#include "core/ServiceHosts.h"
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

// Makes the browser when a command needs one; program is argv[0].
using BrowserFactory = std::function<std::unique_ptr<BrowserPages>(const std::string& program)>;

// Whether the command loads a page in the browser: a keyword run on the search page, and
// the deep link command's inlink list. --help and usage errors need none.
bool CommandNeedsBrowser(const std::string& command, const std::vector<std::string>& args,
                         const ServiceSources& sources);

// What --dry-run prints: one line per paid service the run would ask, with how many
// requests it would send ("DataForSEO: 10 requests"). keywords: the keyword run over that
// many phrases; otherwise a deep link run.
std::string PaidRequestsText(bool keywords, std::size_t phrases, const ServiceSources& sources);

// Runs the command and returns the process exit status (0 done, 1 could not run, 2 usage,
// 3 incomplete: a data source failed for some rows, 130 interrupted). program: argv[0]. browser: none in the program without the window
// libraries, which hands the commands that need it to the one with them.
int RunHeadlessCommand(const std::string& command, const std::vector<std::string>& args, const ServiceHosts& hosts,
                       const ServiceSources& sources, bool help, const std::string& program,
                       const BrowserFactory& browser = {});

} // namespace veltrane
