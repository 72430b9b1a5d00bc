/*
 * Builds a complete mail message as one string: headers, a plain text and an HTML version of the
 * body, and any attachments. The bodies and files go through base64 in short lines, and the
 * subject is encoded only when it is long or not plain ASCII. Without attachments the two versions
 * are the whole message; with them, they become the first part of an outer multipart that has its
 * own boundary.
 */
#include "net/MailMessage.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>

namespace veltrane {

namespace {

// Must stay a multiple of 3. Base64Lines encodes each line on its own, so any other length would
// put '=' padding in the middle of the data.
constexpr std::size_t kLineBytes = 57;         // 76 base64 characters
// 42 bytes give 56 characters, and "=?UTF-8?B?" with "?=" adds 12, which makes 68.
constexpr std::size_t kWordBytes = 42;         // 68 characters a word: "Subject: " and one stay within 78
constexpr std::size_t kPlainSubjectLimit = 68; // "Subject: " and this stay within 78

std::string Base64(std::string_view bytes) {
    // EVP_EncodeBlock also writes a closing NUL, hence the extra byte: 57 bytes need 4 * 19 + 1 =
    // 77. The count it returns leaves the NUL out, so the resize drops it.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// CR and LF fail this test too, so a subject with a line break is encoded and cannot begin a new
// header line.
bool IsPrintableAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) return false;
    return true;
}

// Where a piece of at most limit bytes from start ends without cutting a UTF-8 sequence.
std::size_t PieceEnd(std::string_view text, std::size_t start, std::size_t limit) {
    std::size_t end = std::min(text.size(), start + limit);
    if (end == text.size()) return end;
    std::size_t back = end;
    // Steps back while the byte after the cut is a continuation byte. With a limit of 42 and a
    // three-byte character at 40 to 42, the piece ends at 40 and the character moves whole into
    // the next one.
    while (back > start && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80)
        --back;
    // The result is always past start while text remains, which EncodedHeaderText needs for its
    // loop to end.
    return back > start ? back : end; // a run of stray continuation bytes is cut where it stands
}

std::string RandomHex(std::size_t bytes) {
    std::array<unsigned char, 32> random{};
    // Asks for more than 32 bytes are cut to 32, so the text has at most 64 digits.
    bytes = std::min(bytes, random.size());
    if (RAND_bytes(random.data(), static_cast<int>(bytes)) != 1)
        for (std::size_t i = 0; i < bytes; ++i)
            random[i] = static_cast<unsigned char>(std::rand());
    std::string hex;
    char pair[3];
    for (std::size_t i = 0; i < bytes; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", random[i]);
        hex += pair;
    }
    return hex;
}

// The time alone would repeat within a second; the 24 hex digits tell such messages apart.
std::string MessageId(const std::string& from, std::time_t when) {
    const std::size_t at = from.rfind('@');
    const std::string domain = at == std::string::npos ? "veltrane.invalid" : from.substr(at + 1);
    return "<" + std::to_string(when) + "." + RandomHex(12) + "@" + domain + ">";
}

// Text in its canonical form for mail: every line ending CR LF.
std::string CrLfLines(std::string_view text) {
    std::string lines;
    lines.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks at the source, not at the output, so an existing CR LF is not doubled: "a\nb\r\n"
        // becomes "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) lines += '\r';
        lines += text[i];
    }
    return lines;
}

// Line endings are settled before the encoding, since base64 hides them from whatever carries the
// mail.
std::string Part(const char* type, const std::string& boundary, std::string_view body) {
    return "--" + boundary + "\r\nContent-Type: " + type +
           "; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(CrLfLines(body));
}

} // namespace

std::string Base64Lines(std::string_view bytes) {
    std::string lines;
    for (std::size_t start = 0; start < bytes.size(); start += kLineBytes)
        lines += Base64(bytes.substr(start, kLineBytes)) + "\r\n";
    return lines;
}

std::string EncodedHeaderText(std::string_view text) {
    if (IsPrintableAscii(text) && text.size() <= kPlainSubjectLimit) return std::string(text);
    std::string encoded;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = PieceEnd(text, start, kWordBytes);
        // Folds the header with a line break and a space. Readers drop the white space between
        // neighbouring encoded words, so the pieces join without a gap.
        if (!encoded.empty()) encoded += "\r\n ";
        encoded += "=?UTF-8?B?" + Base64(text.substr(start, end - start)) + "?=";
        start = end;
    }
    return encoded;
}

std::string MailDate(std::time_t when) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    const long offsetMinutes = local.tm_gmtoff / 60;
    // The sign is split off first, so that hours and minutes both come out positive: -210 minutes
    // is written as -0330.
    const long absolute = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offsetMinutes < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

std::string ComposeMail(const MailContent& content) {
    const std::time_t when = content.date ? content.date : std::time(nullptr);
    // Base64 has no '_', so the encoded bodies cannot contain this boundary by chance.
    const std::string boundary = "=_veltrane_" + RandomHex(16);
    std::string to;
    for (const std::string& address : content.to)
        to += (to.empty() ? "" : ",\r\n ") + address;
    const bool mixed = !content.attachments.empty();
    const std::string outer = mixed ? "=_veltrane_" + RandomHex(16) : boundary;
    std::string message =
        "From: " + content.from + "\r\nTo: " + to + "\r\nSubject: " + EncodedHeaderText(content.subject) +
        "\r\nDate: " + MailDate(when) + "\r\nMessage-ID: " + MessageId(content.from, when) +
        "\r\nMIME-Version: 1.0\r\nContent-Type: " + (mixed ? "multipart/mixed" : "multipart/alternative") +
        ";\r\n boundary=\"" + outer + "\"\r\n\r\nThis is a message in MIME format.\r\n";
    if (mixed)
        message += "--" + outer + "\r\nContent-Type: multipart/alternative;\r\n boundary=\"" + boundary + "\"\r\n\r\n";
    // Plain text goes first because multipart/alternative lists its versions from the least to the
    // most preferred.
    message += Part("text/plain", boundary, content.text);
    message += Part("text/html", boundary, content.html);
    // The inner multipart must be closed before the first attachment, or the file would count as
    // another version of the body.
    message += "--" + boundary + "--\r\n";
    // File bytes skip CrLfLines: changing line endings would damage binary content.
    for (const MailAttachment& file : content.attachments)
        message += "--" + outer + "\r\nContent-Type: " + file.type + "; name=\"" + file.name +
                   "\"\r\nContent-Disposition: attachment; filename=\"" + file.name +
                   "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + Base64Lines(file.bytes);
    if (mixed) message += "--" + outer + "--\r\n";
    return message;
}

} // namespace veltrane
