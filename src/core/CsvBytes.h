#pragma once

// What the CSV reader and writer share: the bytes with a meaning of their own, and the one way
// a system error becomes a CsvFileError.

#include <cstddef>
#include <string_view>

namespace veltrane::csv {

inline constexpr char kQuote = '"';
inline constexpr char kVt = '\x0B';
inline constexpr char kCtrlZ = '\x1A';
inline constexpr std::size_t kNone = std::string_view::npos;

// Throws CsvFileError with the system's text for error.
[[noreturn]] void ThrowSystemError(int error);

} // namespace veltrane::csv
