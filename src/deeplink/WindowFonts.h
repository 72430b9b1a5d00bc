#pragma once

// The fonts the deep link windows were laid out with are Windows fonts; where they are not
// installed, a sans of similar metrics at the same point size stands in.

#include <QFont>

// MS Sans Serif 8 pt: the windows' own font.
QFont DialogFont();
// Bold Tahoma 8 pt: the title strips.
QFont TitleFont();
