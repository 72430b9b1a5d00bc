/*
 * Writes a batch of alerts as a text and an HTML mail and sends mail over SMTP with libcurl.
 * SendAlertMail builds the title and both bodies and passes them to SendMail, which first has
 * MailChannelProblem check the channel, then composes the message, applies the trust settings and
 * runs the transfer, with OnRead feeding the bytes. A refused channel, a trust problem or a failed
 * transfer comes back as words in the Delivery's error, with the channel's password passed along
 * to be masked in transfer errors.
 */
#include "net/AlertMail.h"

#include "net/AlertText.h"
#include "net/MailMessage.h"
#include "net/Trust.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace veltrane {

namespace {

constexpr long kConnectSeconds = 30;
// Limits the whole operation, connecting included: after a connection that took the full 30
// seconds, 90 remain for the mail itself.
constexpr long kTransferSeconds = 120;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct SmtpAddress {
    std::string scheme; // "smtp" or "smtps"
    std::string host;   // as libcurl gives it ("[::1]" for IPv6)
    bool hasCredentials = false;
};

// A part that is absent gives the empty text, just like a failure, so callers test for emptiness.
// The string belongs to libcurl's allocator and is released with curl_free once it is copied.
std::string Part(CURLU* url, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string text = value;
    curl_free(value);
    return text;
}

bool ParseSmtpAddress(const std::string& text, SmtpAddress& address) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    address.scheme = Part(url.get(), CURLUPART_SCHEME);
    address.host = Part(url.get(), CURLUPART_HOST);
    address.hasCredentials = !Part(url.get(), CURLUPART_USER).empty() || !Part(url.get(), CURLUPART_PASSWORD).empty();
    return !address.host.empty();
}

// Decides by the text of the host alone, without a name lookup. MailChannelProblem uses it to
// limit unencrypted SMTP to this machine.
bool IsLoopbackHost(std::string host) {
    // The lambda takes an unsigned char because tolower is undefined for negative values other
    // than EOF, which a plain char can hold.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (host == "localhost" || host == "[::1]") return true;
    // ".localhost" is 10 characters long, so the size test asks for at least one character before
    // it.
    if (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0) return true;
    // 127.0.0.0/8, written as four decimal parts.
    int parts = 0;
    const char* at = host.data();
    const char* end = host.data() + host.size();
    int first = -1;
    while (at < end) {
        int value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        // An ordinary host name ends here, as it does not start with a number.
        if (error != std::errc() || value > 255 || next == at) return false;
        if (first < 0) first = value;
        ++parts;
        at = next;
        // Steps over the dot between two parts; any other character after a number rules the host
        // out.
        if (at < end && *at++ != '.') return false;
    }
    return parts == 4 && first == 127 && host.back() != '.';
}

// The server's own words can come back in libcurl's message; a password never leaves here.
std::string WithoutSecret(std::string text, const std::string& secret) {
    // An empty secret would be found at every position and the loop below would never end.
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
        text.replace(at, secret.size(), "***");
    return text;
}

// The reading position in the composed message. It only points at the text, which therefore has to
// outlive the transfer.
struct Upload {
    const std::string* bytes = nullptr;
    std::size_t sent = 0;
};

std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* data) {
    auto* upload = static_cast<Upload*>(data);
    const std::size_t room = size * count;
    // Once everything is sent this is 0, and returning 0 tells libcurl that the upload is
    // complete. For 100 bytes and room for 64, the calls return 64, 36 and then 0.
    const std::size_t piece = std::min(room, upload->bytes->size() - upload->sent);
    std::memcpy(buffer, upload->bytes->data() + upload->sent, piece);
    upload->sent += piece;
    return piece;
}

// Adds one table row per alert of the given rule, in the order of the batch.
void AppendRows(std::string& html, const AlertBatch& batch, AlertRule rule) {
    const auto cell = [](const std::string& text) {
        const std::string shown = HtmlEscaped(OneLine(text));
        // The raw text decides whether the cell becomes a link, while the escaped form goes into
        // both the attribute and the visible text.
        return IsWebAddress(text) ? "<td><a href=\"" + shown + "\">" + shown + "</a></td>" : "<td>" + shown + "</td>";
    };
    for (const Alert& alert : batch.alerts)
        if (alert.rule == rule)
            html += "<tr>" + cell(alert.subject) + cell(alert.oldValue) + cell(alert.newValue) + "</tr>\n";
}

std::size_t CountOf(const AlertBatch& batch, AlertRule rule) {
    return static_cast<std::size_t>(
        std::count_if(batch.alerts.begin(), batch.alerts.end(), [rule](const Alert& a) { return a.rule == rule; }));
}

} // namespace

// Returns the first problem found, or the empty text when the channel can be used. The address is
// parsed before anything else, since the later checks need its scheme and host.
std::string MailChannelProblem(const MailChannel& channel) {
    SmtpAddress address;
    if (!ParseSmtpAddress(channel.smtpUrl, address))
        return "the SMTP server must be smtp://HOST[:PORT] or smtps://HOST[:PORT]";
    if (address.scheme != "smtp" && address.scheme != "smtps")
        return "the SMTP server must be smtp://HOST[:PORT] (STARTTLS) or smtps://HOST[:PORT], not " + address.scheme +
               "://";
    if (address.hasCredentials)
        return "the SMTP address holds a user or password: give the user apart and the password through the keyring "
               "or VELTRANE_SMTP_PASSWORD";
    if (channel.insecure && address.scheme == "smtp" && !IsLoopbackHost(address.host))
        return "plain SMTP is allowed to a relay on this machine only, and " + address.host +
               " is not one: use STARTTLS (smtp://) or smtps://";
    if (!IsMailAddress(channel.from)) return "the sender is not a mail address: " + OneLine(channel.from);
    if (channel.to.empty()) return "the mail has no recipient";
    for (const std::string& to : channel.to)
        if (!IsMailAddress(to)) return "not a mail address: " + OneLine(to);
    // A channel without a user is accepted and sends without logging in; a password is demanded
    // only along with a user.
    if (!channel.user.empty() && channel.password.empty())
        return "no password for the SMTP user " + OneLine(channel.user) +
               " (the keyring or VELTRANE_SMTP_PASSWORD holds it)";
    return {};
}

std::string AlertMailText(const AlertBatch& batch) {
    std::string text = AlertTitle(batch) + "\n" + AlertRunLine(batch) + "\n";
    // The order of kAlertRules sets the order of the sections, and a rule has to be in that list
    // for its alerts to appear. Rules without alerts get no heading.
    for (AlertRule rule : kAlertRules) {
        const std::size_t count = CountOf(batch, rule);
        if (count == 0) continue;
        text += "\n" + std::string(AlertRuleName(rule)) + " (" + std::to_string(count) + ")\n";
        for (const Alert& alert : batch.alerts)
            if (alert.rule == rule) text += "  " + AlertLine(alert) + "\n";
    }
    return text;
}

std::string AlertMailHtml(const AlertBatch& batch) {
    const std::string title = HtmlEscaped(AlertTitle(batch));
    std::string html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + title +
                       "</title></head>\n<body>\n<h1>" + title + "</h1>\n<p>" + HtmlEscaped(AlertRunLine(batch)) +
                       "</p>\n";
    for (AlertRule rule : kAlertRules) {
        const std::size_t count = CountOf(batch, rule);
        if (count == 0) continue;
        // The rule's name serves as the heading and as the table's class, so renaming a rule
        // changes both.
        const std::string name(AlertRuleName(rule));
        html += "<h2>" + name + " (" + std::to_string(count) + ")</h2>\n<table class=\"" + name +
                "\" border=\"1\" cellpadding=\"4\" cellspacing=\"0\">\n<tr><th>Subject</th><th>Before</th>"
                "<th>Now</th></tr>\n";
        AppendRows(html, batch, rule);
        html += "</table>\n";
    }
    return html + "</body></html>\n";
}

Delivery SendAlertMail(const MailChannel& channel, const AlertBatch& batch) {
    return SendMail(channel,
                    {channel.from, channel.to, AlertTitle(batch), AlertMailText(batch), AlertMailHtml(batch), 0, {}});
}

Delivery SendMail(const MailChannel& channel, MailContent content) {
    Delivery delivery;
    if (std::string problem = MailChannelProblem(channel); !problem.empty()) {
        delivery.error = problem;
        return delivery;
    }
    SmtpAddress address;
    // The result can be ignored, because MailChannelProblem has just parsed the same text
    // successfully.
    ParseSmtpAddress(channel.smtpUrl, address);
    // Sender and recipients come from the channel whatever the caller put in, so the message and
    // the SMTP envelope name the same addresses.
    content.from = channel.from;
    content.to = channel.to;
    const std::string message = ComposeMail(content);
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        delivery.error = "libcurl could not start";
        return delivery;
    }
    CURL* h = easy.get();
    if (std::string untrusted = ApplyTrust(h, channel.caFile); !untrusted.empty()) {
        delivery.error = untrusted;
        return delivery;
    }
    curl_slist* list = nullptr;
    // curl_slist_append copies the string, so the bracketed temporary may go at once. It returns
    // null on failure and leaves the old list intact, hence the separate pointer.
    for (const std::string& to : channel.to)
        if (curl_slist* grown = curl_slist_append(list, ("<" + to + ">").c_str())) list = grown;
    const std::unique_ptr<curl_slist, ListDeleter> recipients(list);
    const std::string from = "<" + channel.from + ">";
    // libcurl keeps only a pointer to this and to the recipient list, so both have to live until
    // the transfer is over.
    Upload upload{&message, 0};
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, channel.smtpUrl.c_str());
    // Holds the transfer to the two mail protocols, whatever else the libcurl build supports.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    const bool plain = channel.insecure && address.scheme == "smtp";
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(plain ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    if (!channel.user.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, channel.user.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, channel.password.c_str());
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    // Lets libcurl announce the message's size to servers that support the SIZE extension.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    // Keeps libcurl from using signals for its timeouts, which would affect the whole process and
    // its other threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kTransferSeconds);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    const CURLcode code = curl_easy_perform(h);
    if (code == CURLE_OK) {
        delivery.delivered = true;
        return delivery;
    }
    std::string why = curl_easy_strerror(code);
    // The buffer starts zeroed, so it holds text only if libcurl wrote some. The comparison avoids
    // giving the same sentence twice, once in brackets.
    if (errorText[0] && why != errorText) why += " (" + std::string(errorText) + ")";
    delivery.error = WithoutSecret("mail through " + address.host + " failed: " + OneLine(why), channel.password);
    return delivery;
}

} // namespace veltrane
