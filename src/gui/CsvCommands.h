#pragma once

// The export command every results window shares: save dialog ("dlgS"), the overwrite
// question when the name exists, then the write with markup removed. A failed write is
// shown in the error box.

class QWidget;

namespace veltrane {

class ResultsGrid;

void ExportGridAsCsv(QWidget* parent, ResultsGrid& grid);

} // namespace veltrane
