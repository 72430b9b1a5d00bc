/*
 * Turns a project's channel settings into a mail or a webhook post and sends it. Secrets are
 * looked up during each delivery, environment first and keyring second, under a name built from
 * the batch's project.
 */
#include "cli/AlertDelivery.h"

#include "net/AlertMail.h"
#include "net/AlertWebhook.h"
#include "store/KeyStore.h"

#include <cstdlib>

namespace veltrane {

namespace {

std::string SecretOf(const char* variable, const std::string& keyringName) {
    // A variable that is set but empty counts as absent, so the keyring is still asked.
    if (const char* value = std::getenv(variable); value && *value) return value;
    return KeyringSecret(keyringName);
}

} // namespace

std::string SmtpPasswordOf(const std::string& project) {
    return SecretOf("VELTRANE_SMTP_PASSWORD", "smtp/" + project);
}

std::string WebhookSecretOf(const std::string& project) {
    return SecretOf("VELTRANE_WEBHOOK_SECRET", "webhook/" + project);
}

Delivery DeliverThroughChannel(const AlertChannel& channel, const AlertBatch& batch) {
    const ProjectChannels& settings = channel.settings;
    if (channel.kind == AlertChannelKind::Mail) {
        MailChannel mail;
        mail.smtpUrl = settings.smtpUrl;
        mail.user = settings.smtpUser;
        // Without a user there is nothing to log in as, so neither the environment nor the keyring
        // is asked for a password.
        if (!mail.user.empty()) mail.password = SmtpPasswordOf(batch.project);
        mail.from = settings.mailFrom;
        mail.to = settings.mailTo;
        mail.insecure = settings.smtpInsecure;
        return SendAlertMail(mail, batch);
    }
    WebhookChannel webhook;
    webhook.url = settings.webhookUrl;
    webhook.format = settings.webhookFormat;
    webhook.secret = WebhookSecretOf(batch.project);
    return PostAlertWebhook(webhook, batch);
}

} // namespace veltrane
