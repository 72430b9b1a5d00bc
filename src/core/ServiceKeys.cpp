/*
 * Supplies service keys from the environment or from a fixed copy, and masks them in text meant to
 * be shown. Names and variables are looked up in the source catalogue. MaskKeyInUrl goes by the
 * parameter's name and needs no key, while MaskKey searches for the key itself in its different
 * spellings.
 */
#include "core/ServiceKeys.h"

#include "core/SourceCatalogue.h"
#include "core/Text.h"

#include <cstdlib>

namespace veltrane {

namespace {

// The enumerators count from 0 without gaps, so each is a place in keys_; one missing from
// kKeyedServices would index past the array's end.
std::size_t IndexOf(KeyedService service) {
    return static_cast<std::size_t>(service);
}

} // namespace

std::string_view ServiceName(KeyedService service) {
    return KeyEntry(service).name;
}

std::string_view KeyVariable(KeyedService service) {
    return KeyEntry(service).variable;
}

std::string EnvironmentKeys::Key(KeyedService service) const {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(KeyVariable(service)).c_str());
    return value ? std::string(value) : std::string();
}

FixedKeys::FixedKeys(const KeyProvider& from) {
    for (KeyedService service : kKeyedServices)
        keys_[IndexOf(service)] = from.Key(service);
}

void FixedKeys::Set(KeyedService service, std::string key) {
    keys_[IndexOf(service)] = std::move(key);
}

std::string FixedKeys::Key(KeyedService service) const {
    return keys_[IndexOf(service)];
}

std::string MaskKeyInUrl(std::string_view url) {
    std::string out(url);
    const std::size_t query = out.find('?');
    if (query == std::string::npos) return out;
    std::size_t at = query + 1;
    while (at <= out.size()) {
        std::size_t end = out.find_first_of("&#", at);
        if (end == std::string::npos) end = out.size();
        static constexpr std::string_view kName = "api_key=";
        if (std::string_view(out).substr(at, end - at).starts_with(kName)) {
            out.replace(at + kName.size(), end - at - kName.size(), kMaskedKey);
            // The mask may differ in length from the value, so end is worked out again:
            // "?api_key=abcdef&n=5" becomes "?api_key=***&n=5" and the walk goes on at the "&".
            end = at + kName.size() + kMaskedKey.size();
        }
        if (end >= out.size() || out[end] == '#') break;
        at = end + 1;
    }
    return out;
}

namespace {

// The length of the key written at text[at], each byte as itself, as %XX (hex in any case)
// or, for a blank, as "+"; 0 when the key is not there.
std::size_t KeyLengthAt(std::string_view text, std::size_t at, std::string_view key) {
    // i runs ahead of the key by two for each %XX: key "a b" has length 3 in "a+b" and 5 in
    // "a%20b".
    std::size_t i = at;
    for (const char k : key) {
        if (i >= text.size()) return 0;
        if (text[i] == k) {
            ++i;
        } else if (k == ' ' && text[i] == '+') {
            ++i;
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                   HexDigitValue(text[i + 2]) >= 0 &&
                   static_cast<unsigned char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])) ==
                       static_cast<unsigned char>(k)) {
            i += 3;
        } else {
            return 0;
        }
    }
    return i - at;
}

} // namespace

std::string MaskKey(std::string_view text, std::string_view key) {
    if (key.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t length = KeyLengthAt(text, at, key)) {
            out.append(kMaskedKey);
            // Skips the whole match, so a masked stretch is not searched again.
            at += length;
        } else {
            out.push_back(text[at++]);
        }
    }
    return out;
}

} // namespace veltrane
