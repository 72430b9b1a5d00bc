#pragma once

// Opening addresses and documents with the desktop's associated program.

#include <functional>
#include <string>

namespace veltrane {

namespace Shell {

// Opens an http, https or mailto address; anything else is refused (false).
bool OpenUrl(const std::string& url);
// Opens a local file (the guide document).
bool OpenFile(const std::string& path);

// Test seam: while set, the handler receives the QUrl-ready text instead of the desktop.
using Handler = std::function<void(const std::string& target)>;
void SetHandler(Handler handler); // empty handler restores the desktop

} // namespace Shell

} // namespace veltrane
