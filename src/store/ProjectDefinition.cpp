/*
 * Turns a project's settings into the compact JSON kept in the definition column, and back. Name
 * and site stay outside the JSON, in columns of their own, and are handed in again on reading. The
 * two directions share their keys by spelling alone, so a key changed in one has to change in the
 * other. On reading, a missing flag or number takes a default, while a source, schedule, rule,
 * webhook format or report interval that is not recognised refuses the whole project, so a caller
 * does not get one that is half read.
 */
#include "store/ProjectStore.h"

#include "store/HistoryConnection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace veltrane {

namespace {

QJsonArray TextArray(const std::vector<std::string>& texts) {
    QJsonArray array;
    for (const std::string& text : texts)
        array.append(Q(text));
    return array;
}

// A value that is no array, or is missing, gives an empty list; an item that is no string becomes
// an empty text and keeps its place.
std::vector<std::string> TextsOf(const QJsonValue& value) {
    std::vector<std::string> texts;
    for (const QJsonValue& item : value.toArray())
        texts.push_back(item.toString().toStdString());
    return texts;
}

// A missing key and a value that is no string both read as empty text, so what an absent setting
// means is decided by whoever takes the text.
std::string TextOf(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toString().toStdString();
}

// The webhook format goes in by name, not by its enum value, so reordering the enum leaves stored
// definitions readable.
QJsonObject ChannelsJson(const ProjectChannels& channels) {
    return {{"mail_to", TextArray(channels.mailTo)},
            {"mail_from", Q(channels.mailFrom)},
            {"smtp", Q(channels.smtpUrl)},
            {"smtp_user", Q(channels.smtpUser)},
            {"smtp_insecure", channels.smtpInsecure},
            {"webhook", Q(channels.webhookUrl)},
            {"webhook_format", Q(WebhookFormatName(channels.webhookFormat))}};
}

std::optional<ProjectChannels> ChannelsFrom(const QJsonObject& object) {
    ProjectChannels channels;
    channels.mailTo = TextsOf(object.value(QLatin1String("mail_to")));
    channels.mailFrom = TextOf(object, "mail_from");
    channels.smtpUrl = TextOf(object, "smtp");
    channels.smtpUser = TextOf(object, "smtp_user");
    channels.smtpInsecure = object.value(QLatin1String("smtp_insecure")).toBool(false);
    channels.webhookUrl = TextOf(object, "webhook");
    const auto format = WebhookFormatNamed(TextOf(object, "webhook_format"));
    if (!format) return std::nullopt;
    channels.webhookFormat = *format;
    return channels;
}

} // namespace

std::string ProjectDefinitionJson(const Project& p) {
    // QJsonObject keeps its keys sorted, so the order here does not show in the text, and equal
    // settings give equal text.
    const QJsonObject object = {
        {"list", Q(p.linkList)},
        {"links_from_index", p.linksFromIndex},
        {"details", p.details},
        {"workers", p.workers},
        {"per_host", p.perHost},
        {"same_domain", p.sameDomainRule},
        {"phrases", TextArray(p.phrases)},
        {"authority", Q(SourceName(p.authority))},
        {"search", Q(SourceName(p.search))},
        {"links", Q(SourceName(p.links))},
        {"rank_domain", Q(p.rankDomain)},
        {"competitors", TextArray(p.competitors)},
        {"markets", TextArray(p.markets)},
        {"depth", p.depth},
        {"every", Q(ScheduleText(p.schedule))},
        {"rules", Q(AlertRulesText(p.rules))},
        {"channels", ChannelsJson(p.channels)},
        {"report", QJsonObject{{"every", Q(ReportEveryName(p.report.every))}, {"to", TextArray(p.report.to)}}},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

std::optional<Project> ProjectFromDefinition(const std::string& name, const std::string& site,
                                             const std::string& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject o = document.object();
    Project p;
    p.name = name;
    p.site = site;
    p.linkList = TextOf(o, "list");
    p.linksFromIndex = o.value(QLatin1String("links_from_index")).toBool();
    // The defaults differ by flag: details and same_domain are on when absent, links_from_index is
    // off. toInt falls back for a value of the wrong type as well, so a workers value of "4" in
    // quotes reads as kProjectDefaultWorkers.
    p.details = o.value(QLatin1String("details")).toBool(true);
    p.workers = o.value(QLatin1String("workers")).toInt(kProjectDefaultWorkers);
    p.perHost = o.value(QLatin1String("per_host")).toInt(kProjectDefaultPerHost);
    p.sameDomainRule = o.value(QLatin1String("same_domain")).toBool(true);
    p.phrases = TextsOf(o.value(QLatin1String("phrases")));
    const auto authority = AuthoritySourceNamed(TextOf(o, "authority"));
    const auto search = SearchSourceNamed(TextOf(o, "search"));
    const auto links = LinkSourceNamed(TextOf(o, "links"));
    // Checked before the optionals are dereferenced below.
    if (!authority || !search || !links) return std::nullopt;
    p.authority = *authority;
    p.search = *search;
    p.links = *links;
    p.rankDomain = TextOf(o, "rank_domain");
    p.competitors = TextsOf(o.value(QLatin1String("competitors")));
    p.markets = TextsOf(o.value(QLatin1String("markets")));
    p.depth = o.value(QLatin1String("depth")).toInt(100);
    // An empty text means no schedule was set and keeps the one a new Project starts with; a text
    // that does not parse refuses the project, and the parser's message is dropped.
    if (const std::string every = TextOf(o, "every"); !every.empty()) {
        std::string unused;
        const auto schedule = ParseSchedule(every, unused);
        if (!schedule) return std::nullopt;
        p.schedule = *schedule;
    }
    const auto rules = AlertRulesFromText(TextOf(o, "rules"));
    const auto channels = ChannelsFrom(o.value(QLatin1String("channels")).toObject());
    if (!rules || !channels) return std::nullopt;
    p.rules = *rules;
    p.channels = *channels;
    // Definitions written before reports were mailed have none.
    const QJsonObject report = o.value(QLatin1String("report")).toObject();
    // Without a report object the name looked up is empty, so ReportEveryNamed has to go on
    // accepting an empty name or those older definitions would be refused.
    const auto every = ReportEveryNamed(TextOf(report, "every"));
    if (!every) return std::nullopt;
    p.report = {*every, TextsOf(report.value(QLatin1String("to")))};
    return p;
}

} // namespace veltrane
