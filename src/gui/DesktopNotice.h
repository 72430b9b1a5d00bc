#pragma once

// A system notification at the end of a run started from the windows: the freedesktop
// notification service over the session bus, or the tray's balloon where no service answers.

#include <string>

namespace veltrane {

enum class NoticeRoute { Notifications, Tray, None };

// Shows title and text; says which way it went (None: neither a service nor a tray).
NoticeRoute ShowDesktopNotice(const std::string& title, const std::string& text);

} // namespace veltrane
