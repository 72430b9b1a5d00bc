#pragma once

// The program's alert delivery: a project's mail through its SMTP relay and its webhook, with
// the secrets read when the batch goes out (never kept in the project).

#include "core/Project.h"

#include <string>

namespace veltrane {

// The password of a project's SMTP user: VELTRANE_SMTP_PASSWORD, else the keyring's
// "smtp/PROJECT" entry. The webhook's signing secret likewise: VELTRANE_WEBHOOK_SECRET, else
// "webhook/PROJECT". Empty when there is none.
std::string SmtpPasswordOf(const std::string& project);
std::string WebhookSecretOf(const std::string& project);

Delivery DeliverThroughChannel(const AlertChannel& channel, const AlertBatch& batch);

} // namespace veltrane
