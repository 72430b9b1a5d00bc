#pragma once

// A project: a site watched over time. What it checks (its link list and its phrases), how
// (the check options and data sources), when (its schedule), what it wants to be told (its
// alert rules) and where to (its channels). It holds no secret: the SMTP password and the
// webhook secret come from the keyring or the environment when an alert goes out.

#include "core/AlertRules.h"
#include "core/ServiceSources.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// --every Nh (every N hours, 1 to 720), daily@HH:MM, weekly@DAY@HH:MM, in local time.
enum class ScheduleKind { None, EveryHours, Daily, Weekly };

struct ProjectSchedule {
    ScheduleKind kind = ScheduleKind::None;
    int hours = 0;   // EveryHours
    int weekday = 0; // Weekly: 1 Monday to 7 Sunday
    int hour = 0;    // Daily, Weekly
    int minute = 0;
    bool operator==(const ProjectSchedule&) const = default;
};

inline constexpr int kMostScheduleHours = 720;

// The schedule of an --every text, or the error saying what it should look like. Day names
// are English, any case, in full or their first three letters.
std::optional<ProjectSchedule> ParseSchedule(std::string_view text, std::string& error);
// "6h", "daily@07:30", "weekly@mon@07:30"; empty for none. ParseSchedule reads it back.
std::string ScheduleText(const ProjectSchedule& schedule);

enum class WebhookFormat { Json, Slack, Discord };
std::string_view WebhookFormatName(WebhookFormat format);
std::optional<WebhookFormat> WebhookFormatNamed(std::string_view name);

struct ProjectChannels {
    std::vector<std::string> mailTo;
    std::string mailFrom;
    std::string smtpUrl;  // smtp://HOST:PORT (STARTTLS) or smtps://HOST:PORT
    std::string smtpUser; // the password is never here
    bool smtpInsecure = false; // plain smtp:// without STARTTLS, to a loopback relay only
    std::string webhookUrl;
    WebhookFormat webhookFormat = WebhookFormat::Json;
    bool operator==(const ProjectChannels&) const = default;
};

// A report of the last period mailed as a PDF on the project's first run after the period
// ends: calendar months, or Monday-to-Sunday weeks, in local time as the schedule.
enum class ReportEvery { None, Monthly, Weekly };
std::string_view ReportEveryName(ReportEvery every); // "monthly", "weekly"; empty for none
std::optional<ReportEvery> ReportEveryNamed(std::string_view name);

struct ProjectReport {
    ReportEvery every = ReportEvery::None;
    std::vector<std::string> to; // it goes through the mail channel's relay and sender
    bool operator==(const ProjectReport&) const = default;
};

inline constexpr int kProjectDefaultWorkers = 50;
inline constexpr int kProjectDefaultPerHost = 2;

struct Project {
    std::string name;
    std::string site;
    // The link list: a backlink export file, read again at each run; or, with linksFromIndex,
    // the pages the link index (sources.links) lists for the site. Neither: no link check.
    std::string linkList;
    bool linksFromIndex = false;
    // Check options.
    bool details = true;
    int workers = kProjectDefaultWorkers;
    int perHost = kProjectDefaultPerHost;
    bool sameDomainRule = true;
    // The keyword run's phrases, and the data sources of both runs (choices only: where the
    // services are is the machine's setting).
    std::vector<std::string> phrases;
    AuthoritySource authority = AuthoritySource::Toolbar;
    SearchSource search = SearchSource::Page;
    LinkSource links = LinkSource::Page;
    // Rank tracking, kept for its runs.
    std::string rankDomain;
    std::vector<std::string> competitors;
    std::vector<std::string> markets;
    int depth = 100;
    ProjectSchedule schedule;
    AlertRuleSet rules = DefaultAlertRules();
    ProjectChannels channels;
    ProjectReport report;
    bool operator==(const Project&) const = default;
};

// A project name: 1 to 100 bytes of UTF-8 without control characters or '/', not starting
// with '-' (it would read as an option). The error, or empty when the name is fine.
std::string ProjectNameError(std::string_view name);
// An address for --mail-to and --mail-from: LOCAL@DOMAIN with no blank, control character,
// quote, comma or angle bracket.
bool IsMailAddress(std::string_view address);
// An smtp:// or smtps:// address with a host and no user or password in it; the error, or
// empty. Likewise an http or https webhook address.
std::string SmtpUrlError(std::string_view url);
std::string WebhookUrlError(std::string_view url);
// What a project lacks to deliver its channels ("--mail-to needs --smtp and --mail-from");
// empty when each channel it names is whole.
std::string ChannelsError(const ProjectChannels& channels);
// What the periodic report lacks ("--report needs --report-to ADDR"); empty when it is whole
// or off.
std::string ReportError(const Project& project);

// A channel an alert batch goes out on.
enum class AlertChannelKind { Mail, Webhook };
std::string_view AlertChannelName(AlertChannelKind kind); // "mail", "webhook"
struct AlertChannel {
    AlertChannelKind kind = AlertChannelKind::Mail;
    ProjectChannels settings;
};
// The project's channels: mail when it has recipients, the webhook when it has an address.
std::vector<AlertChannel> ChannelsOf(const Project& project);

// Sends one batch through one channel. The program's is made of the mail and webhook
// clients, which read the secrets; tests give their own.
using DeliverAlerts = std::function<Delivery(const AlertChannel& channel, const AlertBatch& batch)>;

} // namespace veltrane
