#pragma once

// Building blocks of the fixed-geometry windows: the fonts they were drawn with (or a close
// sans where those are not installed), lowered panels, title strips and command buttons.

#include <QFont>
#include <QObject>
#include <QRect>
#include <QString>

class QFrame;
class QLabel;
class QPushButton;
class QWidget;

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
