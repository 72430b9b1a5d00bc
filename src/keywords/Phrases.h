#pragma once

// The keyword phrases of a text, as the main window's box shows its lines: the window and
// the command take their phrases through this one rule.

#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// One phrase per line, empty lines included. CR LF, a lone LF and a lone CR each end a line;
// a final line break ends the last line rather than starting another.
std::vector<std::string> PhrasesFromText(std::string_view text);

} // namespace veltrane
