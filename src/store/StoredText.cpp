/*
 * Encodes and decodes the history's texts and cuts long ones to a byte limit. StoredText and
 * TextOfStored are a pair joined by the mark: the first puts it in front only when it escapes, the
 * second unescapes only when it finds it. CappedText stands apart and shortens a text without
 * splitting a valid UTF-8 sequence.
 */
#include "store/StoredText.h"

#include "core/JsonText.h"

namespace veltrane {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// The length of the piece at text[i] that is kept whole: a valid sequence, else one byte.
std::size_t PieceLength(std::string_view text, std::size_t i) {
    const std::size_t length = Utf8SequenceLength(text, i);
    return length == 0 ? 1 : length;
}

// A text that itself begins with the mark must be escaped too, or reading would strip its first
// byte. A '%' alone is no reason to escape: "50%" is stored as "50%".
bool StoresAsItIs(std::string_view text) {
    if (text.starts_with(kStoredTextMark)) return false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0 || text[i] == '\0') return false;
        i += length;
    }
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::string StoredText(std::string_view text) {
    if (StoresAsItIs(text)) return std::string(text);
    std::string out(kStoredTextMark);
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceLength(text, i);
        if (length == 0 || text[i] == '\0' || text[i] == '%') {
            // Plain char may be signed, and a negative value would index kHex out of range. Byte
            // 0xE9 gives 14 and 9, so "%E9".
            const auto byte = static_cast<unsigned char>(text[i]);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
            ++i;
            continue;
        }
        out.append(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string TextOfStored(std::string_view stored) {
    if (!stored.starts_with(kStoredTextMark)) return std::string(stored);
    stored.remove_prefix(kStoredTextMark.size());
    std::string text;
    text.reserve(stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // A '%' without two digits after it (a store edited by hand) is read as itself.
        const int high = stored[i] == '%' && i + 2 < stored.size() ? HexValue(stored[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(stored[i + 2]) : -1;
        if (low < 0) {
            text += stored[i];
            continue;
        }
        text += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return text;
}

std::string CappedText(std::string_view text, std::size_t cap) {
    if (text.size() <= cap) return std::string(text);
    std::size_t end = 0;
    // Here end <= cap < text.size(), so PieceLength never looks past the text. With cap 4, "abc"
    // and a two-byte letter stop at end 3, since 3 + 2 exceeds 4.
    for (std::size_t length = PieceLength(text, 0); end + length <= cap; length = PieceLength(text, end))
        end += length;
    return std::string(text.substr(0, end));
}

} // namespace veltrane
