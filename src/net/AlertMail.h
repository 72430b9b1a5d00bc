#pragma once

// An alert batch as one mail, sent with libcurl's own SMTP client: STARTTLS required on
// smtp://, implicit TLS on smtps://, and plain SMTP only when asked for and only to a
// relay on this machine. The password goes to the server's AUTH and nowhere else: no
// message, log line or error holds it.

#include "core/Alert.h"
#include "net/MailMessage.h"

#include <string>
#include <vector>

namespace veltrane {

struct MailChannel {
    std::string smtpUrl;         // smtp://HOST[:PORT] (STARTTLS) or smtps://HOST[:PORT]
    std::string user;            // empty: no AUTH
    std::string password;        // from the keyring or VELTRANE_SMTP_PASSWORD
    std::string from;            // an address
    std::vector<std::string> to; // one or more addresses
    bool insecure = false;       // plain smtp:// without STARTTLS, to a loopback relay only
    std::string caFile;          // a CA bundle added to the system's; empty: the program's
};

// Why the channel cannot be used as it stands (empty: it can); nothing is sent then.
std::string MailChannelProblem(const MailChannel& channel);

// The message's two parts.
std::string AlertMailText(const AlertBatch& batch);
std::string AlertMailHtml(const AlertBatch& batch);

Delivery SendAlertMail(const MailChannel& channel, const AlertBatch& batch);

// Any message through the channel, by the same rules (a report with its PDF attached).
// content's from and to are the channel's.
Delivery SendMail(const MailChannel& channel, MailContent content);

} // namespace veltrane
