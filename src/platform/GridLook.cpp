#include "platform/GridLook.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace GridLook {

QFont CellFont() {
    const QStringList installed = QFontDatabase::families();
    QFont font = QApplication::font();
    for (const char* family : {"Tahoma", "Liberation Sans", "DejaVu Sans"}) {
        if (installed.contains(QLatin1String(family))) {
            font.setFamily(QLatin1String(family));
            break;
        }
    }
    font.setPointSize(8);
    return font;
}

} // namespace GridLook
