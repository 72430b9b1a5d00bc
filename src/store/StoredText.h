#pragma once

// Texts as the history's text columns hold them. The servers take valid UTF-8 without NUL
// (PostgreSQL's text cannot hold NUL at all, and Qt would turn an invalid sequence into
// U+FFFD on the way), while a run's texts are the bytes of pages and servers and may hold
// anything. A text that is valid UTF-8, holds no NUL and does not begin with kStoredTextMark
// is stored as it is, readable by any SQL tool and found by plain comparison; any other is
// stored as kStoredTextMark followed by the text with each NUL, each byte outside a valid
// sequence and each '%' written as "%XX". Reading undoes it, so the run's bytes come back on
// either server, and a text that looks like a stored form comes back as itself.

#include <cstddef>
#include <string>
#include <string_view>

namespace veltrane {

inline constexpr std::string_view kStoredTextMark = "\x01";

std::string StoredText(std::string_view text);
// A stored form without the mark is the text itself (every store before this form, too).
std::string TextOfStored(std::string_view stored);

// A row's texts (addresses, link and anchor texts, titles, phrases, statistics) keep their
// first kStoredTextCap bytes, cut after the last whole UTF-8 sequence that fits, so a page of
// megabytes of link text costs the history no more than this per text.
inline constexpr std::size_t kStoredTextCap = 8192;
std::string CappedText(std::string_view text, std::size_t cap = kStoredTextCap);

} // namespace veltrane
