/*
 * Picks each window font from a list of families in order of preference, at a fixed point size.
 */
#include "deeplink/WindowFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

QFont FirstInstalled(const QStringList& families, int pointSize) {
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : families) {
        // The first match wins, whatever its letter case. When no family is installed, the
        // application's default font is used at the same size.
        if (installed.contains(family, Qt::CaseInsensitive)) {
            QFont font(family);
            font.setPointSize(pointSize);
            return font;
        }
    }
    QFont font;
    font.setPointSize(pointSize);
    return font;
}

} // namespace

QFont DialogFont() {
    return FirstInstalled(
        {QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, 8);
}

QFont TitleFont() {
    QFont font =
        FirstInstalled({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, 8);
    font.setBold(true);
    return font;
}
