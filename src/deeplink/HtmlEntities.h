#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace veltrane {

// Decodes the entities a link text may carry, in one left-to-right pass: the five named
// forms "&amp;" "&lt;" "&gt;" "&nbsp;" (a plain space) "&quot;", and numeric forms
// "&#...;" (decimal, or hexadecimal after "$", "x", "X", "0x", "0X"), which become the
// UTF-8 bytes of their code point. Code point 0, surrogates and values above U+10FFFF
// give nothing. Anything else, including an '&' that starts no recognised form, is copied
// as it stands. The result is never longer than the input.
std::string DecodeHtmlEntities(std::string_view text);

// The code point's UTF-8 bytes; empty for 0, surrogates and values above U+10FFFF.
std::string EncodeUtf8(long long codePoint);

// Appends the UTF-8 bytes of a code point, unchecked (NUL and lone surrogates included).
void AppendUtf8(std::string& out, std::uint32_t codePoint);

} // namespace veltrane
