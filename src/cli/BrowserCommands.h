#pragma once

// The hidden browser for the headless commands, on the offscreen platform.

#include "cli/Commands.h"

namespace veltrane {

// Makes the Qt application and the hidden browser window; they go with the object.
std::unique_ptr<BrowserPages> MakeHiddenBrowserPages(const std::string& program, bool quiet);

} // namespace veltrane
