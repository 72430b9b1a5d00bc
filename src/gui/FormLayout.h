#pragma once

// Building blocks of the fixed-geometry windows: the fonts they were drawn with (or a close
// sans where those are not installed), lowered panels, title strips and command buttons.

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace veltrane {

// Heights both analysis windows are stacked from.
inline constexpr int kTitleStripHeight = 16;
inline constexpr int kButtonPanelHeight = 33;
inline constexpr int kDockHeight = 9;
inline constexpr int kProgressBarHeight = 16;

// family when installed, else Liberation Sans, else DejaVu Sans, at pointSize.
QFont WindowsFont(const QString& family, int pointSize, bool bold = false);

template <typename W> W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A sunken panel, optionally white, as the settings and button areas are drawn.
QFrame* LoweredPanel(QWidget* parent, const char* name, const QRect& geometry, bool white);

// A centred bold Tahoma caption on the highlight colour; the strip is the label's parent.
QLabel* TitleStrip(QWidget* parent, const char* stripName, const char* captionName, const QString& caption,
                   const QRect& geometry);

QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QRect& geometry);

// A caption sized to its text, its top left corner at (left, top).
QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top);

// A check box sized to its caption, its top left corner at (left, top).
QCheckBox* CheckBox(QWidget* parent, const char* name, const QString& caption, int left, int top, bool checked);

// A timer with its interval, running from the start when enabled.
QTimer* Timer(QObject* parent, const char* name, int intervalMs, bool enabled);

} // namespace veltrane
