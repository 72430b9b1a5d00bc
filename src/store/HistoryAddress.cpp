/*
 * Reads a PostgreSQL history address into its parts or a reason for refusal, and hides passwords
 * in locations meant for messages. ReadPostgresAddress splits the text with ReadAuthority, checks
 * the pieces in a fixed order and stops at the first problem; ParsePostgresAddress turns that
 * problem into an exception. MaskedLocation doesn't depend on a successful reading: it searches
 * the raw text, because refusals call it for addresses that could not be read. Both sides share
 * ForEachItem and IsPasswordKey, so they agree on which query names mean a password.
 */
#include "store/HistoryAddress.h"

#include "core/Text.h"
#include "core/Url.h"
#include "store/HistoryStore.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace veltrane {

namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kForm = "postgresql://USER@HOST[:PORT]/DBNAME";
constexpr std::string_view kHidden = "***";
// libpq's modes.
constexpr std::array<std::string_view, 6> kSslModes = {"disable", "allow",     "prefer",
                                                       "require", "verify-ca", "verify-full"};

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every "%" must start two hex digits.
std::optional<std::string> Decode(std::string_view text) {
    // Returns nothing on a bad escape rather than keeping it as text. "%41" gives 4 * 16 + 1 = 65,
    // the letter "A".
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must lie inside the text: with "%4" at the end, i + 2 equals the size, high
        // becomes -1 and the text is refused without reading past it.
        const int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(text[i + 2]) : -1;
        if (low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

// libpq decodes a query item's name, so "%70assword" names a password too.
bool IsPasswordKey(std::string_view key) {
    // A name with a broken escape is compared as written, so the bad escape doesn't stop the
    // check. Blanks around the name and its case don't matter either.
    const std::string name = LowerAscii(Trim(Decode(key).value_or(std::string(key))));
    return name == "password";
}

// Query items, split on "&"; "?" and "#" split them too when masking, which errs on the side of
// hiding.
template <typename Fn> void ForEachItem(std::string_view query, std::string_view separators, Fn&& fn) {
    // Calls fn with each non-empty item and its offset in query. "a=1&&b=2" gives (0, "a=1") and
    // (5, "b=2"); the empty item between them is skipped.
    std::size_t at = 0;
    while (at <= query.size()) {
        std::size_t end = query.find_first_of(separators, at);
        if (end == kNone) end = query.size();
        if (end > at) fn(at, query.substr(at, end - at));
        at = end + 1;
    }
}

bool HasPasswordItem(std::string_view query) {
    bool found = false;
    ForEachItem(query, "&", [&](std::size_t, std::string_view item) {
        // Without "=", find returns npos and substr takes the whole item, so a bare "password"
        // counts too.
        if (IsPasswordKey(item.substr(0, item.find('=')))) found = true;
    });
    return found;
}

bool HasBlankOrControl(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return true;
    return false;
}

bool IsHostChar(char c, bool literal) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // "%" is in neither set, so a host with percent escapes or an IPv6 zone is refused rather than
    // decoded.
    return literal ? alnum || c == ':' || c == '.' : alnum || c == '-' || c == '.' || c == '_';
}

// The host in lower case, an IPv6 literal without its brackets; nothing when it is no host.
std::optional<std::string> HostOf(const UrlAuthority& a) {
    const std::string_view hostPort = a.hostPort;
    if (hostPort.size() > a.host.size() && hostPort[a.host.size()] != ':') return std::nullopt; // "[::1]x"
    std::string_view host = a.host;
    // "[]" is too short to count as a literal; its brackets then fail IsHostChar and the host is
    // refused.
    const bool literal = host.size() > 2 && host.front() == '[' && host.back() == ']';
    if (literal) host = host.substr(1, host.size() - 2);
    if (host.empty()) return std::nullopt;
    for (const char c : host)
        if (!IsHostChar(c, literal)) return std::nullopt;
    return LowerAscii(host);
}

std::optional<int> PortOf(std::string_view port) {
    if (port.empty()) return 5432;
    // Five digits at most keep value at or below 99999, so the sum can't overflow before the range
    // check.
    if (port.size() > 5) return std::nullopt;
    int value = 0;
    for (const char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return std::nullopt;
    return value;
}

std::string QueryReason(std::string_view item) {
    return "the address takes only sslmode=disable, allow, prefer, require, verify-ca or verify-full after its "
           "database, not \"" +
           std::string(item) + "\"";
}

// sslmode from the query; the reason it is refused otherwise.
std::optional<std::string> ReadQuery(std::string_view query, std::string& sslmode, AddressProblem& problem) {
    // The first bad item decides reason and problem; later items are then skipped. When sslmode is
    // repeated with valid values, the last one wins. It may already be set when a later item is
    // refused, so callers must look at the result first.
    std::optional<std::string> reason;
    ForEachItem(query, "&", [&](std::size_t, std::string_view item) {
        if (reason) return;
        const std::size_t eq = item.find('=');
        const auto key = Decode(item.substr(0, eq));
        // An item without "=" gets an empty value, which is none of the modes, so a bare "sslmode"
        // is refused below.
        const auto value = Decode(eq == kNone ? std::string_view() : item.substr(eq + 1));
        if (!key || !value) {
            problem = AddressProblem::Malformed;
            reason = "not an address of the form " + std::string(kForm);
            return;
        }
        bool known = false;
        for (std::string_view mode : kSslModes)
            known = known || *value == mode;
        if (*key != "sslmode" || !known) {
            problem = AddressProblem::QueryItem;
            reason = QueryReason(item);
            return;
        }
        sslmode = *value;
    });
    return reason;
}

// What follows the scheme and its slashes: where the user part and the query may begin.
std::size_t AddressStart(std::string_view location) {
    // For "postgres:u:pw@h", which has no "://", the start is just after the first colon, so the
    // scheme's own colon isn't taken for the one before a password.
    if (const std::size_t scheme = location.find("://"); scheme != kNone) return scheme + 3;
    if (IsAddressLocation(location)) return location.find(':') + 1;
    return kNone;
}

void MaskPasswordItems(std::string& text, std::size_t from) {
    const std::size_t query = text.find('?', from);
    if (query == kNone) return;
    // Back to front, so that each replacement leaves the places still to visit where they were.
    std::vector<std::pair<std::size_t, std::size_t>> values;
    // Offsets are turned from the query's into the text's. In "?a=1&password=xy" with "?" at q,
    // the item is at 4 and its "=" at 8, so the value starts at q + 14 and is 2 long.
    ForEachItem(std::string_view(text).substr(query + 1), "&?#", [&](std::size_t at, std::string_view item) {
        const std::size_t eq = item.find('=');
        if (eq != kNone && eq + 1 < item.size() && IsPasswordKey(item.substr(0, eq)))
            values.emplace_back(query + 1 + at + eq + 1, item.size() - eq - 1);
    });
    for (auto value = values.rbegin(); value != values.rend(); ++value)
        text.replace(value->first, value->second, kHidden);
}

} // namespace

bool IsAddressLocation(std::string_view location) {
    // "://" with no "/" before it: a file path never starts so, and a blank or a misspelt
    // scheme still counts; so do "postgresql:" and "postgres:" short of their slashes.
    if (ReadAuthority(location, {SchemeRule::BeforePath}).hasScheme) return true;
    const std::string start = Trim(location);
    return StartsWithNoCase(start, "postgresql:") || StartsWithNoCase(start, "postgres:");
}

PostgresAddressReading ReadPostgresAddress(std::string_view location) {
    PostgresAddressReading r;
    auto refuse = [&](AddressProblem problem, std::string reason) {
        r.problem = problem;
        r.reason = std::move(reason);
        // A password refusal leaves the location out altogether; the others show it masked.
        r.message = problem == AddressProblem::Password ? "history: " + r.reason
                                                        : "history " + MaskedLocation(location) + ": " + r.reason;
        return r;
    };
    const std::string malformed = "not an address of the form " + std::string(kForm);
    const UrlAuthority a = ReadAuthority(location, {SchemeRule::Name, "/?#"});
    const std::string scheme = LowerAscii(a.scheme);
    if (!a.hasScheme || (scheme != "postgresql" && scheme != "postgres"))
        return refuse(AddressProblem::Malformed, malformed);
    const std::size_t queryAt = a.rest.find('?');
    const std::string_view path = a.rest.substr(0, queryAt);
    const std::string_view query = queryAt == kNone ? std::string_view() : a.rest.substr(queryAt + 1);
    const std::size_t colon = a.userInfo.find(':');
    // This comes before the checks of form, so an address with both a password and another defect
    // gets the message without the location. "user:@host" passes, as nothing follows the colon.
    if ((colon != kNone && colon + 1 < a.userInfo.size()) || HasPasswordItem(query))
        return refuse(AddressProblem::Password,
                      "the PostgreSQL address must not hold a password; give it in PGPASSWORD or ~/.pgpass");
    const auto user = Decode(a.userInfo.substr(0, colon));
    const auto host = HostOf(a);
    const auto port = PortOf(a.port);
    // Blanks are looked for in the raw text, so an escaped one such as "%20" in the user or
    // database name is accepted.
    if (HasBlankOrControl(location) || location.find('#') != kNone || !user || !host || !port ||
        a.userInfo.find_first_of("@[]") != kNone)
        return refuse(AddressProblem::Malformed, malformed);
    // The path still has its leading "/", so a size below 2 means no name. The search for a second
    // "/" runs before decoding: "/a/b" is refused, while "/a%2Fb" names the database "a/b".
    if (path.size() < 2 || path.find('/', 1) != kNone)
        return refuse(AddressProblem::NoDatabase, "the address names no database (" + std::string(kForm) + ")");
    const auto database = Decode(path.substr(1));
    if (!database) return refuse(AddressProblem::Malformed, malformed);
    AddressProblem problem = AddressProblem::None;
    if (auto reason = ReadQuery(query, r.address.sslmode, problem)) return refuse(problem, std::move(*reason));
    r.address.user = *user;
    r.address.host = *host;
    r.address.port = *port;
    r.address.database = *database;
    return r;
}

PostgresAddress ParsePostgresAddress(const std::string& location) {
    PostgresAddressReading reading = ReadPostgresAddress(location);
    if (reading.problem != AddressProblem::None) throw HistoryError(reading.message);
    // A member of a local object isn't moved by a plain return, hence the explicit move.
    return std::move(reading.address);
}

std::string MaskedLocation(std::string_view location) {
    std::string out(location);
    const std::size_t start = AddressStart(location);
    if (start == kNone) return out;
    // Query values are masked first, so an "@" inside one can't be taken for the end of the user
    // part. start stays valid because only text after it changes; the other positions are looked
    // up afterwards.
    MaskPasswordItems(out, start);
    // The user part ends at the last "@": a password may hold "@", "/" or "?" of its own.
    const std::size_t colon = out.find(':', start);
    if (const std::size_t at = out.rfind('@'); at != kNone && at >= start) {
        if (colon != kNone && colon + 1 < at) out.replace(colon + 1, at - colon - 1, kHidden);
        return out;
    }
    // No "@": what follows a ":" is shown only when it can be a port.
    if (colon == kNone) return out;
    const std::size_t end = std::min(out.find_first_of("/?#", colon), out.size());
    const std::string_view after = std::string_view(out).substr(colon + 1, end - colon - 1);
    if (after.find_first_not_of("0123456789") != kNone) out.replace(colon + 1, end - colon - 1, kHidden);
    return out;
}

} // namespace veltrane
