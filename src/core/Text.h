#pragma once

// Text rules shared by every parser: text is bytes, positions are 1-based,
// and case folding touches only the ASCII letters, so a folded copy keeps
// every length and position of its source.

#include <string>
#include <string_view>

namespace veltrane {

// Removes every byte of code 32 or lower from both ends.
std::string Trim(std::string_view text);

// A-Z to a-z; every other byte unchanged.
std::string LowerAscii(std::string_view text);
char LowerAscii(char c);

// Substring by 1-based start and count: a start below 1 counts as 1, a start past
// the end or a negative count gives empty text.
std::string Copy(std::string_view text, long long start, long long count);

// 1-based position of the first occurrence of needle in text, 0 when there is none
// or when either is empty.
std::size_t Pos(std::string_view needle, std::string_view text);

// The same search with both sides folded.
std::size_t PosNoCase(std::string_view needle, std::string_view text);

// Replaces every occurrence of from (empty: nothing) scanning left to right.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);

bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);

// The value of a hexadecimal digit in either case; -1 for any other character.
int HexDigitValue(char c);

} // namespace veltrane
