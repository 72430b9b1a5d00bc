#pragma once

// An alert batch as one POST to a webhook: our own JSON, or the message shape Slack or
// Discord takes. With a secret, X-Veltrane-Signature carries the HMAC-SHA256 of the body, so
// the receiver can tell the post is ours. A redirect is followed only on the same host: the
// alerts and their signature go nowhere the project did not name.

#include "core/Alert.h"
#include "core/Project.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrane {

struct WebhookChannel {
    std::string url; // http or https
    WebhookFormat format = WebhookFormat::Json;
    std::string secret; // from the keyring or VELTRANE_WEBHOOK_SECRET; empty: unsigned
    std::string caFile; // a CA bundle added to the system's; empty: the program's
};

// Discord takes messages of at most this many characters.
inline constexpr std::size_t kDiscordMessageLimit = 2000;
// Same-host redirects followed before giving up.
inline constexpr int kWebhookRedirects = 5;

// json: {"project","site","run","previous_run","alerts":[{"rule","subject","old","new"}]}
// (previous_run null when the batch has none); slack: {"text"}; discord: {"content"}, cut to
// kDiscordMessageLimit characters ending "… and N more".
std::string WebhookBody(WebhookFormat format, const AlertBatch& batch);

// "sha256=" and the lower-case hex HMAC-SHA256 of the body under the secret.
std::string WebhookSignature(std::string_view secret, std::string_view body);

Delivery PostAlertWebhook(const WebhookChannel& channel, const AlertBatch& batch);

} // namespace veltrane
