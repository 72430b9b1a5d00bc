// The stand-in's reading of request targets and Host values. A target splits at its first
// '?' and joins back; query values decode to no more bytes than they had and every URL
// encoding decodes back to its bytes; a parameter's value stands in the query right after
// "key=" and the tail starts with it; counts read back as the digits they came from; host
// names are lower case and keys ignore their case; escaped HTML holds no markup characters and unescapes to its text.

#include "FuzzCheck.h"

#include "core/Text.h"
#include "core/UrlHelpers.h"
#include "standin/Query.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace veltrane;
using namespace veltrane::standin;

namespace {

void CheckParams(std::string_view query, const std::string& key) {
    const auto raw = RawParam(query, key);
    const auto tail = RawTail(query, key);
    FUZZ_CHECK(raw.has_value() == tail.has_value());
    if (!raw) return;
    FUZZ_CHECK(!fuzz::Contains(*raw, "&"));
    FUZZ_CHECK(tail->starts_with(*raw));
    // Both views point into the query, just after "key=" (or at the end of a bare "key").
    const std::size_t at = static_cast<std::size_t>(tail->data() - query.data());
    FUZZ_CHECK(at <= query.size() && at + tail->size() == query.size());
    const std::string_view before = query.substr(0, at);
    FUZZ_CHECK(before.ends_with(key + "=") || (before.ends_with(key) && tail->empty()) ||
               (before.ends_with(key) && (*tail)[0] == '&'));
}

void CheckCount(std::string_view text, std::uint64_t max) {
    const auto count = ParseCount(text, max);
    if (!count) return;
    FUZZ_CHECK(*count <= max);
    const std::size_t first = text.find_first_not_of('0');
    FUZZ_CHECK((first == std::string_view::npos ? "0" : text.substr(first)) == std::to_string(*count));
    FUZZ_CHECK(ParseCount(Grouped(*count), UINT64_MAX) == (*count < 1000 ? count : std::nullopt));
    FUZZ_CHECK(ReplaceAll(Grouped(*count), ",", "") == std::to_string(*count));
}

std::string UnescapeHtml(std::string_view text) {
    return ReplaceAll(ReplaceAll(ReplaceAll(ReplaceAll(text, "&quot;", "\""), "&gt;", ">"), "&lt;", "<"), "&amp;", "&");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string key = input.ConsumeRandomLengthString(4);
    const std::uint64_t max = input.ConsumeIntegral<std::uint64_t>();
    const std::string text = input.ConsumeRemainingBytesAsString();

    const Target target = SplitTarget(text);
    if (fuzz::Contains(text, "?")) {
        FUZZ_CHECK(!fuzz::Contains(target.path, "?"));
        FUZZ_CHECK(std::string(target.path) + "?" + std::string(target.query) == text);
    } else {
        FUZZ_CHECK(target.path == text && target.query.empty());
    }

    const std::string decoded = DecodeQueryValue(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    if (!fuzz::Contains(text, "%")) FUZZ_CHECK(decoded == text);
    FUZZ_CHECK(DecodeQueryValue(UrlEncode(text)) == text);

    CheckParams(target.query, key);
    CheckParams(target.query, "q");
    CheckCount(text, max);

    const std::string host = HostNameOf(text);
    FUZZ_CHECK(LowerAscii(host) == host);
    const std::string port = PortSuffixOf(text);
    if (!port.empty()) {
        FUZZ_CHECK(port.size() >= 2 && port[0] == ':');
        FUZZ_CHECK(port.find_first_not_of("0123456789", 1) == std::string::npos);
        FUZZ_CHECK(EqualsNoCase(text, host + port));
    } else {
        // No port, or an empty one after a last ':'.
        FUZZ_CHECK(host == LowerAscii(text) || LowerAscii(text) == host + ":");
    }
    // The key drops at most a port, and the host's letter case does not change it.
    const std::string urlKey = StableUrlKey(text);
    FUZZ_CHECK(urlKey.size() <= text.size());
    FUZZ_CHECK(LowerAscii(urlKey) == StableUrlKey(LowerAscii(text)));

    const std::string escaped = EscapeHtml(text);
    FUZZ_CHECK(escaped.find_first_of("<>\"") == std::string::npos);
    FUZZ_CHECK(UnescapeHtml(escaped) == text);
    return 0;
}
