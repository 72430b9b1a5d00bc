/*
 * Makes ready-placed widgets for windows laid out in fixed pixels, without layout managers. Each
 * widget helper creates a child of the given parent, which deletes it, names it through Named and
 * returns the plain pointer for the caller to connect.
 */
#include "gui/FormLayout.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace veltrane {

// The first installed candidate wins: without Tahoma but with Liberation Sans, the latter is used.
// The last resort is not checked, so Qt substitutes a font if it is missing too.
QFont WindowsFont(const QString& family, int pointSize, bool bold) {
    QString chosen = QStringLiteral("DejaVu Sans");
    for (const QString& candidate : {family, QStringLiteral("Liberation Sans")}) {
        if (QFontDatabase::hasFamily(candidate)) {
            chosen = candidate;
            break;
        }
    }
    QFont font(chosen, pointSize);
    font.setBold(bold);
    return font;
}

QFrame* LoweredPanel(QWidget* parent, const char* name, const QRect& geometry, bool white) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setGeometry(geometry);
    if (white) {
        // Without this, a child widget leaves its background to the parent and the white would not
        // show.
        panel->setAutoFillBackground(true);
        QPalette palette = panel->palette();
        palette.setColor(QPalette::Window, Qt::white);
        panel->setPalette(palette);
    }
    return panel;
}

QLabel* TitleStrip(QWidget* parent, const char* stripName, const char* captionName, const QString& caption,
                   const QRect& geometry) {
    auto* strip = Named(new QFrame(parent), stripName);
    strip->setGeometry(geometry);
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    // The label created below is a child of the strip and inherits this palette, so its text gets
    // the highlighted text colour.
    palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
    strip->setPalette(palette);
    auto* label = Named(new QLabel(caption, strip), captionName);
    label->setFont(WindowsFont(QStringLiteral("Tahoma"), 8, true));
    label->setAlignment(Qt::AlignCenter);
    // Relative to the strip, hence 0, 0. It is set once, so resizing the strip later does not
    // resize the label.
    label->setGeometry(0, 0, geometry.width(), geometry.height());
    return label;
}

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QRect& geometry) {
    auto* button = Named(new QPushButton(caption, parent), name);
    button->setGeometry(geometry);
    // Inside a QDialog, push buttons are auto-default and Enter could press them.
    button->setAutoDefault(false);
    return button;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = Named(new QLabel(text, parent), name);
    label->move(left, top);
    // Sized only once: a longer text set later is cut off unless the size is adjusted again.
    label->adjustSize();
    return label;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, int left, int top, bool checked) {
    auto* box = Named(new QCheckBox(caption, parent), name);
    // Set before the caller can connect to the box, so the initial state triggers none of its
    // slots.
    box->setChecked(checked);
    box->adjustSize();
    box->move(left, top);
    return box;
}

QTimer* Timer(QObject* parent, const char* name, int intervalMs, bool enabled) {
    auto* timer = Named(new QTimer(parent), name);
    // Set even when the timer stays stopped, so that a later start() without arguments uses it.
    // The timer repeats, first firing one interval after its start.
    timer->setInterval(intervalMs);
    if (enabled) timer->start();
    return timer;
}

} // namespace veltrane
