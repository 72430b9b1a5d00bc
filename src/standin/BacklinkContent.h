#pragma once

// Backlink lists as the link tools export them, for a stand-in site, and linking pages that
// exercise the link details (rel values, robots rules in the page and in headers, redirect
// chains, image links, a <base href>, links that differ only in case or "www.").
//
//   /backlinks/<format>?p=<site>             a sample export (formats below)
//   http://details-<case>.localhost:PORT/details/<case>.html?to=<target>
//                                            one detail page per case

#include "standin/Routes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::standin {

struct SampleBacklink {
    std::string linkingPage;
    std::string targetPage;
    std::string anchor;
    std::string title;
};

// "search-console.csv", "search-console-localized.csv", "ahrefs.csv", "majestic.csv",
// "moz.csv", "semrush.csv", "plain.txt".
const std::vector<std::string_view>& SampleExportNames();

// The file of one format for these rows; empty for an unknown name.
std::string RenderSampleExport(std::string_view name, const std::vector<SampleBacklink>& rows);

// The linking pages of a site as a backlink tool lists them: the first of its inlink list,
// then one page per detail case, then the first page again (tools repeat themselves).
std::vector<SampleBacklink> SampleBacklinks(Seed seed, std::string_view site, std::string_view hostPort);

// The detail cases, in the order the sample exports list them.
const std::vector<std::string_view>& DetailCaseNames();

// Replies for the two routes; nothing for other requests.
std::optional<Reply> SampleExportRoute(Seed seed, std::string_view hostPort, std::string_view path,
                                       std::string_view query);
std::optional<Reply> DetailPageRoute(std::string_view hostPort, std::string_view pathAndQuery);

} // namespace veltrane::standin
