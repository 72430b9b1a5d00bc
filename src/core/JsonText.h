#pragma once

// JSON text for the typed outputs, without a JSON library: the rows are written as they
// complete, a few fields each.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// A JSON string literal of text: bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

// Length of the UTF-8 sequence starting at text[i] (a shortest form of a scalar value), 0 when
// it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

} // namespace veltrane
