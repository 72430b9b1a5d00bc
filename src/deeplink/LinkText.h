#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// The anchor a worker cuts out of a page starts right after the site address inside the
// link's start tag, so markup is stripped with the scan already inside a tag: everything
// up to the first '>' goes, then every "<...>" run.
std::string StripMarkupFromInsideTag(std::string_view anchor);

// Strip the markup, decode entities, lower-case A-Z, trim bytes of code 32 or below.
std::string CleanLinkText(std::string_view anchor);

} // namespace veltrane
