#pragma once

// JSON text for the typed outputs, without a JSON library: the rows are written as they
// complete, a few fields each.

#include <string>

namespace veltrane {

// A JSON string literal of text: bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

} // namespace veltrane
