#pragma once

// Reading requests as they were sent. The services are told apart by the raw query, and
// some values (a search phrase, a redirect target) may hold '&' or '+' that a form
// decoder would misread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane::standin {

struct Target {
    std::string_view path;  // still encoded
    std::string_view query; // after the first '?', empty when there is none
};
Target SplitTarget(std::string_view target);

// Decodes every %XX escape to its byte; '+' and malformed escapes stay as they stand.
std::string DecodeQueryValue(std::string_view text);

// The still encoded value of the first parameter named key (the query split at '&').
std::optional<std::string_view> RawParam(std::string_view query, std::string_view key);

// Everything after "key=" of the first parameter named key, to the end of the query, so
// the value may hold '&'. Used for the last parameter of a request (q=, to=).
std::optional<std::string_view> RawTail(std::string_view query, std::string_view key);

// Decimal digits only, no sign, at most max.
std::optional<std::uint64_t> ParseCount(std::string_view text, std::uint64_t max);

// Host name of a Host value, lower case, without the port.
std::string HostNameOf(std::string_view hostPort);
// ":PORT" of a Host value, or empty when it names no port.
std::string PortSuffixOf(std::string_view hostPort);

// A key that stays the same from run to run: the URL with its host lower-cased and its
// port removed (stand-in sites carry the port, which changes with every start).
std::string StableUrlKey(std::string_view url);

// "&", "<", ">" and '"' as character references, for text and attribute values alike.
std::string EscapeHtml(std::string_view text);

// "1,234,567"
std::string Grouped(std::uint64_t value);

} // namespace veltrane::standin
