#pragma once

// JSON text for the typed outputs, without a JSON library: the rows are written as they
// complete, a few fields each. And a bound on the JSON text read from services.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

// A JSON string literal of text: bytes that are not UTF-8 become U+FFFD.
std::string JsonString(const std::string& text);

// Length of the UTF-8 sequence starting at text[i] (a shortest form of a scalar value), 0 when
// it is not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i);

// The deepest nesting of arrays and objects an answer read from a service may have; the
// answers we read nest a handful of levels.
inline constexpr std::size_t kMostJsonNesting = 64;

// Whether no array or object in text lies more than mostDepth levels deep (brackets inside
// strings do not count). Checked before parsing, in one pass and no memory: a parser builds
// a value for every level it opens, 10 MB of '[' cost it most of a gigabyte.
bool JsonNestingWithin(std::string_view text, std::size_t mostDepth = kMostJsonNesting);

} // namespace veltrane
