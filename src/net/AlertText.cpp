/*
 * Builds the title, run line and alert lines of a batch, passing project, site, subject and values
 * through OneLine so that a line break inside them cannot split a title or a header. Escaping for
 * HTML is a separate step left to the caller, and the remaining helpers test or measure text.
 * Nothing here keeps state between calls.
 */
#include "net/AlertText.h"

namespace veltrane {

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (char c : text) {
        // Without the cast, bytes from 0x80 up are negative where char is signed; they would pass
        // as below 0x20 and turn UTF-8 letters into blanks.
        const auto byte = static_cast<unsigned char>(c);
        line += byte < 0x20 || byte == 0x7f ? ' ' : c;
    }
    return line;
}

std::string AlertTitle(const AlertBatch& batch) {
    std::string title = "Veltrane: " + OneLine(batch.project);
    const std::string counts = AlertCounts(batch.alerts);
    return counts.empty() ? title : title + ": " + counts;
}

std::string AlertLine(const Alert& alert) {
    std::string line = std::string(AlertRuleName(alert.rule)) + ": " + OneLine(alert.subject);
    const std::string before = OneLine(alert.oldValue);
    const std::string after = OneLine(alert.newValue);
    if (!before.empty() && !after.empty())
        line += " (" + before + " → " + after + ")";
    else if (!before.empty())
        line += " (was " + before + ")";
    else if (!after.empty())
        line += " (now " + after + ")";
    return line;
}

std::string AlertRunLine(const AlertBatch& batch) {
    std::string line = "Run " + std::to_string(batch.run) + " of " + OneLine(batch.project);
    if (!batch.site.empty()) line += " (" + OneLine(batch.site) + ")";
    if (batch.previousRun > 0) line += ", compared with run " + std::to_string(batch.previousRun);
    return line + ".";
}

std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool IsWebAddress(std::string_view text) {
    const auto startsWith = [&text](std::string_view prefix) {
        if (text.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if ((text[i] | 0x20) != prefix[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://")) return false;
    for (char c : text)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx and are skipped: "→" is E2 86 92 and counts as
    // one.
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

} // namespace veltrane
