#pragma once

// How the application's error box finishes a failure message.

#include <string>
#include <string_view>

namespace veltrane {

// Adds a "." when the message ends with a byte above "." (letters, digits, and every byte
// of a multi-byte UTF-8 character); a message ending in ".", ")" or a quote stays as it is.
std::string WithFullStop(std::string_view message);

} // namespace veltrane
