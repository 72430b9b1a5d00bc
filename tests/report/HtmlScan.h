#pragma once

// Reads a report's HTML as a browser would (gumbo): what would load by itself, the scripts,
// and the text of the page.

#include <string>
#include <vector>

namespace veltrane {

struct HtmlScan {
    // Every address that loads by itself: src, srcset, <link href>, CSS url(...) and @import,
    // in attributes, style attributes and <style> elements.
    std::vector<std::string> loads;
    std::vector<std::string> scriptTypes; // each <script>'s type ("" for none)
    std::vector<std::string> imgSources;  // each <img>'s src
    std::string reportJson;               // the text of <script id="veltrane-report">
    std::string text;                     // the text nodes outside scripts and styles, one per line
    std::string styleText;                // the <style> elements' text
};

HtmlScan ScanHtml(const std::string& html);

// Whether an address stays inside the file: "#..." or "data:...".
bool StaysInside(const std::string& address);

} // namespace veltrane
