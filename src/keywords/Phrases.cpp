/*
 * Cuts a text into lines in one forward pass.
 */
#include "keywords/Phrases.h"

namespace veltrane {

std::vector<std::string> PhrasesFromText(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        // Skips the LF of a CR LF, which would otherwise add an empty line: "a\r\nb" gives "a" and
        // "b".
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++start;
    }
    return lines;
}

} // namespace veltrane
