#pragma once

// Finding a window's controls the way scripts do: by their object names.

#include <QObject>
#include <QString>
#include <gtest/gtest.h>

namespace veltrane {

// The child of window named objectName; a failed expectation (and nullptr) when there is none.
template <typename W> W* NamedChild(const QObject& window, const char* objectName) {
    W* child = window.findChild<W*>(QString::fromLatin1(objectName));
    EXPECT_NE(child, nullptr) << objectName;
    return child;
}

} // namespace veltrane
