#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Optional scheme (lower case), optional "www." and the host part of a URL: everything
// before the first "/" after those prefixes. Blanks and control bytes at both ends are
// ignored.
std::string SiteRootOf(std::string_view url);

// Decodes percent escapes of codes 32 to 125 only, one replace-all pass per code and
// letter case in ascending order, so "%2541" decodes to "A" while "%2520" stays "%20".
std::string PercentDecode(std::string_view text);

// Percent-encodes every byte outside A-Z a-z 0-9 - . _ ~ with two upper-case hex digits.
std::string UrlEncode(std::string_view text);

} // namespace veltrane
