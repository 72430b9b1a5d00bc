#include "gui/Shell.h"

#include "core/GridCellRules.h"
#include "gui/UiText.h"

#include <QDesktopServices>
#include <QUrl>

namespace veltrane {

namespace Shell {
namespace {

Handler handler;

bool Open(const QUrl& url) {
    if (!url.isValid()) return false;
    if (handler) {
        handler(FromQ(url.toString(QUrl::FullyEncoded)));
        return true;
    }
    return QDesktopServices::openUrl(url);
}

} // namespace

bool OpenUrl(const std::string& url) {
    // Cell texts are opened with the desktop's program; anything but web and mail addresses
    // (file:, javascript:, custom schemes) would run more than a browser.
    if (!IsOpenableAddress(url)) return false;
    return Open(QUrl(ToQ(url), QUrl::TolerantMode));
}

bool OpenFile(const std::string& path) {
    if (path.empty()) return false;
    return Open(QUrl::fromLocalFile(ToQ(path)));
}

void SetHandler(Handler newHandler) {
    handler = std::move(newHandler);
}

} // namespace Shell

} // namespace veltrane
