/*
 * Converts a QString to UTF-8 by explicit length, so embedded NULs survive.
 */
#include "gui/UiText.h"

namespace veltrane {

std::string FromQ(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace veltrane
