/*
 * Turns the text settings of a project into typed values and back, and tests names, addresses and
 * combinations of settings for errors. The parsers return nullopt for text they refuse, while the
 * functions ending in Error return a message, or an empty string when they find nothing wrong.
 * Schedules come in through ParseSchedule and go out through ScheduleText, both relying on the
 * order of kDays. ChannelsOf lists the channels that have a destination without running the
 * checks, so a caller that needs whole channels runs ChannelsError itself. Nothing here keeps
 * state between calls.
 */
#include "core/Project.h"

#include "core/Text.h"
#include "core/Url.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace veltrane {

namespace {

// Position plus one is the weekday number, so Monday stays first. The names are lower case because
// WeekdayOf lowers its input before comparing, and their first three letters must stay distinct.
constexpr std::array<std::string_view, 7> kDays = {"monday", "tuesday",  "wednesday", "thursday",
                                                   "friday", "saturday", "sunday"};
// Indexed by the value of WebhookFormat, so the order has to follow the enumerators Json, Slack,
// Discord.
constexpr std::array<std::string_view, 3> kWebhookFormats = {"json", "slack", "discord"};
constexpr std::size_t kMostNameBytes = 100;

std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first byte it cannot use, so the end test is what refuses
    // "12x". A number too large for int comes back as an error.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "HH:MM", 00:00 to 23:59, two digits each.
bool ReadClock(std::string_view text, ProjectSchedule& schedule) {
    // The fixed length and colon place give both substr calls below two characters, so "7:30" is
    // refused where "07:30" is read.
    if (text.size() != 5 || text[2] != ':') return false;
    const auto hour = WholeNumber(text.substr(0, 2));
    const auto minute = WholeNumber(text.substr(3, 2));
    if (!hour || !minute || *hour > 23 || *minute > 59) return false;
    schedule.hour = *hour;
    schedule.minute = *minute;
    return true;
}

std::optional<int> WeekdayOf(std::string_view text) {
    const std::string day = LowerAscii(text);
    // The size test keeps "mo" or "thurs" from matching as a prefix. "tue" matches at i = 1 and
    // gives 2.
    for (std::size_t i = 0; i < kDays.size(); ++i)
        if (day == kDays[i] || (day.size() == 3 && kDays[i].starts_with(day))) return static_cast<int>(i) + 1;
    return std::nullopt;
}

bool HasControlByte(std::string_view text) {
    // Read as unsigned, or the bytes of UTF-8 letters could turn negative and count as control
    // bytes.
    for (const unsigned char c : text)
        if (c < 32 || c == 127) return true;
    return false;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the sequence length: 0xC3 >> 5 is 6, so two bytes. A
        // continuation byte such as 0x80 fits no pattern and gives 0.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Both tests must come before the loop below: a length of 0 would never advance i, and a
        // sequence cut off at the end would be read past the text.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
        i += length;
    }
    return true;
}

// An address as an error may repeat it: what comes before its last '@' after the scheme may
// be a user and password typed into it, and a message never shows a password.
std::string ShownAddress(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t at = url.rfind('@');
    if (at == std::string_view::npos || at < start) return std::string(url);
    return std::string(url.substr(0, start)) + "...@" + std::string(url.substr(at + 1));
}

// A service address of one of schemes, with a host, no blank and no user information.
std::string ServiceUrlError(std::string_view url, std::initializer_list<std::string_view> schemes,
                            std::string_view what, std::string_view secretHome) {
    const UrlAuthority a = ReadAuthority(url);
    bool known = false;
    for (std::string_view scheme : schemes)
        known = known || LowerAscii(a.scheme) == scheme;
    // The message goes through ShownAddress because user information has not been ruled out yet at
    // this point. It offers the first of schemes as the example, so the caller's order matters.
    if (!a.hasScheme || !known || a.host.empty() || HasControlByte(url) || url.find(' ') != std::string_view::npos)
        return std::string(what) + " needs an address of the form " + std::string(*schemes.begin()) +
               "://HOST[:PORT], not: " + ShownAddress(url);
    // The address is left out of this message, as it may hold a password. Looking for '@' as well
    // refuses an authority whose userInfo came back empty.
    if (!a.userInfo.empty() || a.authority.find('@') != std::string_view::npos)
        return std::string(what) + " takes no user or password in its address; " + std::string(secretHome);
    if (!a.port.empty()) {
        const auto port = WholeNumber(a.port);
        if (!port || *port < 1 || *port > 65535) return std::string(what) + " has no port 1 to 65535: " + std::string(url);
    }
    return {};
}

} // namespace

std::optional<ProjectSchedule> ParseSchedule(std::string_view text, std::string& error) {
    ProjectSchedule schedule;
    const std::string lower = LowerAscii(text);
    // "6H" is lowered to "6h" and gives 6 hours. A lone "h", or a count out of range such as
    // "721h", ends at the shared error below.
    if (lower.size() >= 2 && lower.back() == 'h') {
        const auto hours = WholeNumber(std::string_view(lower).substr(0, lower.size() - 1));
        if (hours && *hours >= 1 && *hours <= kMostScheduleHours) {
            schedule.kind = ScheduleKind::EveryHours;
            schedule.hours = *hours;
            return schedule;
        }
    } else if (lower.starts_with("daily@")) {
        schedule.kind = ScheduleKind::Daily;
        if (ReadClock(std::string_view(lower).substr(6), schedule)) return schedule;
    } else if (lower.starts_with("weekly@")) {
        schedule.kind = ScheduleKind::Weekly;
        const std::string_view rest = std::string_view(lower).substr(7);
        const std::size_t at = rest.find('@');
        // Without a second '@' day stays empty, which keeps the next line from computing substr
        // with npos. "weekly@Mon@07:30" leaves rest as "mon@07:30", so at is 3 and day is 1.
        const auto day = at == std::string_view::npos ? std::nullopt : WeekdayOf(rest.substr(0, at));
        if (day && ReadClock(rest.substr(at + 1), schedule)) {
            schedule.weekday = *day;
            return schedule;
        }
    }
    // The failed forms meet here; error is left untouched on success, and a partly filled schedule
    // is dropped.
    error = "--every takes Nh (1 to " + std::to_string(kMostScheduleHours) +
            " hours), daily@HH:MM or weekly@DAY@HH:MM (local time), not: " + std::string(text);
    return std::nullopt;
}

std::string ScheduleText(const ProjectSchedule& schedule) {
    char clock[8];
    // Padding to two digits matters for reading back: 7 and 5 give "07:05", the length ReadClock
    // demands.
    std::snprintf(clock, sizeof clock, "%02d:%02d", schedule.hour, schedule.minute);
    switch (schedule.kind) {
    case ScheduleKind::None:
        break;
    case ScheduleKind::EveryHours:
        return std::to_string(schedule.hours) + "h";
    case ScheduleKind::Daily:
        return std::string("daily@") + clock;
    case ScheduleKind::Weekly:
        // A Weekly schedule must carry a weekday from 1 to 7, as ParseSchedule sets it, since one
        // less is the index into kDays: 3 gives "wed".
        return "weekly@" + std::string(kDays[static_cast<std::size_t>(schedule.weekday - 1)].substr(0, 3)) + "@" +
               clock;
    }
    return {};
}

std::string_view WebhookFormatName(WebhookFormat format) {
    return kWebhookFormats[static_cast<std::size_t>(format)];
}

std::optional<WebhookFormat> WebhookFormatNamed(std::string_view name) {
    for (std::size_t i = 0; i < kWebhookFormats.size(); ++i)
        if (kWebhookFormats[i] == name) return static_cast<WebhookFormat>(i);
    return std::nullopt;
}

std::string ProjectNameError(std::string_view name) {
    if (name.empty()) return "a project needs a name";
    // The limit counts bytes, not characters, so 50 two-byte letters already fill it.
    if (name.size() > kMostNameBytes)
        return "a project name has at most " + std::to_string(kMostNameBytes) + " bytes";
    if (HasControlByte(name) || !IsValidUtf8(name) || name.find('/') != std::string_view::npos)
        return "a project name is UTF-8 text without control characters or '/'";
    if (name.front() == '-') return "a project name cannot start with '-': " + std::string(name);
    return {};
}

bool IsMailAddress(std::string_view address) {
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
    if (address.find_first_of(" \"<>,;()[]\\") != std::string_view::npos || HasControlByte(address)) return false;
    // The domain has at least one character, because an '@' in last place was refused above; front
    // and back rely on that.
    const std::string_view domain = address.substr(at + 1);
    return domain.find('@') == std::string_view::npos && domain.front() != '.' && domain.back() != '.';
}

std::string SmtpUrlError(std::string_view url) {
    return ServiceUrlError(url, {"smtp", "smtps"}, "--smtp",
                           "the user goes in --smtp-user and the password in the keyring or VELTRANE_SMTP_PASSWORD");
}

std::string WebhookUrlError(std::string_view url) {
    return ServiceUrlError(url, {"https", "http"}, "--webhook",
                           "a signing secret goes in the keyring or VELTRANE_WEBHOOK_SECRET");
}

std::string ChannelsError(const ProjectChannels& channels) {
    // Without recipients, missing sender or relay settings are no error.
    if (!channels.mailTo.empty() && (channels.smtpUrl.empty() || channels.mailFrom.empty()))
        return "mail to " + channels.mailTo.front() + " needs --smtp and --mail-from";
    return {};
}

std::string ReportError(const Project& project) {
    if (project.report.every == ReportEvery::None) return {};
    if (project.report.to.empty()) return "--report needs --report-to ADDR";
    if (project.channels.smtpUrl.empty() || project.channels.mailFrom.empty())
        return "the report to " + project.report.to.front() + " needs --smtp and --mail-from";
    return {};
}

std::string_view ReportEveryName(ReportEvery every) {
    switch (every) {
    case ReportEvery::Monthly:
        return "monthly";
    case ReportEvery::Weekly:
        return "weekly";
    case ReportEvery::None:
        break;
    }
    return {};
}

std::optional<ReportEvery> ReportEveryNamed(std::string_view name) {
    for (const ReportEvery every : {ReportEvery::None, ReportEvery::Monthly, ReportEvery::Weekly})
        if (ReportEveryName(every) == name) return every;
    return std::nullopt;
}

std::string_view AlertChannelName(AlertChannelKind kind) {
    return kind == AlertChannelKind::Mail ? "mail" : "webhook";
}

std::vector<AlertChannel> ChannelsOf(const Project& project) {
    std::vector<AlertChannel> channels;
    // Each entry carries a copy of the whole channel settings, and mail comes before the webhook
    // when both are set.
    if (!project.channels.mailTo.empty()) channels.push_back({AlertChannelKind::Mail, project.channels});
    if (!project.channels.webhookUrl.empty()) channels.push_back({AlertChannelKind::Webhook, project.channels});
    return channels;
}

} // namespace veltrane
