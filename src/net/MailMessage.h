#pragma once

// An Internet mail message of two alternative parts, plain text and HTML, both UTF-8: the
// bytes an SMTP client sends after DATA, lines ending in CR LF.

#include "core/Project.h" // IsMailAddress

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// A file carried beside the text, base64 encoded. name: plain ASCII without quotes.
struct MailAttachment {
    std::string name; // "report-2026-12.pdf"
    std::string type; // "application/pdf"
    std::string bytes;
};

struct MailContent {
    std::string from;            // an address: name@domain
    std::vector<std::string> to; // addresses
    std::string subject;         // UTF-8, one line
    std::string text;            // the plain part, lines ending in "\n"
    std::string html;            // the rich part
    std::time_t date = 0;        // 0: now
    // With attachments the message is multipart/mixed: the two parts as one alternative, then
    // each file.
    std::vector<MailAttachment> attachments;
};

std::string ComposeMail(const MailContent& content);

// The Subject's value: as it stands when short printable ASCII, else RFC 2047 encoded
// words (UTF-8, base64), each at most 75 characters, cut between characters, folded.
std::string EncodedHeaderText(std::string_view text);

// "Tue, 04 Mar 2025 09:05:00 +0100" in local time, English whatever the locale.
std::string MailDate(std::time_t when);

// Base64 lines of at most 76 characters, each ending in CR LF.
std::string Base64Lines(std::string_view bytes);


} // namespace veltrane
