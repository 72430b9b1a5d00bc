#pragma once

// System text is UTF-8 bytes in std::string; QString appears only at the widget boundary.

#include <QString>
#include <string>
#include <string_view>

namespace veltrane {

inline QString ToQ(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string FromQ(const QString& text);

} // namespace veltrane
