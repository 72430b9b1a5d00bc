/*
 * Parses HTML with gumbo and walks the tree once, depth first, copying what it meets into one
 * HtmlScan. Attributes are read at each element, CSS text goes on to the regex search for
 * addresses, and script and style elements end their branch so that their content stays out of the
 * page text. The addresses are collected without judgement; a caller passes them to StaysInside.
 */
#include "HtmlScan.h"

#include <gumbo.h>

#include <regex>

namespace veltrane {

namespace {

void AddCssLoads(const std::string& css, std::vector<std::string>& loads) {
    // Group 1 is the address without its quotes: url( 'a.png' ) gives a.png. Both patterns ignore
    // case and are compiled once.
    static const std::regex url(R"(url\(\s*['"]?([^'")]*)['"]?\s*\))", std::regex::icase);
    static const std::regex import(R"(@import\s+['"]([^'"]*)['"])", std::regex::icase);
    for (const std::regex* pattern : {&url, &import})
        for (auto it = std::sregex_iterator(css.begin(), css.end(), *pattern); it != std::sregex_iterator(); ++it)
            loads.push_back((*it)[1].str());
    // @import url(...) is caught by url(); a bare @import of anything else is refused too.
    if (css.find("@import") != std::string::npos && loads.empty()) loads.push_back("@import");
}

// Reads direct children only, which is enough for script and style, whose content the HTML parser
// keeps as plain text.
std::string TextOf(const GumboNode* node) {
    std::string text;
    for (unsigned i = 0; i < node->v.element.children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(node->v.element.children.data[i]);
        if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA) text += child->v.text.text;
    }
    return text;
}

void Walk(const GumboNode* node, HtmlScan& scan) {
    if (node->type == GUMBO_NODE_TEXT) {
        // The newline keeps neighbouring nodes apart, so tests can look for a whole text followed
        // by "\n".
        scan.text += std::string(node->v.text.text) + "\n";
        return;
    }
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboElement& element = node->v.element;
    // Tells an absent attribute (null) from an empty one ("").
    const auto attribute = [&](const char* name) -> const char* {
        const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
        return found ? found->value : nullptr;
    };
    if (const char* src = attribute("src")) scan.loads.push_back(src);
    if (const char* srcset = attribute("srcset")) scan.loads.push_back(srcset);
    if (const char* style = attribute("style")) AddCssLoads(style, scan.loads);
    // A link's href is taken here and excluded from the href loop below, so it is listed once.
    if (element.tag == GUMBO_TAG_LINK)
        if (const char* href = attribute("href")) scan.loads.push_back(href);
    if (element.tag == GUMBO_TAG_IMG) scan.imgSources.push_back(attribute("src") ? attribute("src") : "");
    // SVG's own references (<image href>, <use xlink:href>) load by themselves too.
    if (element.tag != GUMBO_TAG_A)
        for (const char* name : {"href", "xlink:href"})
            if (const char* href = attribute(name); href && element.tag != GUMBO_TAG_LINK) scan.loads.push_back(href);
    if (element.tag == GUMBO_TAG_SCRIPT) {
        scan.scriptTypes.push_back(attribute("type") ? attribute("type") : "");
        if (const char* id = attribute("id"); id && std::string(id) == "veltrane-report") scan.reportJson = TextOf(node);
        return;
    }
    if (element.tag == GUMBO_TAG_STYLE) {
        scan.styleText += TextOf(node);
        AddCssLoads(TextOf(node), scan.loads);
        return;
    }
    for (unsigned i = 0; i < element.children.length; ++i)
        Walk(static_cast<const GumboNode*>(element.children.data[i]), scan);
}

} // namespace

HtmlScan ScanHtml(const std::string& html) {
    HtmlScan scan;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    Walk(output->root, scan);
    // The tree goes here; the scan holds copies of its strings.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return scan;
}

// Tests the beginning of the address, with case mattering. An empty address counts as outside.
bool StaysInside(const std::string& address) {
    return address.rfind("#", 0) == 0 || address.rfind("data:", 0) == 0;
}

} // namespace veltrane
