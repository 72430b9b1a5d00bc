#pragma once

// The export steps that the deep link window and the filtered results window share:
// save dialog, overwrite question, write. Failures to write are shown in the error box.

class QWidget;
class ResultsGrid;

void SaveGridAsCsv(QWidget* parent, ResultsGrid& grid);
