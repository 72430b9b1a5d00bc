/*
 * Decides from the last byte alone, read as unsigned so that UTF-8 bytes do not compare as
 * negative; an empty message stays empty.
 */
#include "core/FullStopRule.h"

namespace veltrane {

std::string WithFullStop(std::string_view message) {
    std::string out(message);
    if (!out.empty() && static_cast<unsigned char>(out.back()) > static_cast<unsigned char>('.')) out.push_back('.');
    return out;
}

} // namespace veltrane
