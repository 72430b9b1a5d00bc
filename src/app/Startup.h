#pragma once

// Creates the four windows once, in their fixed order, and wires them together; the
// program's main and the start-up tests share it.

class QApplication;

// Title, the four windows (frm, frm2, frmWEB, FilterForm), the deep link hand-over and
// the rule that the program ends when the main window closes. Shows nothing.
void CreateWindows(QApplication& app);

// Shows the main window centred on the screen.
void ShowMainWindow();

// Destroys the windows in reverse order and clears the globals.
void DestroyWindows();
